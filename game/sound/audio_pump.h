#pragma once
// The sound driver's per-frame pump: it keeps the 16 KB output ring queued with the AI, and describes
// the ring's free part, one sequencer tick at a time, in mix blocks for the next frame's audio commands.
#include "game/abi.h"

namespace zrv::game {

// Once, at the driver's start: silent ring queued twice, voices and cache cleared, AI at 22000 Hz.
void audio_ai_init(uint8_t* rdram, CpuContext* ctx);
// a0 ring byte offset, a1 frames: one sequencer tick, then the voices' mix blocks for those frames.
void audio_mix_chunk(uint8_t* rdram, CpuContext* ctx);
// audio_frame_update is declared with the other calls of the frame end (sound_services.h).

}  // namespace zrv::game
