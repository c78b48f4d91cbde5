#include "game/sdk/sdk_mem_string.h"

#include "game/module_lists.h"

namespace zrv::game {

void copy_bytes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t src = arg_word(rdram, ctx, 0);
    const uint32_t dst = arg_word(rdram, ctx, 1);
    const uint32_t n = arg_word(rdram, ctx, 2);
    return_u32_sign_extended(ctx, dst);
    if (n == 0 || src == dst) return;
    // The game moves aligned words and 32-byte blocks when both addresses share their remainder modulo
    // 4 and single bytes otherwise; either way each block is read before it is written in the direction
    // chosen here, so moving byte by byte in that direction yields the same bytes.
    const bool backward = static_cast<int32_t>(src) < static_cast<int32_t>(dst) &&
                          static_cast<int32_t>(src + n) > static_cast<int32_t>(dst);
    if (backward) {
        for (uint32_t i = n; i-- > 0;) recomp::store_u8(rdram, dst + i, recomp::load_u8(rdram, src + i));
    } else {
        for (uint32_t i = 0; i < n; i++) recomp::store_u8(rdram, dst + i, recomp::load_u8(rdram, src + i));
    }
}

void copy_bytes_simple(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    const int32_t n = arg_s32(rdram, ctx, 2);
    for (int32_t i = 0; i < n; i++) recomp::store_u8(rdram, dst + i, recomp::load_u8(rdram, src + i));
    return_u32_sign_extended(ctx, dst);
}

void zero_bytes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t addr = arg_word(rdram, ctx, 0);
    const int32_t n = arg_s32(rdram, ctx, 1);
    for (int32_t i = 0; i < n; i++) recomp::store_u8(rdram, addr + i, 0);
}

void str_length(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t s = arg_word(rdram, ctx, 0);
    uint32_t n = 0;
    while (recomp::load_u8(rdram, s + n) != 0) n++;
    return_u32_sign_extended(ctx, n);
}

void str_find_char(uint8_t* rdram, CpuContext* ctx) {
    uint32_t s = arg_word(rdram, ctx, 0);
    const uint8_t c = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    for (;; s++) {
        const uint8_t b = recomp::load_u8(rdram, s);
        if (b == c) break;
        if (b == 0) {
            s = 0;
            break;
        }
    }
    return_u32_sign_extended(ctx, s);
}

namespace {
const GameFunction kSdkMemStringFunctions[] = {
    {0x80077160, zero_bytes},
    {0x80077510, copy_bytes},
    {0x8007B720, copy_bytes_simple},
    {0x8007B74C, str_length},
    {0x8007B774, str_find_char},
};
}  // namespace

FunctionList sdk_mem_string_functions() { return kSdkMemStringFunctions; }

}  // namespace zrv::game
