// The frame end and the video modes on the booted kernel: the screen stays black until the first
// frame end with no blank frames left, a post-frame callback runs once, a mode change reaches the
// video interface at the second frame end, what must not run a frame does not, and the controller
// thread answers the pak manager's requests between frames. Each case in a
// process of its own; the checks run on the main thread between frame ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "game/kernel/controller_thread.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/game_state.h"
#include "game/kernel/kernel_layout.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "n64os/src/message_queue.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"

using namespace zrv::game;
using namespace zrv::game::video_mode_words;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// Both are written by the frame callback on the booted kernel's main thread and read by the
// child's waiting code, hence atomics. They carry no state between cases, since each case runs in
// its own child process.
std::atomic<int> failures{0};
std::atomic<bool> finished{false};

// Counts a failed check and carries on, so one run reports every broken check of a case. The count
// becomes the child's exit code, and the flush puts the line in the captured output even if the
// child ends abruptly.
void check(bool ok, const char* what, uint64_t frames) {
    if (!ok) {
        std::printf("after %llu frame ends: %s\n", static_cast<unsigned long long>(frames), what);
        std::fflush(stdout);
        failures++;
    }
}

// Calls a game function directly on the current thread's context with one argument, the way game
// code on the main thread would.
void call1(uint8_t* rdram, recomp::CpuContext* ctx, void (*f)(uint8_t*, recomp::CpuContext*), uint32_t a0) {
    zrv::game::set_arg(rdram, ctx, 0, a0);
    f(rdram, ctx);
}

using FrameCheck = std::function<void(uint8_t*, recomp::CpuContext*, uint64_t)>;

// One scenario, driven by the number of frame ends so far. The callback is stateless: what it
// needs to know at a later frame must be in game memory or follow from n.
struct FrameCase {
    const char* name;
    FrameCheck on_frame;  // sets up at 0 frame ends, checks afterwards; runs until `last` frames
    uint64_t last;
};

const FrameCase kFrameCases[] = {
    {"two blank frames keep the screen black for two frame ends",
     [](uint8_t* rdram, recomp::CpuContext*, uint64_t n) {
         // Read before the set-up below, so at n == 0 this is the state the boot left behind.
         const uint32_t blanked = load_u32(rdram, kScreenBlanked);
         if (n == 0) {
             check(blanked == 1, "the screen is black from boot", n);
             // Traced from 2: one blank frame is left after the first frame end, none after the
             // second, and only the third finds the count at zero and turns the screen on.
             store_u32(rdram, kBlankFrames, 2);
         }
         // The count already reads 0 at n == 2 while the screen is still black; the expected value
         // 2 - n gives 1 and then 0.
         if (n == 1 || n == 2) check(blanked == 1 && load_u32(rdram, kBlankFrames) == 2 - n, "still black", n);
         if (n == 3) check(blanked == 0, "the screen is on at the third frame end", n);
     },
     3},
    {"a post-frame callback runs once, at the next frame end",
     [](uint8_t* rdram, recomp::CpuContext* ctx, uint64_t n) {
         // Registered a single time, at n == 0. The checks repeat at 1, 2 and 3, so a callback
         // that stayed registered would show as a count above one.
         if (n == 0) call1(rdram, ctx, set_post_frame_callback, zrv::test::kCountingFunction);
         if (n >= 1) {
             check(zrv::test::counting_function_calls.load() == 1, "the callback ran once", n);
             check(load_u32(rdram, kPostFrameCallback) == 0, "the callback is cleared", n);
         }
     },
     3},
    {"a selected mode is pending after one frame end and active after the next",
     [](uint8_t* rdram, recomp::CpuContext* ctx, uint64_t n) {
         // A mode moves through three words: current at the selection, pending at the first frame
         // end, active at the second. Comparing record addresses shows which stage it has reached.
         const uint32_t first = record_address(0), second = record_address(1);
         if (n == 0) {
             // Cleared first so that the next check can tell a call that did nothing from one that
             // asked for screen clears.
             store_u32(rdram, kScreenClearFrames, 0);
             call1(rdram, ctx, set_video_mode_record, first);  // the current one: nothing happens
             check(load_u32(rdram, kScreenClearFrames) == 0, "the current record changes nothing", n);
             call1(rdram, ctx, change_video_mode, 0);  // already active: returns without a frame
             call1(rdram, ctx, select_video_mode, 1);
             check(load_u32(rdram, kVideoModeCurrent) == second, "drawing uses the new mode at once", n);
             check(load_u32(rdram, kScreenClearFrames) == 2, "the new mode clears two frames", n);
         }
         if (n == 1) {
             // Both words are checked at this frame: the new record must have arrived in pending
             // while the old one is still the active one.
             check(load_u32(rdram, kVideoModePending) == second, "pending after one frame end", n);
             check(load_u32(rdram, kVideoModeActive) == first, "not yet active", n);
         }
         if (n == 2) check(load_u32(rdram, kVideoModeActive) == second, "active after the second", n);
     },
     2},
    {"a frame end before any task only takes the drawn framebuffer as ready",
     [](uint8_t* rdram, recomp::CpuContext* ctx, uint64_t n) {
         if (n != 0) return;
         // Values from before the direct call below, needed to show that it neither put a
         // framebuffer on screen nor waited.
         const uint32_t retraces = load_u32(rdram, kernel_layout::kViFrameCount);
         const uint32_t shown = load_u32(rdram, kFramebufferShown);
         // No graphics task is marked as running, and the drawn framebuffer gets a recognisable
         // address, so the ready word can only match if it was copied from there.
         store_u32(rdram, kGfxTaskRunning, 0);
         store_u32(rdram, kFramebufferDrawing, 0x80200000u);
         wait_frame_and_swap(rdram, ctx);
         check(load_u32(rdram, kFramebufferReady) == 0x80200000u, "ready is the drawn framebuffer", n);
         check(load_u32(rdram, kFramebufferShown) == shown, "nothing was shown", n);
         check(load_u32(rdram, kScreenBlanked) == 1, "the screen stays black", n);
         // One retrace may fall inside the call by chance, so a difference of 1 is accepted. The
         // subtraction is unsigned and stays right if the counter wraps.
         check(load_u32(rdram, kernel_layout::kViFrameCount) - retraces <= 1, "no retrace was waited for", n);
     },
     0},
    {"the controller thread answers pak requests, an unknown kind with its result unchanged",
     [](uint8_t* rdram, recomp::CpuContext*, uint64_t n) {
         using namespace zrv::game::pak_request;
         // The request record and the reply queue sit at fixed game addresses. Each queue created
         // below has a single slot, whose storage is one word: 0x800DF970 for requests and
         // 0x800DF974 for replies.
         constexpr uint32_t kRequest = 0x800DF980, kReply = 0x800DF958;
         const n64os::MesgQueueRecord reply(rdram, kReply);
         // Fills the whole record before sending its address, because the controller thread may
         // read it as soon as the message arrives. The result starts as 0x55, so an answer that
         // leaves it alone can be told from one that writes 0 or 1.
         auto post = [&](uint32_t kind, uint32_t port) {
             store_u32(rdram, kRequest + kKind, kind);
             store_u32(rdram, kRequest + kPort, port);
             store_u32(rdram, kRequest + kResult, 0x55);
             store_u32(rdram, kRequest + kReplyQueue, kReply);
             n64os::send_message(rdram, controller_words::kPakRequestQueue, kRequest, n64os::OS_MESG_BLOCK);
         };
         // The queues must exist before the first post. Each request then gets four frame ends to
         // be answered, which is why the checks come at 4, 8, 12 and 16.
         if (n == 0) {
             n64os::osCreateMesgQueue(rdram, controller_words::kPakRequestQueue, 0x800DF970, 1);
             n64os::osCreateMesgQueue(rdram, kReply, 0x800DF974, 1);
             post(12, 0);
         }
         if (n == 4) {
             check(reply.valid_count() == 1, "kind 12 was answered", n);
             check(load_u32(rdram, kRequest + kResult) == 0x55, "kind 12 leaves the result", n);
             // Empties the one-slot reply queue. Otherwise the old reply would satisfy the next
             // valid_count check even if the new request went unanswered.
             n64os::recv_message(rdram, kReply, 0, 0);
             post(0, 1);  // no pak on port 1
         }
         // Past the four file-system records lies other game data: a port above 3 must not reach it.
         constexpr uint32_t kPastRecords = controller_words::kPakFileSystems + 4 * 104;  // where port 4's record would be
         if (n == 8) {
             check(reply.valid_count() == 1, "kind 0 was answered", n);
             check(load_u32(rdram, kRequest + kResult) == 1, "kind 0 on an empty port gives no pak", n);
             n64os::recv_message(rdram, kReply, 0, 0);
             // Every word gets a different value, 0xC0DE0000 plus its offset, so a write of zeros
             // as well as a copy between words would be noticed at the end.
             for (uint32_t i = 0; i < 104; i += 4) store_u32(rdram, kPastRecords + i, 0xC0DE0000u + i);
             store_u32(rdram, kRequest + kArgA, 0x77);
             // As a signed number this port is below 3, so an upper bound check alone would let it
             // through.
             post(0, 0xFFFFFFFFu);  // port -1
         }
         if (n == 12) {
             check(reply.valid_count() == 1, "port -1 was answered", n);
             check(load_u32(rdram, kRequest + kResult) == 1, "port -1 gives no pak", n);
             n64os::recv_message(rdram, kReply, 0, 0);
             post(2, 4);
         }
         if (n == 16) {
             check(reply.valid_count() == 1, "port 4 was answered", n);
             check(load_u32(rdram, kRequest + kResult) == 1, "port 4 gives no pak", n);
             // The 0x77 was stored before the port -1 request and post does not touch it, so it
             // covers both bad ports.
             check(load_u32(rdram, kRequest + kArgA) == 0x77, "port 4 leaves the outputs", n);
             bool same = true;
             for (uint32_t i = 0; i < 104; i += 4) same = same && load_u32(rdram, kPastRecords + i) == 0xC0DE0000u + i;
             check(same, "nothing past the four records changed", n);
         }
     },
     16},
};

}  // namespace

// Boots a fresh kernel in a child for each table entry. The expectations are non-fatal, so a
// failing case does not hide the ones after it.
TEST(FrameEnd, BlankingCallbacksModeChangesAndPakAnswersComeAtTheirFrameEnds) {
    for (const FrameCase& c : kFrameCases) {
        auto r = zrv::test::run_in_child([&c] {
            zrv::test::KernelBootOptions options;
            options.drive_frames = true;
            options.on_frame = [&c](uint8_t* rdram, recomp::CpuContext* ctx, uint64_t n) {
                // Frames go on after the last one of interest until the child ends; this keeps the
                // case's checks from running again. The finished flag is set after the callback,
                // so failures from the last frame are already counted.
                if (n > c.last) return;
                c.on_frame(rdram, ctx, n);
                if (n == c.last) finished = true;
            };
            zrv::test::boot_kernel(options);
            // Exit code 10 stands for a case that did not reach its last frame within 20 seconds;
            // otherwise the code is the number of failed checks.
            if (!zrv::test::wait_for([] { return finished.load(); }, 20.0)) return 10;
            return failures.load();
        });
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.output;
        // A case whose checks all pass still fails here if the output holds this marker.
        EXPECT_EQ(r.output.find("[pendente] end_frame_and_submit"), std::string::npos) << c.name;
    }
}

// Nobody takes snapshots: the ring fills to eight, then each pass drops its frame (no callback, no
// slot written) until one is taken, which frees exactly one slot, the oldest.
TEST(FrameEnd, AFullSnapshotRingDropsFramesUntilOneIsTaken) {
    auto r = zrv::test::run_in_child([] {
        using namespace controller_words;
        zrv::test::KernelBootOptions options;
        options.drive_frames = true;
        options.take_snapshots = false;
        options.on_frame = [](uint8_t* rdram, recomp::CpuContext* ctx, uint64_t n) {
            // The stage advances by at most one per frame end: 0 waits for a full ring, 1 watches
            // it stay full and takes one snapshot, 2 waits for the refill. The statics keep this
            // between calls.
            static int stage = 0;
            static uint64_t published = 0;
            static uint32_t retrace = 0;
            const uint32_t retraces = load_u32(rdram, kernel_layout::kViFrameCount);
            const uint32_t pending = load_u32(rdram, kSnapshotsPending);
            if (stage == 0 && pending == kSnapshotSlots) {
                published = zrv::test::snapshots_published.load();
                // The publish count equals the slot count only if nothing was taken while the ring
                // filled.
                check(published == kSnapshotSlots, "eight snapshots were published", n);
                retrace = retraces;
                stage = 1;
            } else if (stage == 1 && retraces >= retrace + 6) {
                // Checked at least six retraces after the ring was found full, which gives the
                // controller thread time to publish wrongly if it were going to.
                check(zrv::test::snapshots_published.load() == published, "a full ring publishes nothing", n);
                check(load_u32(rdram, kSnapshotsPending) == kSnapshotSlots, "eight stay pending", n);
                take_input_snapshot(rdram, ctx);
                check(result_s32(ctx) == 1, "a snapshot is taken", n);
                // The read index starts at 0, so taking the oldest slot moves it to 1.
                check(load_u32(rdram, kSnapshotReadIndex) == 1, "the oldest slot was taken", n);
                stage = 2;
            } else if (stage == 2 && zrv::test::snapshots_published.load() > published) {
                check(zrv::test::snapshots_published.load() == published + 1, "one snapshot fills the freed slot", n);
                check(load_u32(rdram, kSnapshotsPending) == kSnapshotSlots, "the ring is full again", n);
                // Set only in the last stage, so a ring that does not fill, or does not refill
                // after the take, ends in the timeout below.
                finished = true;
            }
        };
        zrv::test::boot_kernel(options);
        if (!zrv::test::wait_for([] { return finished.load(); }, 20.0)) return 10;
        return failures.load();
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
