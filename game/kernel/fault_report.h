#pragma once
// The game's fatal-error routine and its fault report line.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kFaultMessage = 0x80092490;  // u32: address of the last fatal_error message, 0 before

void report_fault(uint8_t* rdram, CpuContext* ctx);  // a0 faulting thread record or 0
void fatal_error(uint8_t* rdram, CpuContext* ctx);   // a0 message text; records it and returns

}  // namespace zrv::game
