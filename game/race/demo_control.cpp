// The race's side of demo recording and playback: each input frame records or plays the pads, and in
// playback the viewer slows, freezes or single-steps the race and moves the players' cameras. The
// controller thread's pad callback arms the brake-lamp flash, so a brake tap shorter than a race step
// still lights the lamps.
#include "game/call_args.h"
#include "game/career/race_menu_services.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/profiler.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "game/race/race_start.h"
#include "game/render/camera_routines.h"
#include "game/render/player_camera.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace {

namespace rg = race_globals;
namespace dp = demo_playback;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s32;

constexpr uint32_t kDemoEndKey = input_flag::kA;
constexpr uint32_t kDemoCameraKey = input_flag::kCUp;
constexpr uint32_t kDemoFasterKey = input_flag::kUp;
constexpr uint32_t kDemoSlowerKey = input_flag::kDown;
constexpr uint32_t kDemoSingleStepKey = input_flag::kRight;
constexpr uint32_t kDemoFreezeKey = input_flag::kLeft;
constexpr uint32_t kDemoBrakeFlag = input_flag::kRaceB;
// Counted in race steps that really run, not in input frames: race_tick_flash_counters takes one
// off per step.
constexpr int32_t kDemoFlashSteps = 3;
constexpr int32_t kDemoCameraHoldFrames = 600;
constexpr float kDemoOrbitPerStick = 0.5f;
// Half a turn in radians.
constexpr float kDemoBehindYaw = 3.14159274f;
constexpr uint32_t kDemoProfilerTrack = 2;
constexpr uint32_t kDemoPlayers = 2;

int32_t demo_playback_word(const uint8_t* rdram, uint32_t field) { return load_s32(rdram, demo::kPlaybackWords + field); }
void demo_set_playback_word(uint8_t* rdram, uint32_t field, int32_t v) { store_s32(rdram, demo::kPlaybackWords + field, v); }
// Back to full speed: not slowed, not frozen and with no step requested.
void demo_clear_playback_words(uint8_t* rdram) {
    for (uint32_t field : {dp::kSlowLevel, dp::kSkipCount, dp::kFrozen, dp::kSingleStep}) demo_set_playback_word(rdram, field, 0);
}

// True when at least one key of `mask` was reported as pressed.
bool demo_pressed(uint8_t* rdram, CpuContext* ctx, uint32_t pad, uint32_t mask) {
    call_game(rdram, ctx, take_pressed, pad, mask);
    return result_u32(ctx) != 0;
}

uint32_t demo_player_view(uint32_t player) { return views::record(2 * player); }
uint32_t demo_player_car(const uint8_t* rdram, uint32_t player) {
    return car_record_at(load_u32(rdram, rg::kViewTargetCars + 4 * player));
}

// The recordings from the cartridge and the timed shows run at full speed and leave the demo running.
bool demo_viewer_keys_off(int32_t mode) {
    return mode == game_mode::kRecordedDemo || mode == game_mode::kTimedShowA || mode == game_mode::kTimedShowB;
}
// Wider than demo_viewer_keys_off: in the first four modes the camera and speed keys are dead, but
// race_input_frame still lets A end the demo.
bool demo_controls_off(int32_t mode) {
    return mode == game_mode::kCoursePreview || mode == game_mode::kFixedRun || mode == game_mode::kSpecialRun ||
           mode == game_mode::kSpecialRun2 || demo_viewer_keys_off(mode);
}

// In playback a step runs once every slow level + 1 input frames, or only on request while frozen.
bool demo_playback_skips(uint8_t* rdram) {
    // Changes the counters, so it may be called only once per input frame. With slow level 2 and a
    // count of 0 a step runs and the count becomes 2; the next two frames are skipped, and the
    // fourth runs again.
    bool skip;
    if (demo_playback_word(rdram, dp::kFrozen) != 0) {
        skip = demo_playback_word(rdram, dp::kSingleStep) == 0;
    } else if (demo_playback_word(rdram, dp::kSkipCount) != 0) {
        skip = true;
        demo_set_playback_word(rdram, dp::kSkipCount, demo_playback_word(rdram, dp::kSkipCount) - 1);
    } else {
        skip = false;
        // The level is read only when the count has run out, so a new speed starts after the
        // current wait.
        demo_set_playback_word(rdram, dp::kSkipCount, demo_playback_word(rdram, dp::kSlowLevel));
    }
    // Cleared whether or not it was used, so a step key pressed while the demo is running is not
    // kept for a later freeze.
    demo_set_playback_word(rdram, dp::kSingleStep, 0);
    return skip;
}

// Each press moves on one camera. With a view count of 2 the round is mode 0, mode 3 at yaw 0,
// mode 3 turned by half a turn, modes 4, 5 and 6, then 0 again.
void demo_camera_key(uint8_t* rdram, CpuContext* ctx, uint32_t view) {
    const uint32_t rig = view + view::kChaseCamera;
    const int32_t mode = load_s32(rdram, view + view::kCameraMode);
    switch (mode) {
    case 0:
        call_game(rdram, ctx, camera_set_mode, view, 3);
        call_game(rdram, ctx, camera_set_yaw, rig, 0.0f);
        break;
    case 3:
        // Yaw 0 means the turned picture has not been shown yet. If the viewer has already moved
        // the camera with the stick, the yaw is no longer 0 and the press goes straight to mode 4.
        if (load_f32(rdram, rig + camera::kYaw) != 0.0f) {
            call_game(rdram, ctx, camera_set_mode, view, 4);
        } else {
            call_game(rdram, ctx, camera_set_yaw, rig, kDemoBehindYaw);
        }
        break;
    case 4:
    case 5:
        call_game(rdram, ctx, camera_set_mode, view, mode + 1);
        break;
    default:
        call_game(rdram, ctx, camera_set_mode, view, load_s32(rdram, views::kViewCount) != 2 ? 1 : 0);
        break;
    }
    // Each press starts the hold afresh, whatever was left of the last one.
    store_s32(rdram, view + view::kHoldCounter, kDemoCameraHoldFrames);
}

// Freeze lies one notch below the slowest speed: Down at kSlowest freezes, and Up from a freeze
// resumes at kSlowest, whatever the level was before.
void demo_speed_keys(uint8_t* rdram, CpuContext* ctx, uint32_t pad) {
    if (demo_pressed(rdram, ctx, pad, kDemoFasterKey)) {
        if (demo_playback_word(rdram, dp::kFrozen) != 0) {
            demo_set_playback_word(rdram, dp::kFrozen, 0);
            demo_set_playback_word(rdram, dp::kSlowLevel, dp::kSlowest);
        } else if (demo_playback_word(rdram, dp::kSlowLevel) > 0) {
            // Level 0 is full speed; the test above keeps the level from going negative.
            demo_set_playback_word(rdram, dp::kSlowLevel, demo_playback_word(rdram, dp::kSlowLevel) - 1);
        }
    }
    if (demo_pressed(rdram, ctx, pad, kDemoSlowerKey)) {
        if (demo_playback_word(rdram, dp::kSlowLevel) == dp::kSlowest) {
            demo_set_playback_word(rdram, dp::kFrozen, 1);
        } else {
            demo_set_playback_word(rdram, dp::kSlowLevel, demo_playback_word(rdram, dp::kSlowLevel) + 1);
        }
    }
    // Only leaves a request, which demo_playback_skips uses up in the next input frame and which
    // lets a step run only while frozen.
    if (demo_pressed(rdram, ctx, pad, kDemoSingleStepKey)) demo_set_playback_word(rdram, dp::kSingleStep, 1);
    // A toggle that leaves the slow level alone, so a second press goes on at the earlier speed,
    // unlike Up.
    if (demo_pressed(rdram, ctx, pad, kDemoFreezeKey)) demo_set_playback_word(rdram, dp::kFrozen, demo_playback_word(rdram, dp::kFrozen) == 0);
}

}  // namespace

// Returns 1 when this frame's race step is to be skipped and 0 when it runs. Demo mode 1 records
// the pads and demo mode 2 plays them back.
void race_input_frame(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    const int32_t mode = current_game_mode(rdram);
    const int32_t demo_mode = load_s32(rdram, demo::kDemoMode);
    // The key is asked for last, so A is left untouched for an open menu and in the modes whose
    // viewer keys are off.
    if (demo_mode == 2 && !demo_viewer_keys_off(mode) && load_s32(rdram, rg::kMenuState) == 0 &&
        demo_pressed(rdram, ctx, input_block::pad(block, 0), kDemoEndKey)) {
        racemenu_on_demo_end(rdram, ctx);
    }
    // In playback the pause word is not looked at; the freeze and slow words alone decide.
    const bool skip = demo_mode == 2 ? demo_playback_skips(rdram) : load_s32(rdram, rg::kPaused) != 0;
    if (!skip) {
        // A skipped frame neither records nor plays one, which keeps the recording in step with
        // the race: one recorded frame for each step run.
        if (demo_mode == 1) {
            call_game(rdram, ctx, demo_record_frame, demo::kSlotA, block);
        } else if (demo_mode == 2) {
            call_game(rdram, ctx, demo_play_frame, demo::kSlotA, block);
        }
        // A time run plays slot B as well, after slot A has been recorded or played, whatever the
        // demo mode is.
        if (mode == game_mode::kTimeRun) call_game(rdram, ctx, demo_play_frame, demo::kSlotB, block);
        // Ticks only with a step that runs, so a brake flash lasts through a pause or a freeze.
        race_tick_flash_counters(rdram, ctx);
    }
    return_s32(ctx, skip ? 1 : 0);
}

void race_demo_controls(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, prof_current_color, kDemoProfilerTrack);
    // The profiler track's colour is kept so that the last call can put it back after this
    // routine's own mark.
    const uint32_t colour = result_u32(ctx);
    call_prof_mark(rdram, ctx, kDemoProfilerTrack, 0, 0, 255, 0);
    // All pads are shaped first, even when the controls are off, so the stick read below is the
    // shaped value.
    for (uint32_t p = 0; p < input_block::kPadCount; p++) call_game(rdram, ctx, shape_stick_axes, input_block::pad(block, p));

    if (demo_controls_off(current_game_mode(rdram))) {
        // The words must be cleared, not just left alone: demo_playback_skips reads them in every
        // playback mode, and an old freeze would stop a demo whose keys are off.
        demo_clear_playback_words(rdram);
    } else {
        for (uint32_t p = 0; p < kDemoPlayers; p++) {
            const uint32_t pad = input_block::pad(block, p);
            const uint32_t view = demo_player_view(p);
            if (demo_pressed(rdram, ctx, pad, kDemoCameraKey)) demo_camera_key(rdram, ctx, view);
            const float stick = load_f32(rdram, pad + pad_record::kStickX);
            if (stick != 0.0f) {
                const uint32_t rig = view + view::kChaseCamera;
                // Adds to the yaw on each call, so the camera goes on turning while the stick is
                // held: yaw 1.0 with stick 0.2 becomes 1.1, then 1.2.
                call_game(rdram, ctx, camera_set_yaw, rig, load_f32(rdram, rig + camera::kYaw) + stick * kDemoOrbitPerStick);
                // Only lengthens a hold that is still running; the stick alone does not start one.
                if (load_s32(rdram, view + view::kHoldCounter) > 0) store_s32(rdram, view + view::kHoldCounter, kDemoCameraHoldFrames);
            }
        }
        // Speed is set from the first pad only, while each player's pad moves that player's own
        // camera.
        if (load_s32(rdram, rg::kMenuState) == 0) {
            demo_speed_keys(rdram, ctx, input_block::pad(block, 0));
        } else {
            // An open menu ends slow motion and freeze, so playback is at full speed when the menu
            // closes.
            demo_clear_playback_words(rdram);
        }
    }
    // Goes through every view, odd records too, and comes after the keys so that a new mode or yaw
    // counts in this same call.
    for (int32_t v = 0; v < load_s32(rdram, views::kViewCount); v++) {
        call_game(rdram, ctx, update_player_camera, views::record(static_cast<uint32_t>(v)), 1u);
    }
    call_game(rdram, ctx, prof_mark_word, kDemoProfilerTrack, colour);
}

void race_tick_flash_counters(uint8_t* rdram, CpuContext*) {
    for (uint32_t p = 0; p < kDemoPlayers; p++) {
        const uint32_t counter = demo_player_car(rdram, p) + car_record::kFlashCounter;
        if (load_s32(rdram, counter) != 0) store_s32(rdram, counter, load_s32(rdram, counter) - 1);
    }
}

// Reads the pad image it is handed, not the live block. While the brake is held each call sets the
// counter to 3 again, so the count starts to run out only after release.
void race_pad_callback(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t image = arg_word(rdram, ctx, 0);
    for (uint32_t p = 0; p < kDemoPlayers; p++) {
        if ((load_u32(rdram, input_block::pad(image, p) + pad_record::kInput) & kDemoBrakeFlag) != 0) {
            store_s32(rdram, demo_player_car(rdram, p) + car_record::kFlashCounter, kDemoFlashSteps);
        }
    }
}

void demo_mode_off(uint8_t* rdram, CpuContext*) { store_s32(rdram, demo::kDemoMode, 0); }

namespace {
const GameFunction kDemoControlFunctions[] = {
    {0x8000BA30u, race_demo_controls},
    {0x8000C0D0u, race_pad_callback},
    {0x8000C164u, race_tick_flash_counters},
    // One body entered at four addresses.
    {0x8000C24Cu, demo_mode_off},
    {0x8000C264u, demo_mode_off},
    {0x8000C27Cu, demo_mode_off},
    {0x8000C294u, demo_mode_off},
    {0x8000C2ACu, race_input_frame},
};
}  // namespace

FunctionList demo_control_functions() { return kDemoControlFunctions; }

}  // namespace zrv::game
