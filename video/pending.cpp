// Stand-ins for the parts of the video output that are not built yet.
#include "n64os/src/pending_report.h"
#include "video/rdp_glue.h"
#include "video/rdp_vk.h"
#include "video/window.h"
#include "video/window_keys.h"

namespace zrv::video {

// No game window yet: no key is ever held.
bool key_down(int) {
    ZRV_PENDING("[pendente] key_down");
    return false;
}

// No back end yet: the game runs without RDP output.
bool rdp_vk_start(uint8_t*, uint64_t, int32_t) {
    ZRV_PENDING("[pendente] rdp_vk_start");
    return false;
}

// No window can be made yet: play mode stops with its "no window" line.
bool window_start(const std::string&, int, int) {
    ZRV_PENDING("[pendente] window_start");
    return false;
}

void window_stop() { ZRV_PENDING("[pendente] window_stop"); }

bool window_quit_requested() {
    ZRV_PENDING("[pendente] window_quit_requested");
    return false;
}

void on_frame_ready(const uint8_t*, uint32_t, uint32_t, uint64_t) { ZRV_PENDING("[pendente] on_frame_ready"); }
void on_vi_without_frame(uint64_t) { ZRV_PENDING("[pendente] on_vi_without_frame"); }

void rdp_vk_print_stats() { ZRV_PENDING("[pendente] rdp_vk_print_stats"); }

}  // namespace zrv::video
