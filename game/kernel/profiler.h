#pragma once
// The game's CPU profiler: coloured marks on five tracks, a page per frame.
#include "game/abi.h"

namespace zrv::game {

void prof_mark(uint8_t* rdram, CpuContext* ctx);  // a0 track, a1 r, a2 g, a3 b (stack: label, unread)
void prof_frame_flip(uint8_t* rdram, CpuContext* ctx);
// The game's profiler mark with a label word on the stack, as kernel code calls it.
void call_prof_mark(uint8_t* rdram, CpuContext* ctx, uint32_t track, uint32_t r, uint32_t g, uint32_t b, uint32_t label);

}  // namespace zrv::game
