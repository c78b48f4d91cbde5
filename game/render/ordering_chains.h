#pragma once
// Chains of primitive blocks: appending at a chain's tail, inserting at its head, and both for a
// 16-byte state-change block, on a cell of their own or on bucket n of the current ordering table.
#include "game/abi.h"
#include "game/render/display_list_format.h"

namespace zrv::game {

void ot_append(uint8_t* rdram, CpuContext* ctx);               // a0 tail cell, a1 block, a2 type
void ot_append_bucket(uint8_t* rdram, CpuContext* ctx);        // a0 n, a1 block, a2 type
void ot_insert_front(uint8_t* rdram, CpuContext* ctx);         // a0 head cell, a1 block, a2 type
void ot_insert_front_bucket(uint8_t* rdram, CpuContext* ctx);  // a0 n, a1 block, a2 type
// The state entries take their 16-byte block from the block area; v0 is the block, or 0 when the
// area had no room and nothing was linked.
void ot_append_state(uint8_t* rdram, CpuContext* ctx);         // a0 tail cell, a1..a3 state words
void ot_append_state_bucket(uint8_t* rdram, CpuContext* ctx);  // a0 n, a1..a3 state words
void ot_insert_state(uint8_t* rdram, CpuContext* ctx);         // a0 head cell, a1..a3 state words
void ot_insert_state_bucket(uint8_t* rdram, CpuContext* ctx);  // a0 n, a1..a3 state words

// The appending step itself, for emitters that link many blocks: the cell holds the address of the
// chain's last link word; the new block's link ends the chain.
inline void append_to_chain(uint8_t* rdram, uint32_t cell, uint32_t block, uint32_t type) {
    recomp::store_u32(rdram, recomp::load_u32(rdram, cell), dl::link_tag(block, type));
    recomp::store_u32(rdram, cell, block);
    recomp::store_u32(rdram, block, dl::kEmptyChain);
}

}  // namespace zrv::game
