#pragma once
// The sound driver as the rest of the game uses it: start-up, the two volume faders, songs and
// sound effects. sound_init is declared with the kernel's calls (sound_services.h).
#include "game/abi.h"

namespace zrv::game {

void sound_driver_init(uint8_t* rdram, CpuContext* ctx);
void sfx_samples_load(uint8_t* rdram, CpuContext* ctx);
void volume_fader_set(uint8_t* rdram, CpuContext* ctx);     // a0 fader, a1 mode, a2 target (-1: unchanged)
void volume_fader_update(uint8_t* rdram, CpuContext* ctx);  // one step of both faders
void music_play(uint8_t* rdram, CpuContext* ctx);     // a0 song 0..18, -1 the current one; returns once it plays
void music_request(uint8_t* rdram, CpuContext* ctx);  // a0 as music_play; returns once the loader has it
void music_poll(uint8_t* rdram, CpuContext* ctx);     // v0 1 when the requested song was ready and started now
// a0 voice, a1 sample record, a2 volume (both sides), a3 pitch (twice the voice rate).
void sfx_play(uint8_t* rdram, CpuContext* ctx);
void sfx_play_looped(uint8_t* rdram, CpuContext* ctx);
void sfx_stop(uint8_t* rdram, CpuContext* ctx);  // a0 voice

}  // namespace zrv::game
