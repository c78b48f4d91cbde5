/*
 * Adds up game memory into 16-bit checksums that wrap at 65536, one over bytes and one over
 * halfwords with a complemented partner.
 */
#include "game/sdk/pak_checksums.h"

#include "game/module_lists.h"

namespace zrv::game {

void byte_sum(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t addr = arg_word(rdram, ctx, 0);
    const int32_t n = arg_s32(rdram, ctx, 1);
    uint16_t sum = 0;
    // The count is signed, so zero or less returns 0; 258 bytes of 0xFF total 65790 and return
    // 254.
    for (int32_t i = 0; i < n; i++) sum = static_cast<uint16_t>(sum + recomp::load_u8(rdram, addr + i));
    return_u32_sign_extended(ctx, sum);
}

void pak_id_block_sums(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    const uint32_t sum_addr = arg_word(rdram, ctx, 1);
    const uint32_t inverted_addr = arg_word(rdram, ctx, 2);
    // The loop accumulates in game memory, so both results must start at 0.
    recomp::store_u16(rdram, sum_addr, 0);
    recomp::store_u16(rdram, inverted_addr, 0);
    for (uint32_t i = 0; i < kPakIdBlockHalfwords; i++) {
        const uint16_t w = recomp::load_u16(rdram, block + 2 * i);
        // Both sums are written back at every step, as the game does.
        recomp::store_u16(rdram, sum_addr, static_cast<uint16_t>(recomp::load_u16(rdram, sum_addr) + w));
        // Adding 14 complements makes the two results total 0xFFF2 modulo 65536, given separate
        // destinations outside the block.
        recomp::store_u16(rdram, inverted_addr,
                          static_cast<uint16_t>(recomp::load_u16(rdram, inverted_addr) + (0xFFFF - w)));
    }
    return_u32_sign_extended(ctx, 0);
}

namespace {
const GameFunction kPakChecksumFunctions[] = {
    {0x80077BE0, byte_sum},
    {0x80077C3C, pak_id_block_sums},
};
}  // namespace

FunctionList pak_checksum_functions() { return kPakChecksumFunctions; }

}  // namespace zrv::game
