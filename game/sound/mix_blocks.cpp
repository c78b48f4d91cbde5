/*
 * Fills the mix blocks in game memory, each a header with ring offset and frame count plus one
 * voice entry and one loop entry per voice. The three block writers look up their target afresh
 * through current_mix_block, from the bank number and that bank's count, so all calls for one
 * block must come before the count changes. Nothing here raises the count; mix_bank_clear_next
 * only zeroes the other bank's.
 */
#include "game/sound/mix_blocks.h"

#include "game/module_lists.h"
#include "game/sound/sound_layout.h"

namespace zrv::game {

using namespace sound_layout;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u16;
using recomp::store_u32;

uint32_t current_mix_block(const uint8_t* rdram) {
    const uint32_t bank = load_u32(rdram, kMixBank);
    return mix_block_at(bank, load_u32(rdram, kMixBlockCount + 4 * bank));
}

void mix_bank_clear_next(uint8_t* rdram, CpuContext* ctx) {
    // The bank number must be 0 or 1 for the XOR to name the other one. With bank 0, the count at
    // kMixBlockCount + 4 is zeroed and kMixBank itself stays 0.
    const uint32_t next = load_u32(rdram, kMixBank) ^ 1;
    store_u32(rdram, kMixBlockCount + 4 * next, 0);
    return_u32_sign_extended(ctx, next);
}

void mix_block_begin(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = current_mix_block(rdram);
    store_u16(rdram, block + mix_block::kRingOffset, static_cast<uint16_t>(arg_word(rdram, ctx, 0)));
    store_u16(rdram, block + mix_block::kFrames, static_cast<uint16_t>(arg_word(rdram, ctx, 1)));
}

void mix_block_set_voice(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0) & 0xFFFF;
    const uint32_t block = current_mix_block(rdram);
    const uint32_t entry = mix_block::voice_entry(block, v);
    // Rate, sample and volumes are copied from the voice as it stands now, so the block keeps them
    // when the voice changes later.
    const uint32_t active = voice_active(v);
    store_u32(rdram, entry + mix_voice::kStartWord, arg_word(rdram, ctx, 4));
    store_u32(rdram, entry + mix_voice::kRate, load_u32(rdram, active + voice::kRate));
    store_u32(rdram, entry + mix_voice::kData, arg_word(rdram, ctx, 2));
    store_u32(rdram, entry + mix_voice::kStart, arg_word(rdram, ctx, 1));
    store_u32(rdram, entry + mix_voice::kSample, load_u32(rdram, active + voice::kSample));
    store_u32(rdram, entry + mix_voice::kFlags, arg_word(rdram, ctx, 3));
    store_u16(rdram, entry + mix_voice::kVolumeLeft, load_u16(rdram, active + voice::kVolumeLeft));
    store_u16(rdram, entry + mix_voice::kVolumeRight, load_u16(rdram, active + voice::kVolumeRight));
    // Clears what an earlier use of the block may have left; mix_block_set_loop does not write
    // this field.
    store_u16(rdram, mix_block::loop_entry(block, v) + mix_loop::kFramesAfterEnd, 0);
}

void mix_block_set_loop(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0) & 0xFFFF;
    const uint32_t loop = mix_block::loop_entry(current_mix_block(rdram), v);
    store_u32(rdram, loop + mix_loop::kStart, arg_word(rdram, ctx, 1));
    store_u32(rdram, loop + mix_loop::kData, arg_word(rdram, ctx, 2));
}

namespace {
const GameFunction kMixBlockFunctions[] = {
    {0x80042C74, mix_bank_clear_next},
    {0x8004385C, mix_block_begin},
    {0x800438D4, mix_block_set_voice},
    {0x800439B0, mix_block_set_loop},
};
}  // namespace

FunctionList mix_block_functions() { return kMixBlockFunctions; }

}  // namespace zrv::game
