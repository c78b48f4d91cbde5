/*
 * Carries the game's event, VI, task-start and time calls from the register context to their back
 * ends. Calls that yield nothing leave v0 untouched.
 */
#include "n64os/src/replacements/event_replacements.h"

#include "n64os/src/console_time.h"
#include "n64os/src/events.h"
#include "n64os/src/os_call.h"
#include "n64os/src/timers.h"

namespace n64os {

using recomp::CpuContext;

void osSetEventMesg_recomp(uint8_t* rdram, CpuContext* ctx) {
    set_event_message(arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2));
}

// Just the low byte of a0 decides: 0x01 gives true, 0x100 gives false.
void osViBlack_recomp(uint8_t* rdram, CpuContext* ctx) { vi_black((arg_word(rdram, ctx, 0) & 0xFF) != 0); }

void osViSetMode_recomp(uint8_t* rdram, CpuContext* ctx) { vi_set_mode(rdram, arg_word(rdram, ctx, 0)); }

void osViSetSpecialFeatures_recomp(uint8_t* rdram, CpuContext* ctx) {
    vi_set_special_features(arg_word(rdram, ctx, 0));
}

void osViSwapBuffer_recomp(uint8_t* rdram, CpuContext* ctx) { vi_swap_buffer(arg_word(rdram, ctx, 0)); }

void osViGetCurrentFramebuffer_recomp(uint8_t*, CpuContext* ctx) {
    // Sign-extended, so 0x80200000 reaches v0 as 0xFFFFFFFF80200000, the form a 32-bit load leaves
    // in a register.
    return_u32_sign_extended(ctx, vi_get_current_framebuffer());
}

void osViSetEvent_recomp(uint8_t* rdram, CpuContext* ctx) {
    vi_set_event(arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2));
}

void osSpTaskStartGo_recomp(uint8_t* rdram, CpuContext* ctx) { submit_rsp_task(rdram, arg_word(rdram, ctx, 0)); }

// Zero-extended, unlike the framebuffer address: a count of 0x80000000 stays positive in the
// 64-bit register.
void osGetCount_recomp(uint8_t*, CpuContext* ctx) { return_u32_zero_extended(ctx, osGetCount()); }

void osGetTime_recomp(uint8_t*, CpuContext* ctx) { return_u64(ctx, osGetTime()); }

// a0 timer, a2:a3 countdown, stack words 4:5 interval, 6 queue, 7 message.
void osSetTimer_recomp(uint8_t* rdram, CpuContext* ctx) {
    // Word 1 (a1) is skipped because a 64-bit argument starts on an even word. The interval
    // therefore sits at sp + 0x10 and + 0x14, the queue at + 0x18 and the message at + 0x1C.
    return_s32(ctx, osSetTimer(rdram, arg_word(rdram, ctx, 0), arg_u64(rdram, ctx, 2), arg_u64(rdram, ctx, 4),
                               arg_word(rdram, ctx, 6), arg_word(rdram, ctx, 7)));
}

}  // namespace n64os
