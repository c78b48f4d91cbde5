#pragma once
// The sine table builder, the table-based arc tangent and the game's power series.
#include "game/abi.h"

namespace zrv::game {

void build_sine_table(uint8_t* rdram, CpuContext* ctx);  // fills the table of table_trig.h
void atan2_by_table(uint8_t* rdram, CpuContext* ctx);    // f12 x, f14 y -> f0 angle (radians)
void pow_series(uint8_t* rdram, CpuContext* ctx);        // f12 x, f14 n -> f0 x^n

}  // namespace zrv::game
