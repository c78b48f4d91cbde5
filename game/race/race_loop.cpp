// The race game state: every input snapshot published since the last displayed frame becomes one
// input frame (and, unless paused or skipped, one race step), the track's animations move by the time
// those steps covered, one frame is drawn, and the race ends and is left from here.
#include "game/race/race_loop.h"

#include "game/call_args.h"
#include "game/career/race_menu_services.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/game_state.h"
#include "game/kernel/input_records.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/race/race_progress.h"
#include "game/render/display_list_words.h"
#include "game/render/frame_lists.h"
#include "game/render/player_camera.h"
#include "game/render/view_layout.h"
#include "game/render/screen_fills.h"
#include "game/sound/sound_services.h"

namespace zrv::game {

namespace {

namespace rg = race_globals;
namespace vmw = video_mode_words;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

// The buttons that swallow_exit_keys takes away during the exit fade; presses of other buttons are
// left as they are.
constexpr uint32_t kExitKeys = input_flag::kZ | input_flag::kStart | input_flag::kA | input_flag::kB;
// Fade levels over which the sound dies: it is silent from level 63 on, long before the picture is
// covered at 255.
constexpr int32_t kVolumeSteps = 63;

// The inverse of car_record_at. The address must be the start of a car record, since the division
// drops any remainder.
uint32_t car_index(uint32_t car) { return (car - kCarRecords) / kCarRecordBytes; }

// The answer comes back in the context's result register, which the next game call may overwrite,
// so it is read at once.
bool car_finished(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    call_game(rdram, ctx, car_has_finished, car);
    return result_s32(ctx) == 1;
}

// Presses during the exit fade must not reach the menus or the race.
void swallow_exit_keys(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t p = 0; p < 2; p++) {
        call_game(rdram, ctx, take_pressed, input_block::pad(input_block::kLive, p), kExitKeys);
    }
}

// One snapshot's worth of race; returns the frame time it stepped (0 when no step ran).
float run_input_frame(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, refresh_consumed_inputs, input_block::kLive);
    // This has to come after the refresh of the live inputs and before the race, demo and menu
    // calls below that work with them.
    if (load_s32(rdram, rg::kFadeActive) != 0) swallow_exit_keys(rdram, ctx);
    bool skip = false;
    if (load_s32(rdram, rg::kPaused) == 0) {
        call_game(rdram, ctx, race_input_frame, input_block::kLive);
        skip = result_s32(ctx) != 0;
    }
    layout_viewports(rdram, ctx);
    // The pause flag is read again because the calls since the first test may have changed it. The
    // answer is then kept: a pause set by the menu calls further down no longer stops this frame's
    // step, only the next one.
    const bool stepping = load_s32(rdram, rg::kPaused) == 0 && !skip;
    // Skipping does not matter here: in demo mode 2 the controls run on a skipped frame too, and
    // only a pause holds them.
    if (load_s32(rdram, rg::kPaused) == 0 && load_s32(rdram, demo::kDemoMode) == 2) {
        call_game(rdram, ctx, race_demo_controls, input_block::kLive);
    }
    if (stepping) countdown_update(rdram, ctx);
    racemenu_main(rdram, ctx);
    racemenu_handle_page_input(rdram, ctx);
    float stepped = 0.0f;
    if (stepping) {
        // Counted before the step runs. Set-up leaves the counter at -1, so the first step sees 0.
        store_s32(rdram, rg::kFrameCounter, load_s32(rdram, rg::kFrameCounter) + 1);
        call_game(rdram, ctx, race_step, input_block::kLive);
        stepped = load_f32(rdram, input_block::kLiveFrameSeconds);
    }
    // The fade moves on every input frame, paused or skipped ones included, so a race can be left
    // from the paused menu. The clamp makes it land on exactly 255 (240 + 24 = 264 becomes 255),
    // which race_loop needs because it tests for equality.
    int32_t level = race_fade::value(rdram, race_fade::kLevel) + race_fade::value(rdram, race_fade::kStep);
    if (level < 0) level = 0;
    if (level > race_fade::kFull) level = race_fade::kFull;
    store_s32(rdram, rg::kFadeState + race_fade::kLevel, level);
    return stepped;
}

// Takes the summed time of all steps since the last displayed frame, so three steps of 1/60 s move
// the animations once by 0.05 s.
void animate_track(uint8_t* rdram, CpuContext* ctx, float elapsed) {
    call_game_f12(rdram, ctx, track_update_anim_streams, elapsed);
    call_game_f12(rdram, ctx, track_animate_objects, elapsed);
    call_game_f12(rdram, ctx, track_update_cycle_tables, elapsed);
}

// The exit fade takes the sound down with the picture and keeps the overlay flash below it.
void fade_sound_and_flash(uint8_t* rdram) {
    const int32_t level = race_fade::value(rdram, race_fade::kLevel);
    // Runs from 63 at level 0 to 1 at level 62, then stays 0. With an effects setting of 9, level
    // 20 leaves 43 steps and a volume of (9 * 7 * 43) >> 6 = 42.
    const int32_t v = level <= kVolumeSteps - 1 ? kVolumeSteps - level : 0;
    const int32_t effects = load_s32(rdram, game_options::kAddress + game_options::kEffectSetting);
    const int32_t music = load_s32(rdram, game_options::kAddress + game_options::kMusicSetting);
    store_s32(rdram, kSfxVolume, (effects * 7 * v) >> 6);
    store_s32(rdram, kMusicVolume, (music * 7 * v) >> 6);
    // The flash is only ever lowered: at fade level 200 it may be 55 at most, at 255 it must be 0.
    if (race_fade::kFull - level < load_s32(rdram, rg::kScreenFlashLevel)) {
        store_s32(rdram, rg::kScreenFlashLevel, race_fade::kFull - level);
    }
}

// The cars still racing get an estimated race time: the rest of the race length at the speed of the
// fastest of them (never below the game's floor).
void take_race_results(uint8_t* rdram, CpuContext* ctx) {
    if (load_s32(rdram, demo::kDemoMode) == 1) call_game(rdram, ctx, demo_stop_recording, demo::kSlotA);
    const int32_t cars = load_s32(rdram, rg::kCarCount);
    float speed = 0.0f;
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        if (car_finished(rdram, ctx, car)) continue;
        const float s = load_f32(rdram, car + car_record::kSpeed);
        if (s > speed) speed = s;
    }
    // Besides lifting slow fields, this replaces a speed of 0, which would otherwise divide the
    // remaining distance below, as long as the floor is above 0. With all cars finished the speed
    // goes unused.
    if (load_f32(rdram, rg::kEstimateSpeedFloor) > speed) speed = load_f32(rdram, rg::kEstimateSpeedRaised);

    const int32_t laps = load_s32(rdram, race_course::kState + race_course::kLaps);
    const float lap_length = load_f32(rdram, load_u32(rdram, car_data::kTrackState) + progress_data::kLapLength);
    const float race_length = static_cast<float>(laps) * lap_length;
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        const uint32_t e = race_results::entry(static_cast<uint32_t>(i));
        const float total = load_f32(rdram, car + car_progress::kTotalTime);
        // A finished car gets its full entry. One still racing gets only a race time and a
        // position, and the other fields of its entry keep what they held.
        if (car_finished(rdram, ctx, car)) {
            store_f32(rdram, e + race_results::kRaceTime, total);
            store_f32(rdram, e + race_results::kBestLap, load_f32(rdram, car + car_progress::kBestLap));
            for (int32_t k = 0; k < laps; k++) {
                const uint32_t lap = 4u * static_cast<uint32_t>(k);
                const float seconds = load_f32(rdram, car + car_progress::kLapTimes + lap);
                store_f32(rdram, e + race_results::kLapTimes + lap, seconds);
            }
            store_f32(rdram, e + race_results::kTopSpeed, load_f32(rdram, car + car_record::kTopSpeed));
            // A total time of 0 is replaced by 1 to avoid dividing by zero.
            store_f32(rdram, e + race_results::kAverageSpeed, race_length / (total != 0.0f ? total : 1.0f));
        } else {
            const float distance = load_f32(rdram, car + car_progress::kTrackDistance);
            // With a race length of 3000, a distance of 2800, a speed of 50 and 100 s on the
            // clock, the estimate is 100 + 200 / 50 = 104 s. A car already past the race length
            // keeps its own time. The shared speed gives the car further ahead the shorter
            // estimate when the clocks are equal.
            store_f32(rdram, e + race_results::kRaceTime,
                      race_length < distance ? total : total + (race_length - distance) / speed);
        }
        // The race order is stored both ways: position to car and car to position. If slot 0 holds
        // car 3, the finish order starts with 3 and the entry of car 3 gets position 0. Here i is
        // a position, no longer a car index as above.
        const uint32_t slot = race_course::kState + race_course::kRaceOrder + 4u * static_cast<uint32_t>(i);
        const uint32_t placed = car_index(load_u32(rdram, slot));
        store_s32(rdram, rg::kFinishOrder + 4u * static_cast<uint32_t>(i), static_cast<int32_t>(placed));
        store_s32(rdram, race_results::entry(placed) + race_results::kPosition, i);
    }
    // Called only when the entries and the finish order are complete.
    race_finish_open_results(rdram, ctx);
    store_s32(rdram, rg::kResultsTaken, 1);
}

// Blank frames in the fade colour until one has gone into the framebuffer of parity 1, at least three.
void draw_blank_frames(uint8_t* rdram, CpuContext* ctx) {
    for (int32_t n = 0;; n++) {
        begin_transform_list(rdram, ctx);
        end_transform_list(rdram, ctx);
        begin_main_list(rdram, ctx);
        const uint32_t mode = load_u32(rdram, vmw::kVideoModeCurrent);
        // Clears are cut to the scissor rectangle, so it is opened to the full size of the current
        // video mode first; a smaller view's rectangle would leave the rest of the picture
        // uncleared.
        call_game(rdram, ctx, set_scissor, 0u, 0u, load_u32(rdram, mode + vmw::kWidth),
                  load_u32(rdram, mode + vmw::kHeight));
        call_game(rdram, ctx, clear_screen, race_fade::value(rdram, race_fade::kRed),
                  race_fade::value(rdram, race_fade::kGreen), race_fade::value(rdram, race_fade::kBlue));
        end_frame_and_submit(rdram, ctx);
        // n is 2 on the third frame, the earliest at which the loop may end.
        if (n > 1 && load_u32(rdram, display_list_words::kFrameParity) == 1) return;
    }
}

// The order matters: recordings and sound stop first, the blank frames are drawn and the pending
// frame is finished, and only then are the work area cleared, the controller thread stopped and
// the next state installed.
void leave_race(uint8_t* rdram, CpuContext* ctx) {
    const int32_t demo_mode = load_s32(rdram, demo::kDemoMode);
    if (demo_mode == 1) {
        call_game(rdram, ctx, demo_stop_recording, demo::kSlotA);
    } else if (demo_mode == 2) {
        call_game(rdram, ctx, demo_stop_playback, demo::kSlotA);
    }
    // A time run plays a second recording in slot B, whatever the demo mode, so it is stopped on
    // its own.
    if (current_game_mode(rdram) == game_mode::kTimeRun) call_game(rdram, ctx, demo_stop_playback, demo::kSlotB);
    store_s32(rdram, kSfxVolume, 0);
    store_s32(rdram, kMusicVolume, 0);
    stop_all_sounds(rdram, ctx);
    draw_blank_frames(rdram, ctx);
    finish_pending_frame(rdram, ctx);
    call_game(rdram, ctx, mem_set, rg::kAudioWorkArea, 0u, rg::kAudioWorkAreaBytes);
    stop_controller_thread(rdram, ctx);
    call_game(rdram, ctx, set_game_state, load_u32(rdram, rg::kNextState));
}

}  // namespace

// One call makes one displayed frame. It waits for at least one snapshot and then takes all that
// are pending: with three waiting, three input frames run before a single picture is drawn.
void race_loop(uint8_t* rdram, CpuContext* ctx) {
    float elapsed = 0.0f;
    views_update_cut_flags(rdram, ctx);
    race_sync_paused_flag(rdram, ctx);
    race_music_update(rdram, ctx);
    while (load_u32(rdram, controller_words::kSnapshotsPending) == 0) wait_vi_retrace(rdram, ctx);
    for (;;) {
        take_input_snapshot(rdram, ctx);
        if (result_s32(ctx) != 1) break;
        elapsed += run_input_frame(rdram, ctx);
    }
    // The sum stays 0 when no step ran, and the track then stands still along with the cars.
    if (elapsed != 0.0f) animate_track(rdram, ctx, elapsed);
    call_game(rdram, ctx, set_video_mode_record, load_u32(rdram, vmw::kVideoModeRequest));
    if (load_s32(rdram, rg::kFadeActive) != 0) fade_sound_and_flash(rdram);
    race_render_frame(rdram, ctx);
    sound_slots_update(rdram, ctx);
    // An open menu page keeps the results from being taken; kResultsTaken is not tested here.
    if (load_s32(rdram, rg::kMenuState) == 0) {
        all_players_finished(rdram, ctx);
        if (result_s32(ctx) == 1) take_race_results(rdram, ctx);
    }
    // Tested after the drawing, so the fully covered picture is submitted before the race is torn
    // down.
    if (load_s32(rdram, rg::kFadeActive) != 0 && race_fade::value(rdram, race_fade::kLevel) == race_fade::kFull) {
        leave_race(rdram, ctx);
    }
}

// Only notes the state. leave_race reads it at the very end, so it must be set before the exit
// fade is full.
void set_race_next_state(uint8_t* rdram, CpuContext* ctx) { store_u32(rdram, rg::kNextState, arg_word(rdram, ctx, 0)); }

// The fade goes on from its present level and colour, whatever the step was before. From level 0
// it takes 11 input frames (10 * 24 = 240, then 255). Calling it again while it runs changes
// nothing.
void start_race_exit_fade(uint8_t* rdram, CpuContext*) {
    store_s32(rdram, rg::kFadeActive, 1);
    store_s32(rdram, rg::kFadeState + race_fade::kStep, race_fade::kExitStep);
}

// A demo counts car 0 only, and so does the ghost run: the opponent's car is a recording.
void all_players_finished(uint8_t* rdram, CpuContext* ctx) {
    int32_t counted = load_s32(rdram, rg::kPlayerCount);
    // A demo has a player count of 0; without this the loop would not run and the race would count
    // as finished at once.
    if (counted == 0 || current_game_mode(rdram) == game_mode::kTimeRun) counted = 1;
    for (int32_t i = 0; i < counted; i++) {
        if (!car_finished(rdram, ctx, car_record_at(static_cast<uint32_t>(i)))) {
            return_s32(ctx, 0);
            return;
        }
    }
    return_s32(ctx, 1);
}

namespace {
// Addresses given as constants are the ones race_loop.h declares for use by other modules.
const GameFunction kRaceLoopFunctions[] = {
    {0x8000A200u, set_race_next_state},
    {0x8000A218u, start_race_exit_fade},
    {kRacePostFrame, race_post_frame},
    {0x8000A30Cu, race_render_frame},
    {0x8000A554u, mtx_rotate_axis_vec},
    {0x8000A5A0u, race_step},
    {0x8000BF40u, track_update_anim_streams},
    {0x8000BFC8u, track_animate_objects},
    {0x8000C050u, track_update_cycle_tables},
    {0x8000C480u, all_players_finished},
    {kRaceLoopState, race_loop},
};
}  // namespace

FunctionList race_loop_functions() { return kRaceLoopFunctions; }

}  // namespace zrv::game
