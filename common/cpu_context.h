#pragma once
// The register context that every translated function, runtime replacement and mod receives.
// Its layout is a binary interface (native mod libraries compile against it): order and widths fixed.
#include <cstddef>
#include <cstdint>

namespace recomp {

using gpr = uint64_t;

// One floating-point register slot: a single in the low half, a double in the whole slot.
union fpr {
    double d;
    uint64_t u64;
    struct {
        float fl;
        float fl_odd;
    };
    struct {
        uint32_t u32l;
        uint32_t u32h;
    };
};
static_assert(sizeof(fpr) == 8);

struct CpuContext {
    gpr r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15,
        r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, r30, r31;
    fpr f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15,
        f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31;
    uint64_t hi, lo;
    uint32_t* f_odd;  // odd single n lives at f_odd + (n - 1) * 2 words
    uint32_t status;  // coprocessor-0 status word
    uint8_t fr_mode;  // 1 while the status word's FR bit is set
};
static_assert(offsetof(CpuContext, r31) == 31 * 8);
static_assert(offsetof(CpuContext, f0) == 256);
static_assert(offsetof(CpuContext, hi) == 512);
static_assert(offsetof(CpuContext, f_odd) == 528);
static_assert(offsetof(CpuContext, status) == 536);
static_assert(offsetof(CpuContext, fr_mode) == 540);
static_assert(sizeof(CpuContext) == 544);

// A translated game function, runtime replacement or mod function.
using recomp_func_t = void(uint8_t* rdram, CpuContext* ctx);

// Indexed access for code that walks the register file (mod recompiler, tests).
inline gpr& gpr_at(CpuContext* ctx, unsigned n) { return (&ctx->r0)[n]; }
inline fpr& fpr_at(CpuContext* ctx, unsigned n) { return (&ctx->f0)[n]; }

// A fresh context: all zero, odd singles paired with the high half of the even slot (FR clear).
inline void reset_context(CpuContext* ctx) {
    *ctx = CpuContext{};
    ctx->f_odd = &ctx->f0.u32h;
    ctx->fr_mode = 0;
}

// Registers hold 32-bit values sign-extended to 64 bits.
inline gpr sign_extend(uint32_t v) { return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Single-precision register n, honouring the FR mode for odd registers.
inline float& fpr_single(CpuContext* ctx, unsigned n) {
    if ((n & 1) == 0) return fpr_at(ctx, n).fl;
    return *reinterpret_cast<float*>(ctx->f_odd + (n - 1) * 2);
}

}  // namespace recomp
