// Single vectors turned about an axis, with the precise sine and cosine.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/sdk/sdk_trig.h"

namespace zrv::game {

// v (in place) times the column-vector rotation matrix of (axis, angle): clockwise seen from the
// axis tip, the opposite sense to mtx_from_euler. The axis must be a unit vector.
void vec3_rotate_about_axis(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const float angle = arg_float(rdram, ctx, 1);
    const Vec3 a = load_vec3(rdram, arg_word(rdram, ctx, 2));
    const float s = call_game_f12(rdram, ctx, sin_f, angle);
    const float c = call_game_f12(rdram, ctx, cos_f, angle);
    const float k = 1.0f - c;
    const Vec3 p = load_vec3(rdram, v);
    const float xk = a.x * k;
    const float ky = k * a.y;
    const float x = (p.x * ((xk * a.x) + c) + p.y * (a.y * xk + a.z * s)) + p.z * ((xk * a.z) - s * a.y);
    const float y = (p.x * (a.y * xk - a.z * s) + p.y * ((ky * a.y) + c)) + p.z * ((ky * a.z) + a.x * s);
    const float z = (p.x * ((xk * a.z) + s * a.y) + p.y * ((ky * a.z) - a.x * s)) + p.z * (((k * a.z) * a.z) + c);
    store_vec3(rdram, v, {x, y, z});
}

// (x, y) in place: x' = s*y + c*x, y' = c*y - s*x; (1, 0) becomes (c, -s).
void vec2_rotate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 0);
    const float angle = arg_float(rdram, ctx, 1);
    const float s = call_game_f12(rdram, ctx, sin_f, angle);
    const float c = call_game_f12(rdram, ctx, cos_f, angle);
    const float x = recomp::load_f32(rdram, v), y = recomp::load_f32(rdram, v + 4);
    recomp::store_f32(rdram, v, s * y + c * x);
    recomp::store_f32(rdram, v + 4, c * y - s * x);
}

}  // namespace zrv::game
