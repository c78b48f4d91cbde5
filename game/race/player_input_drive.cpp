// A human player's pad turned into the body's control inputs once per race step: the gear, a steering
// angle that depends on the speed and grows into a slide, drive torque on the rear wheels, and brakes
// that scale with the grip each wheel had (or the engine braking the rear wheels).
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/input_records.h"
#include "game/kernel/math_types.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/vec3.h"
#include "game/race/body_axes.h"
#include "game/race/car_control.h"
#include "game/race/race_loop.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
namespace cs = car_state;
namespace stg = steering_data;
using recomp::load_f32;
using recomp::load_s32;
using recomp::store_f32;

constexpr float kBoostFactor = 1.5f;
constexpr float kCatchupDistance = 25.0f;
constexpr float kIdleFrontBrake = 20.0f;
constexpr float kReverseLock = 0.5f;
constexpr float kTableTopSpeed = 140.0f;
constexpr float kTableSpeedStep = 10.0f;
constexpr float kBrakingLock = 1.5f;
constexpr float kSlideSteerCap = 0.5f;
constexpr int kAcosDigits = 26;

float drive_abs(float v) { return v < 0.0f ? -v : v; }
float drive_max(float a, float b) { return a > b ? a : b; }

// Wheel values lie as four consecutive floats, front pair first, so one call sets an axle: offset
// 0 for the front, 8 for the rear.
void set_pair(uint8_t* rdram, uint32_t addr, float v) {
    store_f32(rdram, addr, v);
    store_f32(rdram, addr + 4, v);
}

// Versus mode's catch-up: the trailing one of cars 0 and 1 gets more torque.
bool trails_other_car(const uint8_t* rdram, uint32_t car) {
    // Meaningful for cars 0 and 1 only, since any other car would be compared with car 0. A gap of
    // exactly 25 does not count.
    const uint32_t other = car == car_record_at(0) ? car_record_at(1) : car_record_at(0);
    return load_f32(rdram, other + car_progress::kTrackDistance) - load_f32(rdram, car + car_progress::kTrackDistance) >
           kCatchupDistance;
}

// Interpolates linearly between table entries 10 speed units apart: 37 blends entries 3 and 4 with
// weight 0.7. The stored inverse must match kTableSpeedStep, and speeds just under 140 read entry
// 14, so the table needs 15 entries.
float steer_lock_factor(const uint8_t* rdram, float sp) {
    if (sp < 0.0f) return kReverseLock;
    if (sp >= kTableTopSpeed) return load_f32(rdram, stg::kLockFast);
    const float step_inv = load_f32(rdram, stg::kTableStepInv);
    const int32_t i = trunc_to_s32(sp * step_inv);
    const float low = load_f32(rdram, stg::kLockTable + 4 * static_cast<uint32_t>(i));
    const float high = load_f32(rdram, stg::kLockTable + 4 * static_cast<uint32_t>(i + 1));
    return low + (sp - kTableSpeedStep * static_cast<float>(i)) * step_inv * (high - low);
}

}  // namespace

void player_drive_input(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pad = arg_word(rdram, ctx, 1), car = arg_word(rdram, ctx, 2);
    const uint32_t body = car + car_record::kBody;
    const float w = 0.5f * (load_f32(rdram, cs::at(body, cs::kSpins + 2)) + load_f32(rdram, cs::at(body, cs::kSpins + 3)));
    const uint32_t flags = recomp::load_u32(rdram, pad + pad_record::kInput);

    // The gear has to be updated before it is read below, so that torque and engine braking use
    // this step's gear.
    call_game(rdram, ctx, car_update_gear, body, pad);
    store_f32(rdram, body + cb::kWallImpact, 0.0f);
    call_game(rdram, ctx, deadzone_square_curve, pad, load_f32(rdram, pad + pad_record::kReplayStickX));
    const float s = result_float(ctx);
    // The shaped stick value replaces the raw one in the pad record, so the field must be refilled
    // before the next step or the curve would be applied twice.
    store_f32(rdram, pad + pad_record::kReplayStickX, s);
    call_game(rdram, ctx, player_update_steering, body, s, flags & input_flag::kRaceB);
    set_pair(rdram, body + cb::kDriveTorques, 0.0f);

    const int32_t gear = load_s32(rdram, body + cb::kGear);
    const bool reverse = (flags & input_flag::kRaceAStickDown) != 0;
    const uint32_t rear_drive = body + cb::kDriveTorques + 8;
    // Stick down with a forward gear still engaged cancels the throttle; in gear 0 it lets the
    // torque through, to be negated below.
    if ((flags & input_flag::kRaceA) != 0 && !(gear != 0 && reverse)) {
        // The wheel speed travels in f12, and the 0u fills the first argument slot so that body
        // and gear land in the second and third.
        set_arg_f12(ctx, w);
        call_game(rdram, ctx, engine_drive_torque, 0u, body, gear, 1.0f);
        float t = result_float(ctx);
        if (load_s32(rdram, stg::kNameBonusCarFlag) != 0 && car == car_record_at(0) &&
            (recomp::load_u8(rdram, car + car_record::kGearboxFlags) & car_record::kManualGearbox) == 0 &&
            (flags & input_flag::kRaceR) != 0) {
            t = t * kBoostFactor;
        }
        if (current_game_mode(rdram) == game_mode::kVersus &&
            load_s32(rdram, race_setup::kCurrent + race_setup::kVersusOption) != 0 && trails_other_car(rdram, car)) {
            t = t * load_f32(rdram, stg::kCatchupFactor);
        }
        if (reverse && gear == 0) t = -t;
        // Both factors can apply together, and the axle torque is split evenly: 100 boosted to 150
        // gives each rear wheel 75.
        set_pair(rdram, rear_drive, 0.5f * t);
    } else {
        // The engine speed still follows; the torque of no throttle is 0.
        set_arg_f12(ctx, w);
        call_game(rdram, ctx, engine_drive_torque, 0u, body, gear, 0.0f);
        set_pair(rdram, rear_drive, 0.0f);
    }

    const uint32_t brakes = body + cb::kBrakeTorques, limits = body + cb::kFrictionLimits;
    // Each axle brakes by the larger friction limit of its two wheels: limits 300 and 500 with
    // factor 0.8 put 400 on both. Throttle torque set above stays in force while braking.
    if ((flags & input_flag::kRaceB) != 0) {
        const float front = load_f32(rdram, body + cb::kBrakeFactors) *
                            drive_max(load_f32(rdram, limits + 4), load_f32(rdram, limits));
        const float rear = load_f32(rdram, body + cb::kBrakeFactors + 4) *
                           drive_max(load_f32(rdram, limits + 12), load_f32(rdram, limits + 8));
        set_pair(rdram, brakes, front);
        set_pair(rdram, brakes + 8, rear);
        return;
    }
    set_pair(rdram, brakes, kIdleFrontBrake);
    float engine_brake = 0.0f;
    // The ratio counts twice, once for engine speed and once for torque: final drive 4, gear ratio
    // 2, w = 10 and factor 0.1 give 8 * (0.1 * 80) = 64.
    if (load_f32(rdram, rear_drive) == 0.0f) {
        const float fd = load_f32(rdram, body + cb::kFinalDrive), g = current_gear_ratio(rdram, body);
        engine_brake = fd * g * (load_f32(rdram, stg::kEngineBrakeFactor) * drive_abs(w * fd * g));
    }
    set_pair(rdram, brakes + 8, engine_brake);
}

// Works in the body's own frame, where v.x is forward speed and v.y sideways speed. Positive stick
// yields a negative angle.
void player_update_steering(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0);
    const float s = arg_float(rdram, ctx, 1);
    const uint32_t braking = arg_word(rdram, ctx, 2);
    GameStackFrame frame(ctx, outgoing_area_size(3) + 32);
    const uint32_t v_at = frame.at(outgoing_area_size(3)), u_at = v_at + 16;
    call_game(rdram, ctx, vec3_unrotate_by_mtx, v_at, cs::at(body, cs::kVelocity), body + cb::kOrientation);
    call_game(rdram, ctx, vec3_normalize, u_at, v_at);
    const Vec3 v = load_vec3(rdram, v_at), u = load_vec3(rdram, u_at);

    const float sp = load_f32(rdram, stg::kSpeedFactor) * v.x;
    float t = load_f32(rdram, body + cb::kMaxSteerAngle) * steer_lock_factor(rdram, sp);
    if (braking != 0) t = t * kBrakingLock;
    const float a = call_game_f12(rdram, ctx, acos_by_doubling, u.x);

    // Steering into the slide may go as far as half the slide angle, up to the cap.
    float target;
    // The arc cosine has no sign, so v.y supplies the slide's side. For v.y < 0, a = 0.8, t = 0.3
    // and positive stick, half the slide, -0.4, beats -0.3 and stays inside the -0.5 cap. Steering
    // the other way gets the plain lock t, uncapped.
    if (v.y < 0.0f || a == 0.0f) {
        const float c = v.y < 0.0f ? -a : a;
        if (s > 0.0f) {
            const float inner = 0.5f * c < -t ? 0.5f * c : -t;
            target = inner > -kSlideSteerCap ? inner : -kSlideSteerCap;
        } else {
            target = t;
        }
    } else if (s > 0.0f) {
        target = -t;
    } else {
        const float inner = 0.5f * a > t ? 0.5f * a : t;
        target = inner < kSlideSteerCap ? inner : kSlideSteerCap;
    }
    // A centred stick falls into the s <= 0 branches, but this factor makes its angle 0.
    store_f32(rdram, body + cb::kSteerAngle, target * drive_abs(s));
}

// The arc cosine digit by digit: each doubling of the angle (c -> 2c^2 - 1, or its mirror) yields the
// next base-2 digit of acos(x) / pi.
void acos_by_doubling(uint8_t* rdram, CpuContext* ctx) {
    const float x = arg_f12(ctx);
    if (drive_abs(x) < load_f32(rdram, stg::kAcosSmallInput)) {
        return_f32(ctx, load_f32(rdram, stg::kAcosOfZero));
        return;
    }
    if (x == 1.0f) {
        return_f32(ctx, 0.0f);
        return;
    }
    if (x == -1.0f) {
        return_f32(ctx, load_f32(rdram, stg::kAcosOfMinusOne));
        return;
    }
    // For x = 0.5, c alternates between 0.5 and -0.5, so the digits are 0, 1, 0, 1 and the sum
    // nears 1/3, a third of a half turn. An input rounded slightly above 1 never turns negative
    // and gives 0; one below -1 sets every digit.
    float c = x, sum = 0.0f, weight = 0.5f;
    for (int k = 0; k < kAcosDigits; k++) {
        if (c < 0.0f) {
            sum = sum + weight;
            c = 1.0f - 2.0f * (c * c);
        } else {
            c = 2.0f * (c * c) - 1.0f;
        }
        weight = weight * 0.5f;
    }
    return_f32(ctx, load_f32(rdram, stg::kAcosScale) * sum);
}

}  // namespace zrv::game
