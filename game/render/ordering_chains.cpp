#include "game/render/ordering_chains.h"

#include "game/kernel/frame_allocators.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"

namespace zrv::game {

namespace dlw = display_list_words;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// The head cell holds the chain's first link; a chain's tail cell is left as it is, so on an empty
// chain it still names the head cell.
void insert_in_chain(uint8_t* rdram, uint32_t head, uint32_t block, uint32_t type) {
    store_u32(rdram, block, load_u32(rdram, head));
    store_u32(rdram, head, dl::link_tag(block, type));
}

uint32_t tail_cell(const uint8_t* rdram, uint32_t n) { return load_u32(rdram, dlw::kOtableBuckets) + 4 * n; }
uint32_t head_cell(const uint8_t* rdram, uint32_t n) { return load_u32(rdram, dlw::kOtableDlSlot) + 4 * n; }

// A new 16-byte block with the three state words of arguments 1..3; 0 when the block area has no
// room left, and the chain then gets nothing.
uint32_t new_state_block(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t w1 = arg_word(rdram, ctx, 1), w2 = arg_word(rdram, ctx, 2), w3 = arg_word(rdram, ctx, 3);
    dl_alloc_block16(rdram, ctx);
    const uint32_t block = result_u32(ctx);
    if (block == 0) return 0;
    store_u32(rdram, block + 4, w1);
    store_u32(rdram, block + 8, w2);
    store_u32(rdram, block + 12, w3);
    return block;
}

// The state entries leave the block in v0 (0 when it was refused), so that callers can drop what
// would have followed it.
void append_state_block(uint8_t* rdram, CpuContext* ctx, uint32_t cell) {
    const uint32_t block = new_state_block(rdram, ctx);
    if (block != 0) append_to_chain(rdram, cell, block, dl::kStateBlockType);
    return_u32_sign_extended(ctx, block);
}
void insert_state_block(uint8_t* rdram, CpuContext* ctx, uint32_t head) {
    const uint32_t block = new_state_block(rdram, ctx);
    if (block != 0) insert_in_chain(rdram, head, block, dl::kStateBlockType);
    return_u32_sign_extended(ctx, block);
}

}  // namespace

void ot_append(uint8_t* rdram, CpuContext* ctx) {
    append_to_chain(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2));
}

void ot_append_bucket(uint8_t* rdram, CpuContext* ctx) {
    append_to_chain(rdram, tail_cell(rdram, arg_word(rdram, ctx, 0)), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2));
}

void ot_insert_front(uint8_t* rdram, CpuContext* ctx) {
    insert_in_chain(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2));
}

void ot_insert_front_bucket(uint8_t* rdram, CpuContext* ctx) {
    insert_in_chain(rdram, head_cell(rdram, arg_word(rdram, ctx, 0)), arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2));
}

void ot_append_state(uint8_t* rdram, CpuContext* ctx) { append_state_block(rdram, ctx, arg_word(rdram, ctx, 0)); }

void ot_append_state_bucket(uint8_t* rdram, CpuContext* ctx) {
    append_state_block(rdram, ctx, tail_cell(rdram, arg_word(rdram, ctx, 0)));
}

void ot_insert_state(uint8_t* rdram, CpuContext* ctx) { insert_state_block(rdram, ctx, arg_word(rdram, ctx, 0)); }

void ot_insert_state_bucket(uint8_t* rdram, CpuContext* ctx) {
    insert_state_block(rdram, ctx, head_cell(rdram, arg_word(rdram, ctx, 0)));
}

namespace {
const GameFunction kOrderingChainFunctions[] = {
    {0x80026E50, ot_append_bucket},
    {0x80026E80, ot_append},
    {0x80026EA8, ot_insert_front_bucket},
    {0x80026ED8, ot_insert_front},
    {0x80026EF8, ot_insert_state_bucket},
    {0x80026F58, ot_insert_state},
    {0x80026FB0, ot_append_state_bucket},
    {0x80026FE4, ot_append_state},
};
}  // namespace

FunctionList ordering_chain_functions() { return kOrderingChainFunctions; }

}  // namespace zrv::game
