// Car against car, once per race step after the dynamics: every pair near enough whose boxes overlap
// gets one contact point and two passes of equal and opposite 2D impulses, one for each car's face.
// Positions are not corrected; each car keeps its strongest impact of the pass for its sound and its
// next dynamics step.
#include <cmath>

#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/module_lists.h"
#include "game/race/body_axes.h"
#include "game/race/car_dynamics.h"
#include "game/race/debug_text.h"
#include "game/race/wall_contacts.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
namespace cs = car_state;
namespace ccd = car_contact_data;
using recomp::load_f32;
using recomp::load_s32;
using recomp::store_f32;

constexpr float kCarContactNearSq = 49.0f;             // pairs farther apart than 7.0 are never tested
constexpr float kCarContactFastSq = 10.0f;      // both contact points faster than this: the fast threshold
constexpr float kCarContactSlowestApproach = -0.5f;
constexpr float kCarContactFastImpulse = 1.5f;

float contact_dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

Vec2 contact_point_velocity(const uint8_t* rdram, uint32_t body, Vec2 r) {
    const Vec2 v = load_vec2(rdram, body + cb::kVelocity);
    const float w = load_f32(rdram, cs::at(body, cs::kRates + 2));
    return {v.x - w * r.y, v.y + w * r.x};
}

// The face normal (in the box's own frame) nearest the point; a tie takes the y face.
Vec2 car_contact_face_normal(const uint8_t* rdram, Vec2 c) {
    const float dx = std::fabs(load_f32(rdram, ccd::kBoxHalfSize) - std::fabs(c.x));
    const float dy = std::fabs(load_f32(rdram, ccd::kBoxHalfSize + 4) - std::fabs(c.y));
    if (dx < dy) return {c.x > 0.0f ? 1.0f : -1.0f, 0.0f};
    return {0.0f, c.y > 0.0f ? 1.0f : -1.0f};
}

void car_contact_raise_impact(uint8_t* rdram, uint32_t body, float s) {
    if (s > load_f32(rdram, body + cb::kCarImpact)) store_f32(rdram, body + cb::kCarImpact, s);
}

struct CarContactImpulse {
    uint32_t body;
    Vec2 lever;
};

// scratch: a frame of outgoing_area_size(8) bytes followed by the normal.
void car_contact_push(uint8_t* rdram, CpuContext* ctx, CarContactImpulse to, CarContactImpulse other, uint32_t normal, float n) {
    call_game(rdram, ctx, body_apply_impulse_2d, to.body, to.lever.x, to.lever.y, other.body, other.lever.x, other.lever.y, normal, n);
}

}  // namespace

void car_collision_pass(uint8_t* rdram, CpuContext* ctx) {
    const int32_t cars = load_s32(rdram, kCarCount);
    for (int32_t i = 0; i < cars; i++) store_f32(rdram, car_record_at(static_cast<uint32_t>(i)) + car_record::kBody + cb::kCarImpact, 0.0f);
    for (int32_t i = 0; i + 1 < cars; i++) {
        for (int32_t j = i + 1; j < cars; j++) {
            call_game(rdram, ctx, car_pair_collide, car_record_at(static_cast<uint32_t>(i)) + car_record::kBody,
                      car_record_at(static_cast<uint32_t>(j)) + car_record::kBody, j);
        }
    }
}

void car_pair_collide(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg_word(rdram, ctx, 0), b = arg_word(rdram, ctx, 1);
    const Vec3 pa = load_vec3(rdram, a + cb::kPosition), pb = load_vec3(rdram, b + cb::kPosition);
    const Vec3 d{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z};
    if ((d.x * d.x + d.y * d.y) + d.z * d.z > kCarContactNearSq) return return_s32(ctx, 0);

    const uint32_t outgoing = outgoing_area_size(8);
    GameStackFrame frame(ctx, outgoing + 4 * kMtx44Size + 0x30);
    const uint32_t r = frame.at(outgoing), m2 = r + kMtx44Size, tmp = m2 + kMtx44Size;
    const uint32_t t = tmp + kMtx44Size, dv = t + 12, c = dv + 12, normal = c + 8, lever = normal + 8;
    const uint32_t ma = a + cb::kOrientation, mb = b + cb::kOrientation;
    call_game(rdram, ctx, mtx_transpose, tmp, mb);
    call_game(rdram, ctx, mtx_mul, r, ma, tmp);
    store_vec3(rdram, dv, d);
    call_game(rdram, ctx, vec3_unrotate_by_mtx, t, dv, ma);
    call_game(rdram, ctx, mtx_transpose, tmp, ma);
    call_game(rdram, ctx, mtx_mul, m2, mb, tmp);
    call_game(rdram, ctx, obb_overlap_test, r, t, ccd::kBoxHalfSize, ccd::kBoxHalfSize);
    if (result_s32(ctx) == 0) return return_s32(ctx, 0);
    call_game(rdram, ctx, box_overlap_centroid, m2, t, ccd::kBoxHalfSize, ccd::kBoxHalfSize, c);
    if (result_s32(ctx) == 0) return return_s32(ctx, 0);
    const Vec2 cp = load_vec2(rdram, c);
    debug_print_text(rdram, ctx, "contato entre carros em %f %f\n", 6, [&] {
        set_arg_u64(rdram, ctx, 2, double_bits(cp.x));
        set_arg_u64(rdram, ctx, 4, double_bits(cp.y));
    });

    call_game(rdram, ctx, vec2_rotate_by_mtx, lever, c, ma);
    const Vec2 ra = load_vec2(rdram, lever);
    const Vec2 oa = load_vec2(rdram, ma + mtx_elem(3, 0)), ob = load_vec2(rdram, mb + mtx_elem(3, 0));
    const Vec2 contact{oa.x + ra.x, oa.y + ra.y};
    const Vec2 rb{contact.x - ob.x, contact.y - ob.y};
    const Vec2 va = contact_point_velocity(rdram, a, ra), vb = contact_point_velocity(rdram, b, rb);
    const float tau = contact_dot2(va, va) > kCarContactFastSq && contact_dot2(vb, vb) > kCarContactFastSq
                          ? load_f32(rdram, ccd::kApproachThresholdFast)
                          : load_f32(rdram, ccd::kApproachThreshold);

    // First pass: A's face.
    store_vec2(rdram, normal, car_contact_face_normal(rdram, cp));
    call_game(rdram, ctx, vec2_rotate_by_mtx, normal, normal, ma);
    Vec2 n = load_vec2(rdram, normal);
    float z = contact_dot2(vb, n) - contact_dot2(va, n);
    if (z < tau) {
        if (z > kCarContactSlowestApproach) z = kCarContactSlowestApproach;
        const float s = -z * load_f32(rdram, ccd::kImpulseFactorA);
        car_contact_raise_impact(rdram, b, s);
        car_contact_raise_impact(rdram, a, s);
        float push = s;
        if (std::fabs(load_f32(rdram, ccd::kSpeedFactorA) * z) > kCarContactFastImpulse) push = -z * load_f32(rdram, ccd::kImpulseFactorAFast);
        car_contact_push(rdram, ctx, {b, {-rb.y, rb.x}}, {a, {-ra.y, ra.x}}, normal, push);
        store_vec2(rdram, normal, {-n.x, -n.y});
        car_contact_push(rdram, ctx, {a, {-ra.y, ra.x}}, {b, {-rb.y, rb.x}}, normal, push);
    }

    // Second pass: B's face, with the contact velocities from before the first pass.
    store_vec2(rdram, lever, rb);
    call_game(rdram, ctx, vec2_unrotate_by_mtx, lever, lever, mb);
    store_vec2(rdram, normal, car_contact_face_normal(rdram, load_vec2(rdram, lever)));
    call_game(rdram, ctx, vec2_rotate_by_mtx, normal, normal, mb);
    n = load_vec2(rdram, normal);
    z = contact_dot2(va, n) - contact_dot2(vb, n);
    if (z < tau) {
        if (z > kCarContactSlowestApproach) z = kCarContactSlowestApproach;
        const float s = -z * load_f32(rdram, ccd::kImpulseFactorB);
        car_contact_raise_impact(rdram, a, s);
        car_contact_raise_impact(rdram, b, s);
        float push = s;
        if (std::fabs(load_f32(rdram, ccd::kSpeedFactorB) * z) > kCarContactFastImpulse) push = -z * load_f32(rdram, ccd::kImpulseFactorBFast);
        car_contact_push(rdram, ctx, {a, {-ra.y, ra.x}}, {b, {rb.y, -rb.x}}, normal, push);
        store_vec2(rdram, normal, {-n.x, -n.y});
        car_contact_push(rdram, ctx, {b, {-rb.y, rb.x}}, {a, {ra.y, -ra.x}}, normal, push);
    }
    return_s32(ctx, 1);
}

// Changes only the receiving body; the pair's second call pushes the other one back.
void body_apply_impulse_2d(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t b1 = arg_word(rdram, ctx, 0), b2 = arg_word(rdram, ctx, 3);
    const Vec2 q1{arg_float(rdram, ctx, 1), arg_float(rdram, ctx, 2)};
    const Vec2 q2{arg_float(rdram, ctx, 4), arg_float(rdram, ctx, 5)};
    const Vec2 n = load_vec2(rdram, arg_word(rdram, ctx, 6));
    const float numerator = arg_float(rdram, ctx, 7);
    const float a1 = contact_dot2(q1, n), a2 = contact_dot2(q2, n);
    const float m1 = load_f32(rdram, b1 + cb::kInverseMass), m2 = load_f32(rdram, b2 + cb::kInverseMass);
    const float self = load_f32(rdram, ccd::kInertiaFactorSelf) * load_f32(rdram, b1 + cb::kInverseYawInertia);
    const float other = load_f32(rdram, ccd::kInertiaFactorOther) * load_f32(rdram, b2 + cb::kInverseYawInertia);
    const float j = numerator / (m1 + m2 + self * a1 * a1 + other * a2 * a2);
    const uint32_t v = b1 + cb::kVelocity, w = cs::at(b1, cs::kRates + 2);
    store_f32(rdram, v, load_f32(rdram, v) + n.x * m1 * j);
    store_f32(rdram, v + 4, load_f32(rdram, v + 4) + n.y * m1 * j);
    store_f32(rdram, w, load_f32(rdram, w) + self * j * a1);
}

void polygon_debug_print(uint8_t* rdram, CpuContext* ctx) {
    const int32_t count = static_cast<int32_t>(arg_word(rdram, ctx, 0));
    const uint32_t points = arg_word(rdram, ctx, 1);
    debug_print_text(rdram, ctx, "poligono de %d pontos\n", 2, [&] { set_arg(rdram, ctx, 1, static_cast<uint32_t>(count)); });
    for (int32_t k = 0; k < count; k++) {
        const Vec2 p = load_vec2(rdram, points + 8 * static_cast<uint32_t>(k));
        debug_print_text(rdram, ctx, "  %f %f\n", 6, [&] {
            set_arg_u64(rdram, ctx, 2, double_bits(p.x));
            set_arg_u64(rdram, ctx, 4, double_bits(p.y));
        });
    }
}

namespace {
const GameFunction kCarContactFunctions[] = {
    {0x8001AB00u, box_clear_of_plane},
    {0x8001AC10u, box_one_side_of_plane},
    {0x8001ADA0u, wall_edge_classify},
    {0x8001B254u, wall_apply_impulse},
    {0x8001B3F0u, body_apply_impulse_2d},
    {0x8001B508u, body_rates_from_spin},
    {0x8001B5D0u, wall_impact_response},
    {0x8001BF84u, wall_find_contact},
    {0x8001C034u, wall_window_drop_front},
    {0x8001C0B8u, wall_window_drop_back},
    {0x8001C140u, wall_window_add_back},
    {0x8001C294u, wall_window_add_front},
    {0x8001C3ECu, wall_window_init},
    {0x8001C52Cu, wall_window_update},
    {0x8001C814u, obb_overlap_test},
    {0x8001D100u, vec2_rotate_by_mtx},
    {0x8001D148u, vec2_unrotate_by_mtx},
    {0x8001D190u, polygon_clip_halfplane},
    {0x8001D3E0u, polygon_debug_print},
    {0x8001D46Cu, box_overlap_centroid},
    {0x8001D640u, car_pair_collide},
    {0x8001DEA0u, car_collision_pass},
};
}  // namespace

FunctionList car_contact_functions() { return kCarContactFunctions; }

}  // namespace zrv::game
