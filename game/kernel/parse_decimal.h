#pragma once
// The value of the leading decimal digits of a text.
#include "game/abi.h"

namespace zrv::game {

void parse_decimal(uint8_t* rdram, CpuContext* ctx);  // a0 text -> v0 value

}  // namespace zrv::game
