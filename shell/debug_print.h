#pragma once
// The game's debug print: every debug printf call of the translated game lands here with the format
// in a0 and its arguments in a1..a3 and on the game stack, and prints one "[dbg" line.
#include <cstdint>

#include "runtime/src/cpu_context.h"

namespace zrv::shell {

void debug_print(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace zrv::shell
