#pragma once
// The console SDK's single-precision square root, sine and cosine, and its three-coordinate
// normalisation. The sine and cosine read their polynomial and reduction constants from game data.
#include "game/abi.h"

namespace zrv::game {

void sqrt_f(uint8_t* rdram, CpuContext* ctx);         // f12 x -> f0
void sin_f(uint8_t* rdram, CpuContext* ctx);          // f12 x -> f0
void cos_f(uint8_t* rdram, CpuContext* ctx);          // f12 x -> f0
void normalize_xyz(uint8_t* rdram, CpuContext* ctx);  // a0, a1, a2 addresses of f32 x, y, z

}  // namespace zrv::game
