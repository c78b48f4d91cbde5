// Inverses of affine and of rigid (rotation plus translation) matrices.
#include <cmath>

#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/math_types.h"
#include "game/race/body_axes.h"
#include "game/kernel/mtx_basic.h"
#include "game/kernel/fault_report.h"

namespace zrv::game {

// out = inverse of an affine matrix (column 3 = 0, 0, 0, 1); out must differ from in. The
// determinant's six terms are summed by sign, so that the ratio of the determinant to the sum of
// their magnitudes measures the conditioning; below the game's limit the matrix counts as
// singular: fatal_error records the message (and returns), out stays untouched and v0 = 0.
void mtx_invert_affine(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = arg_word(rdram, ctx, 0), in = arg_word(rdram, ctx, 1);
    float m[16];
    for (unsigned k = 0; k < 16; k++) m[k] = load_mtx(rdram, in, k);
    const float terms[6] = {(m[0] * m[5]) * m[10],    (m[6] * m[1]) * m[8],     (m[4] * m[2]) * m[9],
                            (m[5] * (-m[2])) * m[8], m[10] * (m[4] * (-m[1])), m[9] * (m[6] * (-m[0]))};
    float positive = 0.0f, negative = 0.0f;
    for (float t : terms) {
        if (t >= 0.0f) {
            positive = positive + t;
        } else {
            negative = negative + t;
        }
    }
    const float det = positive + negative;
    const float limit = recomp::load_f32(rdram, geometry_data::affine_invert_limit);
    if (det == 0.0f || std::fabs(det / (positive - negative)) < limit) {
        call_game(rdram, ctx, fatal_error, geometry_data::affine_invert_message);
        return_u32_sign_extended(ctx, 0);
        return;
    }
    const float r = 1.0f / det;
    float inv[16];
    inv[0] = (m[5] * m[10] - m[6] * m[9]) * r;
    inv[4] = -(m[4] * m[10] - m[6] * m[8]) * r;
    inv[8] = (m[4] * m[9] - m[5] * m[8]) * r;
    inv[1] = -(m[1] * m[10] - m[2] * m[9]) * r;
    inv[5] = (m[0] * m[10] - m[2] * m[8]) * r;
    inv[9] = -(m[0] * m[9] - m[1] * m[8]) * r;
    inv[2] = (m[1] * m[6] - m[2] * m[5]) * r;
    inv[6] = -(m[0] * m[6] - m[2] * m[4]) * r;
    inv[10] = (m[0] * m[5] - m[1] * m[4]) * r;
    for (unsigned c = 0; c < 3; c++) inv[12 + c] = -((m[12] * inv[c] + m[13] * inv[4 + c]) + m[14] * inv[8 + c]);
    inv[3] = inv[7] = inv[11] = 0.0f;
    inv[15] = 1.0f;
    for (unsigned k = 0; k < 16; k++) store_mtx(rdram, out, k, inv[k]);
    return_u32_sign_extended(ctx, 1);
}

// The inverse of a matrix whose 3x3 part is orthonormal: the transposed rotation, and the negated
// translation turned by it. out may be in.
void mtx_invert_rigid(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = arg_word(rdram, ctx, 0), in = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, mtx_transpose, out, in);
    for (unsigned k = 12; k < 15; k++) store_mtx(rdram, out, k, -load_mtx(rdram, out, k));
    call_game(rdram, ctx, vec3_rotate_by_mtx, out + 48, out + 48, out);
}

}  // namespace zrv::game
