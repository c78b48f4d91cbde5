#pragma once
// The game's frame clock, stepped once per input snapshot.
#include "game/abi.h"

namespace zrv::game {

void update_frame_clock(uint8_t* rdram, CpuContext* ctx);  // a0 input block

}  // namespace zrv::game
