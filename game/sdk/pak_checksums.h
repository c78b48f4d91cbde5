#pragma once
// The SDK's 16-bit checksums: a byte sum, and the sum pair over a Controller Pak ID block.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kPakIdBlockHalfwords = 14;  // 28 bytes

void byte_sum(uint8_t* rdram, CpuContext* ctx);           // a0 addr, a1 count -> v0 sum mod 65536
void pak_id_block_sums(uint8_t* rdram, CpuContext* ctx);  // a0 block, a1 u16 sum, a2 u16 inverted sum -> v0 0

}  // namespace zrv::game
