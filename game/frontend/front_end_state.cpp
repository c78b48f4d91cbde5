// The front end as a game state: entered once per visit, then one frame per call of its loop (input
// ticks, volumes, the showroom, the screen, the attract cycle) until the menus start a race, which
// hands over to the race set-up state.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/career/race_setup_builders.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/front_end_state_words.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/game_state.h"
#include "game/kernel/input_records.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/profiler.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/race/car_loader.h"
#include "game/race/race_globals.h"
#include "game/render/display_list_words.h"
#include "game/render/frame_lists.h"
#include "game/render/renderer_services.h"
#include "game/render/screen_fills.h"
#include "game/render/view_layout.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "game/sound/sound_api.h"
#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace fs = front_end_state;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr uint32_t kHeapReportText = 0x8009DD90;
constexpr uint32_t kInitText = 0x8009DD80;
constexpr uint32_t kFirstEntryText = 0x8009DD88;
constexpr uint32_t kLeaveText = 0x8009DDCC;
// Must match the address listed for front_end_loop in the table at the end, because the state
// function is stored as this number. kPostFrame is tied to front_end_post_frame in the same way.
constexpr uint32_t kLoopState = 0x8004E950;
constexpr uint32_t kPostFrame = 0x8004E6E8;
constexpr int32_t kWideLayoutOption = 76;
// The three limits below share one frame counter, kAttractTimer, which returns to 0 when the title
// wait turns into the fade.
constexpr int32_t kAttractTitleFrames = 600;
constexpr int32_t kAttractFadeFrames = 10;
constexpr int32_t kAttractBandFrames = 20;
// Ids 0 to 34 are accepted; front_end_leave replaces others by 0.
constexpr int32_t kLastCarId = 34;

// A mode record begins with the width and then the height. The record's address is loaded on each
// call, so a change of mode is picked up.
int32_t state_screen_width(const uint8_t* rdram) { return load_s32(rdram, load_u32(rdram, video_mode_words::kVideoModeCurrent)); }
int32_t state_screen_height(const uint8_t* rdram) { return load_s32(rdram, load_u32(rdram, video_mode_words::kVideoModeCurrent) + 4); }

bool state_pak_busy(const uint8_t* rdram) { return load_s32(rdram, pak_words::kBusy) != 0; }

// The snapshot call leaves its answer in the context; a nonzero result means that there is a
// snapshot to run a tick on.
bool state_take_snapshot(uint8_t* rdram, CpuContext* ctx) {
    take_input_snapshot(rdram, ctx);
    return result_s32(ctx) != 0;
}

void state_prof_mark(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t g, uint32_t b) {
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, prof_mark, 2u, r, g, b, 0u);
}

// One menu tick: the scene, the buttons, then the shell's glue (every 16th tick with the slow switch).
void state_tick(uint8_t* rdram, CpuContext* ctx) {
    // While a Controller Pak request is served no new snapshot is taken, and the consumed inputs
    // are not refreshed either.
    if (!state_pak_busy(rdram)) call_game(rdram, ctx, refresh_consumed_inputs, input_block::kLive);
    state_prof_mark(rdram, ctx, 255, 0, 136);
    layout_viewports(rdram, ctx);
    front_end_update_scene(rdram, ctx);
    front_end_dispatch_input(rdram, ctx);
    state_prof_mark(rdram, ctx, 0, 136, 255);
    // The slow switch holds back just the last call. The counter runs from 0 to 15 and the call is
    // made when it wraps: from 14 it becomes 15 and returns, from 15 it becomes 0 and goes on.
    // Scene and buttons still run on each tick.
    if (load_u8(rdram, fs::kSlowSwitch) != 0) {
        const int32_t n = (load_s32(rdram, fs::kSlowCounter) + 1) % 16;
        store_s32(rdram, fs::kSlowCounter, n);
        if (n != 0) return;
    }
    call_game(rdram, ctx, front_end_tick, fc::kAddress);
}

// One tick per published snapshot; exactly two per frame while a Controller Pak request is served.
void state_run_ticks(uint8_t* rdram, CpuContext* ctx) {
    // The budget counts ticks that end with the pak busy. If the request ends after the first
    // tick, the loop goes back to taking snapshots and stops when none is left.
    int32_t budget = 2;
    // With the pak busy the first tick runs without a snapshot; otherwise a frame with no snapshot
    // does no tick at all.
    if (!state_pak_busy(rdram) && !state_take_snapshot(rdram, ctx)) return;
    for (;;) {
        state_tick(rdram, ctx);
        if (state_pak_busy(rdram)) {
            if (--budget == 0) return;
        } else if (!state_take_snapshot(rdram, ctx)) {
            return;
        }
    }
}

// (setting x 7 x a) >> 3: a volume setting scaled by a fade level 0-7.
int32_t state_faded(int32_t setting, int32_t level) { return (setting * front_end_words::kVolumePerSetting * level) >> 3; }

// Volumes are written only on the race screen or during the attract fade; otherwise the stored
// ones stay. The attract block runs second, so its values win if both apply.
void state_set_volumes(uint8_t* rdram) {
    const uint32_t c = fc::kAddress;
    if (field_get(rdram, c, fc::kScreen) == front_end_words::kRaceScreen) {
        const int32_t s = load_u8(rdram, c + fc::kStep);
        // Steps 0 to 6 give the levels 7 down to 1, and later steps give silence. A setting of 8
        // at step 3 has level 4: 8 x 7 x 4 is 224, and shifted right by 3 that is 28.
        const int32_t a = s <= 6 ? 7 - s : 0;
        store_s32(rdram, sound_layout::kSfxVolume, state_faded(load_s32(rdram, game_options::kAddress + game_options::kEffectSetting), a));
        store_s32(rdram, sound_layout::kMusicVolume, state_faded(load_s32(rdram, game_options::kAddress + game_options::kMusicSetting), a));
    }
    if (load_u8(rdram, fs::kAttractFadeActive) != 0) {
        const int32_t e = load_s32(rdram, fs::kAttractTimer);
        const int32_t v = state_faded(e, e < 7 ? 7 - e : 0);
        store_s32(rdram, sound_layout::kSfxVolume, v);
        store_s32(rdram, sound_layout::kMusicVolume, v);
    }
}

// The world's transform list is finished before the main list begins. The main list is left open
// on purpose: the overlays and profiler bars are added to it before front_end_loop submits the
// frame.
void state_draw_scene(uint8_t* rdram, CpuContext* ctx) {
    begin_transform_list(rdram, ctx);
    call_game(rdram, ctx, render_world_view, views::record(0));
    end_transform_list(rdram, ctx);
    begin_main_list(rdram, ctx);
    // The scissor covers the whole current mode so that the clear reaches all of it; it narrows to
    // 320 x 480 before the menu screen is drawn.
    call_game(rdram, ctx, set_scissor, 0, 0, state_screen_width(rdram), state_screen_height(rdram));
    call_game(rdram, ctx, clear_screen, 0u, 0u, 0u);
    call_game(rdram, ctx, render_view_overlay, views::record(0));
    call_game(rdram, ctx, set_scissor, 0, 0, 320, 480);
    call_game(rdram, ctx, screen_draw, fc::kAddress);
}

// The attract race by kind: 0 and 2 the opening race again, 1 and 3 the two recorded demos.
void state_prepare_attract_race(uint8_t* rdram, CpuContext* ctx) {
    // The kind was already advanced when the fade began, so it names the race about to start.
    const int32_t kind = load_s32(rdram, fs::kAttractKind);
    if (kind == 1 || kind == 3) {
        call_game(rdram, ctx, load_attract_demo, kCareerState, kind == 1 ? 1 : 2);
        // The mode is stored after the demo is loaded into the set-up, so the load cannot
        // overwrite it. In the other branch the copied preset brings its own mode.
        store_s32(rdram, race_setup::kCurrent + race_setup::kGameMode, kind == 1 ? game_mode::kTimedShowA : game_mode::kTimedShowB);
    } else {
        call_game(rdram, ctx, mem_copy, race_setup::kCurrent, fs::kAttractRacePreset, race_setup::kBytes);
    }
    // The current frame is still drawn and submitted; the next pass of front_end_loop sees the
    // cleared flag and leaves. Fade flag and timer are reset so that the next title visit counts
    // from zero.
    store_u8(rdram, front_end_words::kFrontEndActive, 0);
    store_u8(rdram, fs::kAttractFadeActive, 0);
    store_s32(rdram, fs::kAttractTimer, 0);
}

void state_draw_overlays(uint8_t* rdram, CpuContext* ctx) {
    // Once the fade is active it runs to its end without looking at the screen id, even if the
    // menus have left the title.
    if (load_u8(rdram, fs::kAttractFadeActive) != 0) {
        const int32_t t = load_s32(rdram, fs::kAttractTimer);
        // The fade is drawn for t = 0 to 10, which is 11 frames. On the last of them t + 1 is 11,
        // above the limit, and the race is prepared.
        if (t <= kAttractFadeFrames) call_game(rdram, ctx, front_end_draw_fade, t);
        store_s32(rdram, fs::kAttractTimer, t + 1);
        if (t + 1 > kAttractFadeFrames) state_prepare_attract_race(rdram, ctx);
    } else if (load_s32(rdram, frontend_words::kCurrentScreenId) == front_end_words::kTitleScreen) {
        // The title counts its frames whatever the buttons do.
        const int32_t t = load_s32(rdram, fs::kAttractTimer);
        // The band covers the first 21 title frames, t = 0 to 20. It is white for kinds 0 and 2
        // and black for 1 and 3, where the kind is still that of the last attract race.
        if (t <= kAttractBandFrames) {
            const int32_t kind = load_s32(rdram, fs::kAttractKind);
            if (kind == 0 || kind == 2) {
                front_end_draw_white_band(rdram, ctx);
            } else {
                front_end_draw_black_band(rdram, ctx);
            }
        }
        store_s32(rdram, fs::kAttractTimer, t + 1);
        // Reached at t = 600, the 601st title frame. The kind steps 0, 1, 2, 3 and back to 0, and
        // the timer starts again because the fade uses the same word.
        if (t + 1 > kAttractTitleFrames) {
            store_u8(rdram, fs::kAttractFadeActive, 1);
            store_s32(rdram, fs::kAttractKind, (load_s32(rdram, fs::kAttractKind) + 1) % 4);
            store_s32(rdram, fs::kAttractTimer, 0);
        }
    }
    const uint32_t c = fc::kAddress;
    // The picture starts to fade at step 10, after the volumes have reached zero at step 7.
    if (field_get(rdram, c, fc::kScreen) == front_end_words::kRaceScreen && load_u8(rdram, c + fc::kStep) > 9) {
        front_end_draw_leave_fade(rdram, ctx);
    }
}

// The screen the menus show when the race hands back, by the race's game mode; -1 keeps the one stored.
int32_t state_return_screen(int32_t mode) {
    // Indexed by game mode, so the order of entries matters: mode 4 returns to screen 2 and mode 7
    // to screen 0. Modes 6, 12, 13 and 14 hold -1, and modes outside 0 to 19 give the same answer.
    constexpr int32_t kByMode[20] = {23, 23, 43, 36, 2, 30, -1, 0, 9, 18, 23, 12, -1, -1, -1, 12, 12, 44, 44, 44};
    return mode >= 0 && mode < 20 ? kByMode[mode] : -1;
}

}  // namespace

// The heap is reset before anything is allocated, and the display lists come before front_end_init
// because its asset loading borrows the transform list buffer. The loop becomes the state function
// last, when all of this is in place.
void front_end_enter(uint8_t* rdram, CpuContext* ctx) {
    heap_reset(rdram, ctx);
    call_game(rdram, ctx, alloc_display_lists, 0x38000u, 0x38000u, 0x8000u);
    alloc_stream_buffer(rdram, ctx);
    front_end_load_scene(rdram, ctx);
    store_u32(rdram, profiler::kOverlayOn, 0);
    front_end_init(rdram, ctx);
    heap_free_bytes(rdram, ctx);
    // Kept in a local because the next call puts its own result in the same register.
    const uint32_t before = result_u32(ctx);
    heap_free_bytes(rdram, ctx);
    call_game(rdram, ctx, shell::debug_print, kHeapReportText, before, result_u32(ctx));
    store_s32(rdram, race_globals::kRaceIsLive, 0);
    store_s32(rdram, fs::kResetWord, 0);
    // Stored directly: the state loop calls the loop from the next pass on.
    store_u32(rdram, kGameStateFn, kLoopState);
}

void front_end_init(uint8_t* rdram, CpuContext* ctx) {
    stop_all_sounds(rdram, ctx);
    store_u32(rdram, sprite::kLayoutFlag, 1);
    call_game(rdram, ctx, front_end_load_assets, fc::kAddress);
    call_game(rdram, ctx, shell::debug_print, kInitText);
    // The first visit after power-on starts the menus on the title and leaves at once for the opening race.
    if (load_u8(rdram, fs::kFirstEntry) != 0) {
        call_game(rdram, ctx, shell::debug_print, kFirstEntryText);
        // Must come before front_end_setup, which reads the current screen id that this call
        // stores.
        call_game(rdram, ctx, front_end_reset_to_title, fc::kAddress);
        store_u8(rdram, fs::kFirstEntry, 0);
        call_game(rdram, ctx, mem_copy, race_setup::kCurrent, fs::kAttractRacePreset, race_setup::kBytes);
        // With the flag at 0 the first pass of front_end_loop still runs its ticks but leaves
        // before it draws a menu frame.
        store_u8(rdram, front_end_words::kFrontEndActive, 0);
    }
    call_game(rdram, ctx, front_end_setup, fc::kAddress);
}

// The leave flag is tested after the ticks and before any drawing. A button that asks to leave
// takes effect in the same pass, while an attract race prepared during drawing takes effect in the
// next one.
void front_end_loop(uint8_t* rdram, CpuContext* ctx) {
    while (load_u32(rdram, controller_words::kSnapshotsPending) == 0) wait_vi_retrace(rdram, ctx);
    state_run_ticks(rdram, ctx);
    call_game(rdram, ctx, set_video_mode_record, load_u32(rdram, video_mode_words::kVideoModeRequest));
    // Registered by game address on each pass, ahead of the leave test, so the blank frames of
    // front_end_leave are covered too.
    call_game(rdram, ctx, set_post_frame_callback, kPostFrame);
    clear_car_render_flags(rdram, ctx);
    if (load_u8(rdram, front_end_words::kFrontEndActive) == 0) {
        front_end_leave(rdram, ctx);
        return;
    }
    state_set_volumes(rdram);
    state_draw_scene(rdram, ctx);
    state_draw_overlays(rdram, ctx);
    // Drawn after the overlays, so the bars lie on top of the finished menu picture.
    if (load_u32(rdram, profiler::kOverlayOn) != 0) {
        call_game(rdram, ctx, set_scissor, 0, 0, 320, 480);
        prof_draw_bars(rdram, ctx);
    }
    end_frame_and_submit(rdram, ctx);
}

void front_end_leave(uint8_t* rdram, CpuContext* ctx) {
    stop_all_sounds(rdram, ctx);
    // Blank frames until the frame engine has come round to the first framebuffer.
    do {
        // The body runs at least once, and each round submits a complete empty frame with both
        // lists. The loop ends when the parity word is nonzero after a submit.
        begin_transform_list(rdram, ctx);
        end_transform_list(rdram, ctx);
        begin_main_list(rdram, ctx);
        call_game(rdram, ctx, set_scissor, 0, 0, state_screen_width(rdram), state_screen_height(rdram));
        call_game(rdram, ctx, clear_screen, 0u, 0u, 0u);
        end_frame_and_submit(rdram, ctx);
    } while (load_u32(rdram, display_list_words::kFrameParity) == 0);
    // The last blank frame is finished before the work area is cleared and the controller thread
    // is stopped.
    finish_pending_frame(rdram, ctx);
    car_load_abandon_staged(rdram);
    call_game(rdram, ctx, mem_set, race_globals::kAudioWorkArea, 0u, race_globals::kAudioWorkAreaBytes);
    stop_controller_thread(rdram, ctx);
    call_game(rdram, ctx, set_game_state, kRaceSetupState);
    // front_end_init set this flag to 1 for the menus; from here on it follows the player's layout
    // option.
    store_u32(rdram, sprite::kLayoutFlag, load_u8(rdram, game_options::kAddress + game_options::kLayoutOption) == kWideLayoutOption ? 1 : 0);

    const int32_t mode = load_s32(rdram, race_setup::kCurrent + race_setup::kGameMode);
    // The two excluded modes do not use up a place in the song list. For the others the position
    // moves on by one and wraps from 4 to 0, matching the five entries that the title shuffle
    // works on.
    if (mode != game_mode::kCoursePreview && mode != game_mode::kRecordedDemo) {
        const int32_t track = load_s32(rdram, fs::kMenuMusicTrack);
        call_game(rdram, ctx, music_play, load_s32(rdram, front_end_words::kRaceSongList + 4 * static_cast<uint32_t>(track)));
        store_s32(rdram, fs::kMenuMusicTrack, (track + 1) % 5);
    }
    call_game(rdram, ctx, shell::debug_print, kLeaveText, mode);
    // The recorded demo gets song 6 instead of a list entry; a course preview starts no song here.
    if (mode == game_mode::kRecordedDemo) call_game(rdram, ctx, music_play, 6);
    const int32_t screen = state_return_screen(mode);
    if (screen >= 0) store_s32(rdram, frontend_words::kCurrentScreenId, screen);
    // Set again for the next visit, whose loop would otherwise leave on its first pass. It is
    // stored here, after the pass that saw it cleared.
    store_u8(rdram, front_end_words::kFrontEndActive, 1);
    // Checks the car ids of all eight slots of the race set-up. An id of 35 or -1 becomes 0, and
    // ids from 0 to 34 stay.
    for (uint32_t slot = 0; slot < 8; slot++) {
        const uint32_t car = race_setup::slot_car(race_setup::kCurrent, slot);
        const int32_t id = load_s32(rdram, car);
        if (id < 0 || id > kLastCarId) store_s32(rdram, car, 0);
    }
}

// Only clears the flag; the sounds, frames and state change are handled when front_end_loop next
// tests it.
void front_end_request_leave(uint8_t* rdram, CpuContext*) { store_u8(rdram, front_end_words::kFrontEndActive, 0); }

// The caller passes the address of a word in argument 0, and the address of view 0's chase camera
// is written there; nothing is returned in the result register.
void front_end_get_camera(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0), views::record(0) + view::kChaseCamera);
}

namespace {
// front_end_loop is listed by its number, which has to stay equal to kLoopState.
const GameFunction kFrontEndStateFunctions[] = {
    {0x8004DD40, front_end_get_camera},
    {0x8004DD54, front_end_request_leave},
    {0x8004DD64, front_end_init},
    {kFrontEndEntry, front_end_enter},
    {0x8004E950, front_end_loop},
    {0x8004F150, front_end_leave},
};
}  // namespace

FunctionList front_end_state_functions() { return kFrontEndStateFunctions; }

}  // namespace zrv::game
