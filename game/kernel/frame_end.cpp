/*
 * Ends a frame for the main loop. When a graphics task is running it waits for the display
 * processor, runs the one-shot callback, then either swaps in the ready framebuffer or switches
 * the video mode. The framebuffer words form a short pipeline: a buffer drawn in one frame becomes
 * ready at the end of that call and is shown by the next. Requested video modes move through the
 * same kind of delay, so the order of the stores matters.
 */
#include "game/kernel/frame_end.h"

#include "game/kernel/controller_thread.h"
#include "game/kernel/game_state.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/kernel_threads.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "n64os/src/message_queue.h"
#include "shell/debug_print.h"
#include "shell/queue_call_tracking.h"
#include "shell/settings.h"

namespace zrv::game {

using namespace video_mode_words;
using kernel_layout::kRetraceQueue;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr uint32_t kSwapMarkLabels[3] = {0x8009A000, 0x8009A010, 0x8009A020};  // game texts
// Parallel to kSwapMarkLabels: entry i is the track for label i, so the first label goes to track
// 3.
constexpr uint32_t kSwapMarkTracks[3] = {3, 4, 2};
constexpr uint32_t kSwapMarkGrey = 32;
constexpr uint32_t kResetText = 0x8009A030;  // game text printed while the game waits for the reset

// osViSetSpecialFeatures words: gamma off, dither filter off, divot off.
constexpr uint32_t kSpecialFeaturesOff[3] = {2, 128, 32};

void receive_retrace(uint8_t* rdram, CpuContext* ctx) { os_recv(rdram, ctx, kRetraceQueue.record, 0, kBlock); }

// Normally takes one retrace before the swap and one after it. A third follows only when the video
// interface still reports another buffer, so drawing does not go on before the swap has taken
// effect.
void show_ready_framebuffer_paced(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ready = load_u32(rdram, kFramebufferReady);
    receive_retrace(rdram, ctx);
    os_vi_swap_buffer(rdram, ctx, ready);
    shell::skip_next_receive = shell::fps60_active;
    receive_retrace(rdram, ctx);
    const uint32_t current = os_call(rdram, ctx, library::kOsViGetCurrentFramebuffer);
    if (shell::fps60_active == 0 && current != ready) receive_retrace(rdram, ctx);
}

void apply_pending_mode(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t mode = load_u32(rdram, kVideoModePending);
    store_u32(rdram, kVideoModeActive, mode);
    // A full queue already holds an old retrace, so one extra message is taken off first.
    if (n64os::MesgQueueRecord(rdram, kRetraceQueue.record).full()) receive_retrace(rdram, ctx);
    receive_retrace(rdram, ctx);
    os_call(rdram, ctx, library::kOsViSetMode, mode + kViMode);
    // Must follow osViSetMode, which reloads the control settings from the mode and would undo
    // these.
    for (uint32_t feature : kSpecialFeaturesOff) os_call(rdram, ctx, library::kOsViSetSpecialFeatures, feature);
    os_vi_swap_buffer(rdram, ctx, load_u32(rdram, kFramebufferReady));
    receive_retrace(rdram, ctx);
    store_u32(rdram, kScreenBlanked, 0);
}

// The game stops here after a pre-reset event and waits for the console to reset.
[[noreturn]] void wait_for_reset(uint8_t* rdram, CpuContext* ctx) {
    for (;;) {
        silence_for_reset(rdram, ctx);
        set_arg(rdram, ctx, 0, kResetText);
        shell::debug_print(rdram, ctx);
    }
}

}  // namespace

void wait_frame_and_swap(uint8_t* rdram, CpuContext* ctx) {
    if (load_u32(rdram, kGfxTaskRunning) != 0) {
        call_prof_mark(rdram, ctx, 2, 0, 0, 0, profiler::kSwapMarkLabel);
        wait_dp_done(rdram, ctx);
        const uint32_t callback = load_u32(rdram, kPostFrameCallback);
        if (callback != 0) {
            call_by_address(rdram, ctx, callback);
            // Cleared after the call, so a callback registered from inside the callback is wiped
            // as well.
            store_u32(rdram, kPostFrameCallback, 0);
        }
        if (load_u32(rdram, controller_words::kRetraceForwarding) != 0) {
            // Not blocking: a full tick queue must not stall the frame end.
            os_send(rdram, ctx, controller_words::kTickQueue, controller_words::kTickFrameEnd, kNoBlock);
        }
        for (unsigned i = 0; i < 3; i++) {
            call_prof_mark(rdram, ctx, kSwapMarkTracks[i], kSwapMarkGrey, kSwapMarkGrey, kSwapMarkGrey,
                           kSwapMarkLabels[i]);
        }
        if (load_u32(rdram, kVideoModePending) == load_u32(rdram, kVideoModeActive)) {
            show_ready_framebuffer_paced(rdram, ctx);
        } else {
            apply_pending_mode(rdram, ctx);
        }
        // Latched after the comparison above, so a new mode waits one call. If current goes from A
        // to B while a frame is drawn, this call still compares A with A, and the next one finds B
        // against A and applies it.
        store_u32(rdram, kVideoModePending, load_u32(rdram, kVideoModeCurrent));
        store_u32(rdram, kFramebufferShown, load_u32(rdram, kFramebufferReady));
        if (load_u32(rdram, kernel_layout::kResetPending) != 0) wait_for_reset(rdram, ctx);
        const uint32_t blank = load_u32(rdram, kBlankFrames);
        if (blank != 0) {
            // A count of 2 drops to 1, then 0; the third call may unblank, unless the hold word is
            // set.
            store_u32(rdram, kBlankFrames, blank - 1);
        } else if (load_u32(rdram, kScreenHoldBlack) == 0) {
            screen_blank_off(rdram, ctx);
        }
        prof_frame_flip(rdram, ctx);
    }
    store_u32(rdram, kFramebufferReady, load_u32(rdram, kFramebufferDrawing));
}

void wait_vi_retrace(uint8_t* rdram, CpuContext* ctx) { receive_retrace(rdram, ctx); }

namespace {
const GameFunction kFrameEndFunctions[] = {
    {0x800013DC, wait_frame_and_swap},
    {0x800025D8, wait_vi_retrace},
};
}  // namespace

FunctionList frame_end_functions() { return kFrameEndFunctions; }

}  // namespace zrv::game
