#pragma once
// The console-library calls of the sound driver that need more than the kernel's forms.
#include "game/abi.h"

namespace zrv::game {

// A blocking receive that returns only with a message taken (stored at `out` unless it is 0). The
// 60 Hz frame end lets the next receive of any game thread return at once without a message; the
// sound driver would take that for a load request or a finished read, so it receives again.
void sound_receive(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t out);
// A receive that does not block: true when a message was taken. The 60 Hz skip is not a message.
bool sound_try_receive(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t out);

// One debug line of the driver's own (not a game text), under the debug print's rate limit.
void sound_debug_line(const char* format, ...);

}  // namespace zrv::game
