#pragma once
// Calls of the HUD emitters from host code, with the outgoing area their stack arguments need.
#include "game/call_args.h"
#include "game/render/race_hud.h"

namespace zrv::game {

constexpr int32_t kHudFullScale = 256;

// hud_draw_sprite at full scale.
inline void draw_hud_sprite(uint8_t* rdram, CpuContext* ctx, uint32_t texture, int32_t x, int32_t y, int32_t s,
                            int32_t t, int32_t w, int32_t h) {
    GameStackFrame frame(ctx, outgoing_area_size(8));
    call_game(rdram, ctx, hud_draw_sprite, texture, x, y, s, t, w, h, kHudFullScale);
}

// hud_draw_time of `seconds`.
inline void draw_hud_time(uint8_t* rdram, CpuContext* ctx, uint32_t texture, uint32_t table, int32_t x, int32_t y,
                          float seconds) {
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, hud_draw_time, texture, table, x, y, seconds);
}

}  // namespace zrv::game
