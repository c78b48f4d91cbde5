#pragma once
// Colour arithmetic on RGBA5551 palette entries (the rebuild itself is in renderer_services.h).
#include "game/abi.h"

namespace zrv::game {

// a0 destination, a1 source, a2 n colours, a3 tint word (R << 24 | G << 16 | B << 8 | A).
void palette_tint_rgba5551(uint8_t* rdram, CpuContext* ctx);
// a0 a, a1 b, a2 t: v0 the colour t / 256 of the way from b to a, with its alpha bit set.
void color5551_lerp(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
