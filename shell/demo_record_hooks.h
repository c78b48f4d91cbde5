#pragma once
// Hooks at the head and the tail of the game's demo recorder (demo_record_frame) for the 60 Hz mode:
// per demo record only every second call records, so a demo keeps the pace of the console's 30 Hz
// frames while the race runs at 60 Hz. The skipped call returns the result of the one before it.
#include <cstdint>

#include "common/cpu_context.h"

namespace zrv::shell {

// At the head: true when v0 is already set and the body is to be skipped. a0 is the demo record.
bool demo_record_memo_enter(uint8_t* rdram, recomp::CpuContext* ctx);
// At the tail, after the body has set v0.
void demo_record_memo_leave(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace zrv::shell
