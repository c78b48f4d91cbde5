// The computer driver's pedal and steering handed to the car body: the gear, the steering angle, the
// rear wheels' drive torque (with a low-speed limiter that pulses it) and the brakes.
#include "game/call_args.h"
#include "game/race/ai_driver.h"
#include "game/race/car_control.h"

namespace zrv::game {

namespace {

namespace ai = car_ai;
namespace ac = ai_constants;
namespace cb = car_body;
using recomp::load_f32;
using recomp::store_f32;

// These match the values kept in car_ai::kPedal; coasting (0) has no name here because it fails
// both pedal tests and so gets no drive and the idle brakes.
constexpr int32_t kControlsPedalAccelerate = 1, kControlsPedalBrake = 2, kControlsPedalReverse = 3;
constexpr float kControlsLimiterDistance = 50.0f;
constexpr uint16_t kControlsLimiterPeriod = 32;
constexpr float kControlsDriveBias = 100.0f;
constexpr float kControlsBrakingFront = 1000.0f;
constexpr float kControlsIdleFront = 20.0f, kControlsIdleRear = 100.0f;
constexpr int32_t kControlsCheapIdsBelow = 17;

float control_constant(const uint8_t* rdram, uint32_t offset) { return load_f32(rdram, ac::at(offset)); }
// Wheel arrays hold four consecutive f32, front pair first, so callers add 8 to reach the rear
// pair.
void controls_set_wheel_pair(uint8_t* rdram, uint32_t addr, float a, float b) {
    store_f32(rdram, addr, a);
    store_f32(rdram, addr + 4, b);
}

// Below its limit speed the torque is cut on every 32nd pass and scaled on the others.
float controls_pulsed(const uint8_t* rdram, float q, float scale) {
    // The counter moves once per ai_step_all, so limited cars are cut on the same pass: at 64 the
    // result is 0, at 65 it is q * scale.
    return recomp::load_u16(rdram, ai_globals::kFrameCounter) % kControlsLimiterPeriod == 0 ? 0.0f : q * scale;
}

}  // namespace

void ai_apply_controls(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const int32_t pedal = arg_s32(rdram, ctx, 1);
    const float steer = arg_float(rdram, ctx, 2);
    const uint32_t body = car + car_record::kBody;
    call_game(rdram, ctx, car_update_gear, body, 0u);
    store_f32(rdram, body + cb::kWallImpact, 0.0f);
    store_f32(rdram, body + cb::kSteerAngle, steer);
    // Only the front pair is final here; the rear pair is written by both branches below.
    controls_set_wheel_pair(rdram, body + cb::kDriveTorques, 0.0f, 0.0f);

    const uint32_t rear_drive = body + cb::kDriveTorques + 8;
    if (pedal == kControlsPedalAccelerate || pedal == kControlsPedalReverse) {
        // The engine is fed the mean spin of the two driven wheels, 2 and 3, in f12, with the
        // throttle that ai_target_speed stored earlier in the frame.
        const float w = 0.5f * (load_f32(rdram, car_state::at(body, car_state::kSpins + 2)) +
                                load_f32(rdram, car_state::at(body, car_state::kSpins + 3)));
        set_arg_f12(ctx, w);
        call_game(rdram, ctx, engine_drive_torque, 0u, body, recomp::load_s32(rdram, body + cb::kGear),
                  load_f32(rdram, car + ai::kThrottle));
        float q = result_float(ctx);
        const int32_t id = recomp::load_s32(rdram, race_setup::slot_car(race_setup::kCurrent,
                                                                        static_cast<uint32_t>(recomp::load_s32(rdram, car + ai::kIndex))));
        const bool special = id == 33 || id == 34;
        const float speed = load_f32(rdram, car + car_record::kSpeed);
        if (pedal == kControlsPedalReverse) {
            q = -q;
            // Ids 0 to 16 reverse with the full torque, ids from 17 on with half, and 33 and 34
            // with their own factor.
            if (id >= kControlsCheapIdsBelow) q = q * (special ? control_constant(rdram, ac::kSpecialReverse) : 0.5f);
        } else if (load_f32(rdram, car + car_progress::kTrackDistance) > kControlsLimiterDistance) {
            // The limiter stays off for the first 50 units of track distance; the special ids have
            // two speed bands with different scales, the others one.
            if (special) {
                if (speed < control_constant(rdram, ac::kSpecialLowLimit)) {
                    q = controls_pulsed(rdram, q, 0.5f);
                } else if (speed < control_constant(rdram, ac::kSpecialHighLimit)) {
                    q = controls_pulsed(rdram, q, control_constant(rdram, ac::kSpecialThrottle));
                }
            } else if (speed < control_constant(rdram, ac::kLowSpeedLimit)) {
                q = controls_pulsed(rdram, q, 0.5f);
            }
        }
        // The bias is added per wheel after halving: q = 600 gives 400 each, a cut pass still
        // gives 100, and a reverse q of -600 gives -200.
        controls_set_wheel_pair(rdram, rear_drive, q * 0.5f + kControlsDriveBias, q * 0.5f + kControlsDriveBias);
    } else {
        controls_set_wheel_pair(rdram, rear_drive, 0.0f, 0.0f);
    }

    const uint32_t brakes = body + cb::kBrakeTorques;
    if (pedal == kControlsPedalBrake) {
        controls_set_wheel_pair(rdram, brakes, kControlsBrakingFront, kControlsBrakingFront);
        controls_set_wheel_pair(rdram, brakes + 8, control_constant(rdram, ac::kRearBrakes), control_constant(rdram, ac::kRearBrakes + 4));
    } else {
        // Released brakes are not zero: the wheels keep a small torque, larger at the rear.
        controls_set_wheel_pair(rdram, brakes, kControlsIdleFront, kControlsIdleFront);
        controls_set_wheel_pair(rdram, brakes + 8, kControlsIdleRear, kControlsIdleRear);
    }
}

}  // namespace zrv::game
