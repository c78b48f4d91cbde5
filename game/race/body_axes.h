#pragma once
// Vectors between body axes and world axes through the rows of an orientation matrix (rows 16
// bytes apart; only the 3x3 part is used).
#include <cstdint>

#include "game/abi.h"

namespace zrv::game {

// (destination, v, M): dst[j] = (v.x M[0][j] + v.y M[1][j]) + v.z M[2][j]: body to world.
void vec3_rotate_by_mtx(uint8_t* rdram, CpuContext* ctx);
// (destination, v, M): dst[i] = (v.x M[i][0] + v.y M[i][1]) + v.z M[i][2]: world to body.
void vec3_unrotate_by_mtx(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
