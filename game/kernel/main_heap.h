#pragma once
// The game's main heap, with the two framebuffers at its bottom.
#include "game/abi.h"

namespace zrv::game {

void heap_init(uint8_t* rdram, CpuContext* ctx);
void heap_reset(uint8_t* rdram, CpuContext* ctx);
void framebuffer_bytes(uint8_t* rdram, CpuContext* ctx);  // a0..a3 width, height, bytes per pixel, count; v0 heap base

}  // namespace zrv::game
