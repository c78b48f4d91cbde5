// Values interpolated across a 2D triangle by scanline: along two edges at the height of P, then
// across between the two edge points.
#include <utility>

#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/console_arith.h"

namespace zrv::game {

namespace {

// Divisors within this of zero give a quotient of 0 (the float with bits 0x37270000).
constexpr float kDivisorEpsilon = 9.953976e-6f;
static_assert(kDivisorEpsilon == 0x1.4Ep-17f);

float guarded_quotient(float numerator, float divisor) {
    if (divisor < -kDivisorEpsilon || divisor > kDivisorEpsilon) return numerator / divisor;
    return 0.0f;
}

struct Corner {
    float x, y;
    uint32_t value;  // the corner's value record (a Vec3)
};

Corner load_corner(const uint8_t* rdram, uint32_t pos, uint32_t value) {
    return {recomp::load_f32(rdram, pos), recomp::load_f32(rdram, pos + 4), value};
}

}  // namespace

// P, A, B, C (2D), fifth to seventh: the value records of A, B and C, eighth: the destination Vec3,
// written once at the end (it may be one of the value records).
void triangle_interpolate_2d(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const float px = recomp::load_f32(rdram, p), py = recomp::load_f32(rdram, p + 4);
    Corner s1 = load_corner(rdram, arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 4));
    Corner s0 = load_corner(rdram, arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 5));
    Corner s2 = load_corner(rdram, arg_word(rdram, ctx, 3), arg_word(rdram, ctx, 6));
    const uint32_t dst = arg_word(rdram, ctx, 7);
    // Sort by y: s1 lowest, s0 middle, s2 highest.
    if (s0.y < s1.y) std::swap(s0, s1);
    if (s0.y > s2.y) {
        std::swap(s0, s2);
        if (s0.y < s1.y) std::swap(s0, s1);
    }
    // The short edge spans P.y from an end corner (s1) to the middle one; the long edge runs s1 to s2.
    if (!(py < s0.y) && s0.y != s2.y) std::swap(s1, s2);
    GameStackFrame frame(ctx, 0x30);
    const uint32_t r1 = frame.at(0x10), r2 = frame.at(0x1C);
    const float t1 = guarded_quotient(py - s1.y, s0.y - s1.y);
    call_game(rdram, ctx, vec3_lerp, r1, s0.value, s1.value, t1);
    const float x1 = t1 * (s0.x - s1.x) + s1.x;
    const float t2 = guarded_quotient(py - s1.y, s2.y - s1.y);
    call_game(rdram, ctx, vec3_lerp, r2, s2.value, s1.value, t2);
    const float x2 = t2 * (s2.x - s1.x) + s1.x;
    const float t3 = guarded_quotient(px - x1, x2 - x1);
    call_game(rdram, ctx, vec3_lerp, dst, r2, r1, t3);
}

// The same over colours: three bytes red, green, blue per corner (fifth to seventh arguments), the
// result stored at the eighth as the low eight bits of each channel truncated toward zero.
void triangle_interpolate_rgb(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t colours[3] = {arg_word(rdram, ctx, 4), arg_word(rdram, ctx, 5), arg_word(rdram, ctx, 6)};
    const uint32_t dst = arg_word(rdram, ctx, 7);
    const uint32_t p = arg_word(rdram, ctx, 0), a = arg_word(rdram, ctx, 1);
    const uint32_t b = arg_word(rdram, ctx, 2), c = arg_word(rdram, ctx, 3);
    GameStackFrame frame(ctx, 0x50);
    const uint32_t values = frame.at(0x20);  // three value records, then the result
    for (unsigned k = 0; k < 3; k++) {
        for (unsigned ch = 0; ch < 3; ch++) {
            recomp::store_f32(rdram, values + 12 * k + 4 * ch, static_cast<float>(recomp::load_u8(rdram, colours[k] + ch)));
        }
    }
    const uint32_t result = values + 36;
    call_game(rdram, ctx, triangle_interpolate_2d, p, a, b, c, values, values + 12, values + 24, result);
    for (unsigned ch = 0; ch < 3; ch++) {
        const int32_t v = trunc_to_s32(recomp::load_f32(rdram, result + 4 * ch));
        recomp::store_u8(rdram, dst + ch, static_cast<uint8_t>(v));
    }
}

}  // namespace zrv::game
