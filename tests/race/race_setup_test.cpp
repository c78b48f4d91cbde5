// The race set-up state on the booted kernel, with the test kit's synthetic car and track, small HUD
// images and a demo recording in the synthetic cartridge image. One set-up per game mode in one child
// process, the controller thread stopped between them as a race leaves it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/game_tables.h"
#include "game/career/race_menu.h"
#include "game/career/race_setup.h"
#include "game/frontend/frontend_services.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/demo_buffers.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/game_state.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/random.h"
#include "game/race/car_loader.h"
#include "game/race/race_loop.h"
#include "game/race/race_start.h"
#include "game/race/track_state.h"
#include "game/render/hud_words.h"
#include "game/render/view_records.h"
#include "runtime/src/rsp.h"
#include "shell/options.h"
#include "shell/os_overrides.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_car.h"
#include "tests/kit/synthetic_track.h"
#include "tests/race/race_cartridge.h"

namespace race_setup_cases {

using namespace zrv::game;
namespace rg = zrv::game::race_globals;
namespace rs = zrv::game::race_setup;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u32;

// The cases run in a child process, where the parent's test framework sees no assertions. Failures
// are counted here and the total becomes the child's exit code, so 0 means that each check held.
std::atomic<int> setup_failures{0};

// A failed check does not stop its case, so one run can report several. The flush gets the message
// out even if the child dies soon after.
void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("falhou: %s\n", what);
        std::fflush(stdout);
        setup_failures++;
    }
}

// Frames of the set-up's video-mode change are reported done at once.
uint32_t frame_done(uint8_t*, uint32_t) {
    // Nothing is drawn. The event is what code waiting for the end of a frame needs in order to go
    // on.
    zrv::shell::send_dp_event();
    return 1;
}

// Every slot of the set-up uses this one car id, so a single synthetic car in the cartridge serves
// all of them.
constexpr int32_t kCarId = 4;
constexpr uint32_t kCarRom = 0x200000u;
constexpr uint32_t kSeriesName = 0x80700000u;
// Where the set-up for mode 17 looks for its recording; the image must hold one at exactly this
// address.
constexpr uint32_t kRecordingRom = 0x99A2A0u;
constexpr uint32_t kRecordingBytes = 64;

// A recording begins with its length as a big-endian word, counting that word too. The bytes after
// it are i * 5 cut to eight bits, so byte 52 holds 260 - 256 = 4, a pattern that shows up missing
// or shifted data.
std::vector<uint8_t> recording() {
    std::vector<uint8_t> r(kRecordingBytes, 0);
    zrv::test::put_be32(r, 0, kRecordingBytes);
    for (uint32_t i = 4; i < kRecordingBytes; i++) r[i] = static_cast<uint8_t>(i * 5);
    return r;
}

void build_rom(zrv::test::SyntheticRom& rom) {
    zrv::test::put_race_screens(rom);
    // Stored compressed, so the recorded demo case compares the game's buffer with the inflated
    // bytes.
    rom.put_bytes(kRecordingRom, zrv::test::make_compressed_resource({recording()}, kRecordingRom).bytes);

    static zrv::test::SyntheticCar car = zrv::test::build_synthetic_car(zrv::test::default_car_design());
    const uint32_t end = zrv::test::place_synthetic_car(rom, car, kCarRom, kCarId);
    zrv::test::place_car_loader_data(rom, zrv::test::default_car_loader_data());
    // The AI drivers start on the racing lines of lanes 0 to 2: every lane gets one.
    static zrv::test::SyntheticTrack track = zrv::test::build_synthetic_track([] {
        zrv::test::TrackDesign d = zrv::test::default_track_design();
        // Lanes 2 and 3 reuse the line of lane 1. The list of a lane sits at 3 + lane, so the list
        // at 4 is copied to 5 and 6.
        for (int lane : {2, 3}) {
            d.racing_lines[lane] = d.racing_lines[1];
            d.layout_lists[3 + lane] = d.layout_lists[4];
        }
        return d;
    }());
    // The track goes at the next 4 KB boundary after the car data: an end of 0x201234 would give
    // 0x202000, and an end already on a boundary is kept.
    zrv::test::place_synthetic_track(rom, track, (end + 0xFFF) & ~0xFFFu, 0);
}

// Cases fill this by position, so the order of the fields matters: Setup{mode, 2} sets two players
// and leaves the rest at the defaults.
struct Setup {
    int32_t mode = game_mode::kCareerSolo, players = 1, cars = 2, track = 0, layout = 0, replay = 0;
};

// Writes a complete set-up block, clears what an earlier case left in the car records and the demo
// mode, and then runs the set-up state directly. Each call needs a leave before the next one,
// because the state starts a controller thread.
void set_up_race(uint8_t* rdram, recomp::CpuContext* ctx, const Setup& s) {
    // Cleared word by word first, so no field of the previous case's set-up remains.
    for (uint32_t off = 0; off < rs::kBytes; off += 4) store_u32(rdram, rs::kCurrent + off, 0);
    store_s32(rdram, rs::kCurrent + rs::kHumanCount, s.players);
    store_s32(rdram, rs::kCurrent + rs::kCarsInRace, s.cars);
    // All eight slots get a car and a grid place, even when fewer cars race.
    for (uint32_t i = 0; i < 8; i++) {
        store_s32(rdram, rs::slot_car(rs::kCurrent, i), kCarId);
        store_s32(rdram, rs::slot_grid(rs::kCurrent, i), static_cast<int32_t>(i));
    }
    store_s32(rdram, rs::kCurrent + rs::kTrack, s.track);
    store_s32(rdram, rs::kCurrent + rs::kLayout, s.layout);
    store_s32(rdram, rs::kCurrent + rs::kLaps, 3);
    store_s32(rdram, rs::kCurrent + rs::kGameMode, s.mode);
    store_s32(rdram, rs::kCurrent + rs::kReplay, s.replay);
    // With the models at 0, a model found after the set-up was loaded by this run. The preview
    // case also relies on it to show that car 1 was not loaded.
    for (uint32_t i = 0; i < 8; i++) store_u32(rdram, car_record_at(i) + car_record::kModel, 0);
    store_s32(rdram, demo::kDemoMode, 0);
    race_setup_state(rdram, ctx);
}

// The race leaves through the controller thread's stop; so does each case here.
void leave(uint8_t* rdram, recomp::CpuContext* ctx) { stop_controller_thread(rdram, ctx); }

int32_t s32(const uint8_t* rdram, uint32_t a) { return load_s32(rdram, a); }

void plain_race(uint8_t* rdram, recomp::CpuContext* ctx) {
    set_up_race(rdram, ctx, Setup{});
    const uint32_t c0 = car_record_at(0), c1 = car_record_at(1);
    check(s32(rdram, rg::kCarCount) == 2 && s32(rdram, rg::kPlayerCount) == 1, "mode 0: counts from the set-up");
    check(load_u32(rdram, c0 + car_record::kModel) != 0 && load_u32(rdram, c1 + car_record::kModel) != 0, "both cars loaded");
    // Both cars hold the same random state, and the next check pins its value, so a change of seed
    // or an extra draw before the copy would be noticed.
    check(s32(rdram, c0 + car_record::kRandomState) == s32(rdram, c1 + car_record::kRandomState), "one random state for all cars");
    check(s32(rdram, c0 + car_record::kRandomState) == 1545439, "the generator seeded with 1545439");
    check(s32(rdram, demo::kSlotA + demo::kPadMask) == 1 && s32(rdram, demo::kSlotA + demo::kPresentMask) == 1,
          "pad and present masks of one player");
    check(s32(rdram, demo::kDemoMode) == 1, "a driven race is recorded");
    // Views 0 and 2 are the main views and get mode 1; views 1 and 3 get 0.
    for (uint32_t v = 0; v < 4; v++) {
        check(s32(rdram, views::record(v) + view::kDisplayMode) == (v % 2 == 0 ? 1 : 0), "display mode 1 in the main views only");
    }
    // The targets are four-byte entries, so + 4 is the entry of player 1, filled in although only
    // player 0 takes part.
    check(s32(rdram, rg::kViewTargetCars + 4) == 1, "player 1's views follow car 1 with one player too");
    check(s32(rdram, c0 + car_record::kAiDriven) == 0 && s32(rdram, c1 + car_record::kAiDriven) == 1, "AI flags by slot");
    // A step of -24 brings the level from 255 to 15 in ten steps and to black's end at 0 with the
    // eleventh.
    check(race_fade::value(rdram, race_fade::kLevel) == 255 && race_fade::value(rdram, race_fade::kStep) == -24,
          "fade in from black");
    check(load_f32(rdram, countdown::kClock) == 7.0f && s32(rdram, countdown::kHold) == 1, "the countdown holds the cars");
    check(load_u32(rdram, rg::kNextState) == kFrontEndEntry, "the race returns to the front end");
    check(load_u32(rdram, kGameStateFn) == kRaceLoopState, "the race loop is the next state");
    // Starting at -1 makes the first increment give frame 0.
    check(s32(rdram, rg::kFrameCounter) == -1 && s32(rdram, rg::kResultsTaken) == 0, "counters reset");
    check(s32(rdram, pause_menu::kOriginY) == 89 && s32(rdram, pause_menu::kOriginX) == 95, "the menu box at 95, 89 with the layout clear");
    check(s32(rdram, pause_menu::kOwner) == -1 && s32(rdram, pause_menu::kPauseRequest) == 0, "the menu starts closed");
    leave(rdram, ctx);
}

// Covers two modes that run without a countdown: the course preview, mode 10, and the fixed run,
// mode 11.
void course_preview(uint8_t* rdram, recomp::CpuContext* ctx) {
    // The preview shows facts of the current series of a started career.
    zrv::test::poke_string(rdram, kSeriesName, "SERIE");
    // All twenty name pointers lead to the same text, so the preview finds a readable name
    // whichever series is current.
    for (uint32_t i = 0; i < 20; i++) store_u32(rdram, game_tables::kSeriesNameTexts + 4 * i, kSeriesName);
    // The career has to exist before the set-up runs, because the preview reads its current
    // series.
    call_game(rdram, ctx, career_init, kCareerState);
    set_up_race(rdram, ctx, Setup{game_mode::kCoursePreview});
    check(load_u32(rdram, car_record_at(0) + car_record::kModel) != 0, "mode 10 loads car 0");
    check(load_u32(rdram, car_record_at(1) + car_record::kModel) == 0, "and no second car");
    // Car 0 is loaded, yet both counts end at 0, so a loaded model does not mean that a car takes
    // part.
    check(s32(rdram, rg::kCarCount) == 0 && s32(rdram, rg::kPlayerCount) == 0, "then runs without cars");
    check(race_fade::value(rdram, race_fade::kLevel) == 0, "no fade-in");
    check(load_f32(rdram, countdown::kClock) == 0.0f && s32(rdram, countdown::kHold) == 0, "no countdown");
    check(s32(rdram, demo::kDemoMode) == 0, "nothing recorded");
    leave(rdram, ctx);

    set_up_race(rdram, ctx, Setup{game_mode::kFixedRun});
    check(s32(rdram, rg::kScreenFlashLevel) == 192, "mode 11 flashes the overlay");
    check(load_f32(rdram, countdown::kClock) == 0.0f, "mode 11: no countdown");
    leave(rdram, ctx);
}

// Pad 0 records the player while pad 1 plays back the opponent, each with a buffer of its own. The
// second half repeats the set-up with one word set that keeps both from starting.
void time_run(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t a = demo::kSlotA + demo::kBuffer, b = demo::kSlotB + demo::kBuffer;
    // kDemoBuffer2 holds a pointer, so the length is written through it, as the recording's first
    // word. It must be there before the set-up, which takes the end of playback from it: base +
    // 16.
    store_u32(rdram, load_u32(rdram, demo_buffers::kDemoBuffer2), 16);  // the opponent's recording length
    set_up_race(rdram, ctx, Setup{game_mode::kTimeRun, 2});
    check(load_u32(rdram, a + demo::kBufBase) == load_u32(rdram, demo_buffers::kDemoBuffer) &&
              load_u32(rdram, b + demo::kBufBase) == load_u32(rdram, demo_buffers::kDemoBuffer2),
          "mode 5: pad 0 in the first buffer, pad 1 in the second");
    check(load_u32(rdram, a + demo::kBufLimit) - load_u32(rdram, a + demo::kBufBase) == demo_buffers::kBufferBytes,
          "each buffer 14,256 bytes");
    // One bit for each pad: 1 for pad 0 and 2 for pad 1.
    check(s32(rdram, demo::kSlotA + demo::kPadMask) == 1 && s32(rdram, demo::kSlotB + demo::kPadMask) == 2, "masks 1 and 2");
    check(load_u32(rdram, b + demo::kBufEnd) == load_u32(rdram, b + demo::kBufBase) + 16, "the opponent plays back");
    check(s32(rdram, demo::kDemoMode) == 1, "the player's pad is recorded");
    check(s32(rdram, car_record_at(1) + car_record::kDrawWord) == 136, "the opponent's car is drawn faded");
    leave(rdram, ctx);

    store_s32(rdram, 0x8007D6E4u, 1);
    set_up_race(rdram, ctx, Setup{game_mode::kTimeRun, 2});
    // A position still equal to the base shows that neither record has moved into its buffer.
    check(load_u32(rdram, a + demo::kBufPos) == load_u32(rdram, a + demo::kBufBase) &&
              load_u32(rdram, b + demo::kBufPos) == load_u32(rdram, b + demo::kBufBase),
          "with the word at 0x8007D6E4 set neither record starts");
    check(s32(rdram, demo::kDemoMode) == 0, "nothing recorded or played");
    // The word is put back because the later cases run in the same memory.
    store_s32(rdram, 0x8007D6E4u, 0);
    leave(rdram, ctx);
}

void recorded_demo(uint8_t* rdram, recomp::CpuContext* ctx) {
    // The replay field is left at 0 here, so the 1 found below was written by the set-up state
    // itself.
    set_up_race(rdram, ctx, Setup{game_mode::kRecordedDemo});
    const uint32_t buffer = load_u32(rdram, demo_buffers::kDemoBuffer);
    const std::vector<uint8_t> expected = recording();
    bool same = true;
    for (uint32_t i = 0; i < kRecordingBytes; i++) same &= recomp::load_u8(rdram, buffer + i) == expected[i];
    check(same, "mode 17 loads the recording from the cartridge");
    check(s32(rdram, rs::kCurrent + rs::kReplay) == 1, "and forces the demo flag");
    check(s32(rdram, demo::kDemoMode) == 2, "and plays it back");
    // The end comes from the recording's own length word, 64, and not from the size of the buffer.
    check(load_u32(rdram, demo::kSlotA + demo::kBuffer + demo::kBufEnd) == buffer + kRecordingBytes, "to its length");
    leave(rdram, ctx);
}

// Tries a track number above the range and one below it, both with layout 3. The track falls back
// to 0 and the layout is then out of range for that track, so both fields are corrected in the
// set-up block.
void clamped_track(uint8_t* rdram, recomp::CpuContext* ctx) {
    for (int32_t track : {13, -1}) {
        set_up_race(rdram, ctx, Setup{game_mode::kCareerSolo, 1, 1, track, 3});
        check(s32(rdram, rs::kCurrent + rs::kTrack) == 0, "an out-of-range track is written back as 0");
        check(s32(rdram, rs::kCurrent + rs::kLayout) == 0, "a layout equal to the layout count is written back as 0");
        // Checks the track state as well as the set-up block, so that the layout loaded agrees
        // with the one written back.
        check(s32(rdram, track_state::kAddress + track_state::kLayout) == 0, "layout 0 loaded");
        leave(rdram, ctx);
    }
}

// The front end left while its preview car was mid-load: the race set-up drops that staged load, so
// its own one-shot loads are not refused.
void staged_load_left_behind(uint8_t* rdram, recomp::CpuContext* ctx) {
    // Car 5 lies outside the two-car race, so the race's own loading does not touch it and only
    // dropping the staged load can clear its flag.
    const uint32_t preview = car_record_at(5);
    // These three writes imitate a load in progress: the loader's current car, that car's loading
    // flag and a stage other than 0.
    store_u32(rdram, car_loader::kCurrent, preview);
    store_s32(rdram, preview + car_record::kLoading, 1);
    store_s32(rdram, car_loader::kStage, 2);
    // The specs are cleared so that an address left by an earlier case cannot pass for a new load.
    for (uint32_t i = 0; i < 2; i++) store_u32(rdram, car_record_at(i) + car_record::kSpec, 0);
    set_up_race(rdram, ctx, Setup{});
    check(load_u32(rdram, car_loader::kCurrent) == 0, "the staged load is dropped");
    check(s32(rdram, preview + car_record::kLoading) == 0, "its car is no longer loading");
    // Specs form a table indexed by car id, so both cars, having the same id, must point to the
    // same entry.
    const uint32_t spec = car_data::kCarSpecs + car_data::kCarSpecBytes * static_cast<uint32_t>(kCarId);
    for (uint32_t i = 0; i < 2; i++) check(load_u32(rdram, car_record_at(i) + car_record::kSpec) == spec, "the race's cars are loaded");
    leave(rdram, ctx);
}

struct SetupCase {
    const char* name;
    void (*body)(uint8_t*, recomp::CpuContext*);
};
// The cases run in this order on one memory image, so what a case changes and does not restore is
// still there for the next. The test below looks for the last name in the output; a case added at
// the end means changing it there too.
const SetupCase kSetupCases[] = {
    {"plain race", plain_race},
    {"preview and fixed run", course_preview},
    {"time run", time_run},
    {"recorded demo", recorded_demo},
    {"clamped track", clamped_track},
    {"staged load left behind", staged_load_left_behind},
};

TEST(RaceSetup, BuildsTheRaceByGameMode) {
    auto r = zrv::test::run_in_child([] {
        zrv::shell::lle_enabled = 1;
        zrv::test::KernelBootOptions options;
        options.extra_ticks = 1000000;
        options.take_snapshots = false;
        options.microcode = frame_done;
        options.build_rom = build_rom;
        return zrv::test::run_on_first_frame(
            options,
            [](uint8_t* rdram, recomp::CpuContext* ctx) {
                // It has to stop before the first case, since the set-up starts a controller
                // thread of its own.
                leave(rdram, ctx);  // the harness's own controller thread
                for (const SetupCase& c : kSetupCases) {
                    // Printed before the case runs, so the last name in the output tells where a
                    // child that died had got to.
                    std::printf("caso: %s\n", c.name);
                    c.body(rdram, ctx);
                }
                return setup_failures.load();
            },
            120.0);
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // An exit code of 0 alone would not show that the whole table ran, so the name of the last
    // case must appear too.
    EXPECT_NE(r.output.find("caso: staged load left behind"), std::string::npos) << r.output;
}

}  // namespace race_setup_cases
