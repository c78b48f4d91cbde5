// The rear-wheel drivetrain: an engine with a quadratic torque curve behind a clutch that slides below
// a least engine speed, a gearbox shifted by the pad or by the rear wheels' speed, and the rev limit.
// The engine speed lives behind the CarBody; each routine runs once per race step.
#include "game/call_args.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/race/car_control.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
namespace cs = car_state;
namespace egd = engine_data;
using recomp::load_f32;
using recomp::load_s32;
using recomp::store_f32;

constexpr float kNeutralFriction = 120.0f;
constexpr float kNeutralInertia = 7.5f;
constexpr int32_t kNeutralGear = -1;

float engine_constant(const uint8_t* rdram, uint32_t addr) { return load_f32(rdram, addr); }
float engine_abs(float v) { return v < 0.0f ? -v : v; }
float rear_spin_mean(const uint8_t* rdram, uint32_t body) {
    return 0.5f * (load_f32(rdram, cs::at(body, cs::kSpins + 2)) + load_f32(rdram, cs::at(body, cs::kSpins + 3)));
}
float torque_curve(const uint8_t* rdram, uint32_t body, float e) {
    const uint32_t c = body + cb::kTorqueCurve;
    return load_f32(rdram, c) + load_f32(rdram, c + 4) * e + load_f32(rdram, c + 8) * (e * e);
}
// Gear g may be one above g when it is below the number of gears (held as a float).
bool below_top_gear(const uint8_t* rdram, uint32_t body, int32_t g) {
    return static_cast<float>(g) < load_f32(rdram, body + cb::kGearCount) - 1.0f;
}
uint32_t take(uint8_t* rdram, CpuContext* ctx, uint32_t pad, uint32_t mask) {
    call_game(rdram, ctx, take_pressed, pad, mask);
    return result_u32(ctx);
}

}  // namespace

void engine_drive_torque(uint8_t* rdram, CpuContext* ctx) {
    const float w = arg_f12(ctx);
    const uint32_t body = arg_word(rdram, ctx, 1);
    const int32_t g = arg_s32(rdram, ctx, 2);
    const float throttle = arg_float(rdram, ctx, 3);
    const uint32_t engine = body + cb::kEngineSpeed;
    const float idle = engine_constant(rdram, egd::kIdleSpeed);

    if (g == kNeutralGear) {
        // Free of the wheels the engine revs by a fixed amount per step, whatever the frame time.
        const float e = load_f32(rdram, engine);
        const float d = e > idle ? e : idle;
        const float revved = d + (torque_curve(rdram, body, d) * throttle - kNeutralFriction) / kNeutralInertia;
        const float floor = revved > idle ? revved : idle;
        const float most = engine_constant(rdram, egd::kMaxFreeSpeed);
        store_f32(rdram, engine, floor < most ? floor : most);
        return_f32(ctx, 0.0f);
        return;
    }

    const float ratio = load_f32(rdram, body + cb::kGearRatios + 4 * static_cast<uint32_t>(g));
    const float fd = load_f32(rdram, body + cb::kFinalDrive);
    const float e = engine_abs(fd * w * ratio);
    const float clutch = engine_constant(rdram, egd::kClutchSpeed);
    float o = e;
    if (e < clutch) {
        // A standing engine (0.0 after set-up) makes the ratio infinite and the clutch speed is taken.
        const float k = engine_constant(rdram, egd::kClutchRatioFactor) * (clutch / load_f32(rdram, engine));
        const float v = k > engine_constant(rdram, egd::kClutchRatioLimit) ? clutch : clutch / k;
        const float most = engine_constant(rdram, egd::kClutchMaxSpeed);
        const float wanted = throttle * v < most ? throttle * v : most;
        const float kept = clutch > wanted ? clutch : wanted;
        store_f32(rdram, engine, kept);
        const float least = engine_constant(rdram, egd::kClutchTorqueSpeed);
        o = kept > least ? kept : least;
    } else {
        store_f32(rdram, engine, e);
    }
    return_f32(ctx, ratio * fd * torque_curve(rdram, body, o) * throttle);
}

void car_update_gear(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0), pad = arg_word(rdram, ctx, 1);
    store_f32(rdram, body + cb::kCarImpact, 0.0f);
    int32_t g = load_s32(rdram, body + cb::kGear);
    if (g == kNeutralGear) return;
    // Reversing in first gear neither shifts nor meets the rev limit.
    if (pad != 0 && (load_s32(rdram, pad + pad_record::kInput) & input_flag::kRaceAStickDown) != 0 && g == 0) return;

    if ((recomp::load_u8(rdram, body + cb::kGearboxFlags) & car_record::kManualGearbox) != 0) {
        // Only a player's car has a manual gearbox; a car without a pad (the AI's) cannot shift by hand.
        if (pad != 0) {
            if (take(rdram, ctx, pad, input_flag::kRaceR) != 0 && below_top_gear(rdram, body, g)) g++;
            if (take(rdram, ctx, pad, input_flag::kRaceZ) != 0 && g >= 1) g--;
        }
    } else {
        const float w = rear_spin_mean(rdram, body);
        const uint32_t thresholds = body + cb::kUpshiftThresholds;
        if (below_top_gear(rdram, body, g) &&
            w > engine_constant(rdram, egd::kUpshiftFactor) * load_f32(rdram, thresholds + 4 * static_cast<uint32_t>(g))) {
            g++;
        }
        if (g > 0 &&
            engine_constant(rdram, egd::kDownshiftFactor) * load_f32(rdram, thresholds + 4 * static_cast<uint32_t>(g - 1)) > w) {
            g--;
        }
    }
    recomp::store_s32(rdram, body + cb::kGear, g);
    call_game(rdram, ctx, rev_limit_driven_wheels, body);
}

// The rear spins are set straight in the committed state.
void rev_limit_driven_wheels(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0);
    const float w = rear_spin_mean(rdram, body);
    const float fd = load_f32(rdram, body + cb::kFinalDrive), ratio = current_gear_ratio(rdram, body);
    if (engine_abs(w * fd * ratio) > engine_constant(rdram, egd::kRevLimitSpeed)) {
        const float l = engine_abs(engine_constant(rdram, egd::kRevLimitTarget) / (fd * ratio));
        const float s = w > 0.0f ? 1.0f : -1.0f;
        store_f32(rdram, cs::at(body, cs::kSpins + 3), l * s);
        store_f32(rdram, cs::at(body, cs::kSpins + 2), l * s);
    }
}

}  // namespace zrv::game
