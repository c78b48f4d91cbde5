/*
 * Lets native code call the console's OS routines with typed parameters: each wrapper passes its
 * arguments through the game's registers and stack, and those with a result read it back from the
 * context. Thread calls go to n64os directly, while queue, event and buffer swap calls go through
 * the shell's versions.
 */
#include "game/kernel/kernel_os_calls.h"

#include "game/call_args.h"
#include "n64os/src/replacements/os_replacements.h"
#include "shell/os_overrides.h"
#include "shell/queue_call_tracking.h"

namespace zrv::game {

void os_create_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record, int32_t id, uint32_t entry, uint32_t arg,
                      uint32_t stack_top, int32_t priority) {
    // Four arguments travel in registers; the stack top and the priority go on the game stack at
    // offsets 16 and 20. Without this frame they would overwrite the caller's own words.
    GameStackFrame frame(ctx, outgoing_area_size(6));
    call_game(rdram, ctx, n64os::osCreateThread_recomp, record, id, entry, arg, stack_top, priority);
}

void os_start_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    call_game(rdram, ctx, n64os::osStartThread_recomp, record);
}

void os_stop_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    call_game(rdram, ctx, n64os::osStopThread_recomp, record);
}

void os_destroy_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record) {
    call_game(rdram, ctx, n64os::osDestroyThread_recomp, record);
}

void os_set_thread_pri(uint8_t* rdram, CpuContext* ctx, uint32_t record, int32_t priority) {
    call_game(rdram, ctx, n64os::osSetThreadPri_recomp, record, priority);
}

void os_create_queue(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t buffer, int32_t slots) {
    call_game(rdram, ctx, n64os::osCreateMesgQueue_recomp, queue, buffer, slots);
}

// The result is 0 when a message was taken and -1 when a non-blocking call found the queue empty.
int32_t os_recv(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t out, int32_t flag) {
    call_game(rdram, ctx, shell::osRecvMesg, queue, out, flag);
    return result_s32(ctx);
}

int32_t os_send(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t message, int32_t flag) {
    call_game(rdram, ctx, shell::osSendMesg, queue, message, flag);
    return result_s32(ctx);
}

void os_set_event_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t event, uint32_t queue, uint32_t message) {
    call_game(rdram, ctx, shell::osSetEventMesg, event, queue, message);
}

// A retrace count of 1 sends the message at every retrace, 2 at every second one.
void os_vi_set_event(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t message, uint32_t retrace_count) {
    call_game(rdram, ctx, shell::osViSetEvent, queue, message, retrace_count);
}

void os_vi_swap_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t framebuffer) {
    call_game(rdram, ctx, shell::osViSwapBuffer, framebuffer);
}

// Sets all three argument registers even if the routine takes fewer. After a routine without a
// result, the returned value is meaningless.
uint32_t os_call(uint8_t* rdram, CpuContext* ctx, uint32_t routine, uint32_t a0, uint32_t a1, uint32_t a2) {
    set_arg(rdram, ctx, 0, a0);
    set_arg(rdram, ctx, 1, a1);
    set_arg(rdram, ctx, 2, a2);
    call_by_address(rdram, ctx, routine);
    return result_u32(ctx);
}

// A thread of higher priority than the caller can run before this returns, so whatever it needs
// must be ready beforehand.
void create_and_start(uint8_t* rdram, CpuContext* ctx, const kernel_layout::KernelThread& t) {
    os_create_thread(rdram, ctx, t.record, t.id, t.entry, 0, t.stack_top, t.priority);
    os_start_thread(rdram, ctx, t.record);
}

}  // namespace zrv::game
