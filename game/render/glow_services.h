#pragma once
// Glow routines that the view code calls.
#include "game/abi.h"

namespace zrv::game {

void view_init_glows(uint8_t* rdram, CpuContext* ctx);        // a0 view record
void set_glow_screen_scale(uint8_t* rdram, CpuContext* ctx);  // a0 flag
void draw_glow(uint8_t* rdram, CpuContext* ctx);              // a0 GlowRecord

}  // namespace zrv::game
