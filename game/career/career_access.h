#pragma once
// The shapes shared by the career's one-field accessors: a0 is the record, a1 the value.
#include "game/abi.h"

namespace zrv::game::career_access {

inline uint32_t record(const uint8_t* rdram, const CpuContext* ctx) { return arg_word(rdram, ctx, 0); }
inline int32_t word(const uint8_t* rdram, uint32_t addr) { return static_cast<int32_t>(recomp::load_u32(rdram, addr)); }
inline void put_word(uint8_t* rdram, uint32_t addr, int32_t v) { recomp::store_u32(rdram, addr, static_cast<uint32_t>(v)); }

// v0 = the word or byte at a0 + field.
inline void return_word(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return_u32_sign_extended(ctx, recomp::load_u32(rdram, record(rdram, ctx) + field));
}
inline void return_byte(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return_s32(ctx, recomp::load_u8(rdram, record(rdram, ctx) + field));
}
// The word or the low byte of a1 stored at a0 + field.
inline void store_word_arg(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    recomp::store_u32(rdram, record(rdram, ctx) + field, arg_word(rdram, ctx, 1));
}
inline void store_byte_arg(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    recomp::store_u8(rdram, record(rdram, ctx) + field, static_cast<uint8_t>(arg_word(rdram, ctx, 1)));
}
inline void store_byte(uint8_t* rdram, CpuContext* ctx, uint32_t field, uint8_t v) {
    recomp::store_u8(rdram, record(rdram, ctx) + field, v);
}

// Copies at most 12 characters of a zero-terminated text and a terminating zero (13 bytes at dst).
inline void copy_name12(uint8_t* rdram, uint32_t dst, uint32_t src) {
    uint32_t n = 0;
    for (; n < 12; n++) {
        const uint8_t ch = recomp::load_u8(rdram, src + n);
        if (ch == 0) break;
        recomp::store_u8(rdram, dst + n, ch);
    }
    recomp::store_u8(rdram, dst + n, 0);
}

}  // namespace zrv::game::career_access
