#pragma once
// The voice table's start, rate and volume requests (written to a voice's pending half and applied by
// the mixer at its next chunk) and the load of one sound-effect sample header.
#include "game/abi.h"

namespace zrv::game {

void sample_header_load(uint8_t* rdram, CpuContext* ctx);  // a0 record index, a1 cartridge address
void voice_start(uint8_t* rdram, CpuContext* ctx);         // a0 voice, a1 record index, a2 loop word
// a0 voice, a1 record index, a2 rate, a3 left volume, stack word 4 right volume.
void voice_start_rate_volume(uint8_t* rdram, CpuContext* ctx);
void voice_is_idle(uint8_t* rdram, CpuContext* ctx);     // a0 voice; v0 1 when its active rate is 0
void voice_set_pitch(uint8_t* rdram, CpuContext* ctx);   // a0 voice, a1 rate (16.16)
void voice_set_volume(uint8_t* rdram, CpuContext* ctx);  // a0 voice, a1 left, a2 right
void voices_clear(uint8_t* rdram, CpuContext* ctx);
void stereo_from_mono_copy(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
