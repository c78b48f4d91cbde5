// The derivative of the car state: attitude rates, the wheels' ground probes, and the forces summed in
// body axes (springs, dampers, downforce, side drag, surface drag, tyres) turned into accelerations.
// While the forces are summed, dydt[6..11] holds them: force at F[0..2], torque at F[3..5].
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/kernel/random.h"
#include "game/race/body_axes.h"
#include "game/race/car_dynamics.h"
#include "game/race/ground_slots.h"

namespace zrv::game {

namespace {

namespace cs = car_state;
namespace cb = car_body;
namespace dg = dynamics_globals;
namespace dd = dynamics_data;
using recomp::load_f32;
using recomp::load_u32;
using recomp::store_f32;

constexpr float kTravelLimit = 0.5f;
// Each of the four wheels carries a quarter of the mass at rest.
constexpr float kStaticShare = 0.25f;
constexpr float kMinSpringLoad = 1.0f;
// Compared with the squared ground speed, so the cap is reached at a speed of about 5.5.
constexpr float kNoiseSpeedCap = 30.0f;
// Distance along body x from the centre to the points where downforce and side drag act.
constexpr float kLever = 2.0f;
constexpr float kRollingResistance = 120.0f;
constexpr float kRollingMinSpeed = 1.0f;
constexpr float kRestSpeedSq = 1.0f;
constexpr float kRestDriveTorque = 10.0f;
constexpr uint32_t kRowBytes = 16;

uint32_t body_now(const uint8_t* rdram) { return load_u32(rdram, dg::kCurrentBody); }
float fl(const uint8_t* rdram, uint32_t addr) { return load_f32(rdram, addr); }
float local_velocity(const uint8_t* rdram, uint32_t axis) { return fl(rdram, dg::kLocalVelocity + 4 * axis); }
// Value k of the force accumulator F: force at 0..2, torque at 3..5.
uint32_t force(uint32_t accumulator, uint32_t k) { return accumulator + 4 * k; }
// The accumulator is the velocity part of dydt itself, so the forces need no storage of their own,
// but must be turned into accelerations before the function returns.
uint32_t accumulator_of(uint32_t dydt) { return cs::at(dydt, cs::kVelocity); }
void add_to(uint8_t* rdram, uint32_t addr, float v) { store_f32(rdram, addr, fl(rdram, addr) + v); }
uint32_t attachment(uint32_t body, uint32_t wheel) { return body + cb::kWheelAttachments + 12 * wheel; }
uint8_t wheel_loaded(const uint8_t* rdram, uint32_t body, uint32_t wheel) {
    return recomp::load_u8(rdram, body + cb::kWheelLoaded + wheel);
}

// The surface table's entry for the kind of ground under a wheel; 0 where it has no ground.
float surface_value(const uint8_t* rdram, uint32_t body, uint32_t wheel, uint32_t table) {
    // The 0 for a wheel off the ground means no grip, no drag and no roughness from it.
    const uint32_t triangle = ground_slot_triangle(rdram, body, wheel);
    if (triangle == 0) return 0.0f;
    return fl(rdram, table + 4 * recomp::load_u8(rdram, triangle + cb::kSurfaceKind));
}

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Removes from the vector at v its part along the unit vector u.
void remove_along(uint8_t* rdram, uint32_t v, const Vec3& u) {
    // Subtracts (a . u) u, which is right only for a u of unit length: a = (3, 4, 0) with u = (0,
    // 1, 0) leaves (3, 0, 0).
    const Vec3 a = load_vec3(rdram, v);
    const float k = dot(a, u);
    store_vec3(rdram, v, {a.x - k * u.x, a.y - k * u.y, a.z - k * u.z});
}

// A load (or force) at wheel i's attachment point, pushing along body z.
void apply_vertical(uint8_t* rdram, uint32_t accumulator, const Vec3& p, float load) {
    add_to(rdram, force(accumulator, 2), load);
    // The torque is the cross product of p and (0, 0, load), which has no part about z.
    add_to(rdram, force(accumulator, 3), p.y * load);
    add_to(rdram, force(accumulator, 4), -(p.x * load));
}

}  // namespace

// The order matters: the orientation and body-axis velocity come first because the probes and
// forces read them, the probes come before the springs that use their travel, and the spring and
// damper loads come before the tyres. Last, the sums are scaled into accelerations in place.
// Argument 0 is not read.
void car_body_derivatives(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t y = arg_word(rdram, ctx, 1), dydt = arg_word(rdram, ctx, 2);
    const uint32_t body = body_now(rdram);
    const uint32_t matrix = body + cb::kOrientation;
    const uint32_t outgoing = outgoing_area_size(7);
    GameStackFrame frame(ctx, outgoing + 64);
    // The 64 bytes are four blocks of 16: a longitudinal and a lateral force per wheel, an output
    // that is not read, and a temporary vector.
    const uint32_t long_forces = frame.at(outgoing), lat_forces = long_forces + 16;
    const uint32_t unused_out = lat_forces + 16, temp = unused_out + 16;
    const float p = fl(rdram, cs::at(y, cs::kRates)), q = fl(rdram, cs::at(y, cs::kRates + 1)),
                r = fl(rdram, cs::at(y, cs::kRates + 2));

    call_game(rdram, ctx, body_attitude_trig, y);
    call_game(rdram, ctx, body_matrix_from_state, matrix, y);
    for (uint32_t j = 0; j < 3; j++) store_f32(rdram, cs::at(dydt, j), fl(rdram, cs::at(y, cs::kVelocity + j)));
    // Refreshes the global body-axis velocity that the probe, damper, downforce and drag functions
    // read without receiving it as an argument.
    call_game(rdram, ctx, vec3_unrotate_by_mtx, dg::kLocalVelocity, cs::at(y, cs::kVelocity), matrix);

    const auto trig = [&](uint32_t k) { return fl(rdram, dg::kAttitudeTrig + 4 * k); };
    const float cp = trig(0), sp = trig(1), cr = trig(2), sr = trig(3);
    const float den = cp * (cr + sr * sr);
    const float inv = 1.0f / den;
    // Turns the body rates p, q, r into roll, pitch and yaw rates. With cp = cr = 1 and sp = sr =
    // 0 the divisor is 1 and the results are p, q and r themselves.
    store_f32(rdram, cs::at(dydt, cs::kRoll), p + sp * (r + q * sr) * inv);
    store_f32(rdram, cs::at(dydt, cs::kPitch), (q * cr * cp - r * sr * cp) * inv);
    store_f32(rdram, cs::at(dydt, cs::kYaw), (r + q * sr) * inv);

    call_game(rdram, ctx, wheel_probe_ground, y);
    const uint32_t forces = accumulator_of(dydt);
    // The functions below only add to F, so it must start from zero.
    for (uint32_t k = 0; k < 6; k++) store_f32(rdram, force(forces, k), 0.0f);
    float load[4];
    for (uint32_t i = 0; i < 4; i++) {
        // The spring goes first for each wheel: it may mark the wheel unloaded, and the damper
        // then adds nothing. Each result is read before the next call can replace it.
        call_game(rdram, ctx, suspension_spring_force, forces, i);
        const float spring = result_float(ctx);
        call_game(rdram, ctx, suspension_damper_force, y, forces, i);
        load[i] = spring + result_float(ctx);
    }
    // These take dydt and find F inside it themselves, unlike the spring and damper calls above,
    // which are given F directly.
    call_game(rdram, ctx, downforce_apply, dydt);
    call_game(rdram, ctx, side_drag_apply, y, dydt);
    call_game(rdram, ctx, surface_drag_apply, dydt);

    for (uint32_t i = 0; i < 4; i++) {
        call_game(rdram, ctx, wheel_contact_velocity, dg::kWheelLongVelocity + 4 * i, dg::kWheelLatVelocity + 4 * i,
                  y, i);
        // Wheels 0 and 1 share the first axle grip, wheels 2 and 3 the second. A wheel without
        // ground gets a grip of 0.
        const float axle_grip = fl(rdram, body + cb::kAxleGrips + (i < 2 ? 0u : 4u));
        const float grip = surface_value(rdram, body, i, dg::kSurfaceGrip) * axle_grip;
        call_game(rdram, ctx, tyre_forces, long_forces + 4 * i, lat_forces + 4 * i, unused_out, i, load[i], y, grip);
        call_game(rdram, ctx, tyre_apply_force, forces, fl(rdram, long_forces + 4 * i), fl(rdram, lat_forces + 4 * i),
                  i);
    }
    for (uint32_t i = 0; i < 4; i++) {
        call_game(rdram, ctx, wheel_spin_accel, y, i, fl(rdram, long_forces + 4 * i));
        store_f32(rdram, cs::at(dydt, cs::kSpins + i), result_float(ctx));
    }

    // The scaling is done in body axes and the result then rotated to world axes. Gravity is added
    // after that, since it acts along world z and is already an acceleration. F[3..5] still holds
    // the torque at this point.
    const float inverse_mass = fl(rdram, body + cb::kInverseMass);
    for (uint32_t j = 0; j < 3; j++) store_f32(rdram, force(forces, j), fl(rdram, force(forces, j)) * inverse_mass);
    call_game(rdram, ctx, vec3_rotate_by_mtx, temp, forces, matrix);
    const Vec3 a = load_vec3(rdram, temp);
    store_vec3(rdram, cs::at(dydt, cs::kVelocity), {a.x, a.y, a.z + fl(rdram, dd::kGravityZ)});

    // Near standstill the car neither slides sideways nor turns: it rests against the ground.
    const Vec3 v = load_vec3(rdram, cs::at(y, cs::kVelocity));
    // Adds the squares of all six speeds, linear and angular: a speed of 0.8 with a yaw rate of
    // 0.5 gives 0.64 + 0.25 = 0.89 and counts as near standstill.
    const float still = v.x * v.x + v.y * v.y + v.z * v.z + p * p + q * q + r * r;
    if (still < kRestSpeedSq && recomp::load_s32(rdram, dg::kBodyTouching) == 0 &&
        fl(rdram, body + cb::kDriveTorques) < kRestDriveTorque) {
        // Row 1 of the orientation is the body's sideways axis in world coordinates. It is taken
        // out of both the position and the velocity derivative; the state y is left alone.
        const Vec3 u = load_vec3(rdram, matrix + kRowBytes);
        remove_along(rdram, cs::at(dydt, 0), u);
        remove_along(rdram, cs::at(dydt, cs::kVelocity), u);
        // Has to come before the torque is multiplied by the inverse inertia below, or the yaw
        // acceleration would survive.
        store_f32(rdram, force(forces, 5), 0.0f);
        store_f32(rdram, cs::at(dydt, cs::kYaw), 0.0f);
    }
    // Here the rotation routine serves as a plain 3x3 product of torque and inverse inertia. The
    // result stays in body axes, like p, q and r.
    call_game(rdram, ctx, vec3_rotate_by_mtx, temp, force(forces, 3), body + cb::kInverseInertia);
    store_vec3(rdram, cs::at(dydt, cs::kRates), load_vec3(rdram, temp));
}

// Carries each wheel's attachment point into world space and casts a ray from it along the body's
// z axis, which fills in the contact point and the spring travel. It relies on the orientation
// matrix and the global body-axis velocity having been updated for this y.
void wheel_probe_ground(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t y = arg_word(rdram, ctx, 0);
    const uint32_t body = body_now(rdram);
    const uint32_t matrix = body + cb::kOrientation;
    const uint32_t outgoing = outgoing_area_size(6);
    GameStackFrame frame(ctx, outgoing + 16);
    const uint32_t point = frame.at(outgoing);
    const Vec3 origin = load_vec3(rdram, y);
    const float vx = local_velocity(rdram, 0), vy = local_velocity(rdram, 1);
    for (uint32_t i = 0; i < 4; i++) {
        // A wheel without ground hangs free: no spring, damper or tyre pushes through it.
        if (ground_slot_triangle(rdram, body, i) == 0) {
            recomp::store_u8(rdram, body + cb::kWheelLoaded + i, 0);
            continue;
        }
        call_game(rdram, ctx, vec3_rotate_by_mtx, point, attachment(body, i), matrix);
        const Vec3 w = load_vec3(rdram, point);
        store_vec3(rdram, point, {w.x + origin.x, w.y + origin.y, w.z + origin.z});
        call_game(rdram, ctx, wheel_ground_raycast, body, i, point, matrix + 2 * kRowBytes,
                  body + cb::kWheelContacts + 12 * i, body + cb::kWheelTravel + 4 * i);
        const Vec3 normal = load_vec3(rdram, body + cb::kSlotPlanes + cb::kSlotPlaneBytes * i);
        store_vec3(rdram, body + cb::kWheelGroundNormals + 12 * i, normal);
        // Rough ground shakes the travel by a random amount that grows with the square of the
        // speed: at vx = 3 and vy = 0 the share is 9 / 30 = 0.3 of n * rough, and past the cap it
        // is the whole. A random number is drawn only for wheels on rough ground.
        const float rough = surface_value(rdram, body, i, dg::kSurfaceRoughness);
        if (rough != 0.0f) {
            random_next(rdram, ctx);
            const float n = static_cast<float>(result_s32(ctx));
            float speed = vx * vx + vy * vy;
            if (speed > kNoiseSpeedCap) speed = kNoiseSpeedCap;
            add_to(rdram, body + cb::kWheelTravel + 4 * i, speed / kNoiseSpeedCap * (n * rough));
        }
        // Set again on every probe, so an unloading by the spring lasts only until the next one.
        recomp::store_u8(rdram, body + cb::kWheelLoaded + i, 1);
    }
}

void suspension_spring_force(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t forces = arg_word(rdram, ctx, 0), i = arg_word(rdram, ctx, 1);
    const uint32_t body = body_now(rdram);
    if (wheel_loaded(rdram, body, i) == 0) {
        return_f32(ctx, kMinSpringLoad);
        return;
    }
    float x = fl(rdram, body + cb::kWheelTravel + 4 * i);
    // Only the upper end is limited: a travel of 0.7 counts as 0.5, while a negative travel passes
    // through and lowers the load.
    if (x > kTravelLimit) x = kTravelLimit;
    float load = fl(rdram, body + cb::kSpringRates + 4 * i) * x +
                 fl(rdram, dd::kSpringPreloadG) * (kStaticShare * fl(rdram, body + cb::kMass));
    // A spring that would pull, or barely push, is held at 1.0 and the wheel marked unloaded. The
    // 1.0 is still applied to the body below.
    if (load < kMinSpringLoad) {
        load = kMinSpringLoad;
        recomp::store_u8(rdram, body + cb::kWheelLoaded + i, 0);
    }
    apply_vertical(rdram, forces, load_vec3(rdram, attachment(body, i)), load);
    return_f32(ctx, load);
}

void suspension_damper_force(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t y = arg_word(rdram, ctx, 0), forces = arg_word(rdram, ctx, 1), i = arg_word(rdram, ctx, 2);
    const uint32_t body = body_now(rdram);
    if (wheel_loaded(rdram, body, i) == 0) {
        return_f32(ctx, 0.0f);
        return;
    }
    const Vec3 at = load_vec3(rdram, attachment(body, i));
    const float p = fl(rdram, cs::at(y, cs::kRates)), q = fl(rdram, cs::at(y, cs::kRates + 1));
    // The vertical speed of the attachment point: the body's own plus what roll and pitch rates
    // add at that lever. The force opposes it, so a point sinking at 1 with a damper rate of 3000
    // is pushed up by 3000.
    const float w = local_velocity(rdram, 2) + p * at.y - q * at.x;
    const float f = -fl(rdram, body + cb::kDamperRates + 4 * i) * w;
    apply_vertical(rdram, forces, at, f);
    return_f32(ctx, f);
}

// Presses the body down by a front and a rear share, both growing with the square of the speed.
// The front share acts 2.0 ahead of the centre and the rear 2.0 behind, so they turn the car
// opposite ways about y and equal shares cancel.
void downforce_apply(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t forces = accumulator_of(arg_word(rdram, ctx, 0));
    const uint32_t body = body_now(rdram);
    const float vx = local_velocity(rdram, 0), vy = local_velocity(rdram, 1);
    const float q = vx * vx + fl(rdram, dd::kDownforceLateralWeight) * (vy * vy);
    const float front = fl(rdram, dd::kDownforceFrontFactor) * fl(rdram, body + cb::kFrontDownforce) * q;
    const float rear = fl(rdram, dd::kDownforceRearFactor) * fl(rdram, body + cb::kRearDownforce) * q;
    add_to(rdram, force(forces, 2), -(front + rear));
    add_to(rdram, force(forces, 4), kLever * front - kLever * rear);
}

// Sideways drag at the point 2.0 ahead of the centre.
void side_drag_apply(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t y = arg_word(rdram, ctx, 0), forces = accumulator_of(arg_word(rdram, ctx, 1));
    const float c = local_velocity(rdram, 1) + kLever * fl(rdram, cs::at(y, cs::kRates + 2));
    // c times its magnitude keeps the sign, so the force always opposes the slide: c = -3 with a
    // drag factor of 2 gives d = -18, a push of +18 and a torque of +36.
    const float d = fl(rdram, body_now(rdram) + cb::kSideDrag) * c * (c < 0.0f ? -c : c);
    add_to(rdram, force(forces, 1), -d);
    add_to(rdram, force(forces, 5), -(kLever * d));
}

// The rolling resistance pushes toward -x whichever way the car moves.
void surface_drag_apply(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t forces = accumulator_of(arg_word(rdram, ctx, 0));
    const uint32_t body = body_now(rdram);
    float sum = 0.0f;
    for (uint32_t i = 0; i < 4; i++) sum += surface_value(rdram, body, i, dg::kSurfaceDragTable);
    // The mean is over four wheels even when some are off the ground; these count as 0 and so
    // lower the drag.
    const float m = 0.25f * sum;
    const float c = fl(rdram, body + cb::kSurfaceDrag);
    for (uint32_t j = 0; j < 3; j++) {
        const float v = local_velocity(rdram, j);
        add_to(rdram, force(forces, j), -((v < 0.0f ? -v : v) * v * c * m));
    }
    const float vx = local_velocity(rdram, 0);
    if (vx > kRollingMinSpeed || vx < -kRollingMinSpeed) add_to(rdram, force(forces, 0), -kRollingResistance);
}

// Nothing calls the three below.
void ray_hit_ground_plane(uint8_t* rdram, CpuContext* ctx) {
    // Solves p.z + t d.z = 0 for the plane z = 0: a start height of 6 with d.z = -2 gives t = 3.
    // d.z must not be 0, and a negative t means the plane lies behind the ray's start.
    const Vec3 p = load_vec3(rdram, arg_word(rdram, ctx, 0)), d = load_vec3(rdram, arg_word(rdram, ctx, 1));
    const uint32_t hit = arg_word(rdram, ctx, 2), normal = arg_word(rdram, ctx, 3), parameter = arg_word(rdram, ctx, 4);
    const float t = -p.z / d.z;
    store_vec3(rdram, hit, {p.x + t * d.x, p.y + t * d.y, p.z + t * d.z});
    store_vec3(rdram, normal, {0.0f, 0.0f, 1.0f});
    store_f32(rdram, parameter, t);
}

void zero_force_stub(uint8_t*, CpuContext* ctx) { return_f32(ctx, 0.0f); }

void rear_side_drag_magnitude(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t y = arg_word(rdram, ctx, 0);
    // The sideways speed of the point 2.0 behind the centre. Squaring drops its direction: a
    // sideways velocity of 1 with a yaw rate of 2 gives c = -3 and 9 times the drag factor.
    const float c = local_velocity(rdram, 1) - kLever * fl(rdram, cs::at(y, cs::kRates + 2));
    return_f32(ctx, fl(rdram, body_now(rdram) + cb::kSideDrag) * (c * c));
}

}  // namespace zrv::game
