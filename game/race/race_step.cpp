// One race step per input snapshot. Every stage runs over all cars before the next one starts, so no
// car sees another half-stepped: pads and keys, the AI, driving input and the countdown hold, the
// dynamics, car-to-car contacts, poses and track contact, progress, cameras.
#include "game/call_args.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/input_records.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/profiler.h"
#include "game/kernel/random.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"
#include "game/race/race_progress.h"
#include "game/render/frame_lists.h"
#include "game/render/player_camera.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace {

namespace rg = race_globals;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

constexpr uint32_t kProfilerTrack = 2;
constexpr uint32_t kStepExitKeys = input_flag::kZ | input_flag::kStart | input_flag::kA | input_flag::kB;
constexpr uint32_t kDisplayModeKey = input_flag::kL;
constexpr uint32_t kCameraKey = input_flag::kCUp;
constexpr uint32_t kLookBackFlag = input_flag::kCDown;
constexpr uint32_t kBrakeFlag = input_flag::kRaceB;
constexpr uint32_t kReverseFlag = input_flag::kRaceAStickDown;
constexpr float kTimedShowSeconds = 60.0f;
constexpr uint32_t kPlayerViewStride = 2 * views::kRecordBytes;  // player i's main view is view 2i
constexpr int32_t kFinishShot = 2;

// CarBody fields the countdown holds (offsets in the car record).
constexpr uint32_t kBrakeTorques = car_record::kBody + car_body::kBrakeTorques;
constexpr uint32_t kDriveTorques = car_record::kBody + car_body::kDriveTorques;
constexpr uint32_t kGear = car_record::kBody + car_body::kGear;
constexpr float kHeldBrakeTorque = 2000.0f;
constexpr int32_t kNeutral = -1;

// Mode 7's twin: the AI's block and its line follower are copied back into car 0.
constexpr uint32_t kTwinAiBytes = 76;
constexpr uint32_t kTwinFollowerBytes = 84;

// Game data of mode 15's scripted drive.
constexpr uint32_t kDriveSpeed = 0x8009A47C;       // f32
constexpr uint32_t kEngineNoiseBase = 0x8009A480;  // f32
constexpr uint32_t kEngineNoiseScale = 0x8009A484;  // f32
constexpr uint32_t kEngineIdle = 0x8009A488;       // f32
// The mask keeps bits 0 to 2, 5 and 8, so the noise term takes one of 32 values between 0 and 295,
// with gaps, and not an even spread.
constexpr uint32_t kEngineNoiseMask = 0x127;

uint32_t pad(uint32_t block, uint32_t i) { return input_block::pad(block, i); }
uint32_t player_view(uint32_t i) { return views::kRecords + kPlayerViewStride * i; }
// Goes through the view-target table: the car of player i is the one whose index stands in entry
// i, which need not be record i.
uint32_t player_car(const uint8_t* rdram, uint32_t i) {
    return car_record_at(load_u32(rdram, rg::kViewTargetCars + 4 * i));
}
int32_t cars(const uint8_t* rdram) { return load_s32(rdram, rg::kCarCount); }
bool race_live(const uint8_t* rdram) { return load_s32(rdram, rg::kRaceIsLive) != 0; }
uint32_t pressed(uint8_t* rdram, CpuContext* ctx, uint32_t pad_record, uint32_t mask) {
    call_game(rdram, ctx, take_pressed, pad_record, mask);
    return result_u32(ctx);
}
// The car count is read again before each call, so a called function that changes it changes the
// length of this loop.
void for_each_car(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn) {
    for (int32_t i = 0; i < cars(rdram); i++) call_game(rdram, ctx, fn, car_record_at(static_cast<uint32_t>(i)));
}

bool mode_in(int32_t mode, std::initializer_list<int32_t> modes) {
    for (int32_t m : modes) {
        if (m == mode) return true;
    }
    return false;
}
namespace gm = game_mode;
// Modes that show the race rather than let it be driven.
bool is_show_mode(int32_t mode) {
    return mode_in(mode, {gm::kCoursePreview, gm::kFixedRun, gm::kSpecialRun, gm::kSpecialRun2, gm::kRecordedDemo,
                          gm::kTimedShowA, gm::kTimedShowB});
}
// A subset of the show modes. The recorded demo and the two timed shows are left out, so their pad
// records keep the stick values and input word they came with.
bool pads_neutralised(int32_t mode) {
    return mode_in(mode, {gm::kCoursePreview, gm::kFixedRun, gm::kSpecialRun, gm::kSpecialRun2});
}

// The order matters: the sticks are zeroed first, the exit keys are looked at next, and the input
// word is replaced last, after the key test has had its turn with the pad record.
void show_mode_pad_rules(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t i, int32_t mode) {
    if (pads_neutralised(mode)) {
        for (uint32_t b : {pad_record::kRawStickX, pad_record::kRawStickY, pad_record::kReplayStickByte}) {
            recomp::store_u8(rdram, p + b, 0);
        }
        for (uint32_t f : {pad_record::kStickX, pad_record::kStickY, pad_record::kReplayStickX}) {
            store_f32(rdram, p + f, 0.0f);
        }
    }
    // Modes 15 and 16 take the exit keys only once their text page shows (the flash level is up).
    const bool exit_allowed =
        mode_in(mode, {gm::kCoursePreview, gm::kFixedRun, gm::kRecordedDemo, gm::kTimedShowA, gm::kTimedShowB}) ||
        load_s32(rdram, rg::kScreenFlashLevel) != 0;
    // Just pad 0 can end a show, and not while a fade is already active, so the exit fade is not
    // started again on each step in which a key is held or the time is over.
    if (i == 0 && load_s32(rdram, rg::kFadeActive) == 0 && exit_allowed) {
        const bool key = pressed(rdram, ctx, p, kStepExitKeys) != 0;
        // The two timed shows also end by themselves, on car 0's total time. The test is strict:
        // at exactly 60.0 seconds the show still runs.
        const bool timed_out = mode_in(mode, {gm::kTimedShowA, gm::kTimedShowB}) &&
                               load_f32(rdram, car_record_at(0) + car_progress::kTotalTime) > kTimedShowSeconds;
        if (key || timed_out) start_race_exit_fade(rdram, ctx);
    }
    // The whole word is replaced, so the real buttons are gone for the rest of the step.
    // player_lamps reads this word later and therefore calls car_set_lights with 1 for the player
    // cars.
    if (pads_neutralised(mode)) store_u32(rdram, p + pad_record::kInput, kBrakeFlag);
}

// The sticks of a pad are shaped before the show rules run, so the zeros those rules write are
// what later stages find.
void pad_rules(uint8_t* rdram, CpuContext* ctx, uint32_t block, int32_t mode) {
    for (uint32_t i = 0; i < input_block::kPadCount; i++) {
        call_game(rdram, ctx, shape_stick_axes, pad(block, i));
        if (is_show_mode(mode)) show_mode_pad_rules(rdram, ctx, pad(block, i), i, mode);
    }
}

// Display mode 0, 1, 2, 0 ...; in playback the override holds the choice against the recording.
void display_mode_key(uint8_t* rdram, uint32_t v) {
    // With an override in force the key steps on from the override's value, which is the mode on
    // show, and not from the recorded one.
    const bool overridden = load_s32(rdram, v + view::kDisplayOverride) != 0;
    int32_t b = load_s32(rdram, v + (overridden ? view::kOverrideDisplayMode : view::kDisplayMode));
    b = b <= 1 ? b + 1 : 0;
    store_s32(rdram, v + view::kDisplayMode, b);
    // Demo mode 2 is playback. In it the new mode is written to both fields and the override is
    // switched on; otherwise the override is switched off, so a leftover one cannot outlive the
    // next key press.
    if (load_s32(rdram, demo::kDemoMode) == 2) {
        store_s32(rdram, v + view::kOverrideDisplayMode, b);
        store_s32(rdram, v + view::kDisplayOverride, 1);
    } else {
        store_s32(rdram, v + view::kDisplayOverride, 0);
    }
}

// Steps the camera mode 0, 1, 3 and then back. With a view count of 2 the way back leads to 0;
// with another count it leads to 1, so mode 0 is passed over from then on. A mode that is neither
// 0 nor 1 is treated like 3.
void camera_key(uint8_t* rdram, CpuContext* ctx, uint32_t v) {
    const int32_t c = load_s32(rdram, v + view::kCameraMode);
    int32_t next;
    if (c == 0) {
        next = 1;
    } else if (c == 1) {
        next = 3;
    } else {
        next = load_s32(rdram, views::kViewCount) != 2 ? 1 : 0;
    }
    call_game(rdram, ctx, camera_set_mode, v, next);
}

// Handles pads 0 and 1 in each step, whatever the number of players. It has to run after
// pad_rules, because it reads the input word those rules may have replaced.
void player_keys(uint8_t* rdram, CpuContext* ctx, uint32_t block, int32_t mode) {
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t p = pad(block, i), v = player_view(i);
        // Steering follows the mirrored picture.
        if (load_u32(rdram, views::kRaceMirrorFlag) != 0) {
            // The byte and the float are both negated, so the two forms keep agreeing in sign.
            // drive_and_hold hands the same pad record to player_drive_input later in the step.
            recomp::store_s8(rdram, p + pad_record::kReplayStickByte,
                             static_cast<int8_t>(-recomp::load_s8(rdram, p + pad_record::kReplayStickByte)));
            store_f32(rdram, p + pad_record::kReplayStickX, -load_f32(rdram, p + pad_record::kReplayStickX));
        }
        // The key test stands to the left of the mode test, so take_pressed is called in show
        // modes too; just the reaction to the key is left out there.
        if (pressed(rdram, ctx, p, kDisplayModeKey) != 0 && !is_show_mode(mode)) {
            display_mode_key(rdram, v);
            request_screen_clear(rdram, ctx);
        }
        if (pressed(rdram, ctx, p, kCameraKey) != 0 && !is_show_mode(mode)) camera_key(rdram, ctx, v);
        // Called in every step, with 0 when the flag is clear, so letting go of the key reaches
        // the camera as well. The argument is the masked word, hence zero or nonzero and not 0 or
        // 1.
        call_game(rdram, ctx, camera_set_look_back, v, load_u32(rdram, p + pad_record::kInput) & kLookBackFlag);
    }
}

// A first setting that later stages may replace: scripted_drive sets car 0's lights again in mode
// 15, and drive_and_hold switches the lights of all cars on during the countdown.
void player_lamps(uint8_t* rdram, CpuContext* ctx, uint32_t block) {
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t input = load_u32(rdram, pad(block, i) + pad_record::kInput);
        const uint32_t car = player_car(rdram, i);
        call_game(rdram, ctx, car_set_lights, car, (input & kBrakeFlag) != 0 ? 1u : 0u);
        call_game(rdram, ctx, car_set_display_flag, car, (input & kReverseFlag) != 0 ? 1u : 0u);
    }
}

// Mode 15: car 0 rolls on and slows to a stop, its lamps coming on as it brakes.
void scripted_drive(uint8_t* rdram, CpuContext* ctx, float dt) {
    const uint32_t car = car_record_at(0);
    const float t = load_f32(rdram, car + car_progress::kTotalTime);
    float k;
    uint32_t lamps;
    if (t < 7.0f) {
        k = 1.0f;
        lamps = 0;
    } else if (t < 15.0f) {
        // Falls in a straight line from 1 at 7 seconds to 0 at 15 seconds, so the speed does not
        // jump where the branches meet. At 11 seconds k is 4 * 0.125 = 0.5; the lamps come on just
        // after that.
        k = (15.0f - t) * 0.125f;
        lamps = t > 11.0f ? 1 : 0;
    } else {
        k = 0.0f;
        lamps = 1;
    }
    call_game(rdram, ctx, car_set_lights, car, lamps);
    // The car is moved directly along its forward vector by speed times step time. At k = 0 the
    // distance is 0 and the car stands still.
    call_game(rdram, ctx, car_translate_scaled, car, car + car_record::kForward, dt * k * load_f32(rdram, kDriveSpeed));
    random_next(rdram, ctx);
    const float r = static_cast<float>(static_cast<int32_t>(result_u32(ctx) & kEngineNoiseMask));
    // The noise is scaled by k like the speed, so it dies away as the car slows, and at k = 0 the
    // engine speed is exactly the idle value.
    store_f32(rdram, car + car_record::kEngineSpeed,
              load_f32(rdram, kEngineIdle) +
                  k * (load_f32(rdram, kEngineNoiseScale) * (load_f32(rdram, kEngineNoiseBase) + r)));
}

// Mode 7 lets the AI drive a copy of car 0 (as car 1) and keeps what it decided in car 0.
void ai_pass(uint8_t* rdram, CpuContext* ctx, int32_t mode) {
    call_prof_mark(rdram, ctx, kProfilerTrack, 0, 128, 128, 0);
    const uint32_t car0 = car_record_at(0), car1 = car_record_at(1);
    if (mode == gm::kAiTwin) {
        // The count is raised for the AI step, so that the copy in record 1 counts as a car. It
        // goes back to 1 at the end, before the later stages loop over the cars.
        store_s32(rdram, rg::kCarCount, 2);
        call_game(rdram, ctx, mem_copy, car1, car0, kCarRecordBytes);
        // Clears the manual-gearbox bit in the copy alone; the other flag bits of that byte stay
        // as copied.
        const uint32_t flags = car1 + car_record::kGearboxFlags;
        const uint8_t automatic = recomp::load_u8(rdram, flags) & static_cast<uint8_t>(~car_record::kManualGearbox);
        recomp::store_u8(rdram, flags, automatic);
        store_s32(rdram, car1 + car_record::kAiDriven, 1);
        store_s32(rdram, car0 + car_record::kAiDriven, 0);
    }
    ai_step_all(rdram, ctx);
    if (mode == gm::kAiTwin) {
        // The block starts at the kAiDriven word itself, so this copy also brings the twin's 1
        // into car 0. That is why the word is set to 0 again below: with 1 left there,
        // drive_and_hold would skip the player's input and dynamics_pass would take one full step.
        call_game(rdram, ctx, mem_copy, car0 + car_record::kAiDriven, car1 + car_record::kAiDriven, kTwinAiBytes);
        call_game(rdram, ctx, mem_copy, car0 + car_record::kFollower, car1 + car_record::kFollower, kTwinFollowerBytes);
        // The record was copied whole from car 0, owner words included, so car 1's wheels are made
        // to name car 1 again.
        for (uint32_t w = 0; w < wheel_record::kCount; w++) {
            store_u32(rdram, car_wheel(car1, w) + wheel_record::kOwner, car1);
        }
        store_s32(rdram, car0 + car_record::kAiDriven, 0);
        store_s32(rdram, rg::kCarCount, 1);
    }
}

// Within one pass the player's input comes before the countdown hold, so the hold has the last
// word on the torques and gear of a player whose car is record i. It must run before
// dynamics_pass, which steps the cars with these values.
void drive_and_hold(uint8_t* rdram, CpuContext* ctx, uint32_t block) {
    const bool countdown = load_s32(rdram, rg::kCountdownRunning) != 0;
    for (int32_t i = 0; i < cars(rdram); i++) {
        // The index has two meanings here: as a player number it picks the pad and, through
        // player_car, the car to drive; below it is the record number for the hold.
        if (race_live(rdram) && i < load_s32(rdram, rg::kPlayerCount)) {
            const uint32_t p = player_car(rdram, static_cast<uint32_t>(i));
            if (load_s32(rdram, p + car_record::kAiDriven) == 0) {
                call_game(rdram, ctx, player_drive_input, block, pad(block, static_cast<uint32_t>(i)), p);
            }
        }
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        if (countdown) {
            // Each wheel gets no drive and a fixed brake torque, written afresh in every countdown
            // step because the input code above may have set other values.
            for (uint32_t w = 0; w < wheel_record::kCount; w++) {
                store_f32(rdram, car + kDriveTorques + 4 * w, 0.0f);
                store_f32(rdram, car + kBrakeTorques + 4 * w, kHeldBrakeTorque);
            }
            call_game(rdram, ctx, car_set_lights, car, 1u);
            store_s32(rdram, car + kGear, kNeutral);
        } else if (load_s32(rdram, car + kGear) == kNeutral) {
            // The first step after the countdown finds the cars still in gear -1 and puts them
            // into gear 0. The test runs in each later step too, so a car found in neutral then
            // gets the same treatment.
            store_s32(rdram, car + kGear, 0);
        }
    }
}

// Human-driven cars take four quarter steps, AI-driven ones one full step; each car draws from its
// own random generator, so no car's numbers depend on how many another drew.
void dynamics_pass(uint8_t* rdram, CpuContext* ctx, float dt) {
    // The shared generator state is borrowed for each car in turn. Saving it here and restoring it
    // after the loop keeps the draws of other code, such as scripted_drive, on their own sequence.
    const uint32_t saved = load_u32(rdram, kRandomState);
    for (int32_t i = 0; i < cars(rdram); i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        store_u32(rdram, kRandomState, load_u32(rdram, car + car_record::kRandomState));
        call_game(rdram, ctx, wall_window_update, car);
        const bool ai = load_s32(rdram, car + car_record::kAiDriven) != 0;
        // The step length is passed through a global, so it must be set before the dynamics calls.
        // With dt = 0.04 a human-driven car takes four steps of 0.01 and an AI car one of 0.04:
        // the same time in total. car_post_dynamics still finds the short value there.
        store_f32(rdram, rg::kCarStepTime, ai ? dt : dt * 0.25f);
        for (int n = ai ? 1 : 4; n > 0; n--) call_game(rdram, ctx, car_dynamics_step, car);
        call_game(rdram, ctx, car_post_dynamics, car);
        // Written back after car_post_dynamics, so draws made there count as this car's too.
        store_u32(rdram, car + car_record::kRandomState, load_u32(rdram, kRandomState));
    }
    store_u32(rdram, kRandomState, saved);
}

// When the race is not live, race_step leaves out dynamics_pass, and this pass makes the track
// query, pose and wheel calls itself. The flag is read once, so all cars are treated alike.
void poses_and_contact(uint8_t* rdram, CpuContext* ctx) {
    const bool posed = !race_live(rdram);
    for (int32_t i = 0; i < cars(rdram); i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        if (posed) {
            call_game(rdram, ctx, car_track_query, car);
            call_game(rdram, ctx, car_update_pose, car);
        }
        call_game(rdram, ctx, car_update_velocity, car);
        if (posed) {
            call_game(rdram, ctx, car_advance_wheel_spin, car);
            call_game(rdram, ctx, car_update_wheel_matrices, car);
        }
        call_game(rdram, ctx, car_find_path_position, car);
        call_game(rdram, ctx, car_wheel_effects, car);
        const uint32_t particles = load_u32(rdram, car + car_record::kParticleSet);
        // A car without a particle set has 0 here and is skipped.
        if (particles != 0) call_game(rdram, ctx, car_particles_step, particles, car + car_record::kPosition);
        call_game(rdram, ctx, car_update_lamp_level, car);
    }
}

// Four separate loops and not one: when the ranks are worked out for the first car, the distance
// call has already been made for every car.
void progress(uint8_t* rdram, CpuContext* ctx) {
    for_each_car(rdram, ctx, car_check_line_crossings);
    for_each_car(rdram, ctx, car_update_track_distance);
    for_each_car(rdram, ctx, car_update_ranks);
    for_each_car(rdram, ctx, car_check_lap_complete);
}

// The finish shot goes to the winner's views, and to every view of a playback.
void cameras(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t k = 0; static_cast<int32_t>(k) < load_s32(rdram, views::kViewCount); k++) {
        const uint32_t v = views::record(k);
        // Views with a nonzero kOwnFlip never get the finish shot here, but their camera is still
        // updated below.
        if (load_u32(rdram, v + view::kOwnFlip) == 0) {
            bool finish = load_s32(rdram, demo::kDemoMode) == 2;
            if (!finish) {
                const uint32_t car = load_u32(rdram, v + view::kFollowedCar);
                call_game(rdram, ctx, car_has_finished, car);
                // Outside a playback two things must hold: the followed car has finished and its
                // race slot is 0, the winner's. The result has to be read right after the call,
                // before another call can replace it.
                finish = result_s32(ctx) == 1 && load_s32(rdram, car + car_progress::kRaceSlot) == 0;
            }
            if (finish) store_s32(rdram, v + view::kCameraProgram, kFinishShot);
        }
        call_game(rdram, ctx, update_player_camera, v, 0u);
    }
}

}  // namespace

// Mode and step time are read once, so all stages of a step work with the same values. The
// profiler colour found at the start is put back at the end.
void race_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    const int32_t mode = current_game_mode(rdram);
    const float dt = load_f32(rdram, block + input_block::kFrameSeconds);
    call_game(rdram, ctx, prof_current_color, kProfilerTrack);
    const uint32_t colour = result_u32(ctx);
    call_prof_mark(rdram, ctx, kProfilerTrack, 0, 0, 255, 0);

    pad_rules(rdram, ctx, block, mode);
    // The matrices are saved before scripted_drive or the dynamics can move a car, so they hold
    // the pose the step started from.
    for_each_car(rdram, ctx, car_save_prev_matrix);
    call_game(rdram, ctx, race_add_frame_time, race_course::kState);
    player_keys(rdram, ctx, block, mode);
    player_lamps(rdram, ctx, block);
    if (mode == gm::kSpecialRun) scripted_drive(rdram, ctx, dt);
    if (race_live(rdram)) ai_pass(rdram, ctx, mode);

    call_prof_mark(rdram, ctx, kProfilerTrack, 255, 255, 0, 0);
    dynamics_step_counter_tick(rdram, ctx);
    drive_and_hold(rdram, ctx, block);
    if (race_live(rdram)) dynamics_pass(rdram, ctx, dt);
    // In mode kTimeRun the cars do not collide. Otherwise the pass runs even when the race is not
    // live.
    if (mode != gm::kTimeRun) car_collision_pass(rdram, ctx);
    call_prof_mark(rdram, ctx, kProfilerTrack, 0, 0, 255, 0);
    poses_and_contact(rdram, ctx);
    progress(rdram, ctx);
    cameras(rdram, ctx);
    call_game(rdram, ctx, prof_mark_word, kProfilerTrack, colour);
}

}  // namespace zrv::game
