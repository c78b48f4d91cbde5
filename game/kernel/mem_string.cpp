// The game's memory fill and copy and its string comparison. This module is the model for every
// module of translated game code: functions under the game's names over (rdram, ctx), arguments read
// once with the abi helpers, game memory through its accessors, and one list that enters each function
// at its game address.
#include "game/kernel/mem_string.h"

#include "game/module_lists.h"

namespace zrv::game {

namespace {

void fill_bytes(uint8_t* rdram, uint32_t from, uint32_t to, uint8_t value) {
    for (uint32_t a = from; a != to; a++) recomp::store_u8(rdram, a, value);
}

// Fills dst..dst+n the way the game's routine does: single bytes up to the first 16-byte boundary,
// whole 16-byte blocks, then single bytes again.
void fill(uint8_t* rdram, uint32_t dst, uint8_t value, uint32_t n) {
    const uint32_t end = dst + n;
    const uint32_t aligned = (dst + 15) & ~15u;
    // The game compares the two candidate ends as signed addresses.
    const uint32_t head_end = static_cast<int32_t>(end) < static_cast<int32_t>(aligned) ? end : aligned;
    uint32_t a = dst;
    if (static_cast<int32_t>(a) < static_cast<int32_t>(head_end)) {
        fill_bytes(rdram, a, head_end, value);
        a = head_end;
    }
    const uint32_t remaining = end - a;
    if (remaining >= 16) {
        const uint32_t word = value * 0x01010101u;
        const uint32_t blocks_end = a + (remaining & ~15u);
        for (; a != blocks_end; a += 4) recomp::store_u32(rdram, a, word);  // a is 16-byte aligned here
    }
    fill_bytes(rdram, a, end, value);
}

int32_t compare_strings(const uint8_t* rdram, uint32_t a, uint32_t b) {
    for (;; a++, b++) {
        const uint8_t ca = recomp::load_u8(rdram, a);
        const uint8_t cb = recomp::load_u8(rdram, b);
        if (ca != cb) return ca > cb ? 1 : -1;
        if (ca == 0) return 0;
    }
}

}  // namespace

void mem_zero(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    fill(rdram, dst, 0, arg_word(rdram, ctx, 1));
    return_u32_sign_extended(ctx, dst);
}

void mem_set(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    fill(rdram, dst, static_cast<uint8_t>(arg_word(rdram, ctx, 1)), arg_word(rdram, ctx, 2));
    return_u32_sign_extended(ctx, dst);
}

void mem_copy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    const uint32_t n = arg_word(rdram, ctx, 2);
    // 16-byte blocks, each read in full before it is written (this decides what overlapping copies
    // produce), then the last bytes one at a time, all front to back.
    uint32_t done = 0;
    for (; done < (n & ~15u); done += 16) {
        uint8_t block[16];
        recomp::copy_from_game(rdram, src + done, block, 16);
        recomp::copy_to_game(rdram, dst + done, block, 16);
    }
    for (; done < n; done++) recomp::store_u8(rdram, dst + done, recomp::load_u8(rdram, src + done));
    return_u32_sign_extended(ctx, dst);
}

void str_compare(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, static_cast<uint32_t>(compare_strings(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1))));
}

void str_compare_loop(uint8_t* rdram, CpuContext* ctx) { str_compare(rdram, ctx); }

namespace {
const GameFunction kMemStringFunctions[] = {
    {0x80019E20, mem_zero},
    {0x80019E28, mem_set},
    {0x80019EC4, mem_copy},
    {0x80019F2C, str_compare_loop},
    {0x80019F34, str_compare},
};
}  // namespace

FunctionList mem_string_functions() { return kMemStringFunctions; }

}  // namespace zrv::game
