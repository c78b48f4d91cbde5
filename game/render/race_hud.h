#pragma once
// The race HUD: its textures (loaded at race set-up), the 2D emitters that append sprites and
// triangles to the main list in HUD units, glyph strings and the time readout, and the HUD of one
// view with its dial, map and progress panel. The start countdown uses the loading, string and
// closing routines too.
#include "game/abi.h"
#include "game/render/hud_words.h"

namespace zrv::game {

// Textures.
void hud_texture_set_image(uint8_t* rdram, CpuContext* ctx);  // a0 texture, a1 image -> v0 image
void hud_texture_alloc(uint8_t* rdram, CpuContext* ctx);      // a0 texture
void hud_texture_read(uint8_t* rdram, CpuContext* ctx);       // a0 texture
void hud_texture_load(uint8_t* rdram, CpuContext* ctx);       // a0 texture
void hud_textures_init(uint8_t* rdram, CpuContext* ctx);

// Emitters; coordinates in HUD units.
void hud_draw_sprite(uint8_t* rdram, CpuContext* ctx);     // a0 texture, a1 x, a2 y, a3 s, t, w, h, scale
void hud_draw_texture(uint8_t* rdram, CpuContext* ctx);    // a0 texture, a1 x, a2 y, a3 scale (1/256)
void hud_draw_triangle(uint8_t* rdram, CpuContext* ctx);   // a0 texture, a1..a3 HudVertex
void hud_set_draw_state(uint8_t* rdram, CpuContext* ctx);  // a0 unused

// Glyph strings and times.
void hud_draw_glyph_string(uint8_t* rdram, CpuContext* ctx);          // a0 texture, a1 string, a2 x, a3 y -> v0 width
void hud_measure_glyph_string(uint8_t* rdram, CpuContext* ctx);       // a0 string -> v0 width
void hud_draw_glyph_string_centred(uint8_t* rdram, CpuContext* ctx);  // a0 texture, a1 string, a2 centre x, a3 y -> v0
void hud_draw_time(uint8_t* rdram, CpuContext* ctx);  // a0 texture, a1 glyph table, a2 x, a3 y, seconds (f32 bits)

// A view's HUD mode (draw_race_hud itself is with the overlay pass's drawers, scene_drawers.h).
void view_hud_mode(uint8_t* rdram, CpuContext* ctx);  // a0 view record -> v0

}  // namespace zrv::game
