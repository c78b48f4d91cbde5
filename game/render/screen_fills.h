#pragma once
// 2D work put into the main list as state blocks: rectangle fills, the scissor, the border around a
// split-screen view, a full-screen white fill, and the echo of the last finished frame.
#include "game/abi.h"

namespace zrv::game {

void fill_screen_rect(uint8_t* rdram, CpuContext* ctx);  // a0 x, a1 y, a2 w, a3 h, stack r, g, b
void clear_screen(uint8_t* rdram, CpuContext* ctx);      // a0 r, a1 g, a2 b
void draw_filled_rect(uint8_t* rdram, CpuContext* ctx);  // a0 x, a1 y, a2 w, a3 h, stack r, g, b, a
void fill_screen_white(uint8_t* rdram, CpuContext* ctx);
// set_scissor is declared in renderer_services.h.
void get_scissor_block(uint8_t* rdram, CpuContext* ctx);    // v0 the last scissor block
void apply_scissor_block(uint8_t* rdram, CpuContext* ctx);  // a0 block
void draw_view_border(uint8_t* rdram, CpuContext* ctx);     // a0 x, a1 y, a2 w, a3 h
void draw_frame_echo(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
