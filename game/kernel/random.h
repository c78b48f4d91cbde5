#pragma once
// The game's pseudo-random generator: one state word in game memory.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kRandomState = 0x8007E700;

void random_seed(uint8_t* rdram, CpuContext* ctx);  // a0 seed
void random_next(uint8_t* rdram, CpuContext* ctx);  // -> v0 new state, 0 .. 2^27 - 1

}  // namespace zrv::game
