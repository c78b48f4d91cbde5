#pragma once
// Streaming of coded sample bytes from the cartridge into 32 buffers of 1,944 bytes: each voice stays
// bound to the buffer it last read, and buffers no voice used for three frames are handed out again.
#include "game/abi.h"

namespace zrv::game {

// a0 2 x voice, a1 byte offset into the voice's coded data, a2 bytes needed; v0 their game address.
void sample_dma_get(uint8_t* rdram, CpuContext* ctx);
// Same arguments: loads a new buffer for the voice.
void sample_dma_fetch(uint8_t* rdram, CpuContext* ctx);
// Once per run of the audio pump, before any voice is mixed: ages the buffers and rebuilds the list
// of the free ones.
void sample_dma_age_buffers(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
