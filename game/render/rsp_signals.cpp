/*
 * Lets the CPU wait until the signal processor has reached a signal command in the transform list.
 * Set-up creates the message queue and ties the processor's break event to it, which has to happen
 * before the first wait. After that, emitting raises a shared pending count and appends the
 * command, while waiting takes one message and lowers the count. A wait with no matching emit
 * would block, so the two must stay paired.
 */
#include "game/render/rsp_signals.h"

#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/profiler.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "shell/debug_print.h"
#include "shell/os_overrides.h"

namespace zrv::game {

namespace dlw = display_list_words;
using recomp::load_s32;
using recomp::store_s32;

namespace {
constexpr uint32_t kSignalTrack = 2;
constexpr uint32_t kTooManySignalsText = 0x8009AAB0;  // game text
}  // namespace

void init_rsp_signal_queue(uint8_t* rdram, CpuContext* ctx) {
    os_create_queue(rdram, ctx, dlw::kRspSignalQueue, dlw::kRspSignalBuffer, dlw::kRspSignalSlots);
    os_set_event_mesg(rdram, ctx, shell::kEventSpBreak, dlw::kRspSignalQueue, kernel_layout::kEventMesgToken);
}

void reset_rsp_signal_count(uint8_t* rdram, CpuContext*) { store_s32(rdram, dlw::kRspSignalsPending, 0); }

// Past the queue's size the break messages wait in the runtime until waits make room, so the
// command still goes out.
void emit_rsp_signal(uint8_t* rdram, CpuContext* ctx) {
    const int32_t pending = load_s32(rdram, dlw::kRspSignalsPending) + 1;
    store_s32(rdram, dlw::kRspSignalsPending, pending);
    // The count already includes the signal being added, so the text appears once the pending
    // signals equal the slot count, not one later.
    if (pending > dlw::kRspSignalSlots - 1) {
        set_arg(rdram, ctx, 0, kTooManySignalsText);
        shell::debug_print(rdram, ctx);
    }
    dl::append_transform(rdram, dl::kSignal, 0);
}

// A wait that blocks shows as a black stretch on the profiler's track.
void wait_rsp_signal(uint8_t* rdram, CpuContext* ctx) {
    // The first try does not block: 0 means a message was already there and has been taken, so the
    // profiler marks and the second receive are skipped.
    if (os_recv(rdram, ctx, dlw::kRspSignalQueue, 0, kNoBlock) != 0) {
        set_arg(rdram, ctx, 0, kSignalTrack);
        prof_current_color(rdram, ctx);
        // The track's colour is kept so that the mark after the wait can put it back.
        const uint32_t saved = result_u32(ctx);
        call_prof_mark(rdram, ctx, kSignalTrack, 0, 0, 0, 0);
        os_recv(rdram, ctx, dlw::kRspSignalQueue, 0, kBlock);
        set_arg(rdram, ctx, 0, kSignalTrack);
        set_arg(rdram, ctx, 1, saved);
        prof_mark_word(rdram, ctx);
    }
    store_s32(rdram, dlw::kRspSignalsPending, load_s32(rdram, dlw::kRspSignalsPending) - 1);
}

namespace {
const GameFunction kRspSignalFunctions[] = {
    {0x80023F1C, reset_rsp_signal_count},
    {0x80023F2C, emit_rsp_signal},
    {0x80023F88, wait_rsp_signal},
    {0x80024178, init_rsp_signal_queue},
};
}  // namespace

FunctionList rsp_signal_functions() { return kRspSignalFunctions; }

}  // namespace zrv::game
