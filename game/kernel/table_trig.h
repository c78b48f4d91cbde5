#pragma once
// Sine and cosine read from the game's quarter-wave sine table.
#include "game/abi.h"

namespace zrv::game {

// 257 f32: sin(j x step) for j below 256, 0.0 at entry 0 and 1.0 at entry 256; 256 entries per quarter
// turn. Filled once at boot by build_sine_table.
constexpr uint32_t kSineTable = 0x800B0EB0;
constexpr unsigned kSineTableEntries = 257;

void sin_from_table(uint8_t* rdram, CpuContext* ctx);  // f12 angle (radians) -> f0
void cos_from_table(uint8_t* rdram, CpuContext* ctx);  // f12 angle (radians) -> f0

}  // namespace zrv::game
