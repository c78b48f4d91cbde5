#pragma once
// The two banks of mix blocks: the pump fills one bank during a frame while the command list of the
// next frame empties the other.
#include "game/abi.h"

namespace zrv::game {

// v0 = the bank the pump does not fill, after setting its count to 0.
void mix_bank_clear_next(uint8_t* rdram, CpuContext* ctx);
// a0 ring byte offset, a1 frames: the header of the current block.
void mix_block_begin(uint8_t* rdram, CpuContext* ctx);
// a0 voice, a1 start within the decoded bytes (16.16), a2 coded-bytes address, a3 flags, stack word 4
// start word: the voice's entry of the current block; nothing of it plays after the sample's end.
void mix_block_set_voice(uint8_t* rdram, CpuContext* ctx);
// a0 voice, a1 start (16.16), a2 coded-bytes address after the loop point.
void mix_block_set_loop(uint8_t* rdram, CpuContext* ctx);

// Game address of the block the pump writes next: block count[bank] of bank `mix_bank`.
uint32_t current_mix_block(const uint8_t* rdram);

}  // namespace zrv::game
