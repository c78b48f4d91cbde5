#pragma once
// Glow records and their drawing: what the view code calls, and the record set-up beneath it.
#include "game/abi.h"

namespace zrv::game {

void view_init_glows(uint8_t* rdram, CpuContext* ctx);        // a0 view record
void set_glow_screen_scale(uint8_t* rdram, CpuContext* ctx);  // a0 flag
void draw_glow(uint8_t* rdram, CpuContext* ctx);              // a0 GlowRecord
// a0 GlowRecord, a1 view record, a2 shape table, a3 texture table.
void glow_init(uint8_t* rdram, CpuContext* ctx);
// a0 GlowRecord, then eight f32: size near depth, near value, far depth, far value, and the same for
// the intensity; depths in units of 64.
void glow_set_ramps(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
