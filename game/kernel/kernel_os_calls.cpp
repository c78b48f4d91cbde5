#include "game/kernel/kernel_os_calls.h"

#include "n64os/src/replacements/os_replacements.h"
#include "shell/os_overrides.h"
#include "shell/queue_call_tracking.h"

namespace zrv::game {

void os_create_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record, int32_t id, uint32_t entry, uint32_t arg,
                      uint32_t stack_top, int32_t priority) {
    GameStackFrame frame(ctx, outgoing_area_size(6));
    set_arg(rdram, ctx, 0, record);
    set_arg(rdram, ctx, 1, static_cast<uint32_t>(id));
    set_arg(rdram, ctx, 2, entry);
    set_arg(rdram, ctx, 3, arg);
    set_arg(rdram, ctx, 4, stack_top);
    set_arg(rdram, ctx, 5, static_cast<uint32_t>(priority));
    n64os::osCreateThread_recomp(rdram, ctx);
}

void os_start_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    set_arg(rdram, ctx, 0, record);
    n64os::osStartThread_recomp(rdram, ctx);
}

void os_stop_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    set_arg(rdram, ctx, 0, record);
    n64os::osStopThread_recomp(rdram, ctx);
}

void os_destroy_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    set_arg(rdram, ctx, 0, record);
    n64os::osDestroyThread_recomp(rdram, ctx);
}

void os_set_thread_pri(uint8_t* rdram, CpuContext* ctx, uint32_t record, int32_t priority) {
    set_arg(rdram, ctx, 0, record);
    set_arg(rdram, ctx, 1, static_cast<uint32_t>(priority));
    n64os::osSetThreadPri_recomp(rdram, ctx);
}

void os_create_queue(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t buffer, int32_t slots) {
    set_arg(rdram, ctx, 0, queue);
    set_arg(rdram, ctx, 1, buffer);
    set_arg(rdram, ctx, 2, static_cast<uint32_t>(slots));
    n64os::osCreateMesgQueue_recomp(rdram, ctx);
}

int32_t os_recv(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t out, int32_t flag) {
    set_arg(rdram, ctx, 0, queue);
    set_arg(rdram, ctx, 1, out);
    set_arg(rdram, ctx, 2, static_cast<uint32_t>(flag));
    shell::osRecvMesg(rdram, ctx);
    return result_s32(ctx);
}

int32_t os_send(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t message, int32_t flag) {
    set_arg(rdram, ctx, 0, queue);
    set_arg(rdram, ctx, 1, message);
    set_arg(rdram, ctx, 2, static_cast<uint32_t>(flag));
    shell::osSendMesg(rdram, ctx);
    return result_s32(ctx);
}

void os_set_event_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t event, uint32_t queue, uint32_t message) {
    set_arg(rdram, ctx, 0, event);
    set_arg(rdram, ctx, 1, queue);
    set_arg(rdram, ctx, 2, message);
    shell::osSetEventMesg(rdram, ctx);
}

void os_vi_set_event(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t message, uint32_t retrace_count) {
    set_arg(rdram, ctx, 0, queue);
    set_arg(rdram, ctx, 1, message);
    set_arg(rdram, ctx, 2, retrace_count);
    shell::osViSetEvent(rdram, ctx);
}

void os_vi_swap_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t framebuffer) {
    set_arg(rdram, ctx, 0, framebuffer);
    shell::osViSwapBuffer(rdram, ctx);
}

uint32_t os_call(uint8_t* rdram, CpuContext* ctx, uint32_t routine, uint32_t a0, uint32_t a1, uint32_t a2) {
    set_arg(rdram, ctx, 0, a0);
    set_arg(rdram, ctx, 1, a1);
    set_arg(rdram, ctx, 2, a2);
    call_by_address(rdram, ctx, routine);
    return result_u32(ctx);
}

}  // namespace zrv::game
