#pragma once
// Chains of primitive blocks: appending at a chain's tail, inserting at its head, and both for a
// 16-byte state-change block, on a cell of their own or on bucket n of the current ordering table.
#include "game/abi.h"

namespace zrv::game {

void ot_append(uint8_t* rdram, CpuContext* ctx);               // a0 tail cell, a1 block, a2 type
void ot_append_bucket(uint8_t* rdram, CpuContext* ctx);        // a0 n, a1 block, a2 type
void ot_insert_front(uint8_t* rdram, CpuContext* ctx);         // a0 head cell, a1 block, a2 type
void ot_insert_front_bucket(uint8_t* rdram, CpuContext* ctx);  // a0 n, a1 block, a2 type
void ot_append_state(uint8_t* rdram, CpuContext* ctx);         // a0 tail cell, a1..a3 state words
void ot_append_state_bucket(uint8_t* rdram, CpuContext* ctx);  // a0 n, a1..a3 state words
void ot_insert_state(uint8_t* rdram, CpuContext* ctx);         // a0 head cell, a1..a3 state words
void ot_insert_state_bucket(uint8_t* rdram, CpuContext* ctx);  // a0 n, a1..a3 state words

}  // namespace zrv::game
