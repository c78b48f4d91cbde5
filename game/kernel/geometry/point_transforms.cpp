// Points and vectors through a 4x4 matrix: p' = [x y z 1] x M, each sum formed in index order.
// Every member reads its whole input before writing, so the destination may be the input.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"

namespace zrv::game {

namespace {

struct Sums {
    float x, y, z, w;
};

// The four sums of the row vector (x, y, z, 1) times M: ((x*M[c] + y*M[4+c]) + z*M[8+c]) + M[12+c].
// Without `translate` the first three leave out their last term; w always keeps M[15].
Sums transform(const uint8_t* rdram, Vec3 p, uint32_t m, bool translate) {
    float out[4];
    for (unsigned c = 0; c < 4; c++) {
        float sum = p.x * load_mtx(rdram, m, c) + p.y * load_mtx(rdram, m, 4 + c);
        sum = sum + p.z * load_mtx(rdram, m, 8 + c);
        if (translate || c == 3) sum = sum + load_mtx(rdram, m, 12 + c);
        out[c] = sum;
    }
    return {out[0], out[1], out[2], out[3]};
}

Sums transform_arg(uint8_t* rdram, CpuContext* ctx, bool translate) {
    return transform(rdram, load_vec3(rdram, arg_word(rdram, ctx, 1)), arg_word(rdram, ctx, 2), translate);
}

void store_floats(uint8_t* rdram, uint32_t dst, std::initializer_list<float> values) {
    for (float f : values) {
        recomp::store_f32(rdram, dst, f);
        dst += 4;
    }
}

// x', y', z' times the reciprocal of w', formed once.
void store_projected(uint8_t* rdram, CpuContext* ctx, bool translate) {
    const Sums s = transform_arg(rdram, ctx, translate);
    const float r = 1.0f / s.w;
    store_floats(rdram, arg_word(rdram, ctx, 0), {s.x * r, s.y * r, s.z * r});
}

}  // namespace

void mtx_transform_point(uint8_t* rdram, CpuContext* ctx) {
    const Sums s = transform_arg(rdram, ctx, true);
    store_floats(rdram, arg_word(rdram, ctx, 0), {s.x, s.y, s.z});
}

// w' = 0 is not guarded: the reciprocal becomes an infinity and the outputs follow IEEE rules.
void mtx_project_point(uint8_t* rdram, CpuContext* ctx) { store_projected(rdram, ctx, true); }

void mtx_transform_point4(uint8_t* rdram, CpuContext* ctx) {
    const Sums s = transform_arg(rdram, ctx, true);
    store_floats(rdram, arg_word(rdram, ctx, 0), {s.x, s.y, s.z, s.w});
}

// The vertex is three signed console halfwords, each exactly representable as a float.
void mtx_transform_vertex_s16(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = arg_word(rdram, ctx, 1);
    const Vec3 p{static_cast<float>(recomp::load_s16(rdram, v)), static_cast<float>(recomp::load_s16(rdram, v + 2)),
                  static_cast<float>(recomp::load_s16(rdram, v + 4))};
    const Sums s = transform(rdram, p, arg_word(rdram, ctx, 2), true);
    store_floats(rdram, arg_word(rdram, ctx, 0), {s.x, s.y, s.z, s.w});
}

// A point on the plane w' = 0 projects to the origin instead of to infinity.
void mtx_project_point_2d(uint8_t* rdram, CpuContext* ctx) {
    const Sums s = transform_arg(rdram, ctx, true);
    const float r = s.w != 0.0f ? 1.0f / s.w : 0.0f;
    store_floats(rdram, arg_word(rdram, ctx, 0), {s.x * r, s.y * r});
}

// The rotation part over w' (which still includes M[15]).
void mtx_project_direction(uint8_t* rdram, CpuContext* ctx) { store_projected(rdram, ctx, false); }

void mtx_rotate_vector(uint8_t* rdram, CpuContext* ctx) {
    const Sums s = transform_arg(rdram, ctx, false);
    store_floats(rdram, arg_word(rdram, ctx, 0), {s.x, s.y, s.z});
}

}  // namespace zrv::game
