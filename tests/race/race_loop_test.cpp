// The race loop on the booted kernel: snapshots seeded in the controller thread's ring (the thread
// itself waits far too many retraces to publish one), an empty view layout and a track with one
// animated stream, frames submitted through a test microcode that reports its display-processor work
// done. Each case in a process of its own, run on the main thread at the first frame of the harness's
// state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/call_args.h"
#include "game/frontend/frontend_services.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/game_state.h"
#include "game/kernel/input_records.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/video_mode_words.h"
#include "game/race/race_loop.h"
#include "game/race/race_progress.h"
#include "game/render/display_list_words.h"
#include "game/render/frame_lists.h"
#include "game/render/view_records.h"
#include "game/sound/sound_services.h"
#include "runtime/src/rsp.h"
#include "shell/options.h"
#include "shell/os_overrides.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"

using namespace zrv::game;
namespace rg = zrv::game::race_globals;
namespace vmw = zrv::game::video_mode_words;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// Each case runs in its own process, so this starts at 0 for every case, and its final value
// becomes the child's exit code.
std::atomic<int> failures{0};
// Raised where the microcode runs and read by the main thread, hence atomic. It is not reset
// within a case, so the numbers given to frames_are are totals since the case began.
std::atomic<int> frames_drawn{0};

// A failed check prints its text and lets the case go on, so one run can report several failures.
// The flush gets the line out before the child process ends, and the parent shows it with the exit
// code.
void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("falhou: %s\n", what);
        std::fflush(stdout);
        failures++;
    }
}

// Counts the frames (a flush task's list is one 8-byte command) and reports them drawn.
uint32_t count_frame(uint8_t*, uint32_t) {
    uint32_t size;
    // Word 13 of a libultra task header is the byte length of its display list.
    std::memcpy(&size, recomp::dmem + recomp::kDmemTaskSlot + 13 * 4, 4);
    // Only lists longer than one command count as frames. A flush task neither raises the count
    // nor sends a display-processor event.
    if (size > 8) {
        frames_drawn++;
        zrv::shell::send_dp_event();
    }
    return 1;
}

// The last frame's task runs on the task thread after the frame was submitted.
bool frames_are(int n) {
    // Waits up to 5 seconds for at least n frames, then compares for equality, so a surplus frame
    // already counted fails as well as a missing one.
    zrv::test::wait_for([n] { return frames_drawn.load() >= n; }, 5.0);
    return frames_drawn.load() == n;
}

constexpr uint32_t kTrackData = 0x80600000u;  // above the console's 4 MB: no heap block lands there
constexpr uint32_t kStream = 0x80601000u;
constexpr uint32_t kKeyTimes = 0x80601100u;
constexpr uint32_t kStreamTime = kStream + 0x0C;  // the key track's time
constexpr uint32_t kFade = rg::kFadeState;

// A race of no cars in a plain race mode, no views, paused by nothing.
void seed_race(uint8_t* rdram, recomp::CpuContext* ctx) {
    call_game(rdram, ctx, alloc_display_lists, 0x40000u, 0x38000u, 0x8000u);
    // Each requested value is made equal to the one in use, so no change of video mode, layout,
    // split or resolution is outstanding when the loop starts.
    store_u32(rdram, vmw::kVideoModeRequest, load_u32(rdram, vmw::kVideoModeCurrent));
    store_u32(rdram, views::kLayoutRequested, load_u32(rdram, views::kLayoutInUse));
    store_u32(rdram, views::kSplitRequested, load_u32(rdram, views::kSplitInUse));
    store_u32(rdram, views::kHiResRequested, load_u32(rdram, views::kHiResInUse));
    store_s32(rdram, views::kViewCount, 0);
    store_s32(rdram, rg::kCarCount, 0);
    store_s32(rdram, rg::kPlayerCount, 0);
    store_s32(rdram, kCurrentGameMode, 3);
    // One before the first step: each step adds 1, so the first step of a case brings the counter
    // to 0.
    store_s32(rdram, rg::kFrameCounter, -1);
    store_s32(rdram, rg::kNextState, static_cast<int32_t>(kFrontEndEntry));

    store_u32(rdram, car_data::kTrackState, kTrackData);
    // The track's stream pointer, with the number of streams in the word after it.
    store_u32(rdram, kTrackData + 0x16C, kStream);
    store_s32(rdram, kTrackData + 0x170, 1);
    store_s32(rdram, kStream, 2);  // two keys, at 0 and 100 s
    store_s32(rdram, kStream + 4, -1);
    store_u32(rdram, kStream + 0x14, kKeyTimes);
    // Only the second key's time is written; the first is 0 because this memory is still clear.
    // With the end at 100 s, the fractions of a second that the cases publish stay well inside the
    // track.
    store_f32(rdram, kKeyTimes + 4, 100.0f);
}

// Snapshots as the controller thread publishes them, with these frame times.
void publish(uint8_t* rdram, std::initializer_list<float> frame_times) {
    // Filling starts at the slot the loop will read next and wraps at the end of the ring, so the
    // loop meets the frame times in the order given. Only the frame time is written; the rest of
    // each snapshot stays as it was.
    uint32_t slot = load_u32(rdram, controller_words::kSnapshotReadIndex);
    for (float t : frame_times) {
        store_f32(rdram, controller_words::snapshot_slot(slot) + input_block::kFrameSeconds, t);
        slot = (slot + 1) % controller_words::kSnapshotSlots;
    }
    // This replaces the pending count instead of adding to it, so the earlier snapshots must have
    // been taken before the next call. A list longer than the ring would overwrite its own first
    // entries.
    store_u32(rdram, controller_words::kSnapshotsPending, static_cast<uint32_t>(frame_times.size()));
}

// The step is added to the level once per snapshot whether or not active is set. Active marks the
// exit fade, the one that also moves the volumes and the screen flash.
void set_fade(uint8_t* rdram, int32_t active, int32_t level, int32_t step) {
    store_s32(rdram, rg::kFadeActive, active);
    store_s32(rdram, kFade + race_fade::kLevel, level);
    store_s32(rdram, kFade + race_fade::kStep, step);
}

// Runs one frame with three snapshots pending, then the same again while paused, to tell apart
// what moves per step, per snapshot and per frame.
void snapshots_steps_and_pause(uint8_t* rdram, recomp::CpuContext* ctx) {
    seed_race(rdram, ctx);
    // Queued before the frame, so that the case can see the transfer still waiting after race_loop
    // and gone once finish_pending_frame has run the callback.
    call_game(rdram, ctx, queue_deferred_dma, 0x80610000u, 0x2000u, 0x2010u, 0u);
    // These are sums of powers of two, so their total of 0.875 is exact in a float and can be
    // compared with ==.
    publish(rdram, {0.25f, 0.5f, 0.125f});
    race_loop(rdram, ctx);
    check(load_s32(rdram, rg::kFrameCounter) == 2, "three steps: the counter goes from -1 to 2");
    check(load_u32(rdram, controller_words::kSnapshotsPending) == 0, "every snapshot was taken");
    check(load_f32(rdram, kStreamTime) == 0.875f, "the stream moved by the sum of the frame times");
    // Three snapshots give three steps but a single drawn frame.
    check(frames_are(1), "one frame drawn");
    check(load_u32(rdram, kPostFrameCallback) == kRacePostFrame, "the frame registered race_post_frame");
    check(load_u32(rdram, rom_dma::kDeferredCount) == 1, "the queued transfer waits for the frame's task");
    finish_pending_frame(rdram, ctx);
    check(load_u32(rdram, kPostFrameCallback) == 0, "the frame end ran the callback once");
    check(load_u32(rdram, rom_dma::kDeferredCount) == 0, "race_post_frame started the queued transfer");

    // Paused: no step and no animation, but the fade moves once per snapshot.
    store_s32(rdram, rg::kMenuPauseRequest, 1);
    // From 255, three snapshots at -24 each leave 183. The fade is not the exit fade, so the race
    // goes on.
    set_fade(rdram, 0, 255, -24);
    publish(rdram, {0.25f, 0.25f, 0.25f});
    race_loop(rdram, ctx);
    check(load_s32(rdram, rg::kPaused) == 1, "the menu's request holds the race");
    check(load_s32(rdram, rg::kFrameCounter) == 2, "paused: no step");
    check(load_f32(rdram, kStreamTime) == 0.875f, "paused: the stream stands");
    check(load_s32(rdram, kFade + race_fade::kLevel) == 255 - 72, "paused: the fade still moves");
    check(frames_are(2), "a paused frame is drawn as well");
    check(load_u32(rdram, kPostFrameCallback) == kRacePostFrame, "every frame registers race_post_frame");
}

void fade_levels_and_volumes(uint8_t* rdram, recomp::CpuContext* ctx) {
    seed_race(rdram, ctx);
    // The sound driver has set its own volumes by now: without an exit fade they must stay.
    const int32_t music_before = load_s32(rdram, kMusicVolume);
    struct Level {
        int32_t level, step, expected;
    };
    // One snapshot makes one move: 240 + 24 = 264 is held at 255, 15 - 24 = -9 is held at 0, and
    // 100 - 24 = 76 needs no limit.
    for (const Level& l : {Level{240, 24, 255}, Level{15, -24, 0}, Level{100, -24, 76}}) {
        set_fade(rdram, 0, l.level, l.step);
        publish(rdram, {0.01f});
        race_loop(rdram, ctx);
        check(load_s32(rdram, kFade + race_fade::kLevel) == l.expected, "the fade level stays in 0..255");
    }
    // Three calls gave exactly three frames; an exit would have added blank ones.
    check(load_s32(rdram, kMusicVolume) == music_before && frames_are(3), "no exit fade: no volume change, no exit");

    const uint32_t options = game_options::kAddress;
    store_s32(rdram, options + game_options::kMusicSetting, 9);
    store_s32(rdram, options + game_options::kEffectSetting, 5);
    store_s32(rdram, rg::kScreenFlashLevel, 250);
    // The level is moved before the volumes are worked out, so they follow 6 + 24 = 30. The factor
    // 33 is 63 - 30: music gives 2079 >> 6 = 32, effects (5 x 7 x 33) >> 6 = 1155 >> 6 = 18.
    set_fade(rdram, 1, 6, 24);
    publish(rdram, {0.01f});
    race_loop(rdram, ctx);
    check(load_s32(rdram, kMusicVolume) == 32, "level 30, music 9: volume (9 x 7 x 33) >> 6 = 32");
    check(load_s32(rdram, kSfxVolume) == 18, "level 30, effects 5: volume 18");
    check(load_s32(rdram, rg::kScreenFlashLevel) == 225, "the flash falls to 255 - level");
    // 39 + 24 = 63 is the first level at which the factor 63 - level reaches 0.
    set_fade(rdram, 1, 39, 24);
    publish(rdram, {0.01f});
    race_loop(rdram, ctx);
    check(load_s32(rdram, kMusicVolume) == 0 && load_s32(rdram, kSfxVolume) == 0, "from level 63 the sound is off");
    store_s32(rdram, rg::kScreenFlashLevel, 10);
    // The level becomes 124, so the flash limit is 131. The limit only lowers the flash, and 10 is
    // already below it. 124 is also short of 255, so the race is not left yet.
    set_fade(rdram, 1, 100, 24);
    publish(rdram, {0.01f});
    race_loop(rdram, ctx);
    check(load_s32(rdram, rg::kScreenFlashLevel) == 10, "a flash below 255 - level stays");
    check(load_u32(rdram, kGameStateFn) == kFrontEndEntry && frames_are(6), "the race is still on");
}

// Ends a race of 2 laps of 1000, a length of 2000, with one car home and two still driving. The
// results of those two are estimated from distance, time and speed.
void race_end_results(uint8_t* rdram, recomp::CpuContext* ctx) {
    seed_race(rdram, ctx);
    store_f32(rdram, kTrackData + progress_data::kLapLength, 1000.0f);
    const uint32_t course = race_course::kState;
    store_s32(rdram, course + race_course::kLaps, 2);
    // One finished car, the first in race order, with one player in the race: that is enough for
    // the race to end while cars 1 and 2 are still under way.
    store_s32(rdram, course + race_course::kFinished, 1);
    store_s32(rdram, rg::kCarCount, 3);
    store_s32(rdram, rg::kPlayerCount, 1);
    const uint32_t c0 = car_record_at(0), c1 = car_record_at(1), c2 = car_record_at(2);
    // Race order differs from car order on purpose, so that a mix-up between place and car number
    // shows in the checks.
    const uint32_t order[3] = {c0, c2, c1};
    for (uint32_t s = 0; s < 3; s++) {
        store_u32(rdram, course + race_course::kRaceOrder + 4 * s, order[s]);
        // Each car's slot is the inverse of the order table, and the two have to agree.
        store_s32(rdram, order[s] + car_progress::kRaceSlot, static_cast<int32_t>(s));
    }
    // Car 0 finished with a total time of 0.0; car 1 has 300 to go at 30; car 2 is past the race length.
    store_f32(rdram, c0 + car_progress::kLapTimes, 30.0f);
    store_f32(rdram, c0 + car_progress::kLapTimes + 4, 31.0f);
    store_f32(rdram, c0 + car_progress::kBestLap, 30.0f);
    store_f32(rdram, c0 + car_record::kTopSpeed, 77.0f);
    store_f32(rdram, c0 + car_record::kSpeed, 500.0f);  // a finished car's speed does not count
    // 2000 - 1700 leaves 300, which at speed 30 takes 10 s on top of the 50 s driven.
    store_f32(rdram, c1 + car_progress::kTrackDistance, 1700.0f);
    store_f32(rdram, c1 + car_progress::kTotalTime, 50.0f);
    store_f32(rdram, c1 + car_record::kSpeed, 30.0f);
    store_f32(rdram, c2 + car_progress::kTrackDistance, 2100.0f);
    store_f32(rdram, c2 + car_progress::kTotalTime, 70.0f);
    store_f32(rdram, c2 + car_record::kSpeed, 20.0f);
    // A best lap that must not reach the results, since car 2 has not finished.
    store_f32(rdram, c2 + car_progress::kBestLap, 99.0f);

    store_s32(rdram, rg::kMenuPauseRequest, 1);  // no step moves the cars
    publish(rdram, {0.01f});
    race_loop(rdram, ctx);
    // Entries are indexed by car number, not by place.
    const uint32_t e0 = race_results::entry(0), e1 = race_results::entry(1), e2 = race_results::entry(2);
    check(load_f32(rdram, e0 + race_results::kRaceTime) == 0.0f, "car 0: its total time");
    check(load_f32(rdram, e0 + race_results::kAverageSpeed) == 2000.0f, "car 0: D / 1.0 for a total time of 0.0");
    check(load_f32(rdram, e0 + race_results::kLapTimes + 4) == 31.0f && load_f32(rdram, e0 + race_results::kBestLap) == 30.0f &&
              load_f32(rdram, e0 + race_results::kTopSpeed) == 77.0f,
          "car 0: lap times, best lap and top speed");
    check(load_f32(rdram, e1 + race_results::kRaceTime) == 60.0f, "car 1: 50 s + 300 / 30");
    check(load_f32(rdram, e2 + race_results::kRaceTime) == 70.0f, "car 2: past the race length, its plain time");
    check(load_f32(rdram, e2 + race_results::kBestLap) == 0.0f, "a car still racing gets no best lap");
    // The finish order lists car numbers by place: 0, 2, 1. The position fields checked next hold
    // the inverse, the place of each car.
    check(load_s32(rdram, rg::kFinishOrder) == 0 && load_s32(rdram, rg::kFinishOrder + 4) == 2 &&
              load_s32(rdram, rg::kFinishOrder + 8) == 1,
          "finish order by race order");
    check(load_s32(rdram, e0 + race_results::kPosition) == 0 && load_s32(rdram, e2 + race_results::kPosition) == 1 &&
              load_s32(rdram, e1 + race_results::kPosition) == 2,
          "positions by race order");
    check(load_s32(rdram, rg::kResultsTaken) == 1, "results taken");
    check(load_s32(rdram, rg::kMenuState) != 0, "the results page is open");

    // While the page is open the results stay as they are.
    store_f32(rdram, e1 + race_results::kRaceTime, 1.0f);
    publish(rdram, {0.01f});
    race_loop(rdram, ctx);
    check(load_f32(rdram, e1 + race_results::kRaceTime) == 1.0f, "no second race end while the page is open");
}

// Runs the exit fade to its end and checks the state that the loop leaves behind for the next one.
void leaving(uint8_t* rdram, recomp::CpuContext* ctx) {
    seed_race(rdram, ctx);
    constexpr uint32_t kNext = zrv::test::kCountingFunction;  // stands for the next state
    call_game(rdram, ctx, set_race_next_state, kNext);
    store_u32(rdram, display_list_words::kFrameParity, 1);
    // This value and the volume below only need to be non-zero, so that clearing them can be seen.
    store_u32(rdram, rg::kAudioWorkArea, 0x12345678u);
    store_s32(rdram, kMusicVolume, 40);
    // Parity 1 now, so after the race frame and the first blank frame it is 1 again.
    set_fade(rdram, 0, 231, 0);
    call_game(rdram, ctx, start_race_exit_fade);
    // The second call must change nothing: the step stays 24 and does not add up to 48.
    call_game(rdram, ctx, start_race_exit_fade);
    check(load_s32(rdram, kFade + race_fade::kStep) == 24, "the exit fade rises by 24");
    publish(rdram, {0.01f});
    race_loop(rdram, ctx);
    // Parity flips with each frame: 1, then 0 after the race frame, then 1, 0 and 1 after the
    // three blank ones.
    check(frames_are(4), "the race frame and three blank frames");
    check(load_u32(rdram, display_list_words::kFrameParity) == 1, "the last blank frame drew into parity 1");
    check(load_u32(rdram, controller_words::kRetraceForwarding) == 0, "the controller thread is stopped");
    check(load_u32(rdram, rg::kAudioWorkArea) == 0, "the audio work area is cleared");
    check(load_s32(rdram, kMusicVolume) == 0, "the sound is off");
    check(load_u32(rdram, vmw::kGfxTaskRunning) == 0, "no frame is left running");
    check(load_u32(rdram, kGameStateFn) == kNext, "the next state is race_next_state");
}

struct LoopCase {
    const char* name;
    void (*body)(uint8_t*, recomp::CpuContext*);
};
// The order does not matter, as no case sees memory or counters left by another.
const LoopCase kCases[] = {
    {"snapshots, steps and the pause", snapshots_steps_and_pause},
    {"fade levels and volumes", fade_levels_and_volumes},
    {"race end", race_end_results},
    {"leaving", leaving},
};

}  // namespace

TEST(RaceLoop, StepsPerSnapshotFadesEndsAndLeaves) {
    for (const LoopCase& c : kCases) {
        auto r = zrv::test::run_in_child([&c] {
            // Set inside the child, so the test process keeps its own setting.
            zrv::shell::lle_enabled = 1;
            zrv::test::KernelBootOptions options;
            options.extra_ticks = 1000000;  // the controller thread never publishes: the test does
            options.take_snapshots = false;
            options.microcode = count_frame;
            return zrv::test::run_on_first_frame(options, [&c](uint8_t* rdram, recomp::CpuContext* ctx) {
                c.body(rdram, ctx);
                // The number of failed checks becomes the exit code, so 0 means that the case
                // passed.
                return failures.load();
            });
        });
        // A hang is reported apart from failed checks, and neither expectation stops the loop, so
        // the remaining cases still run.
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.output;
    }
}
