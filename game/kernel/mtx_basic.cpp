/*
 * Builds, converts and copies 4x4 matrices in game memory, in float form and in the split 16.16
 * form. Arguments are addresses or float bits taken from ctx, and results go to memory, with v0
 * used where an address or a word is returned. The two conversions to fixed point share one helper
 * and differ in where the output goes: to the caller's address or to a block cut from the top of
 * the frame pool. Functions that rearrange a whole matrix work from a local copy, so their output
 * may overwrite their input.
 */
#include "game/kernel/mtx_basic.h"

#include <cmath>

#include "game/console_arith.h"
#include "game/kernel/math_types.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace {

// A matrix held outside game memory, with the same 4r + c order.
struct Mtx {
    float e[16];
};

Mtx load_matrix(const uint8_t* rdram, uint32_t m) {
    Mtx out;
    for (unsigned k = 0; k < 16; k++) out.e[k] = load_mtx(rdram, m, k);
    return out;
}

void store_matrix(uint8_t* rdram, uint32_t m, const Mtx& v) {
    for (unsigned k = 0; k < 16; k++) store_mtx(rdram, m, k, v.e[k]);
}

// Source and destination must not overlap: element 0's fraction goes to byte 32, where float
// element 8 is still unread.
void float_to_fixed(uint8_t* rdram, uint32_t src, uint32_t dst) {
    for (unsigned k = 0; k < 16; k++) {
        // Nearest 16.16 value, ties to even (the game converts with the default rounding mode).
        const uint32_t v = static_cast<uint32_t>(round_to_s32(load_mtx(rdram, src, k) * 65536.0f));
        // The halves are those of one two's complement word: 1.5 gives 1 and 0x8000, while -0.5
        // gives -1 and 0x8000.
        recomp::store_u16(rdram, dst + mtx_fixed_int(k), static_cast<uint16_t>(v >> 16));
        recomp::store_u16(rdram, dst + mtx_fixed_frac(k), static_cast<uint16_t>(v));
    }
}

}  // namespace

void mtx_float_to_fixed(uint8_t* rdram, CpuContext* ctx) {
    float_to_fixed(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1));
}

void mtx_float_to_fixed_alloc(uint8_t* rdram, CpuContext* ctx) {
    // The pool grows downward, so the lowered top is itself the address of the new block.
    const uint32_t block = recomp::load_u32(rdram, kFramePoolTop) - kMtxFixedSize;
    recomp::store_u32(rdram, kFramePoolTop, block);
    float_to_fixed(rdram, arg_word(rdram, ctx, 0), block);
    return_u32_sign_extended(ctx, block);
}

void vec3_from_fixed16(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    constexpr float kOneOver65536 = 1.0f / 65536.0f;
    // The three words are read before the store, so dst may equal src. 0x00018000 becomes 1.5.
    store_vec3(rdram, dst,
               {static_cast<float>(recomp::load_s32(rdram, src)) * kOneOver65536,
                static_cast<float>(recomp::load_s32(rdram, src + 4)) * kOneOver65536,
                static_cast<float>(recomp::load_s32(rdram, src + 8)) * kOneOver65536});
}

void mtx_scale_rotation(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const float s = arg_float(rdram, ctx, 1);
    // Only the upper 3x3 is scaled, in place; the translation row and the last column keep their
    // values.
    for (unsigned row = 0; row < 3; row++) {
        for (unsigned col = 0; col < 3; col++) store_mtx(rdram, m, 4 * row + col, load_mtx(rdram, m, 4 * row + col) * s);
    }
}

void mtx_transpose(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    static constexpr unsigned kPairs[3][2] = {{1, 4}, {2, 8}, {6, 9}};
    for (const auto& p : kPairs) {
        // Both elements of a pair are read before either is written, which lets dst be the same
        // matrix as src.
        const float a = load_mtx(rdram, src, p[0]);
        const float b = load_mtx(rdram, src, p[1]);
        store_mtx(rdram, dst, p[0], b);
        store_mtx(rdram, dst, p[1], a);
    }
    // The translation row and the last column are copied, never transposed.
    if (dst != src) {
        for (unsigned k : {0u, 5u, 10u, 15u, 3u, 7u, 11u, 12u, 13u, 14u}) store_mtx(rdram, dst, k, load_mtx(rdram, src, k));
    }
}

void mtx_view_rotation_from_basis(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const Mtx m = load_matrix(rdram, arg_word(rdram, ctx, 1));
    Mtx out{};
    for (unsigned i = 0; i < 3; i++) {
        // Columns 0, 1 and 2 of the result are minus row 1, row 2 and minus row 0 of the source.
        // With an identity source, the point (1, 0, 0) goes to (0, 0, -1), (0, 1, 0) to (-1, 0, 0)
        // and (0, 0, 1) to (0, 1, 0). The source's translation is dropped.
        out.e[4 * i + 0] = -m.e[4 * 1 + i];
        out.e[4 * i + 1] = m.e[4 * 2 + i];
        out.e[4 * i + 2] = -m.e[4 * 0 + i];
        out.e[4 * i + 3] = 0.0f;
    }
    out.e[12] = out.e[13] = out.e[14] = 0.0f;
    out.e[15] = 1.0f;
    store_matrix(rdram, dst, out);
}

void mtx_z_rotation_from_matrix(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const Mtx m = load_matrix(rdram, arg_word(rdram, ctx, 1));
    const float s = arg_float(rdram, ctx, 2);
    // The heading is the x, y part of row 0; its z is ignored.
    float x = m.e[0];
    const float y = m.e[1];
    const float len = std::sqrt(x * x + y * y);
    float k;
    if (len == 0.0f) {
        // No heading: the direction counts as (1, 0).
        x = -s;
        k = 1.0f;
    } else {
        // Normalises the heading, scales it by s and turns it around in one factor. For (3, 4) and
        // s 1, len is 5 and k is -0.2, so row 0 starts -0.6, -0.8 and row 1 starts 0.8, -0.6.
        k = -s / len;
    }
    const float xk = x * k;
    const float yk = y * k;
    // The translation is only negated; it is neither rotated nor scaled by s.
    const Mtx out = {{xk, yk, 0.0f, 0.0f, -yk, xk, 0.0f, 0.0f, 0.0f, 0.0f, s, 0.0f, -m.e[12], -m.e[13], -m.e[14], 1.0f}};
    store_matrix(rdram, dst, out);
}

void mtx_copy(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    // Copied as words, so the bit patterns arrive unchanged whatever the matrix format.
    for (uint32_t off = 0; off < kMtx44Size; off += 4) recomp::store_u32(rdram, dst + off, recomp::load_u32(rdram, src + off));
}

void mtx_fixed_copy_translate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    const uint32_t src = arg_word(rdram, ctx, 1);
    const uint32_t v = arg_word(rdram, ctx, 2);
    for (uint32_t off = 0; off < kMtxFixedSize; off += 4) recomp::store_u32(rdram, dst + off, recomp::load_u32(rdram, src + off));
    for (unsigned j = 0; j < 3; j++) {
        const unsigned k = 12 + j;
        // v holds whole 16.16 words, but the matrix keeps its halves apart, so the word is added
        // to the fraction first. Adding 1.75 to 2.5 gives 0x1C000 + 0x8000 = 0x24000: fraction
        // 0x4000, carry 2, integer 4, which is 4.25.
        const uint32_t sum = recomp::load_u32(rdram, v + 4 * j) + recomp::load_u16(rdram, dst + mtx_fixed_frac(k));
        recomp::store_u16(rdram, dst + mtx_fixed_frac(k), static_cast<uint16_t>(sum));
        // The shift keeps the sign, so the carry holds v's integer part plus the overflow of the
        // fraction. For 1.25 - 0.5 it is -1, leaving integer 0 and fraction 0xC000.
        const int32_t carry = static_cast<int32_t>(sum) >> 16;
        recomp::store_u16(rdram, dst + mtx_fixed_int(k),
                          static_cast<uint16_t>(recomp::load_u16(rdram, dst + mtx_fixed_int(k)) + static_cast<uint32_t>(carry)));
    }
}

void mtx_identity(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    // Diagonal elements have index 4r + r, the multiples of 5.
    for (unsigned k = 0; k < 16; k++) store_mtx(rdram, m, k, (k % 5 == 0) ? 1.0f : 0.0f);
}

void fixed_max_if_zero(uint8_t* rdram, CpuContext* ctx) {
    // A nonzero argument gives 0; zero gives 0x7FFF0000, which is 32767.0 in 16.16.
    return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0) != 0 ? 0u : 0x7FFF0000u);
}

namespace {
// Pairs game addresses with the functions above; a function's address must stay with it when
// entries are edited.
const GameFunction kMtxBasicFunctions[] = {
    {0x8001A6CC, mtx_float_to_fixed_alloc},
    {0x8001A6E4, mtx_float_to_fixed},
    {0x8001A74C, vec3_from_fixed16},
    {0x8001A79C, mtx_scale_rotation},
    {0x8001A7D8, mtx_transpose},
    {0x8001A864, mtx_view_rotation_from_basis},
    {0x8001A8E8, mtx_z_rotation_from_matrix},
    {0x8001A97C, mtx_copy},
    {0x8001A9BC, mtx_fixed_copy_translate},
    {0x8001AA70, mtx_identity},
    {0x8001AAB8, fixed_max_if_zero},
};
}  // namespace

FunctionList mtx_basic_functions() { return kMtxBasicFunctions; }

}  // namespace zrv::game
