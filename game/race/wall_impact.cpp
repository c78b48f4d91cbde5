// A car that has reached a wall edge: its velocity is damped, a face contact pushes it off the wall,
// and one 2D impulse along the wall's normal at the contact point changes its velocity and yaw rate.
// The yaw rate is exchanged with the body rates through the attitude (roll and pitch) of the state.
#include <cmath>

#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/race/car_dynamics.h"
#include "game/race/debug_text.h"
#include "game/race/wall_contacts.h"
#include "game/sdk/sdk_trig.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
namespace cs = car_state;
namespace we = wall_edge;
namespace wd = wall_data;
using recomp::load_f32;
using recomp::load_s32;
using recomp::store_f32;

constexpr float kWallDamping = 0.9f;
// This is a velocity rather than a distance: a face contact adds it along the wall's normal once
// the damping is done.
constexpr float kWallPush = 0.5f;

// Sine and cosine of roll, then of pitch, in the order of the floats at kAttitudeTrig.
// wall_impact_response has to store them before either rate conversion below reads them.
struct WallTrig {
    float sr, cr, sp, cp;
};

WallTrig load_wall_trig(const uint8_t* rdram) {
    return {load_f32(rdram, wd::kAttitudeTrig), load_f32(rdram, wd::kAttitudeTrig + 4), load_f32(rdram, wd::kAttitudeTrig + 8),
            load_f32(rdram, wd::kAttitudeTrig + 12)};
}

float impact_dot3(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// Normal velocity of the point at offset c from the centre, turning at yaw rate r.
float wall_normal_velocity(Vec2 n, Vec2 v, float r, Vec2 c) { return n.x * (v.x - r * c.y) + n.y * (v.y + r * c.x); }

void wall_damp_velocity(uint8_t* rdram, uint32_t state) {
    const uint32_t v = cs::at(state, cs::kVelocity);
    const Vec3 d = load_vec3(rdram, v);
    store_vec3(rdram, v, {d.x * kWallDamping, d.y * kWallDamping, d.z * kWallDamping});
}

// Writes only while the field is exactly zero, so the first non-zero speed stays and later
// contacts leave it alone.
void wall_set_impact_speed(uint8_t* rdram, uint32_t body, float vn) {
    if (load_f32(rdram, body + cb::kWallImpact) == 0.0f) store_f32(rdram, body + cb::kWallImpact, vn);
}

void wall_print_moving_away(uint8_t* rdram, CpuContext* ctx, float vn) {
    // The %f takes a double, which fills argument words 2 and 3. Word 1 is skipped because a
    // double starts on an even word, hence four words in all.
    debug_print_text(rdram, ctx, "muro: o ponto de contato se afasta (%f)\n", 4, [&] { set_arg_u64(rdram, ctx, 2, double_bits(vn)); });
}

// Hands over c turned by a quarter, (-c.y, c.x). Its dot product with the normal is what one unit
// of yaw rate adds to the normal velocity at c, in agreement with wall_normal_velocity.
void wall_impulse_at(uint8_t* rdram, CpuContext* ctx, uint32_t state, uint32_t body, Vec2 c, uint32_t normal, uint32_t rates, float vn) {
    const uint32_t outgoing = outgoing_area_size(7);
    GameStackFrame frame(ctx, outgoing);
    call_game(rdram, ctx, wall_apply_impulse, state, body, -c.y, c.x, normal, rates, vn);
}

}  // namespace

// Undoes the conversion at the end of wall_apply_impulse. There both w.y and w.z contain the yaw
// rate; w.z + w.y * sr cancels the second rate and leaves yaw rate * cp * (cr + sr * sr), which k
// divides out. The two must stay exact inverses, or even a zero impulse would change the spin.
void body_rates_from_spin(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = arg_word(rdram, ctx, 0), state = arg_word(rdram, ctx, 1);
    const WallTrig t = load_wall_trig(rdram);
    const Vec3 w = load_vec3(rdram, cs::at(state, cs::kRates));
    const float k = 1.0f / (t.cp * (t.cr + t.sr * t.sr));
    const float turn = w.z + w.y * t.sr;
    store_f32(rdram, out, w.x + t.sp * turn * k);
    store_f32(rdram, out + 4, (w.y * t.cr * t.cp - w.z * t.sr * t.cp) * k);
    store_f32(rdram, out + 8, turn * k);
}

// The impulse is never weaker than 1 in size before the division by the effective mass.
void wall_apply_impulse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0), body = arg_word(rdram, ctx, 1);
    const Vec2 q{arg_float(rdram, ctx, 2), arg_float(rdram, ctx, 3)};
    const Vec2 n = load_vec2(rdram, arg_word(rdram, ctx, 4));
    const Vec3 rates = load_vec3(rdram, arg_word(rdram, ctx, 5));
    float k = load_f32(rdram, wd::kImpulseFactor) * arg_float(rdram, ctx, 6);
    // 0.3 becomes 1, -0.4 becomes -1 and -2.5 stays; exactly 0 falls to the second test and
    // becomes -1.
    if (k > 0.0f && k < 1.0f) k = 1.0f;
    if (k <= 0.0f && k > -1.0f) k = -1.0f;
    const float m = q.x * n.x + q.y * n.y;
    const float inverse_mass = load_f32(rdram, body + cb::kInverseMass);
    const float inverse_yaw = load_f32(rdram, body + cb::kInverseYawInertia);
    // With a unit normal in the ground plane, the normal velocity at the contact point changes by
    // exactly k. For inverse mass 1, inverse yaw inertia 2, m 0.5 and k 3, j is 3 / 1.5 = 2: the
    // centre gains 2 and the turn adds 2 * 2 * 0.5 * 0.5 = 1.
    const float j = k / (inverse_mass + inverse_yaw * m * m);
    const uint32_t v = cs::at(state, cs::kVelocity);
    store_f32(rdram, v, load_f32(rdram, v) + j * inverse_mass * n.x);
    store_f32(rdram, v + 4, load_f32(rdram, v + 4) + j * inverse_mass * n.y);
    const float yaw_rate = rates.z + inverse_yaw * j * m;
    const WallTrig t = load_wall_trig(rdram);
    const uint32_t w = cs::at(state, cs::kRates);
    // Only the yaw rate has changed; the other two rates go back as body_rates_from_spin gave
    // them.
    store_f32(rdram, w, rates.x - t.sp * yaw_rate);
    store_f32(rdram, w + 4, rates.y + t.cp * t.sr * yaw_rate);
    store_f32(rdram, w + 8, t.cr * t.cp * yaw_rate - t.sr * rates.y);
}

void wall_impact_response(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t edge = arg_word(rdram, ctx, 0), body = arg_word(rdram, ctx, 1), state = arg_word(rdram, ctx, 2);
    const uint32_t m = body + cb::kOrientation;
    const float trig[4] = {
        call_game_f12(rdram, ctx, sin_f, load_f32(rdram, cs::at(state, cs::kRoll))),
        call_game_f12(rdram, ctx, cos_f, load_f32(rdram, cs::at(state, cs::kRoll))),
        call_game_f12(rdram, ctx, sin_f, load_f32(rdram, cs::at(state, cs::kPitch))),
        call_game_f12(rdram, ctx, cos_f, load_f32(rdram, cs::at(state, cs::kPitch))),
    };
    // Must precede body_rates_from_spin and the impulse, which take the attitude from here and not
    // from the state.
    for (uint32_t k = 0; k < 4; k++) store_f32(rdram, wd::kAttitudeTrig + 4 * k, trig[k]);
    for (uint32_t row = 0; row < 2; row++) {
        const uint32_t axis = wd::kFlatAxes + 0x10 * row;
        store_vec3(rdram, axis, {load_mtx(rdram, m, 4 * row), load_mtx(rdram, m, 4 * row + 1), 0.0f});
        call_game(rdram, ctx, vec3_normalize_in_place, axis);
    }
    GameStackFrame frame(ctx, outgoing_area_size(2) + 16);
    const uint32_t rates = frame.at(outgoing_area_size(2));
    call_game(rdram, ctx, body_rates_from_spin, rates, state);
    const float yaw_rate = load_f32(rdram, rates + 8);

    // An address inside the edge, so the impulse sees the normal as flipped below.
    const uint32_t normal = edge + we::kPlane;
    const Vec3 position = load_vec3(rdram, cs::at(state, cs::kPosition));
    const Vec2 velocity = load_vec2(rdram, cs::at(state, cs::kVelocity));
    if (load_s32(rdram, edge + we::kState) == we::kEdgeLine) {
        Vec3 n = load_vec3(rdram, normal);
        float e = impact_dot3(n, position) - load_f32(rdram, edge + we::kPlaneOffset);
        // Turns the plane to face the car's centre, so that a positive normal velocity means
        // leaving the wall. With normal (1, 0, 0), offset 5 and the centre at x = 3, e is -2;
        // negating normal and offset keeps the same line and gives e = 2.
        if (e < 0.0f) {
            n = {-n.x, -n.y, -n.z};
            store_vec3(rdram, normal, n);
            store_f32(rdram, edge + we::kPlaneOffset, -load_f32(rdram, edge + we::kPlaneOffset));
            e = -e;
        }
        const float f = load_f32(rdram, wd::kBoxHalfSize) * impact_dot3(n, load_vec3(rdram, m + mtx_elem(0, 0)));
        const float h = load_f32(rdram, wd::kBoxHalfSize + 4) * impact_dot3(n, load_vec3(rdram, m + mtx_elem(1, 0)));
        // Index i also selects the entry of kBoxCorners below, so both must list the corners in
        // the same order.
        const float distances[4] = {std::fabs(e + f + h), std::fabs(e + f - h), std::fabs(e - f + h), std::fabs(e - f - h)};
        // Nearest and second nearest corner; when none lies below the search start, corners 0 and 1.
        float best = load_f32(rdram, wd::kCornerSearchStart), second = best;
        uint32_t nearest = 0, next = 1;
        for (uint32_t i = 0; i < 4; i++) {
            if (distances[i] < best) {
                // The old nearest corner moves down to second. With a search start above them all,
                // distances 0.5, 0.2, 3 and 2.7 end with nearest 1 and next 0.
                second = best;
                next = nearest;
                best = distances[i];
                nearest = i;
            } else if (distances[i] < second) {
                second = distances[i];
                next = i;
            }
        }
        const Vec3 forward = load_vec3(rdram, wd::kFlatAxes), left = load_vec3(rdram, wd::kFlatAxes + 0x10);
        const auto corner_offset = [&](uint32_t i) {
            const Vec2 t = load_vec2(rdram, wd::kBoxCorners + 8 * i);
            return Vec2{t.x * forward.x + t.y * left.x, t.x * forward.y + t.y * left.y};
        };
        Vec2 c = corner_offset(nearest);
        float vn = wall_normal_velocity({n.x, n.y}, velocity, yaw_rate, c);
        // The nearest corner may be swinging away while the car turns; the second nearest is then
        // tried in its place.
        if (vn > 0.0f) {
            c = corner_offset(next);
            vn = wall_normal_velocity({n.x, n.y}, velocity, yaw_rate, c);
        }
        wall_damp_velocity(rdram, state);
        const uint32_t v = cs::at(state, cs::kVelocity);
        const Vec3 damped = load_vec3(rdram, v);
        // Applied even when no impulse follows. An x velocity of -10 against normal (1, 0, 0) is
        // damped to -9 and pushed to -8.5, while vn still comes from the -10 read earlier.
        store_vec3(rdram, v, {damped.x + kWallPush * n.x, damped.y + kWallPush * n.y, damped.z + kWallPush * n.z});
        if (vn > 0.0f) return wall_print_moving_away(rdram, ctx, vn);
        wall_set_impact_speed(rdram, body, vn);
        wall_impulse_at(rdram, ctx, state, body, c, normal, rates, vn);
        return;
    }

    // Here the contact point is the end of the wall itself, not a corner of the car.
    const uint32_t end = load_s32(rdram, edge + we::kState) == we::kThroughA ? edge + we::kA : edge + we::kB;
    const Vec2 point = load_vec2(rdram, end);
    const Vec2 r{point.x - position.x, point.y - position.y};
    wall_damp_velocity(rdram, state);
    const Vec3 n = load_vec3(rdram, normal);
    // Unlike the face contact, this reads the velocity after damping.
    float vn = wall_normal_velocity({n.x, n.y}, load_vec2(rdram, cs::at(state, cs::kVelocity)), yaw_rate, r);
    if (vn > 0.0f) {
        wall_print_moving_away(rdram, ctx, vn);
        // A separating end point still gets an impulse, as if it were approaching at speed 1.
        vn = -1.0f;
    }
    wall_set_impact_speed(rdram, body, vn);
    wall_impulse_at(rdram, ctx, state, body, r, normal, rates, vn);
}

}  // namespace zrv::game
