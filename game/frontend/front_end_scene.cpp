// The showroom behind the menus: three cars on the track's path watched by the camera of view 0, set
// up once per visit, moved on every input tick by the car preview, and recoloured after each frame.
#include "game/call_args.h"
#include "game/career/race_setup.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/front_end_state_words.h"
#include "game/kernel/cheat_codes.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/race/car_functions.h"
#include "game/race/car_loader.h"
#include "game/race/car_record.h"
#include "game/race/race_globals.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/render/camera_routines.h"
#include "game/render/mesh_layout.h"
#include "game/render/player_camera.h"
#include "game/render/renderer_services.h"
#include "game/render/view_layout.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace fs = front_end_state;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// Size of the one buffer that front_end_load_scene allocates for the track before it loads
// anything into it.
constexpr uint32_t kShowroomTrackBytes = 600000;
// 0xD800 is 55296 bytes, allocated once per showroom car.
constexpr uint32_t kCarModelBytes = 0xD800;
constexpr int32_t kShowroomTrackModel = 10;
constexpr uint32_t kSceneResetWord = 0x8008059C;
constexpr uint32_t kCarDrawSwitchA = 0x8007D7F4;
constexpr uint32_t kTrackPassSwitch = 0x8007DF6C;
constexpr uint32_t kTrackPassMode = 0x8007DF84;
constexpr int32_t kFullHeight = 480;
constexpr int32_t kFrontEndVideoMode = 3;
constexpr int32_t kCameraModeShowroom = 3;
// The framebuffer block: two 640 x 240 16-bit buffers, the second prepared for the title race.
constexpr uint32_t kFramebufferBytes = 307200;

uint32_t scene_car(uint32_t i) { return car_record_at(i); }

// Game mode 17 starts on the second buffer with a white band between two black ones, shown at once.
void scene_prepare_video(uint8_t* rdram, CpuContext* ctx) {
    // The second word of a mode record is its height. With 480 lines or more the function returns
    // at once, so the framebuffer is not cleared and the mode stays as it is.
    const uint32_t active = load_u32(rdram, video_mode_words::kVideoModeActive);
    if (load_s32(rdram, active + 4) >= kFullHeight) return;
    if (load_s32(rdram, race_setup::kCurrent + race_setup::kGameMode) == game_mode::kRecordedDemo) {
        // A line is 1280 bytes, so 77440 bytes are 60.5 lines. The last fill starts at 229760 and
        // ends at 307200, the end of the buffer; it overwrites the final 640 bytes of the white
        // fill, which leaves 119 white lines. The black fill therefore has to come after the white
        // one.
        const uint32_t second = load_u32(rdram, video_mode_words::kFramebufferBase) + kFramebufferBytes;
        call_game(rdram, ctx, mem_set, second, 0x00u, 77440u);
        call_game(rdram, ctx, mem_set, second + 77440u, 0xFFu, 152960u);
        call_game(rdram, ctx, mem_set, second + 229760u, 0x00u, 77440u);
        call_game(rdram, ctx, change_video_mode, kFrontEndVideoMode);
        // The band was drawn in the second buffer before the mode change; this copies it to the
        // first, so both hold the same picture. The base is loaded again after the change, not
        // reused.
        const uint32_t base = load_u32(rdram, video_mode_words::kFramebufferBase);
        call_game(rdram, ctx, mem_copy, base, base + kFramebufferBytes, kFramebufferBytes);
    } else {
        // One fill of 614400 bytes blanks both buffers before the mode changes.
        call_game(rdram, ctx, mem_set, load_u32(rdram, video_mode_words::kFramebufferBase), 0u, 2 * kFramebufferBytes);
        call_game(rdram, ctx, change_video_mode, kFrontEndVideoMode);
    }
}

// Car i is paired with view record 2 * i, so cars 0 and 1 use records 0 and 2. The car index
// stored here is read back by front_end_update_scene on each tick.
void scene_set_camera(uint8_t* rdram, CpuContext* ctx, uint32_t i) {
    store_s32(rdram, race_globals::kViewTargetCars + 4 * i, static_cast<int32_t>(i));
    const uint32_t v = views::record(2 * i);
    const uint32_t rig = v + view::kChaseCamera;
    call_game(rdram, ctx, camera_follow_car, v, scene_car(i));
    call_game(rdram, ctx, camera_set_mode, v, kCameraModeShowroom);
    call_game(rdram, ctx, camera_set_yaw, rig, 1.55f);
    call_game(rdram, ctx, camera_set_offset, rig, 0.0f, 1.8f, 0.0f);
    call_game(rdram, ctx, camera_set_distance, rig, 4.0f);
    call_game(rdram, ctx, camera_set_height, rig, 2.0f);
}

}  // namespace

// Runs inside front_end_enter, after the heap reset and the display list allocation, because it
// allocates the track and car buffers itself. The car count is stored first; the update and
// post-frame functions loop over that word.
void front_end_load_scene(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, kCarCount, static_cast<int32_t>(fs::kShowroomCars));
    call_game(rdram, ctx, heap_alloc_buffer, track_state::kAddress, kShowroomTrackBytes);
    for (uint32_t i = 0; i < fs::kShowroomCars; i++) {
        // The model buffer must be in the car record before car_load is given that record.
        store_u32(rdram, scene_car(i) + car_record::kModel, call_heap_alloc(rdram, ctx, kCarModelBytes));
        call_game(rdram, ctx, car_load, scene_car(i), 0u, 0u, 0u);
        call_game(rdram, ctx, car_struct_init, scene_car(i));
    }
    call_game(rdram, ctx, track_model_load, track_state::kAddress, kShowroomTrackModel);
    call_game(rdram, ctx, track_load, track_state::kAddress, 0u);
    call_game(rdram, ctx, select_render_preset, 0u);
    call_game(rdram, ctx, track_reset_runtime_state, track_state::kAddress);
    for (uint32_t i = 0; i < fs::kShowroomCars; i++) {
        // Cars 0, 1 and 2 get the values 2, 1 and 0. The index is unsigned, so a fourth car would
        // wrap to 0xFFFFFFFF.
        call_game(rdram, ctx, car_set_setup_value, scene_car(i), 2 - i);
        call_game(rdram, ctx, car_race_init, scene_car(i));
    }

    store_u32(rdram, kSceneResetWord, 0);
    for (uint32_t sw : {view_pass::kTrackDetailSwitch, render_switches::kModelPartSwitch, kTrackPassSwitch, cheat::kCarDrawB,
                        kCarDrawSwitchA, view_pass::kModelDrawSwitch}) {
        store_u32(rdram, sw, 1);
    }
    store_u32(rdram, kTrackPassMode, 0);
    init_all_views(rdram, ctx);
    scene_prepare_video(rdram, ctx);
    store_u32(rdram, views::kHiResInUse, 0);
    store_u32(rdram, views::kHiResRequested, 1);
    call_game(rdram, ctx, set_view_layout_request, 3u, 1u);
    // Two cameras are set up although three cars are loaded; the third car gets no view here.
    for (uint32_t i = 0; i < 2; i++) scene_set_camera(rdram, ctx, i);

    call_game(rdram, ctx, camera_set_target, views::record(0) + view::kChaseCamera, fs::kCameraTarget);
    load_effect_resources(rdram, ctx);
    // The thread must be started before the wait below, which ends only when the pending count is
    // no longer zero. The function thus returns with input ready for the first pass of
    // front_end_loop.
    call_game(rdram, ctx, start_controller_thread, 0u, 0u);
    while (load_u32(rdram, controller_words::kSnapshotsPending) == 0) wait_vi_retrace(rdram, ctx);
    const uint32_t track = load_u32(rdram, track_state::kAddress + track_state::kData);
    call_game(rdram, ctx, path_chain_pose_at, fs::kPathPose, load_u32(rdram, track + track_data::kSectionHead), 0u, 0.0f);
}

// Called by state_tick before the buttons are dispatched, so a frame with two ticks moves the
// showroom twice.
void front_end_update_scene(uint8_t* rdram, CpuContext* ctx) {
    const int32_t cars = load_s32(rdram, kCarCount);
    // Saved before the preview places the cars and the poses are updated; later in the tick the
    // old matrices would be lost.
    for (int32_t i = 0; i < cars; i++) call_game(rdram, ctx, car_save_prev_matrix, scene_car(static_cast<uint32_t>(i)));
    for (uint32_t p = 0; p < 2; p++) {
        // The car index comes from the words that scene_set_camera filled, so those must hold
        // valid indices before the first tick.
        const uint32_t car = scene_car(load_u32(rdram, race_globals::kViewTargetCars + 4 * p));
        call_game(rdram, ctx, car_set_lights, car, 0u);
        call_game(rdram, ctx, car_set_display_flag, car, 0u);
    }
    // Each call leaves its result in the context for the next one: the menu controller, then its
    // preview, which places the cars. Another game call in between would replace that result.
    call_game(rdram, ctx, menu_get_controller, front_end_context::kAddress);
    call_game(rdram, ctx, menu_ctl_get_preview, result_u32(ctx));
    call_game(rdram, ctx, car_preview_place_cars, result_u32(ctx));
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = scene_car(static_cast<uint32_t>(i));
        // All six steps finish for one car before the next car begins, and they start from the
        // place the preview has just given it.
        for (recomp::recomp_func_t* step : {car_track_query, car_update_pose, car_update_velocity, car_advance_wheel_spin,
                                            car_update_wheel_matrices, car_find_path_position}) {
            call_game(rdram, ctx, step, car);
        }
    }
    // The camera comes last so that it works from this tick's car positions.
    call_game(rdram, ctx, update_player_camera, views::record(0), 0u);
}

// Run once by the frame loop after the display processor is done with the frame.
void front_end_post_frame(uint8_t* rdram, CpuContext* ctx) {
    const int32_t cars = load_s32(rdram, kCarCount);
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = scene_car(static_cast<uint32_t>(i));
        // Cars whose drawn word is zero keep their colours; the deferred DMAs below run either
        // way.
        if (load_u32(rdram, car + car_record::kDrawn) != 0) call_game(rdram, ctx, update_car_colors, car);
    }
    run_deferred_dmas(rdram, ctx);
}

namespace {
// The address of front_end_post_frame must equal kPostFrame in front_end_state.cpp, since the loop
// registers the callback by that number.
const GameFunction kFrontEndSceneFunctions[] = {
    {0x8004DE04, front_end_load_scene},
    {0x8004E6E8, front_end_post_frame},
    {0x8004E758, front_end_update_scene},
};
}  // namespace

FunctionList front_end_scene_functions() { return kFrontEndSceneFunctions; }

}  // namespace zrv::game
