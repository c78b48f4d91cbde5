// One race frame: the 3D pass of every view, the overlay pass of every view, the menus and the race
// overlay, the fade over all of it; and the work that waits until the frame's task has drawn the cars.
#include "game/call_args.h"
#include "game/career/race_menu_services.h"
#include "game/kernel/game_state.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/video_mode_words.h"
#include "game/race/race_loop.h"
#include "game/render/frame_lists.h"
#include "game/render/renderer_services.h"
#include "game/render/screen_fills.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "game/sdk/sdk_matrix.h"
#include "game/sound/sound_services.h"

namespace zrv::game {

namespace {

namespace vmw = video_mode_words;
using recomp::load_s32;
using recomp::load_u32;

uint32_t video_mode_word(const uint8_t* rdram, uint32_t field) {
    return load_u32(rdram, load_u32(rdram, vmw::kVideoModeCurrent) + field);
}
uint32_t screen_width(const uint8_t* rdram) { return video_mode_word(rdram, vmw::kWidth); }
uint32_t screen_height(const uint8_t* rdram) { return video_mode_word(rdram, vmw::kHeight); }

void whole_screen_scissor(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, set_scissor, 0u, 0u, screen_width(rdram), screen_height(rdram));
}

// The view count is read again after each view: a pass may change the layout.
void for_each_view(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* pass, recomp::recomp_func_t* after) {
    for (uint32_t v = 0; static_cast<int32_t>(v) < load_s32(rdram, views::kViewCount); v++) {
        call_game(rdram, ctx, pass, views::record(v));
        after(rdram, ctx);
    }
}

void draw_fade(uint8_t* rdram, CpuContext* ctx) {
    const int32_t level = race_fade::value(rdram, race_fade::kLevel);
    if (level == 0) return;
    const int32_t r = race_fade::value(rdram, race_fade::kRed), g = race_fade::value(rdram, race_fade::kGreen),
                  b = race_fade::value(rdram, race_fade::kBlue);
    whole_screen_scissor(rdram, ctx);
    {
        GameStackFrame args(ctx, outgoing_area_size(8));
        call_game(rdram, ctx, draw_filled_rect, 0u, 0u, screen_width(rdram), screen_height(rdram), r, g, b, level);
    }
    // A coloured fade leaves colour behind that only a full clear removes.
    if (r != 0 || g != 0 || b != 0) request_screen_clear(rdram, ctx);
}

}  // namespace

void race_render_frame(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, set_post_frame_callback, kRacePostFrame);
    clear_car_render_flags(rdram, ctx);
    sound_sources_begin(rdram, ctx);
    begin_transform_list(rdram, ctx);
    for_each_view(rdram, ctx, render_world_view, countdown_sound_step);
    end_transform_list(rdram, ctx);
    begin_main_list(rdram, ctx);
    if (load_u32(rdram, vmw::kScreenClearFrames) != 0) {
        whole_screen_scissor(rdram, ctx);
        call_game(rdram, ctx, clear_screen, 0u, 0u, 0u);
    }
    for_each_view(rdram, ctx, render_view_overlay, countdown_draw);
    racemenu_draw(rdram, ctx);
    race_overlay_draw(rdram, ctx);
    draw_fade(rdram, ctx);
    end_frame_and_submit(rdram, ctx);
    update_screen_clear(rdram, ctx);
    sound_sources_update(rdram, ctx);
}

// Runs after the frame's task: only then is it known which cars were drawn.
void race_post_frame(uint8_t* rdram, CpuContext* ctx) {
    for (int32_t i = 0; i < load_s32(rdram, race_globals::kCarCount); i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        if (load_u32(rdram, car + car_record::kDrawn) != 0) call_game(rdram, ctx, update_car_colors, car);
    }
    run_deferred_dmas(rdram, ctx);
    racemenu_apply_pending_adjust(rdram, ctx);
}

void mtx_rotate_axis_vec(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const float angle = arg_float(rdram, ctx, 1);
    const uint32_t axis = arg_word(rdram, ctx, 2);
    GameStackFrame args(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, mtx_rotate_axis_f, m, angle, recomp::load_f32(rdram, axis), recomp::load_f32(rdram, axis + 4),
              recomp::load_f32(rdram, axis + 8));
}

}  // namespace zrv::game
