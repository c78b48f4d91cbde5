// Triangle normals and point-in-triangle tests. Edge vectors live in the routine's frame on the
// game stack, because the vector routines take them by address.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/kernel/vec2.h"

namespace zrv::game {

namespace {

// The three edge tests of a 3D triangle: each cross product must reach at least `margin` along N.
uint32_t inside_triangle_3d(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t a, uint32_t b, uint32_t c,
                            uint32_t n, float margin) {
    GameStackFrame frame(ctx, 0x40);
    const uint32_t edge = frame.at(0x10), to_point = frame.at(0x1C), cross = frame.at(0x28);
    const uint32_t steps[3][4] = {{b, a, p, b}, {c, b, p, b}, {a, c, p, a}};  // edge = s0 - s1, to_point = s2 - s3
    for (const auto& s : steps) {
        call_game(rdram, ctx, vec3_sub, edge, s[0], s[1]);
        call_game(rdram, ctx, vec3_sub, to_point, s[2], s[3]);
        call_game(rdram, ctx, vec3_cross, cross, edge, to_point);
        call_game(rdram, ctx, vec3_dot, cross, n);
        if (result_float(ctx) < margin) return 0;
    }
    return 1;
}

}  // namespace

// destination = (p1 - p0) x (p2 - p0)
void tri_normal(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0), p0 = arg_word(rdram, ctx, 1);
    const uint32_t p1 = arg_word(rdram, ctx, 2), p2 = arg_word(rdram, ctx, 3);
    GameStackFrame frame(ctx, 0x30);
    const uint32_t e1 = frame.at(0x10), e2 = frame.at(0x1C);
    call_game(rdram, ctx, vec3_sub, e1, p1, p0);
    call_game(rdram, ctx, vec3_sub, e2, p2, p0);
    call_game(rdram, ctx, vec3_cross, dst, e1, e2);
}

// The normal scaled to unit length; a degenerate triangle gives (0, 0, 1).
void tri_unit_normal(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, tri_normal, dst, arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3));
    call_game(rdram, ctx, vec3_normalize_in_place, dst);
}

// P, A, B, C, fifth: N. 1 when P's projection lies inside the triangle or on its border.
void point_in_triangle_3d(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, inside_triangle_3d(rdram, ctx, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1),
                                   arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3), arg_word(rdram, ctx, 4), 0.0f));
}

// As point_in_triangle_3d, but P must lie inside by at least the margin (sixth argument).
void point_in_triangle_3d_margin(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, inside_triangle_3d(rdram, ctx, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1),
                                   arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3), arg_word(rdram, ctx, 4),
                                   arg_float(rdram, ctx, 5)));
}

// The same three edge tests in the plane with the 2D cross product: corners counter-clockwise
// (x right, y up) contain their inside; clockwise ones contain nothing off their border.
void point_in_triangle_2d(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0), a = arg_word(rdram, ctx, 1);
    const uint32_t b = arg_word(rdram, ctx, 2), c = arg_word(rdram, ctx, 3);
    GameStackFrame frame(ctx, 0x28);
    const uint32_t edge = frame.at(0x10), to_point = frame.at(0x18);
    const uint32_t steps[3][4] = {{b, a, p, b}, {c, b, p, b}, {a, c, p, a}};
    for (const auto& s : steps) {
        call_game(rdram, ctx, vec2_sub, edge, s[0], s[1]);
        call_game(rdram, ctx, vec2_sub, to_point, s[2], s[3]);
        call_game(rdram, ctx, vec2_cross, edge, to_point);
        if (result_float(ctx) < 0.0f) {
            return_u32_sign_extended(ctx, 0);
            return;
        }
    }
    return_u32_sign_extended(ctx, 1);
}

}  // namespace zrv::game
