#pragma once
// The sound driver's loader: a game thread that, on request, reads a song's two sample banks into the
// sample records and the song image into the song areas, then answers.
#include "game/abi.h"

namespace zrv::game {

void audio_loader_start(uint8_t* rdram, CpuContext* ctx);
void audio_loader_thread(uint8_t* rdram, CpuContext* ctx);  // thread entry; never returns
// a0 destination, a1 cartridge address, a2 unused, a3 byte count; blocks until the read is done.
void audio_rom_read(uint8_t* rdram, CpuContext* ctx);
// a0 base bank, a1 song bank (cartridge addresses); v0 the song bank's entries before its last.
void sound_bank_load(uint8_t* rdram, CpuContext* ctx);
void song_load(uint8_t* rdram, CpuContext* ctx);  // a0 cartridge address of the song image

}  // namespace zrv::game
