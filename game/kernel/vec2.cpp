/*
 * Implements two-component vector arithmetic on vectors held in game memory. Each routine reads
 * vector addresses and scalars from the argument words, loads the operands into local values,
 * computes with the small helpers below, then stores a vector or returns a float. Because operands
 * are loaded before anything is stored, a destination may be the same vector as a source. Length
 * and distance leave the squared value in the float result register and let `vec_sqrt_tail`
 * replace it with its root.
 */
#include "game/kernel/vec2.h"

#include <cmath>

#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace {

// Treats argument `n` as the address of a vector and returns a copy, so later stores do not change
// an operand already loaded.
Vec2 vec2_arg(const uint8_t* rdram, const CpuContext* ctx, unsigned n) { return load_vec2(rdram, arg_word(rdram, ctx, n)); }

float length_sq(const Vec2& v) { return v.x * v.x + v.y * v.y; }
Vec2 scaled(const Vec2& v, float s) { return {v.x * s, v.y * s}; }
Vec2 sum(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
Vec2 difference(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
// `t` is the weight of `a`, not of `b`: 0 gives `b`, and 1 gives `a` up to rounding. With a.x =
// 10, b.x = 2 and t = 0.25 the result is 8 * 0.25 + 2 = 4. Values outside 0 to 1 extrapolate.
Vec2 lerp(const Vec2& a, const Vec2& b, float t) { return {(a.x - b.x) * t + b.x, (a.y - b.y) * t + b.y}; }

// Unit vector of v; (0, 1) only when the squared length is exactly 0.
Vec2 unit(const Vec2& v) {
    // For (3, 4) this is 25, so the scale is 0.2 and the result (0.6, 0.8). Components around
    // 1e-23 square to 0 in a float and take the fallback, although the vector is not zero.
    const float q = length_sq(v);
    if (q == 0.0f) return {0.0f, 1.0f};
    return scaled(v, 1.0f / std::sqrt(q));
}

}  // namespace

void vec2_copy(uint8_t* rdram, CpuContext* ctx) { store_vec2(rdram, arg_word(rdram, ctx, 0), vec2_arg(rdram, ctx, 1)); }

// Unlike the other routines, the second and third arguments are the float components themselves,
// not addresses.
void vec2_set(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), {arg_float(rdram, ctx, 1), arg_float(rdram, ctx, 2)});
}

void vec2_negate_in_place(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 v = vec2_arg(rdram, ctx, 0);
    store_vec2(rdram, arg_word(rdram, ctx, 0), {-v.x, -v.y});
}

void vec2_add_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), sum(vec2_arg(rdram, ctx, 0), vec2_arg(rdram, ctx, 1)));
}

void vec2_add(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), sum(vec2_arg(rdram, ctx, 1), vec2_arg(rdram, ctx, 2)));
}

// The scaled operand is a local value, so the vector at a1 keeps its contents unless it is also
// the destination.
void vec2_add_scaled_in_place(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 b = scaled(vec2_arg(rdram, ctx, 1), arg_float(rdram, ctx, 2));
    store_vec2(rdram, arg_word(rdram, ctx, 0), sum(vec2_arg(rdram, ctx, 0), b));
}

void vec2_add_scaled(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 b = scaled(vec2_arg(rdram, ctx, 2), arg_float(rdram, ctx, 3));
    store_vec2(rdram, arg_word(rdram, ctx, 0), sum(vec2_arg(rdram, ctx, 1), b));
}

void vec2_sub_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), difference(vec2_arg(rdram, ctx, 0), vec2_arg(rdram, ctx, 1)));
}

void vec2_sub(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), difference(vec2_arg(rdram, ctx, 1), vec2_arg(rdram, ctx, 2)));
}

// Multiplies by the reciprocal, which can differ in the last bit from dividing each component. A
// divisor of 0 makes the factor infinite: nonzero components become infinite and zero components
// NaN.
void vec2_div_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), scaled(vec2_arg(rdram, ctx, 0), 1.0f / arg_float(rdram, ctx, 1)));
}

void vec2_scale_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), scaled(vec2_arg(rdram, ctx, 0), arg_float(rdram, ctx, 1)));
}

void vec2_scale(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), scaled(vec2_arg(rdram, ctx, 1), arg_float(rdram, ctx, 2)));
}

void vec2_dot(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 a = vec2_arg(rdram, ctx, 0);
    const Vec2 b = vec2_arg(rdram, ctx, 1);
    return_f32(ctx, a.x * b.x + a.y * b.y);
}

// Returns the signed area spanned by the two vectors: (1, 0) with (0, 1) gives 1, and swapping
// them gives -1. Parallel vectors give 0, apart from rounding.
void vec2_cross(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 a = vec2_arg(rdram, ctx, 0);
    const Vec2 b = vec2_arg(rdram, ctx, 1);
    return_f32(ctx, a.x * b.y - b.x * a.y);
}

// Uses the interpolation at one half: for x values 2 and 6 it computes (2 - 6) * 0.5 + 6 = 4.
void vec2_midpoint(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), lerp(vec2_arg(rdram, ctx, 1), vec2_arg(rdram, ctx, 2), 0.5f));
}

void vec2_lerp(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0),
               lerp(vec2_arg(rdram, ctx, 1), vec2_arg(rdram, ctx, 2), arg_float(rdram, ctx, 3)));
}

// Points from the vector at a1 towards the one at a2. From (1, 1) to (4, 5) the difference is (3,
// 4) and the result (0.6, 0.8); coincident points give (0, 1).
void vec2_direction(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), unit(difference(vec2_arg(rdram, ctx, 2), vec2_arg(rdram, ctx, 1))));
}

void vec2_normalize_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), unit(vec2_arg(rdram, ctx, 0)));
}

void vec2_normalize(uint8_t* rdram, CpuContext* ctx) {
    store_vec2(rdram, arg_word(rdram, ctx, 0), unit(vec2_arg(rdram, ctx, 1)));
}

void vec2_distance(uint8_t* rdram, CpuContext* ctx) {
    // The squared distance must be in the result register before the next call, which takes its
    // input from there.
    return_f32(ctx, length_sq(difference(vec2_arg(rdram, ctx, 1), vec2_arg(rdram, ctx, 0))));
    vec_sqrt_tail(rdram, ctx);
}

void vec2_length(uint8_t* rdram, CpuContext* ctx) {
    // The squared length is needed only as input for the root, which overwrites it.
    vec2_length_sq(rdram, ctx);
    vec_sqrt_tail(rdram, ctx);
}

void vec2_length_sq(uint8_t* rdram, CpuContext* ctx) { return_f32(ctx, length_sq(vec2_arg(rdram, ctx, 0))); }

// Turns (x, y) into (-y, x), so (1, 0) becomes (0, 1): a quarter turn counterclockwise with y
// pointing up. The length is unchanged.
void vec2_perp_ccw(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 v = vec2_arg(rdram, ctx, 1);
    store_vec2(rdram, arg_word(rdram, ctx, 0), {-v.y, v.x});
}

// The opposite quarter turn: (1, 0) becomes (0, -1).
void vec2_perp_cw(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 v = vec2_arg(rdram, ctx, 1);
    store_vec2(rdram, arg_word(rdram, ctx, 0), {v.y, -v.x});
}

namespace {
// `vec_sqrt_tail` is listed under two addresses here; both lead to the routine in vec3.cpp, since
// it works on a scalar and does not depend on the vector's size.
const GameFunction kVec2Functions[] = {
    {0x8001A320, vec2_copy},
    {0x8001A334, vec2_set},
    {0x8001A340, vec2_negate_in_place},
    {0x8001A360, vec2_add_in_place},
    {0x8001A368, vec2_add},
    {0x8001A3A0, vec2_add_scaled_in_place},
    {0x8001A3AC, vec2_add_scaled},
    {0x8001A3E0, vec2_sub_in_place},
    {0x8001A3E8, vec2_sub},
    {0x8001A40C, vec2_div_in_place},
    {0x8001A440, vec2_scale_in_place},
    {0x8001A448, vec2_scale},
    {0x8001A480, vec2_dot},
    {0x8001A4A0, vec2_cross},
    {0x8001A4C0, vec2_midpoint},
    {0x8001A4C4, vec2_lerp},
    {0x8001A500, vec2_direction},
    {0x8001A520, vec2_normalize_in_place},
    {0x8001A524, vec2_normalize},
    {0x8001A574, vec2_distance},
    {0x8001A5A8, vec_sqrt_tail},
    {0x8001A5C0, vec2_length},
    {0x8001A5CC, vec2_length_sq},
    {0x8001A5E8, vec_sqrt_tail},
    {0x8001A5F0, vec2_perp_ccw},
    {0x8001A608, vec2_perp_cw},
};
}  // namespace

FunctionList vec2_functions() { return kVec2Functions; }

}  // namespace zrv::game
