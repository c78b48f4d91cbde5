// The race step on the fixture's track with pads seeded in the live input block: the game modes' pad
// rules and exits, the player keys, the countdown hold, the dynamics time step, mode 7's AI twin; and
// who must finish for the race to end.
#include "game/kernel/demo_record.h"
#include "game/kernel/input_records.h"
#include "game/kernel/video_mode_words.h"
#include "game/race/car_dynamics.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"
#include "game/render/view_records.h"
#include "game/sdk/sdk_matrix.h"
#include "tests/game/game_data_seeds.h"
#include "tests/race/car_body_fixture.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

namespace rg = race_globals;
// The race step reads its pads from the block it is handed. The helpers write to this same block,
// so a press counts in the next step().
constexpr uint32_t kInputBlock = input_block::kLive;
// These offsets are measured from the start of a car record, not from its body, so they are added
// straight to car(k).
constexpr uint32_t kBrakeTorques = car_record::kBody + car_body::kBrakeTorques;
constexpr uint32_t kDriveTorques = car_record::kBody + car_body::kDriveTorques;
constexpr uint32_t kGear = car_record::kBody + car_body::kGear;
constexpr float kDt = 1.0f / 60.0f;

// Runs whole race steps on the fixture's track. A test calls start(), seeds pads or car words,
// calls step() and reads the result from game memory.
class RaceStep : public zrv::test::RaceTest {
protected:
    // May be called several times in one test. It sets the counts, the mode and the cars again but
    // leaves the fade, flash, view and demo words alone, so tests reset those themselves.
    void start(int32_t cars, int32_t players, int32_t mode, bool live) {
        recomp::store_s32(rdram, kCarCount, cars);
        recomp::store_s32(rdram, rg::kPlayerCount, players);
        recomp::store_s32(rdram, rg::kRaceIsLive, live ? 1 : 0);
        recomp::store_s32(rdram, kCurrentGameMode, mode);
        for (int32_t k = 0; k < cars; k++) {
            Call(rdram).arg(car(k)).run(car_record_init);
            Call(rdram).arg(car(k)).run(car_progress_init);
            recomp::store_u32(rdram, car(k) + car_record::kModel, kScratch);  // a model of zeros
        }
        Call(rdram).arg(race_course::kState).arg(3).run(race_course_init);
        // The bodies stand on a floor but take steps too short to integrate; the pose after the
        // dynamics finds the ground under each centre.
        zrv::test::car_body_fixture::build_floor(rdram, kTrackData);
        // Every wheel starts on the ground found under the centre, as the dynamics set-up leaves it.
        for (int32_t k = 0; k < cars; k++) {
            const uint32_t body = car(k) + car_record::kBody;
            // The argument 4 picks the slot for the body's centre, after the four wheels. Its
            // result is the word at 4 x 4 = 16 bytes, which the loop below copies to wheels 0 to
            // 3.
            Call(rdram).arg(body).arg(4).run(ground_find_triangle);
            for (uint32_t w = 0; w < 4; w++) {
                recomp::store_u32(rdram, body + car_body::kSlotTriangles + 4 * w, recomp::load_u32(rdram, body + car_body::kSlotTriangles + 16));
            }
        }
        // A minimum of one second is far above both step lengths in use, 1/60 and its quarter
        // 1/240, so the bodies stay where they were put.
        recomp::store_f32(rdram, dynamics_data::kMinStepTime, 1.0f);
    }
    static uint32_t pad(uint32_t i) { return input_block::pad(kInputBlock, i); }
    // Overwrites the input word and clears the consumed bits, so the same key counts as a new
    // press on every call.
    void press(uint32_t i, uint32_t input) {
        recomp::store_u32(rdram, pad(i) + pad_record::kInput, input);
        recomp::store_u32(rdram, pad(i) + pad_record::kConsumed, 0);
    }
    void step() { Call(rdram).arg(kInputBlock).run(race_step); }
    int32_t fade_active() const { return s32(rg::kFadeActive); }
};

TEST_F(RaceStep, ShowModesNeutraliseThePadsAndTakeTheirExits) {
    struct Case {
        int32_t mode;
        int32_t flash;
        bool press;
        float total_time;
        bool exits;
        bool neutral;
    };
    // The two timed rows for mode 18 fix the limit as strictly more than 60: 60.5 exits and 60.0
    // does not. Modes 15 and 16 are each tried with the flash at 0 and above it.
    const Case cases[] = {
        {18, 0, false, 60.5f, true, false},  // leaves by itself after 60 s
        {18, 0, false, 60.0f, false, false},
        {19, 0, false, 61.0f, true, false},
        {18, 0, true, 0.0f, true, false},
        {17, 0, true, 0.0f, true, false},
        {11, 0, true, 0.0f, true, true},     // at any time
        {10, 0, false, 0.0f, false, true},
        {15, 0, true, 0.0f, false, true},    // only once the flash level is up
        {15, 192, true, 0.0f, true, true},
        {16, 0, true, 0.0f, false, true},
        {16, 1, true, 0.0f, true, true},
        {3, 0, true, 0.0f, false, false},    // a plain race leaves through its menu
    };
    for (const Case& k : cases) {
        start(1, 1, k.mode, false);
        // start() does not touch the fade word, so an exit in one row would otherwise still be
        // seen in the next.
        recomp::store_s32(rdram, rg::kFadeActive, 0);
        recomp::store_s32(rdram, rg::kScreenFlashLevel, k.flash);
        recomp::store_f32(rdram, car(0) + car_progress::kTotalTime, k.total_time);
        for (uint32_t i = 0; i < 4; i++) {
            // R is held in every row as a marker. It survives where the player's pads are left
            // alone and disappears where they are neutralised.
            press(i, (k.press ? input_flag::kA : 0u) | input_flag::kRaceR);
            recomp::store_u8(rdram, pad(i) + pad_record::kRawStickX, 40);
            recomp::store_u8(rdram, pad(i) + pad_record::kReplayStickByte, 40);
            recomp::store_f32(rdram, pad(i) + pad_record::kReplayStickX, 0.5f);
        }
        step();
        const std::string what = "mode " + std::to_string(k.mode) + " flash " + std::to_string(k.flash);
        EXPECT_EQ(fade_active(), k.exits ? 1 : 0) << what;
        for (uint32_t i = 0; i < 4; i++) {
            if (k.neutral) {
                // The whole word is compared: a neutral pad holds the brake flag and nothing else,
                // so both A and R must be gone.
                EXPECT_EQ(recomp::load_u32(rdram, pad(i) + pad_record::kInput), input_flag::kRaceB) << what;
                EXPECT_EQ(recomp::load_s8(rdram, pad(i) + pad_record::kRawStickX), 0) << what;
                EXPECT_EQ(recomp::load_s8(rdram, pad(i) + pad_record::kReplayStickByte), 0) << what;
                EXPECT_EQ(f32(pad(i) + pad_record::kReplayStickX), 0.0f) << what;
            } else {
                EXPECT_EQ(recomp::load_u32(rdram, pad(i) + pad_record::kInput) & input_flag::kRaceR, input_flag::kRaceR) << what;
                EXPECT_EQ(recomp::load_s8(rdram, pad(i) + pad_record::kRawStickX), 40) << what;
            }
        }
    }
    // The neutral brake flag lights the players' brake lamps.
    EXPECT_EQ(s32(car(0) + car_record::kLights), 0);
    start(1, 1, 11, false);
    // No key is pressed, so the brake lamp can only come from the flag that the step itself puts
    // on the pad.
    press(0, 0);
    step();
    EXPECT_EQ(s32(car(0) + car_record::kLights), 1);
}

TEST_F(RaceStep, MirroredTrackTurnsTheSteeringAround) {
    start(1, 1, 3, false);
    recomp::store_u32(rdram, views::kRaceMirrorFlag, 1);
    for (uint32_t i = 0; i < 2; i++) {
        recomp::store_f32(rdram, pad(i) + pad_record::kReplayStickX, 0.5f);
        recomp::store_u8(rdram, pad(i) + pad_record::kReplayStickByte, 40);
    }
    step();
    // Both pads are turned although the race has one player, so the change does not depend on the
    // player count.
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(f32(pad(i) + pad_record::kReplayStickX), -0.5f);
        EXPECT_EQ(recomp::load_s8(rdram, pad(i) + pad_record::kReplayStickByte), -40);
    }
    // Pads 2 and 3 belong to no player.
    recomp::store_f32(rdram, pad(2) + pad_record::kReplayStickX, 0.5f);
    step();
    EXPECT_EQ(f32(pad(2) + pad_record::kReplayStickX), 0.5f);
}

TEST_F(RaceStep, DisplayModeKeyCyclesAndHoldsItsChoiceInPlayback) {
    const uint32_t v0 = views::record(0), v2 = views::record(2);
    start(1, 1, 3, false);
    for (int32_t expected : {1, 2, 0, 1}) {
        // Zeroed before each press, so that a nonzero value shows this very step asked for the
        // screen to be cleared.
        recomp::store_u32(rdram, video_mode_words::kScreenClearFrames, 0);
        press(0, input_flag::kL);
        step();
        EXPECT_EQ(s32(v0 + view::kDisplayMode), expected);
        EXPECT_EQ(s32(v0 + view::kDisplayOverride), 0);
        EXPECT_NE(s32(video_mode_words::kScreenClearFrames), 0);
    }
    EXPECT_EQ(s32(v2 + view::kDisplayMode), 0);  // player 2's view is its own

    // In playback the override holds the choice, and the next press goes on from it.
    recomp::store_s32(rdram, demo::kDemoMode, 2);
    press(0, input_flag::kL);
    step();
    EXPECT_EQ(s32(v0 + view::kDisplayMode), 2);
    EXPECT_EQ(s32(v0 + view::kOverrideDisplayMode), 2);
    EXPECT_EQ(s32(v0 + view::kDisplayOverride), 1);
    recomp::store_s32(rdram, v0 + view::kDisplayMode, 1);  // as a recorded change would leave it
    // The view now says 1 and the override says 2. Going on from the override gives 2 -> 0, while
    // going on from the view would give 2.
    press(0, input_flag::kL);
    step();
    EXPECT_EQ(s32(v0 + view::kOverrideDisplayMode), 0);
    EXPECT_EQ(s32(v0 + view::kDisplayMode), 0);

    // Show modes have no display-mode key.
    recomp::store_s32(rdram, demo::kDemoMode, 0);
    start(1, 1, 17, false);
    // start() leaves the view words alone, so the mode is set to 0 by hand. A working key would
    // then show up as 1.
    recomp::store_s32(rdram, v0 + view::kDisplayMode, 0);
    press(0, input_flag::kL);
    step();
    EXPECT_EQ(s32(v0 + view::kDisplayMode), 0);
}

TEST_F(RaceStep, CountdownHoldsEveryCarInNeutralThenFirstGear) {
    start(3, 1, 3, true);
    recomp::store_s32(rdram, rg::kCountdownRunning, 1);
    // Offset 8 is the third wheel. A torque of 55 there makes sure that the zeros read below were
    // written by the hold.
    for (int32_t k = 0; k < 3; k++) recomp::store_f32(rdram, car(k) + kDriveTorques + 8, 55.0f);
    step();
    for (int32_t k = 0; k < 3; k++) {
        for (uint32_t w = 0; w < 4; w++) {
            EXPECT_EQ(f32(car(k) + kBrakeTorques + 4 * w), 2000.0f) << k << " " << w;
            EXPECT_EQ(f32(car(k) + kDriveTorques + 4 * w), 0.0f) << k << " " << w;
        }
        EXPECT_EQ(s32(car(k) + kGear), -1) << k;
        EXPECT_EQ(s32(car(k) + car_record::kLights), 1) << k;
        EXPECT_EQ(f32(car(k) + car_progress::kTotalTime), 0.0f) << k;  // the clock waits too
    }
    recomp::store_s32(rdram, rg::kCountdownRunning, 0);
    // Car 2 is moved out of neutral before the release. Its gear stays at 3, so the release
    // changes -1 to 0 and leaves another gear as it is.
    recomp::store_s32(rdram, car(2) + kGear, 3);
    step();
    EXPECT_EQ(s32(car(0) + kGear), 0);
    EXPECT_EQ(s32(car(1) + kGear), 0);
    EXPECT_EQ(s32(car(2) + kGear), 3);
    // Two steps have run but only one is counted, because the step under the countdown added no
    // time.
    EXPECT_EQ(f32(car(0) + car_progress::kTotalTime), kDt);
}

// With a human driver the step time is 1/60 x 0.25 = 1/240 second; a computer-driven car takes the
// full 1/60.
TEST_F(RaceStep, HumanDrivenCarsTakeQuarterStepsAndEachCarKeepsItsRandomState) {
    for (const int32_t ai : {0, 1}) {
        start(1, 1, 3, true);
        recomp::store_s32(rdram, car(0) + car_record::kAiDriven, ai);
        // The car's state and the global one get different numbers, so a value carried from one to
        // the other and not put back would show in the checks.
        recomp::store_u32(rdram, car(0) + car_record::kRandomState, 1234);
        recomp::store_u32(rdram, 0x8007E700u, 99);  // random_state
        step();
        EXPECT_EQ(f32(rg::kCarStepTime), ai != 0 ? kDt : kDt * 0.25f) << ai;
        EXPECT_EQ(recomp::load_u32(rdram, car(0) + car_record::kRandomState), 1234u);
        EXPECT_EQ(recomp::load_u32(rdram, 0x8007E700u), 99u);
    }
    // A race that is not live runs no dynamics.
    start(1, 1, 3, false);
    // The value 7 is a marker: it can only survive if the dynamics never wrote a step time.
    recomp::store_f32(rdram, rg::kCarStepTime, 7.0f);
    step();
    EXPECT_EQ(f32(rg::kCarStepTime), 7.0f);
}

// Only car 0 is counted, and record 1 serves as the twin during the step. Afterwards the count is
// still 1, car 0 is human again and the twin keeps the AI flag.
TEST_F(RaceStep, ModeSevenLetsAnAiTwinOfCarZeroDriveForTheAiPass) {
    start(1, 1, 7, true);
    const uint32_t c0 = car(0), c1 = car(1);
    store_vec3(rdram, c0 + car_record::kPosition, {10.0f, 20.0f, 30.0f});
    recomp::store_u8(rdram, c0 + car_record::kGearboxFlags, car_record::kManualGearbox);
    // A marker in car 0's follower data. It must read the same after the step, although a second
    // car was driven from car 0's state in between.
    recomp::store_u32(rdram, c0 + car_record::kFollower + 8, 0xABCDu);
    recomp::store_s32(rdram, c0 + car_record::kAiDriven, 1);
    step();
    EXPECT_EQ(s32(kCarCount), 1);
    EXPECT_EQ(s32(c1 + car_record::kAiDriven), 1);
    EXPECT_EQ(s32(c0 + car_record::kAiDriven), 0);
    EXPECT_EQ(f32(c1 + car_record::kPosition + 4), 20.0f);
    EXPECT_EQ(recomp::load_u8(rdram, c1 + car_record::kGearboxFlags) & car_record::kManualGearbox, 0);
    EXPECT_EQ(recomp::load_u8(rdram, c0 + car_record::kGearboxFlags) & car_record::kManualGearbox, car_record::kManualGearbox);
    EXPECT_EQ(recomp::load_u32(rdram, c0 + car_record::kFollower + 8), 0xABCDu);
    for (uint32_t w = 0; w < 4; w++) {
        // The wheels point back to their car. The twin takes over car 0's state, so its wheels are
        // checked to name the twin and not car 0.
        EXPECT_EQ(recomp::load_u32(rdram, car_wheel(c1, w) + wheel_record::kOwner), c1) << w;
        EXPECT_EQ(recomp::load_u32(rdram, car_wheel(c0, w) + wheel_record::kOwner), c0) << w;
    }
    // Car 0 is stepped as the human car it is: four quarter steps.
    EXPECT_EQ(f32(rg::kCarStepTime), kDt * 0.25f);
}

TEST_F(RaceStep, AllPlayersFinishedCountsThePlayersOrCarZero) {
    struct Case {
        int32_t players;
        int32_t mode;
        int32_t finished;  // cars in race slots 0 .. finished-1 have finished
        int32_t expected;
    };
    // Two players with one car finished give 0 in mode 3 but 1 in mode 5, so the mode alone
    // changes who is waited for. With no players, car 0 decides.
    const Case cases[] = {
        {0, 17, 1, 1},  // a demo: car 0 alone
        {0, 17, 0, 0},
        {2, 3, 1, 0},   // car 1 still racing
        {2, 3, 2, 1},
        {2, 5, 1, 1},   // the ghost run waits for player 1 only
        {1, 3, 1, 1},
    };
    for (const Case& k : cases) {
        start(3, k.players, k.mode, true);
        // Giving car c slot c lets the finished count name the cars directly: a count of 2 means
        // that cars 0 and 1 are done. Car 2 never finishes and must not hold up the result.
        for (int32_t c = 0; c < 3; c++) recomp::store_s32(rdram, car(c) + car_progress::kRaceSlot, c);
        recomp::store_s32(rdram, race_course::kState + race_course::kFinished, k.finished);
        EXPECT_EQ(Call(rdram).run(all_players_finished).v0(), static_cast<uint32_t>(k.expected))
            << k.players << " " << k.mode << " " << k.finished;
    }
    // Open lapping (0 laps) finishes nobody, however many laps the car drives.
    start(1, 1, 3, true);
    // Replaces the three-lap course that start() has just set up; the cars keep their fresh
    // progress.
    Call(rdram).arg(race_course::kState).arg(0).run(race_course_init);
    for (int32_t lap = 1; lap <= 6; lap++) {
        // The lap count runs 1, 2, 3 and then stays at 3 for the last three rounds, so the check
        // is also repeated with an unchanged count.
        recomp::store_s32(rdram, car(0) + car_progress::kLapCount, lap > 3 ? 3 : lap);
        Call(rdram).arg(car(0)).run(car_check_lap_complete);
        EXPECT_EQ(Call(rdram).run(all_players_finished).v0(), 0u) << lap;
    }
}

TEST_F(RaceStep, RotationAboutAnAxisVectorIsTheRotationAboutItsThreeFloats) {
    const uint32_t axis = kScratch + 0x200, a = kScratch + 0x300, b = kScratch + 0x400;
    // The axis has length 1, since 0.36 + 0.64 = 1. The two results lie 0x100 bytes apart, which
    // leaves room for the 64 bytes of each matrix.
    store_vec3(rdram, axis, {0.0f, 0.6f, 0.8f});
    zrv::test::seed_sdk_trig_constants(rdram);
    recomp::store_f32(rdram, 0x800A1980u, 0.5f);  // the angle's scale, from the game's data
    Call(rdram).arg(a).arg_float_bits(1.25f).arg(axis).run(mtx_rotate_axis_vec);
    Call(rdram).arg(b).arg_float_bits(1.25f).arg_float_bits(0.0f).arg_float_bits(0.6f).arg_float_bits(0.8f).run(mtx_rotate_axis_f);
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(f32(a + 4 * k), f32(b + 4 * k)) << k;
    // Two matrices left at zero would also be equal, so one element on the diagonal must be
    // nonzero.
    EXPECT_NE(f32(a + 4 * 5), 0.0f);
}

}  // namespace
