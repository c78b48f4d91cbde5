// The tyres: the velocity of each wheel's attachment point in the wheel's axes, longitudinal and lateral
// forces from combined sliding under a saturating friction curve, where they act on the body, and the
// wheel's spin acceleration. Front wheels turn with the steering angle; the rear ones keep body axes.
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/kernel/table_trig.h"
#include "game/kernel/vec3.h"
#include "game/race/car_control.h"
#include "game/sdk/sdk_trig.h"

namespace zrv::game {

namespace {

namespace cs = car_state;
namespace cb = car_body;
namespace dg = dynamics_globals;
namespace tyd = tyre_data;
using recomp::load_f32;
using recomp::store_f32;

// Turns the motion of car and wheels into tyre forces and wheel spin. wheel_contact_velocity gives
// a wheel's two sliding speeds, tyre_forces makes two forces from speeds, spin and load,
// tyre_apply_force adds them to the body's force and torque sums, and wheel_spin_accel uses the
// longitudinal one to change the spin. The car is not an argument: it is read from kCurrentBody,
// which has to be set first. tyre_forces likewise takes the wheel speeds from dynamics_globals, so
// they must be in place before it runs.
constexpr float kCurveKnee = 3.0f;
constexpr float kMinLoad = 1.0f;
constexpr float kMaxLoad = 1000.0f;
constexpr float kCorneringFactor = 25.0f;
constexpr float kBlendAngleFactor = 0.5f;

uint32_t tyre_body(const uint8_t* rdram) { return recomp::load_u32(rdram, dg::kCurrentBody); }
float tyre_abs(float v) { return v < 0.0f ? -v : v; }
// Wheels 0 and 1 are the steered front pair; 2 and 3 are the rear pair, which wheel_spin_accel
// gives the inertia of the drive train.
bool is_steered(uint32_t wheel) { return wheel < 2; }
uint32_t tyre_attachment(uint32_t body, uint32_t wheel) { return body + cb::kWheelAttachments + 12 * wheel; }

struct SteerTrig {
    float c, s;
};
SteerTrig steer_trig(uint8_t* rdram, CpuContext* ctx, uint32_t body) {
    const float d = load_f32(rdram, body + cb::kSteerAngle);
    const float c = call_game_f12(rdram, ctx, cos_from_table, d);
    return {c, call_game_f12(rdram, ctx, sin_from_table, d)};
}

}  // namespace

// The gear number indexes the ratio table directly and without a range check, so it must not be
// negative.
float current_gear_ratio(const uint8_t* rdram, uint32_t body) {
    return load_f32(rdram, body + cb::kGearRatios + 4 * static_cast<uint32_t>(recomp::load_s32(rdram, body + cb::kGear)));
}

void wheel_contact_velocity(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t long_out = arg_word(rdram, ctx, 0), lat_out = arg_word(rdram, ctx, 1);
    const uint32_t y = arg_word(rdram, ctx, 2), i = arg_word(rdram, ctx, 3);
    const uint32_t body = tyre_body(rdram);
    const Vec3 v = load_vec3(rdram, dg::kLocalVelocity);
    const Vec3 w = load_vec3(rdram, cs::at(y, cs::kRates));
    const Vec3 p = load_vec3(rdram, tyre_attachment(body, i));
    // These are the x and y parts of v + w x p, the velocity of a point on a turning body. The
    // vertical part is left out because it causes no sliding.
    float l = v.x + w.y * p.z - w.z * p.y;
    float t = v.y + w.z * p.x - w.x * p.z;
    if (is_steered(i)) {
        const SteerTrig st = steer_trig(rdram, ctx, body);
        // Turns the velocity by the steering angle into the wheel's axes. The result needs its own
        // variable, as the next line still uses the old l. At a quarter turn, (0, 5) in body axes
        // becomes 5 along the wheel and 0 across it.
        const float turned_l = l * st.c + t * st.s;
        t = t * st.c - l * st.s;
        l = turned_l;
    }
    store_f32(rdram, long_out, l);
    store_f32(rdram, lat_out, t);
}

// (w - u) / u with u the rolling spin of speed v, kept off zero (a standstill counts as backwards).
void tyre_spin_ratio(uint8_t* rdram, CpuContext* ctx) {
    const float v = arg_f12(ctx), w = arg_f14(ctx);
    const uint32_t i = arg_word(rdram, ctx, 2);
    // With radius 0.5 and speed 10 the rolling spin is 20, so a spin of 22 gives 0.1 and a locked
    // wheel -1. Driving backwards, -20 and -22 also give 0.1: the sign tells faster or slower than
    // rolling, not the direction.
    float u = v / load_f32(rdram, tyre_body(rdram) + cb::kWheelRadii + 4 * i);
    const float least = load_f32(rdram, tyd::kSpinRatioMinSpeed);
    if (tyre_abs(u) < least) u = u > 0.0f ? least : -least;
    return_f32(ctx, (w - u) / u);
}

// The clamp keeps the result between 25 and 25000: a load of 400 gives 10000, while 0.2 counts as
// 1 and 2000 as 1000.
void tyre_load_stiffness(uint8_t*, CpuContext* ctx) {
    float n = arg_f12(ctx);
    if (n < kMinLoad) n = kMinLoad;
    if (n > kMaxLoad) n = kMaxLoad;
    return_f32(ctx, kCorneringFactor * n);
}

void tyre_forces(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t fl_out = arg_word(rdram, ctx, 0), ft_out = arg_word(rdram, ctx, 1), i = arg_word(rdram, ctx, 3);
    const float load = arg_float(rdram, ctx, 4);
    const uint32_t y = arg_word(rdram, ctx, 5);
    const float grip = arg_float(rdram, ctx, 6);
    const uint32_t body = tyre_body(rdram);
    const float vl = load_f32(rdram, dg::kWheelLongVelocity + 4 * i), vt = load_f32(rdram, dg::kWheelLatVelocity + 4 * i);

    call_game(rdram, ctx, vec3_dot, body + cb::kOrientation + 16, body + cb::kWheelGroundNormals + 12 * i);
    const float tilt = result_float(ctx);
    float along = tyre_abs(vl);
    // The lower bound keeps the division below finite at a standstill and limits how large the
    // sideways slip can get at low speed.
    if (along < load_f32(rdram, tyd::kSlideMinSpeed)) along = load_f32(rdram, tyd::kSlideMinSpeed);
    const float a = vt / along - load_f32(rdram, tyd::kSlopeSlideFactor) * tilt;
    // tyre_spin_ratio is called directly, so its arguments are placed by hand where it reads them:
    // the two floats in f12 and f14 and the wheel as argument 2.
    set_arg_f12(ctx, vl);
    set_arg_f14(ctx, load_f32(rdram, cs::at(y, cs::kSpins + i)));
    set_arg(rdram, ctx, 2, i);
    tyre_spin_ratio(rdram, ctx);
    const float k = result_float(ctx);
    const float cl = call_game_f12(rdram, ctx, tyre_load_stiffness, load);
    const float ck = load_f32(rdram, body + cb::kLongStiffness + 4 * i);
    const float slide = call_game_f12(rdram, ctx, sqrt_f, (cl * a) * (cl * a) + (ck * k) * (ck * k));

    const float limit = load * grip;
    const float least_limit = load_f32(rdram, tyd::kMinFrictionLimit);
    // Expresses the combined slide as a share of the available friction; the floor avoids dividing
    // by zero for a wheel without load.
    const float norm = slide / (limit > least_limit ? limit : least_limit);
    float curve = 1.0f;
    if (tyre_abs(norm) < kCurveKnee) {
        const float d = load_f32(rdram, tyd::kFrictionCurveD), e = load_f32(rdram, tyd::kFrictionCurveE);
        // The curve rises from 0 with slope 1 and is bent by the two loaded coefficients. From the
        // knee on it stays at 1, which means full use of the friction limit.
        curve = norm * ((1.0f - d * tyre_abs(norm)) + e * d * (norm * norm));
    }
    // Wheels run 0..3, so after each odd wheel its axle holds the sum of both.
    const uint32_t use = body + cb::kFrictionUse + 4 * (i / 2);
    store_f32(rdram, use, (i % 2 == 0) ? curve : load_f32(rdram, use) + curve);
    store_f32(rdram, body + cb::kFrictionLimits + 4 * i, limit);

    // The lateral stiffness share grows from Cl / Ck at no slide to 1 at full slide.
    float blend = 1.0f;
    if (!(norm > load_f32(rdram, tyd::kStiffnessBlendLimit))) {
        const float ck_floor = ck > least_limit ? ck : least_limit;
        const float r = cl / ck_floor;
        // With r = 0.4, a norm of 0 gives cosine 1 and blend 0.4; cosine 0 gives 0.7, and cosine
        // -1 gives 1.
        blend = 0.5f * ((1.0f + r) - (1.0f - r) * call_game_f12(rdram, ctx, cos_f, kBlendAngleFactor * norm));
    }
    float n = call_game_f12(rdram, ctx, sqrt_f, k * k + (blend * a) * (blend * a));
    if (n < load_f32(rdram, tyd::kMinSlideNorm)) n = load_f32(rdram, tyd::kMinSlideNorm);
    // Scales the slip direction to the friction limit. For k = 0.03, blend * a = 0.04, limit 100
    // and curve 0.5, n is 0.05 and the forces are 30 and -40 forwards, together 50. The lower
    // bound on n avoids a division by zero, and without slip both forces are 0.
    const float g = limit / n;
    // As k is relative to the direction of travel, the sign of vl turns it back into a force along
    // the wheel. A speed of 0 counts as backwards, as in tyre_spin_ratio.
    store_f32(rdram, fl_out, k * curve * g * (vl > 0.0f ? 1.0f : -1.0f));
    store_f32(rdram, ft_out, -blend * a * curve * g);
}

void tyre_apply_force(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t forces = arg_word(rdram, ctx, 0), i = arg_word(rdram, ctx, 3);
    const float fl = arg_float(rdram, ctx, 1), ft = arg_float(rdram, ctx, 2);
    const uint32_t body = tyre_body(rdram);
    // A wheel without load adds nothing to the sums.
    if (recomp::load_u8(rdram, body + cb::kWheelLoaded + i) == 0) return;
    const Vec3 p = load_vec3(rdram, tyre_attachment(body, i));
    // The force acts lower than the attachment point by the wheel's travel, which sets the lever
    // arm for the first two torques.
    const float zc = p.z - load_f32(rdram, body + cb::kWheelTravel + 4 * i);
    float fx = fl, fy = ft;
    if (is_steered(i)) {
        const SteerTrig st = steer_trig(rdram, ctx, body);
        // The reverse of the rotation in wheel_contact_velocity, from the wheel's axes back to the
        // body's.
        fx = fl * st.c - ft * st.s;
        fy = ft * st.c + fl * st.s;
    }
    // Adds to what is already there so that the wheels sum up; the caller has to provide the
    // starting values.
    const auto add = [&](uint32_t k, float v) { store_f32(rdram, forces + 4 * k, load_f32(rdram, forces + 4 * k) + v); };
    add(0, fx);
    add(1, fy);
    // Entries 3 to 5 are the torque p x F with no vertical force, so entry 2 is not touched. For
    // p.x = 1.5, zc = -0.5, fx = 0 and fy = 100 they grow by 50, 0 and 150.
    add(3, -fy * zc);
    add(4, zc * fx);
    add(5, p.x * fy - p.y * fx);
}

void wheel_spin_accel(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t y = arg_word(rdram, ctx, 0), i = arg_word(rdram, ctx, 1);
    const float fl = arg_float(rdram, ctx, 2);
    const uint32_t body = tyre_body(rdram);
    const float g = current_gear_ratio(rdram, body), fd = load_f32(rdram, body + cb::kFinalDrive);
    const float wheel_inertia = load_f32(rdram, body + cb::kWheelInertia);
    const float drive_inertia =
        0.5f * ((load_f32(rdram, body + cb::kEngineInertia) * (fd * fd) * (g * g) + 2.0f * wheel_inertia) +
                (fd * fd) * load_f32(rdram, body + cb::kDrivelineInertia));
    const float inertia = is_steered(i) ? wheel_inertia : drive_inertia;
    const float w = load_f32(rdram, cs::at(y, cs::kSpins + i));
    const float sign = w > 0.0f ? 1.0f : -1.0f;
    const float brake = load_f32(rdram, body + cb::kBrakeTorques + 4 * i);
    const float drive = load_f32(rdram, body + cb::kDriveTorques + 4 * i);
    const float radius = load_f32(rdram, body + cb::kWheelRadii + 4 * i);
    float acc = drive / drive_inertia - sign * tyre_abs(brake) / inertia - radius * fl / inertia;
    // A brake that holds the wheel lets it come to rest rather than spin it backwards.
    const float hold = load_f32(rdram, tyd::kBrakeHoldSpin);
    // Applies only when the brake outweighs both the road's torque and the drive. At half the hold
    // spin the acceleration is halved, and at 0 it vanishes, so the wheel stays at rest.
    if (brake > tyre_abs(radius * fl) && brake >= drive && tyre_abs(w) < hold) acc = acc * tyre_abs(w) / hold;
    const float most = load_f32(rdram, tyd::kMaxWheelAccel);
    // Limits the size of the acceleration and keeps its sign.
    if (tyre_abs(acc) > most) acc = acc > 0.0f ? most : -most;
    return_f32(ctx, acc);
}

}  // namespace zrv::game
