// Stand-ins for the parts of the video output that are not built yet.
#include "n64os/src/pending_report.h"
#include "shell/host_counters.h"
#include "video/null_renderer.h"
#include "video/rdp_glue.h"
#include "video/rdp_vk.h"

namespace zrv::video {

// No back end yet: the origin history is not kept.
void rdp_vk_note_origin(uint32_t) { ZRV_PENDING("[pendente] rdp_vk_note_origin"); }

// No back end yet: the game runs without RDP output.
bool rdp_vk_start(uint8_t*, uint64_t, int32_t) {
    ZRV_PENDING("[pendente] rdp_vk_start");
    return false;
}

// Counts the tasks and screen updates as the real renderer does, so the task clock and the
// heartbeat still move; analyses nothing.
NullRenderer::NullRenderer(uint8_t* rdram) : rdram_(rdram) { ZRV_PENDING("[pendente] NullRenderer"); }
NullRenderer::~NullRenderer() = default;
bool NullRenderer::valid() { return true; }
bool NullRenderer::update_config(const n64os::renderer::GraphicsConfig&, const n64os::renderer::GraphicsConfig&) { return true; }
void NullRenderer::send_dl(const recomp::OSTask&) { zrv::shell::gfx_task_count.fetch_add(1); }
void NullRenderer::send_dummy_workload(uint32_t) {}
void NullRenderer::update_screen() { zrv::shell::screen_update_count.fetch_add(1); }
void NullRenderer::shutdown() {}
uint32_t NullRenderer::get_display_framerate() const { return 60; }
float NullRenderer::get_resolution_scale() const { return 1.0f; }
void NullRenderer::print_summary() { ZRV_PENDING("[pendente] NullRenderer::print_summary"); }

void rdp_vk_set_capture(const std::string&, double) { ZRV_PENDING("[pendente] rdp_vk_set_capture"); }
void rdp_vk_set_capture_series(int32_t, double) { ZRV_PENDING("[pendente] rdp_vk_set_capture_series"); }
void rdp_vk_set_frame_callback(FrameCallback) { ZRV_PENDING("[pendente] rdp_vk_set_frame_callback"); }
void rdp_vk_set_no_frame_callback(NoFrameCallback) { ZRV_PENDING("[pendente] rdp_vk_set_no_frame_callback"); }
void rdp_vk_print_stats() { ZRV_PENDING("[pendente] rdp_vk_print_stats"); }

}  // namespace zrv::video
