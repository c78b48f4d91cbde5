#pragma once
// The game's memory fill and copy and its string comparison.
#include "game/abi.h"

namespace zrv::game {

void mem_zero(uint8_t* rdram, CpuContext* ctx);          // a0 dst, a1 count -> v0 dst
void mem_set(uint8_t* rdram, CpuContext* ctx);           // a0 dst, a1 value (low byte), a2 count -> v0 dst
void mem_copy(uint8_t* rdram, CpuContext* ctx);          // a0 dst, a1 src, a2 count -> v0 dst
void str_compare(uint8_t* rdram, CpuContext* ctx);       // a0 a, a1 b -> v0 0, 1 or -1
void str_compare_loop(uint8_t* rdram, CpuContext* ctx);  // the comparison loop's own entry

}  // namespace zrv::game
