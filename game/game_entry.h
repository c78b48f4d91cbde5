#pragma once
// The game's entry function at 0x80000400: its boot code, which starts the game's threads.
#include <cstdint>

#include "common/cpu_context.h"

namespace zrv::game {

constexpr uint32_t kGameEntryAddress = 0x80000400u;

void game_entry(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace zrv::game
