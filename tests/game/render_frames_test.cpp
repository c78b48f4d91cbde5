// The frame engine on the booted kernel: two frames submit their tasks through a test microcode that
// records each task and reports its display-processor work done, and the signal queue gives one wait
// per signal-processor break. Each case in a process of its own, run on the main thread at the first
// frame of the harness's state.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "game/call_args.h"
#include "game/kernel/kernel_os_calls.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_mode_words.h"
#include "game/render/display_list_words.h"
#include "game/render/frame_lists.h"
#include "game/render/rsp_signals.h"
#include "n64os/src/replacements/event_replacements.h"
#include "runtime/src/rsp.h"
#include "shell/options.h"
#include "shell/os_overrides.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"

using namespace zrv::game;
namespace dlw = zrv::game::display_list_words;
namespace vmw = zrv::game::video_mode_words;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// The count is what a case returns to its parent process, which expects an exit code of 0.
std::atomic<int> failures{0};

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("falhou: %s\n", what);
        // Flushed at once, so the message is not left in a buffer if the child ends abruptly.
        std::fflush(stdout);
        failures++;
    }
}

// What the test microcode saw of each task: its 16 words and its main list.
struct SeenTask {
    std::array<uint32_t, 16> words;
    std::vector<uint32_t> main_list;
};
std::mutex tasks_mutex;
std::vector<SeenTask> tasks;

// Called as the microcode, it copies the task's 16 words from DMEM and then follows words 12 and
// 13, the address and byte size of the main list. The list is copied now because buffers are
// reused: buffer 1 holds first the flush task's list and then the second frame's.
uint32_t record_task(uint8_t* rdram, uint32_t) {
    SeenTask seen;
    std::memcpy(seen.words.data(), recomp::dmem + recomp::kDmemTaskSlot, 64);
    const uint32_t data = seen.words[12], size = seen.words[13];
    for (uint32_t a = data; a < data + size; a += 4) seen.main_list.push_back(load_u32(rdram, a));
    {
        std::lock_guard lock(tasks_mutex);
        tasks.push_back(seen);
    }
    // A list of 8 bytes is just an end command, as in the flush task, and reports no
    // display-processor work. Longer lists send the event.
    if (size > 8) zrv::shell::send_dp_event();
    return 1;
}

// osViSetSpecialFeatures as the game reaches it, recorded on the way.
std::vector<uint32_t> special_features;
void record_special_features(uint8_t* rdram, recomp::CpuContext* ctx) {
    // r4 holds the first argument, the feature flags, and is read before the real function runs,
    // which may change the registers.
    special_features.push_back(static_cast<uint32_t>(ctx->r4));
    n64os::osViSetSpecialFeatures_recomp(rdram, ctx);
}

constexpr uint32_t kGammaOption = 0x80099982u;

void run_frame(uint8_t* rdram, recomp::CpuContext* ctx, uint8_t gamma, std::vector<uint32_t>& features) {
    begin_transform_list(rdram, ctx);
    end_transform_list(rdram, ctx);
    // The option is written before begin_main_list because that call is the one that sets the
    // video features. Only the calls made inside it go into features, from the size noted before
    // it to the end.
    recomp::store_u8(rdram, kGammaOption, gamma);
    const size_t before = special_features.size();
    begin_main_list(rdram, ctx);
    features.assign(special_features.begin() + static_cast<std::ptrdiff_t>(before), special_features.end());
    end_frame_and_submit(rdram, ctx);
}

void two_frames(uint8_t* rdram, recomp::CpuContext* ctx) {
    // The sizes are those of the transform list, of each of the two main lists and of the output
    // buffer; the checks below recognise them in the distances between addresses.
    call_game(rdram, ctx, alloc_display_lists, 0x40000u, 0x38000u, 0x8000u);
    const uint32_t base0 = load_u32(rdram, dlw::kMainListStarts), base1 = load_u32(rdram, dlw::kMainListStarts + 4);
    const uint32_t output = load_u32(rdram, dlw::kRdpOutputStart);
    const uint32_t transform = load_u32(rdram, dlw::kTransformListBuffer);
    const uint32_t mode = load_u32(rdram, vmw::kVideoModeCurrent);
    const uint32_t row_width = load_u32(rdram, mode + vmw::kLineWidth);
    // Framebuffers follow one another with 2 bytes a pixel, so number 1 starts fb_bytes after
    // number 0.
    const uint32_t fb_bytes = row_width * load_u32(rdram, mode + vmw::kHeight) * 2;
    const uint32_t framebuffers = load_u32(rdram, vmw::kFramebufferBase);
    check(load_u32(rdram, vmw::kGfxTaskRunning) == 0, "no task runs before the first frame");
    check(output > base1 && base1 - base0 == 0x38000 && base0 - transform == 0x40000,
          "the heap gives the output buffer, main lists 1 and 0, then the transform list");

    std::vector<uint32_t> features1, features2;
    run_frame(rdram, ctx, 0, features1);
    check(load_u32(rdram, vmw::kGfxTaskRunning) == 1, "the frame's task runs");
    check(load_u32(rdram, vmw::kFramebufferDrawing) == framebuffers, "the first frame draws into framebuffer 0");
    // No frame was swapped yet, so the statistics went to the page the profiler is not recording.
    const uint32_t shown = 4 * (load_u32(rdram, profiler::kPage) ^ 1u);
    check(load_u32(rdram, profiler::kMainListUsed + shown) == 4, "four main-list commands counted");
    check(load_u32(rdram, profiler::kBlockAreaUsed + shown) == 2, "the colour-image block's two words counted");
    check(load_u32(rdram, profiler::kTransformListUsed + shown) == 1, "the transform list's end command counted");
    check(load_u32(rdram, profiler::kFramePoolUsed + shown) == 0, "nothing taken from the pool");
    run_frame(rdram, ctx, 1, features2);
    check(load_u32(rdram, vmw::kFramebufferDrawing) == framebuffers + fb_bytes, "the second into framebuffer 1");
    check(features1 == std::vector<uint32_t>{0x40, 0x20, 2}, "gamma off: dither filter, divot off, gamma off");
    check(features2 == std::vector<uint32_t>{0x40, 0x20, 1}, "gamma on");

    finish_pending_frame(rdram, ctx);
    check(load_u32(rdram, vmw::kGfxTaskRunning) == 0, "the finisher collects the running task");
    check(load_u32(rdram, transform) == 0x1A000000u, "it gave the task an empty transform list");
    // A marker in place of the end command: if the finisher wrote an empty list again, as it did
    // above, the marker would be gone.
    store_u32(rdram, transform, 0x55555555u);
    finish_pending_frame(rdram, ctx);
    check(load_u32(rdram, transform) == 0x55555555u, "with no task running the finisher does nothing");

    std::vector<SeenTask> seen;
    {
        std::lock_guard lock(tasks_mutex);
        seen = tasks;
    }
    check(seen.size() == 3, "a flush task and two frame tasks");
    if (seen.size() != 3) return;
    check(seen[0].words[13] == 8 && seen[0].words[12] == base1, "the flush task holds 8 bytes of buffer 1");
    check(seen[0].main_list == std::vector<uint32_t>{0x02000000, 0}, "the flush task's list is the end command");

    const SeenTask& frame = seen[1];
    const uint32_t length = static_cast<uint32_t>(frame.main_list.size() * 4);
    // The start routine has made the type 0x1001 on its way to the microcode.
    const std::array<uint32_t, 16> expected = {0x1001,     0,          0x8007C6B0, 0xD0,    0x8007C780, 0xF60,
                                               0x800A1CD0, 0xF10,      0,          0,       output,     output + 0x8000,
                                               base0,      length,     transform,  0};
    // Word 11 is the end of the output, not its size, and word 14 carries the transform list.
    check(frame.words == expected, "the frame task's 16 words");
    check(length == 32, "four commands with no audio and no echo");
    if (length == 32) {
        const std::vector<uint32_t>& list = frame.main_list;
        // Each command is two words, so the even indices are the commands and the word after each
        // is its operand.
        check(list[0] == 0x0E000000 && list[1] == 0x7EE50, "first the base state block");
        check(list[2] == 0x0E000000, "then the colour-image block");
        // The operand holds just the low bits of the address; the top bit makes it one that
        // load_u32 takes.
        const uint32_t block = 0x80000000u | list[3];
        // 0xFF sets the colour image: 16-bit pixels, the row width less one, then the
        // framebuffer's address. 0xDF ends the block.
        check(load_u32(rdram, block) == (0xFF100000u | (row_width - 1)) &&
                  load_u32(rdram, block + 4) == (framebuffers & 0xFFFFFF) && load_u32(rdram, block + 8) == 0xDF000000u,
              "the colour image is framebuffer 0");
        check(list[4] == 0x0E000000 && list[5] == 0x7EDA8, "then the final state block");
        check(list[6] == 0x02000000 && list[7] == 0, "and the end command");
    }
    check(seen[2].words[12] == base1, "the second frame's list is in buffer 1");
}

void one_wait_per_break(uint8_t* rdram, recomp::CpuContext* ctx) {
    call_game(rdram, ctx, alloc_display_lists, 0x40000u, 0x38000u, 0x8000u);
    begin_transform_list(rdram, ctx);
    for (int i = 0; i < 3; i++) emit_rsp_signal(rdram, ctx);
    // Track 2 gets a known colour, so that the last check can tell whether the waits put it back.
    call_prof_mark(rdram, ctx, 2, 0, 130, 0, 0);
    // The breaks come late, so the first wait blocks.
    std::atomic<int> sent{0};
    std::thread breaks([&sent] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // send_sp_break_event tells whether the break reached a queue, so three successes prove
        // the registration.
        for (int i = 0; i < 3; i++) sent += zrv::shell::send_sp_break_event() ? 1 : 0;
    });
    for (int i = 0; i < 3; i++) wait_rsp_signal(rdram, ctx);
    // Joined before sent is read and before the queue is checked for leftovers, since a break
    // still on its way would make both wrong.
    breaks.join();
    check(sent == 3, "the signal queue is registered for the break event");
    check(load_u32(rdram, dlw::kRspSignalsPending) == 0, "every signal was waited for");
    // Without blocking, -1 means an empty queue: three breaks went in and each wait took exactly
    // one.
    check(os_recv(rdram, ctx, dlw::kRspSignalQueue, 0, kNoBlock) == -1, "no break message is left");
    set_arg(rdram, ctx, 0, 2);
    prof_current_color(rdram, ctx);
    check(result_u32(ctx) == profiler::fill_word(0, 130, 0), "the profiler track's colour is back");
}

struct FrameCase {
    const char* name;
    void (*body)(uint8_t*, recomp::CpuContext*);
};
const FrameCase kCases[] = {
    {"two frames with a flush task first", two_frames},
    {"one wait per break", one_wait_per_break},
};

}  // namespace

TEST(FrameEngine, FramesSubmitTheirTasksAndSignalsAreWaitedForOnceEach) {
    for (const FrameCase& c : kCases) {
        auto r = zrv::test::run_in_child([&c] {
            // Set inside the child, so it does not carry over to the parent or the next case; the
            // same goes for the static counters and lists above.
            zrv::shell::lle_enabled = 1;
            zrv::test::KernelBootOptions options;
            options.microcode = record_task;
            options.replacements = {{library::kOsViSetSpecialFeatures, record_special_features}};
            return zrv::test::run_on_first_frame(options, [&c](uint8_t* rdram, recomp::CpuContext* ctx) {
                c.body(rdram, ctx);
                return failures.load();
            }, 20.0);
        });
        // Checked apart from the exit code, so a case stuck in a wait is told from one with failed
        // checks.
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.output;
    }
}
