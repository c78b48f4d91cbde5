#pragma once
// The console's 32-bit calling convention as the runtime's replacement functions see it over the
// register context: argument words in a0..a3 (their low 32 bits), further words on the caller's stack
// from sp + 0x10; 64-bit values as register or stack pairs, high word first; results in v0, v0:v1
// (high word in v0) or f0. A replacement without a result leaves v0 alone.
#include <cstdint>
#include <cstring>

#include "common/cpu_context.h"
#include "common/game_memory.h"

namespace n64os {

// Argument word n (0-based): a0..a3, then sp + 0x10, + 0x14, ...
inline uint32_t arg_word(const uint8_t* rdram, const recomp::CpuContext* ctx, unsigned n) {
    if (n < 4) return static_cast<uint32_t>((&ctx->r4)[n]);
    return recomp::load_u32(rdram, static_cast<uint32_t>(ctx->r29) + 0x10u + 4u * (n - 4));
}
inline int32_t arg_s32(const uint8_t* rdram, const recomp::CpuContext* ctx, unsigned n) {
    return static_cast<int32_t>(arg_word(rdram, ctx, n));
}
// A 64-bit argument starting at word n (the high word).
inline uint64_t arg_u64(const uint8_t* rdram, const recomp::CpuContext* ctx, unsigned n) {
    return (static_cast<uint64_t>(arg_word(rdram, ctx, n)) << 32) | arg_word(rdram, ctx, n + 1);
}

inline void return_s32(recomp::CpuContext* ctx, int32_t v) { ctx->r2 = recomp::sign_extend(static_cast<uint32_t>(v)); }
inline void return_u32_sign_extended(recomp::CpuContext* ctx, uint32_t v) { ctx->r2 = recomp::sign_extend(v); }
inline void return_u32_zero_extended(recomp::CpuContext* ctx, uint32_t v) { ctx->r2 = v; }
// v0 = high word, v1 = low word, each sign-extended.
inline void return_u64(recomp::CpuContext* ctx, uint64_t v) {
    ctx->r2 = recomp::sign_extend(static_cast<uint32_t>(v >> 32));
    ctx->r3 = recomp::sign_extend(static_cast<uint32_t>(v));
}
inline void return_f64(recomp::CpuContext* ctx, double d) { ctx->f0.d = d; }
inline void return_f32(recomp::CpuContext* ctx, float f) { ctx->f0.fl = f; }

}  // namespace n64os
