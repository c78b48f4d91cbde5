#pragma once
// The audio interface (AI) as the game's sound driver calls it: two buffer slots of stereo 16-bit
// frames in game memory, read while they play. These are called by name from the driver and have no
// game address of their own.
#include <cstdint>

#include "common/cpu_context.h"

namespace zrv::audio {

// a0 = game address of the buffer, a1 = length in bytes; v0 = 0 (also when nothing was queued) or -1
// when both slots are taken.
void osAiSetNextBuffer(uint8_t* rdram, recomp::CpuContext* ctx);
// v0 = 0 (idle), 0x40000000 (playing, one slot free) or 0xC0000000 sign-extended (both slots taken).
void osAiGetStatus(uint8_t* rdram, recomp::CpuContext* ctx);
// v0 = bytes left to play in the current buffer, 0 when none plays.
void osAiGetLength(uint8_t* rdram, recomp::CpuContext* ctx);

// Halves the rate of a per-frame caller in 60 Hz play: 1 = skip this call, 0 = run it.
// Slot 0 is the driver's audio pump, slot 1 the race music update.
int audio_gate(int slot);

}  // namespace zrv::audio
