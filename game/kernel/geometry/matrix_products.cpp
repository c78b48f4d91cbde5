// Matrix products. Within one element the terms are always added in the order
// A[i][0]*B[0][j], A[i][1]*B[1][j], A[i][2]*B[2][j], A[i][3]*B[3][j].
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"

namespace zrv::game {

namespace {

// Element (i, j) of A x B over the first `terms` terms, A's row given as values already read.
float row_times_column(const uint8_t* rdram, const float* a_row, uint32_t b, unsigned j, unsigned terms) {
    float sum = a_row[0] * load_mtx(rdram, b, j);
    for (unsigned k = 1; k < terms; k++) sum = sum + a_row[k] * load_mtx(rdram, b, 4 * k + j);
    return sum;
}

void copy_floats(uint8_t* rdram, uint32_t dst, uint32_t src, unsigned count) {
    for (unsigned k = 0; k < count; k++) recomp::store_u32(rdram, dst + 4 * k, recomp::load_u32(rdram, src + 4 * k));
}

}  // namespace

// With the destination equal to A or to B the product goes through a temporary on the game stack;
// otherwise each element is accumulated in the destination itself (the same values either way).
void mtx_mul_full(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0), a = arg_word(rdram, ctx, 1), b = arg_word(rdram, ctx, 2);
    if (dst == a || dst == b) {
        GameStackFrame frame(ctx, 0x40);
        const uint32_t tmp = frame.at(0);
        for (unsigned i = 0; i < 4; i++) {
            for (unsigned j = 0; j < 4; j++) {
                const float row[4] = {load_mtx(rdram, a, 4 * i), load_mtx(rdram, a, 4 * i + 1),
                                      load_mtx(rdram, a, 4 * i + 2), load_mtx(rdram, a, 4 * i + 3)};
                store_mtx(rdram, tmp, 4 * i + j, row_times_column(rdram, row, b, j, 4));
            }
        }
        copy_floats(rdram, dst, tmp, 16);
        return;
    }
    for (unsigned i = 0; i < 4; i++) {
        for (unsigned j = 0; j < 4; j++) {
            const unsigned e = 4 * i + j;
            store_mtx(rdram, dst, e, load_mtx(rdram, a, 4 * i) * load_mtx(rdram, b, j));
            for (unsigned k = 1; k < 4; k++) {
                const float term = load_mtx(rdram, a, 4 * i + k) * load_mtx(rdram, b, 4 * k + j);
                store_mtx(rdram, dst, e, load_mtx(rdram, dst, e) + term);
            }
        }
    }
}

// A = A x B, one row at a time: the row is read whole before it is rewritten. B must not be A.
void mtx_mul_in_place(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg_word(rdram, ctx, 0), b = arg_word(rdram, ctx, 1);
    for (unsigned i = 0; i < 4; i++) {
        const float row[4] = {load_mtx(rdram, a, 4 * i), load_mtx(rdram, a, 4 * i + 1), load_mtx(rdram, a, 4 * i + 2),
                              load_mtx(rdram, a, 4 * i + 3)};
        for (unsigned j = 0; j < 4; j++) store_mtx(rdram, a, 4 * i + j, row_times_column(rdram, row, b, j, 4));
    }
}

// Both matrices taken as affine (column 3 = 0, 0, 0, 1): A's column 3 is never written and B's
// never read; only row 3 gets B's translation, added last.
void mtx_mul_affine_in_place(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg_word(rdram, ctx, 0), b = arg_word(rdram, ctx, 1);
    for (unsigned i = 0; i < 4; i++) {
        const float row[3] = {load_mtx(rdram, a, 4 * i), load_mtx(rdram, a, 4 * i + 1), load_mtx(rdram, a, 4 * i + 2)};
        for (unsigned j = 0; j < 3; j++) {
            float sum = row_times_column(rdram, row, b, j, 3);
            if (i == 3) sum = sum + load_mtx(rdram, b, 12 + j);
            store_mtx(rdram, a, 4 * i + j, sum);
        }
    }
}

// The 3x3 rotation parts only, through a temporary of three four-float rows on the game stack;
// the destination's row 3 and column 3 keep their contents. The destination may be A or B.
void mtx_mul(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0), a = arg_word(rdram, ctx, 1), b = arg_word(rdram, ctx, 2);
    GameStackFrame frame(ctx, 0x30);
    const uint32_t tmp = frame.at(0);
    for (unsigned i = 0; i < 3; i++) {
        const float row[3] = {load_mtx(rdram, a, 4 * i), load_mtx(rdram, a, 4 * i + 1), load_mtx(rdram, a, 4 * i + 2)};
        for (unsigned j = 0; j < 3; j++) store_mtx(rdram, tmp, 4 * i + j, row_times_column(rdram, row, b, j, 3));
    }
    for (unsigned i = 0; i < 3; i++) copy_floats(rdram, dst + 16 * i, tmp + 16 * i, 3);
}

}  // namespace zrv::game
