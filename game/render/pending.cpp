// Stand-ins for renderer functions that kernel code already calls; each goes when its real body is built.
#include "game/kernel/frame_end.h"
#include "game/render/renderer_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// Nothing is drawn: the lists stay empty and no task is submitted.
void begin_transform_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] begin_transform_list"); }
void end_transform_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] end_transform_list"); }
void begin_main_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] begin_main_list"); }
// A frame lasts one retrace, so the threads below the main thread still run.
void end_frame_and_submit(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] end_frame_and_submit");
    wait_vi_retrace(rdram, ctx);
}
void code_patch_renderers(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] code_patch_renderers"); }
// No task raises the signal-processor break without the renderer, so no queue is needed.
void init_rsp_signal_queue(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] init_rsp_signal_queue"); }
// No frame is ever submitted while the renderer is missing, so there is nothing to finish.
void finish_pending_frame(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] finish_pending_frame"); }
void set_scissor(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] set_scissor"); }
void camera_set_distance(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_distance"); }
void camera_set_height(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_height"); }
void camera_set_offset_from_vec(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] camera_set_offset_from_vec"); }

}  // namespace zrv::game
