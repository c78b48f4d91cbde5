/*
 * Implements three-component vector arithmetic on game memory and supplies the square-root step
 * also used by the two-component routines. A call takes addresses and scalars from the argument
 * words, loads its operands by value, and passes them through the local helpers before storing or
 * returning. Loading comes before storing, so the in-place and three-operand forms can share
 * helpers and a destination may overlap a source. Scalar results travel in the float result
 * register, which is also how a squared length reaches `vec_sqrt_tail`.
 */
#include "game/kernel/vec3.h"

#include <cmath>

#include "game/kernel/math_types.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace {

// Returns a copy of the vector whose address is in argument `n`; the routines rely on this when
// their destination is also an operand.
Vec3 vec3_arg(const uint8_t* rdram, const CpuContext* ctx, unsigned n) { return load_vec3(rdram, arg_word(rdram, ctx, n)); }

// The grouping is explicit because float addition is not associative: adding z first could change
// the last bit. `vec3_dot` groups its terms the same way.
float length_sq(const Vec3& v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }

Vec3 scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// Unit vector of v; (0, 0, 1) only when the squared length is exactly 0 (a NaN goes the long way).
Vec3 unit(const Vec3& v) {
    // For (1, 2, 2) this is 9, so each component is multiplied by about 0.3333. If squaring
    // overflows to infinity, the reciprocal is 0 and finite components become zero rather than a
    // unit vector.
    const float q = length_sq(v);
    if (q == 0.0f) return {0.0f, 0.0f, 1.0f};
    return scaled(v, 1.0f / std::sqrt(q));
}

Vec3 sum(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 difference(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// The weight `t` belongs to `a`, so 0 yields `b`. With a.z = 0, b.z = 8 and t = 0.75 the result is
// -8 * 0.75 + 8 = 2, three quarters of the way towards `a`.
Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return {(a.x - b.x) * t + b.x, (a.y - b.y) * t + b.y, (a.z - b.z) * t + b.z};
}

}  // namespace

// Takes its input from the float result register, not from an argument, and writes the root back
// there. It must directly follow code that left a squared value in that register; a negative input
// gives NaN.
void vec_sqrt_tail(uint8_t*, CpuContext* ctx) { return_f32(ctx, std::sqrt(result_float(ctx))); }

void vec3_copy(uint8_t* rdram, CpuContext* ctx) { store_vec3(rdram, arg_word(rdram, ctx, 0), vec3_arg(rdram, ctx, 1)); }

void vec3_set(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), {arg_float(rdram, ctx, 1), arg_float(rdram, ctx, 2), arg_float(rdram, ctx, 3)});
}

// Flips the sign of each component, so a component of 0.0 becomes -0.0.
void vec3_negate_in_place(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 v = vec3_arg(rdram, ctx, 0);
    store_vec3(rdram, arg_word(rdram, ctx, 0), {-v.x, -v.y, -v.z});
}

void vec3_negate(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 v = vec3_arg(rdram, ctx, 1);
    store_vec3(rdram, arg_word(rdram, ctx, 0), {-v.x, -v.y, -v.z});
}

void vec3_length(uint8_t* rdram, CpuContext* ctx) {
    // The squared length goes through the result register, where the next call picks it up.
    return_f32(ctx, length_sq(vec3_arg(rdram, ctx, 0)));
    vec_sqrt_tail(rdram, ctx);
}

void vec3_length_sq(uint8_t* rdram, CpuContext* ctx) { return_f32(ctx, length_sq(vec3_arg(rdram, ctx, 0))); }

void vec3_add_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), sum(vec3_arg(rdram, ctx, 0), vec3_arg(rdram, ctx, 1)));
}

void vec3_add(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), sum(vec3_arg(rdram, ctx, 1), vec3_arg(rdram, ctx, 2)));
}

// Computes a + b * s with a separate product, so the vector at a1 is left as it was unless it
// shares the destination's address.
void vec3_add_scaled_in_place(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 b = scaled(vec3_arg(rdram, ctx, 1), arg_float(rdram, ctx, 2));
    store_vec3(rdram, arg_word(rdram, ctx, 0), sum(vec3_arg(rdram, ctx, 0), b));
}

void vec3_add_scaled(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 b = scaled(vec3_arg(rdram, ctx, 2), arg_float(rdram, ctx, 3));
    store_vec3(rdram, arg_word(rdram, ctx, 0), sum(vec3_arg(rdram, ctx, 1), b));
}

// The result is a scalar in the float result register; nothing is written to game memory.
void vec3_dot(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 a = vec3_arg(rdram, ctx, 0);
    const Vec3 b = vec3_arg(rdram, ctx, 1);
    return_f32(ctx, (a.x * b.x + a.y * b.y) + a.z * b.z);
}

void vec3_sub_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), difference(vec3_arg(rdram, ctx, 0), vec3_arg(rdram, ctx, 1)));
}

void vec3_sub(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), difference(vec3_arg(rdram, ctx, 1), vec3_arg(rdram, ctx, 2)));
}

// One reciprocal is computed and applied to all three components. This may round differently from
// three divisions, and a zero divisor yields infinities, or NaN for components that are 0.
void vec3_div_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), scaled(vec3_arg(rdram, ctx, 0), 1.0f / arg_float(rdram, ctx, 1)));
}

// Same reciprocal method as the in-place form, with the divisor one argument later because a0
// holds the destination.
void vec3_div(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), scaled(vec3_arg(rdram, ctx, 1), 1.0f / arg_float(rdram, ctx, 2)));
}

void vec3_scale_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), scaled(vec3_arg(rdram, ctx, 0), arg_float(rdram, ctx, 1)));
}

void vec3_scale(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), scaled(vec3_arg(rdram, ctx, 1), arg_float(rdram, ctx, 2)));
}

// Right-handed order: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the operands negates
// the result. Each output component mixes several inputs, so both vectors must be loaded before
// the store when the destination is one of them.
void vec3_cross(uint8_t* rdram, CpuContext* ctx) {
    const Vec3 a = vec3_arg(rdram, ctx, 1);
    const Vec3 b = vec3_arg(rdram, ctx, 2);
    store_vec3(rdram, arg_word(rdram, ctx, 0),
               {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
}

// Calls the interpolation with 0.5, where both endpoints weigh the same, so the argument order
// matters only for rounding.
void vec3_midpoint(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), lerp(vec3_arg(rdram, ctx, 1), vec3_arg(rdram, ctx, 2), 0.5f));
}

void vec3_lerp(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0),
               lerp(vec3_arg(rdram, ctx, 1), vec3_arg(rdram, ctx, 2), arg_float(rdram, ctx, 3)));
}

// Leaves out the root, which is enough for comparing distances. Between (1, 2, 3) and (3, 5, 9) it
// returns 4 + 9 + 36 = 49; the direction of the subtraction does not matter once squared.
void vec3_distance_sq(uint8_t* rdram, CpuContext* ctx) {
    return_f32(ctx, length_sq(difference(vec3_arg(rdram, ctx, 1), vec3_arg(rdram, ctx, 0))));
}

void vec3_distance(uint8_t* rdram, CpuContext* ctx) {
    // Relies on the squared distance staying in the result register; for the value 49 the root
    // step turns it into 7.
    vec3_distance_sq(rdram, ctx);
    vec_sqrt_tail(rdram, ctx);
}

// Points from a1 to a2. When the two positions are equal the difference is zero, and `unit`
// supplies (0, 0, 1).
void vec3_direction(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), unit(difference(vec3_arg(rdram, ctx, 2), vec3_arg(rdram, ctx, 1))));
}

void vec3_normalize_in_place(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), unit(vec3_arg(rdram, ctx, 0)));
}

void vec3_normalize(uint8_t* rdram, CpuContext* ctx) {
    store_vec3(rdram, arg_word(rdram, ctx, 0), unit(vec3_arg(rdram, ctx, 1)));
}

namespace {
// Addresses need not match in number with functions: `vec_sqrt_tail` is registered twice, and both
// addresses behave identically.
const GameFunction kVec3Functions[] = {
    {0x80019F60, vec3_copy},
    {0x80019F80, vec3_set},
    {0x80019F90, vec3_negate_in_place},
    {0x80019F94, vec3_negate},
    {0x80019FC0, vec3_length},
    {0x80019FCC, vec3_length_sq},
    {0x80019FF0, vec_sqrt_tail},
    {0x8001A000, vec3_add_in_place},
    {0x8001A008, vec3_add},
    {0x8001A040, vec3_add_scaled_in_place},
    {0x8001A04C, vec3_add_scaled},
    {0x8001A090, vec3_dot},
    {0x8001A0C0, vec3_sub_in_place},
    {0x8001A0C8, vec3_sub},
    {0x8001A100, vec3_div_in_place},
    {0x8001A108, vec3_div},
    {0x8001A140, vec3_scale_in_place},
    {0x8001A148, vec3_scale},
    {0x8001A174, vec3_cross},
    {0x8001A1C0, vec3_midpoint},
    {0x8001A1C4, vec3_lerp},
    {0x8001A220, vec3_distance},
    {0x8001A22C, vec3_distance_sq},
    {0x8001A268, vec_sqrt_tail},
    {0x8001A280, vec3_direction},
    {0x8001A2AC, vec3_normalize_in_place},
    {0x8001A2B0, vec3_normalize},
};
}  // namespace

FunctionList vec3_functions() { return kVec3Functions; }

}  // namespace zrv::game
