// Tyres, engine and gearbox, the player's driving input, the pose after the dynamics and the body
// set-up, on the flat floor of the dynamics fixture; and a car set up from its parameter entry that
// drives off under race steps.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/kernel/input_records.h"
#include "game/race/car_control.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"
#include "game/race/skid_marks.h"
#include "game/race/surface_tracker.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/test_code_table.h"
#include "tests/race/car_body_fixture.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
namespace fx = zrv::test::car_body_fixture;

namespace {

namespace cs = car_state;
namespace cb = car_body;
namespace dg = dynamics_globals;
namespace td = tyre_data;
namespace ed = engine_data;
namespace sd = steering_data;
namespace pd = pose_data;
namespace cp = car_params;

constexpr float kPi = fx::kPi;

// Each test works on emulated memory, with car 0 standing level at the origin and facing +x. The
// helpers below store inputs in the car's fields, run one game function through Call and read the
// result back, from a register or from memory. Nothing is reset between two calls in the same
// test, so a field that one call changes is the next call's input unless the test stores it again.
class CarControl : public zrv::test::RaceTest {
protected:
    // Both members are addresses in the emulated memory, not host pointers, so they stay valid
    // when SetUp refills the memory behind them.
    const uint32_t body = car(0) + car_record::kBody;
    const uint32_t pad0 = input_block::pad(input_block::kLive, 0);

    void SetUp() override {
        RaceTest::SetUp();
        zrv::test::install_test_functions({{dg::kDerivativesAddress, car_body_derivatives}});
        fx::seed_constants(rdram);
        fx::seed_drive_data(rdram);
        fx::build_floor(rdram, kTrackData);
        // This Call runs nothing; place_car needs a context to work with, and the Call supplies
        // one.
        Call setup(rdram);
        fx::place_car(rdram, &setup.ctx, car(0), 0.0f, 0.0f, 0.0f);
        // tyre_spin_ratio and tyre_apply_force get no body argument, yet their results depend on
        // this car's fields, so the current body has to be stored before a test calls them.
        recomp::store_u32(rdram, dg::kCurrentBody, body);
    }
    void set(uint32_t addr, float v) { recomp::store_f32(rdram, addr, v); }
    // The index counts state values, not bytes; cs::at turns it into an address. Wheels 0 and 1
    // are the front axle, 2 and 3 the driven rear axle.
    void set_spin(uint32_t wheel, float w) { set(cs::at(body, cs::kSpins + wheel), w); }
    void set_gearbox(int32_t gears, int32_t gear) {
        set(body + cb::kGearCount, static_cast<float>(gears));
        // The gear is a signed integer while the gear count beside it is stored as a float. Gears
        // count from 0, so the top gear of five is 4, and -1 is neutral.
        recomp::store_s32(rdram, body + cb::kGear, gear);
        const float ratios[7] = {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.9f, 0.8f};
        for (uint32_t k = 0; k < 7; k++) set(body + cb::kGearRatios + 4 * k, ratios[k]);
        // Upshift thresholds come out as 20, 35, 50, 65, 80 and 95, in units of rear wheel spin.
        // The shift cases further down depend on these numbers: the 17 and 18 there lie on either
        // side of half of 35.
        for (uint32_t k = 0; k < 6; k++) set(body + cb::kUpshiftThresholds + 4 * k, 20.0f + 15.0f * static_cast<float>(k));
        set(body + cb::kFinalDrive, 3.5f);
        set(body + cb::kEngineInertia, 0.2f);
        set(body + cb::kDrivelineInertia, 0.1f);
    }
    float spin_ratio(float v, float w, uint32_t wheel) {
        return Call(rdram).arg_f12(v).arg_f14(w).arg(wheel).run(tyre_spin_ratio).f0();
    }
    // Longitudinal and lateral force of wheel 0 at load 2450 and grip 1 for these wheel velocities.
    std::pair<float, float> tyre(float vl, float vt, float w, float load = 2450.0f, uint32_t wheel = 0) {
        set(dg::kWheelLongVelocity + 4 * wheel, vl);
        set(dg::kWheelLatVelocity + 4 * wheel, vt);
        set_spin(wheel, w);
        // A normal pointing straight up keeps the wheel's contact plane level, so the forces of
        // one call do not depend on a normal left by another.
        store_vec3(rdram, body + cb::kWheelGroundNormals + 12 * wheel, {0.0f, 0.0f, 1.0f});
        const uint32_t out = kScratch;
        // Load and grip travel as raw float bits in integer arguments. Three results are written
        // and the third is ignored here. The call also updates the body's friction use and
        // friction limits, which several tests read afterwards instead of the returned forces.
        Call(rdram).arg(out).arg(out + 4).arg(out + 8).arg(wheel).arg_float_bits(load).arg(body).arg_float_bits(1.0f).run(tyre_forces);
        return {f32(out), f32(out + 4)};
    }
    float spin_accel(uint32_t wheel, float fl) { return Call(rdram).arg(body).arg(wheel).arg_float_bits(fl).run(wheel_spin_accel).f0(); }
    float torque(float w, int32_t gear, float throttle) {
        // The cast keeps the bit pattern of gear -1, so neutral reaches the function as a signed
        // -1. The call also rewrites the body's engine speed; a test that compares two torques
        // must therefore store the same engine speed before each.
        return Call(rdram).arg_f12(w).arg(body).arg(static_cast<uint32_t>(gear)).arg_float_bits(throttle).run(engine_drive_torque).f0();
    }
    float engine_speed() const { return f32(body + cb::kEngineSpeed); }
    int32_t gear() const { return s32(body + cb::kGear); }
    void update_gear(uint32_t pad) { Call(rdram).arg(body).arg(pad).run(car_update_gear); }
    // The whole input word is replaced, so flags of an earlier press do not linger. A manual gear
    // update removes the shift flags from this word, which is why tests press again before every
    // run.
    void press(uint32_t input) {
        recomp::store_u32(rdram, pad0 + pad_record::kInput, input);
        recomp::store_u32(rdram, pad0 + pad_record::kConsumed, 0);
    }
    void drive() { Call(rdram).arg(input_block::kLive).arg(pad0).arg(car(0)).run(player_drive_input); }
    // The car's yaw stays 0, so +x of the velocity is ahead and +y is to its left. Stick -1 steers
    // left and gives a positive angle; stick 1 gives a negative one.
    float steer(Vec3 velocity, float stick, uint32_t braking = 0) {
        store_vec3(rdram, cs::at(body, cs::kVelocity), velocity);
        Call(rdram).arg(body).arg_float_bits(stick).arg(braking).run(player_update_steering);
        return f32(body + cb::kSteerAngle);
    }
    float acos_doubling(float x) { return Call(rdram).arg_f12(x).run(acos_by_doubling).f0(); }
};

// ---- Tyres ----

TEST_F(CarControl, SpinRatioAndForcesOfARollingAndOfAStandingWheel) {
    // With radius 0.3 the ratio follows w / (v / r) - 1, where v / r is kept at least 1.0 in size.
    // Here 10 / 10 - 1 = 0. Below, a standstill divides by -1, so 2 / -1 - 1 = -3, and a locked
    // wheel at 0.2 gives 0 / 1 - 1 = -1.
    EXPECT_EQ(spin_ratio(3.0f, 10.0f, 0), 0.0f);  // w = v / r
    const auto rolling = tyre(3.0f, 0.0f, 10.0f);
    EXPECT_EQ(rolling.first, 0.0f);
    EXPECT_EQ(rolling.second, 0.0f);
    // A standstill counts against -spin_ratio_min_speed, and its force takes the sign -1.
    EXPECT_EQ(spin_ratio(0.0f, 2.0f, 0), -3.0f);
    EXPECT_EQ(spin_ratio(0.2f, 0.0f, 0), -1.0f);  // 0.2 / 0.3 is below the least speed 1.0
    // Standing, 0.5 / -1 - 1 = -1.5; creeping ahead, -0.5 / 1 - 1 = -1.5 as well. Equal ratios
    // leave only the sign taken from the direction of travel, so the two forces must be exact
    // opposites.
    const float standing = tyre(0.0f, 0.0f, 0.5f).first;
    const float creeping = tyre(1e-6f, 0.0f, -0.5f).first;  // the same ratio -1.5, moving ahead
    EXPECT_GT(standing, 0.0f);
    EXPECT_EQ(standing, -creeping);
}

TEST_F(CarControl, FrictionCurveAndCorneringStiffness) {
    // Loads 0.5 and 1.0 give the same stiffness, so a load under 1.0 counts as 1.0 and a nearly
    // unloaded wheel keeps some stiffness.
    for (const auto& c : {std::pair{0.5f, 25.0f}, std::pair{1.0f, 25.0f}, std::pair{2000.0f, 25000.0f}}) {
        EXPECT_EQ(Call(rdram).arg_f12(c.first).run(tyre_load_stiffness).f0(), c.second) << c.first;
    }
    // Load 100 and grip 1: a spin ratio of 1 against stiffness 300 is a normalised slide of exactly 3.
    set(body + cb::kLongStiffness, 300.0f);
    tyre(3.0f, 0.0f, 20.0f, 100.0f);
    // Friction use is kept per axle, front at +0 and rear at +4, while friction limits are kept
    // per wheel. The limit is load times grip, here 100 x 1.
    EXPECT_EQ(f32(body + cb::kFrictionUse), 1.0f);
    EXPECT_EQ(f32(body + cb::kFrictionLimits), 100.0f);
    tyre(3.0f, 0.0f, 19.999f, 100.0f);  // just below the knee
    EXPECT_NEAR(f32(body + cb::kFrictionUse), 1.0f, 1e-4f);
    EXPECT_LT(f32(body + cb::kFrictionUse), 1.0f);
    // The odd wheel adds its share to the axle's.
    set(body + cb::kLongStiffness + 4, 300.0f);
    // The even wheel has to come first: it starts the axle's sum afresh, dropping the value of
    // nearly 1.0 left by the call above, and the odd wheel then adds its own 1.0. If wheel 0 added
    // too, the sum would end near 3.
    tyre(3.0f, 0.0f, 20.0f, 100.0f);
    tyre(3.0f, 0.0f, 20.0f, 100.0f, 1);
    EXPECT_EQ(f32(body + cb::kFrictionUse), 2.0f);
}

TEST_F(CarControl, AnUnloadedWheelRecordsItsGripButPushesNothing) {
    recomp::store_u8(rdram, body + cb::kWheelLoaded + 2, 0);
    tyre(1.0f, 2.0f, 0.0f, 1.0f, 2);
    EXPECT_EQ(f32(body + cb::kFrictionLimits + 8), 1.0f);
    // Wheel 2 belongs to the rear axle, so its use lands at +4, while its own limit sits at +8
    // above. Both are recorded even though its loaded flag is 0.
    EXPECT_GT(f32(body + cb::kFrictionUse + 4), 0.0f);
    const uint32_t forces = kScratch + 0x40;
    // The six floats are the force x, y, z followed by the torque x, y, z. Zeroing them first
    // makes any push by the unloaded wheel visible.
    for (uint32_t k = 0; k < 6; k++) set(forces + 4 * k, 0.0f);
    Call(rdram).arg(forces).arg_float_bits(500.0f).arg_float_bits(300.0f).arg(2).run(tyre_apply_force);
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(f32(forces + 4 * k), 0.0f) << k;
    // Loaded, the same forces act at the contact point below the rear wheel's attachment.
    recomp::store_u8(rdram, body + cb::kWheelLoaded + 2, 1);
    set(body + cb::kWheelTravel + 8, 0.1f);
    Call(rdram).arg(forces).arg_float_bits(500.0f).arg_float_bits(300.0f).arg(2).run(tyre_apply_force);
    // The contact point is (-1.5, 0.8, -0.4) from the centre: the rear left attachment, lowered by
    // the travel of 0.1. The torque is the cross product of that arm with the force (500, 300, 0),
    // which gives (120, -200, -850).
    const float zc = -0.3f - 0.1f;
    EXPECT_EQ(f32(forces), 500.0f);
    EXPECT_EQ(f32(forces + 4), 300.0f);
    EXPECT_EQ(f32(forces + 12), -300.0f * zc);
    EXPECT_EQ(f32(forces + 16), zc * 500.0f);
    EXPECT_EQ(f32(forces + 20), -1.5f * 300.0f - 0.8f * 500.0f);
}

TEST_F(CarControl, BrakeHoldAndNeutralInertia) {
    set_gearbox(5, 0);
    set(body + cb::kBrakeTorques, 100.0f);
    // Front wheel, inertia 7: unheld the brake gives -100 / 7; held below 1.0 it scales by |w|.
    set_spin(0, 0.5f);
    EXPECT_FLOAT_EQ(spin_accel(0, 0.0f), -100.0f / 7.0f * 0.5f);
    set_spin(0, 0.0f);
    // At rest the scaled brake is zero, so braking alone cannot turn a standing wheel backwards.
    EXPECT_EQ(spin_accel(0, 0.0f), 0.0f);
    set_spin(0, 2.0f);
    EXPECT_FLOAT_EQ(spin_accel(0, 0.0f), -100.0f / 7.0f);
    // The tyre's torque above the brake's lets the wheel spin on.
    set_spin(0, 0.5f);
    // The tyre's torque is 0.3 x 400 = 120 against the brake's 100, so the scaling by |w| no
    // longer applies although the spin is 0.5. The full brake and the tyre add up to -220 / 7,
    // about -31.4.
    EXPECT_FLOAT_EQ(spin_accel(0, 400.0f), 100.0f / -7.0f - 0.3f * 400.0f / 7.0f);
    // A driven wheel: with the engine in gear 0 (ratio 3) and in neutral (ratio 0).
    set(body + cb::kDriveTorques + 8, 100.0f);
    const float fd2 = 3.5f * 3.5f;
    // Each driven wheel carries half of the axle's inertia: the engine's 0.2 seen through final
    // drive and gear ratio squared, 7 for each of the two wheels, and the driveline's 0.1 through
    // the final drive squared. That is 37.275 / 2 in gear 0. In neutral the engine's term vanishes
    // and 15.225 / 2 remains, so the same torque spins the wheel up faster.
    EXPECT_FLOAT_EQ(spin_accel(2, 0.0f), 100.0f / (0.5f * (0.2f * fd2 * 9.0f + 14.0f + fd2 * 0.1f)));
    recomp::store_s32(rdram, body + cb::kGear, -1);
    EXPECT_FLOAT_EQ(spin_accel(2, 0.0f), 100.0f / (0.5f * (14.0f + fd2 * 0.1f)));
}

// ---- Engine and gearbox ----

TEST_F(CarControl, EngineInNeutralAndAtTheClutch) {
    set_gearbox(5, -1);
    set(body + cb::kEngineSpeed, 100.0f);
    EXPECT_EQ(torque(0.0f, -1, 0.0f), 0.0f);
    EXPECT_EQ(engine_speed(), 84.0f);  // 120 / 7.5 less per call
    set(body + cb::kEngineSpeed, 60.0f);
    torque(0.0f, -1, 0.0f);
    // One more step of 16 would lead from 60 to 44, so the idle speed of 50 takes over.
    EXPECT_EQ(engine_speed(), 50.0f);  // not below idle
    // In gear from the set-up's engine speed 0.0: the clutch speed, the curve read at 150.
    set(body + cb::kTorqueCurve, 100.0f);
    set(body + cb::kTorqueCurve + 4, 0.5f);
    set(body + cb::kTorqueCurve + 8, -0.001f);
    set(body + cb::kEngineSpeed, 0.0f);
    // The torque curve is a quadratic whose three coefficients were stored just above: 100 + 75 -
    // 22.5 = 152.5 at 150. Through first gear and final drive this becomes 3 x 3.5 x 152.5 =
    // 1601.25.
    const float curve150 = 100.0f + 0.5f * 150.0f + -0.001f * (150.0f * 150.0f);
    EXPECT_EQ(torque(0.0f, 0, 1.0f), 3.0f * 3.5f * curve150 * 1.0f);
    // Two speeds are at work at the clutch: the engine speed is stored as 100 while the torque was
    // read from the curve at 150.
    EXPECT_EQ(engine_speed(), 100.0f);
    // Throttle 0: no torque, and the engine follows the wheels above the clutch speed.
    EXPECT_EQ(torque(20.0f, 0, 0.0f), 0.0f);
    // The wheels turn the engine at 3.5 x 20 x 3 = 210, which is above the clutch speed of 100 and
    // is therefore taken as it stands.
    EXPECT_EQ(engine_speed(), 3.5f * 20.0f * 3.0f);
}

TEST_F(CarControl, AutomaticAndManualShifts) {
    struct Case {
        int32_t gear;
        float spin;
        uint32_t input;
        bool manual;
        int32_t expected;
    };
    // Automatic cases compare the rear spin with the thresholds of set_gearbox. From gear 2 the
    // car drops to 1 below 35 / 2 = 17.5, so 17 shifts and 18 does not. The reversing flag blocks
    // the upshift from gear 0 only. In the manual cases R and Z together cancel out, and a shift
    // past the top or below gear 0 is ignored.
    const Case cases[] = {
        {4, 500.0f, 0, false, 4},   // top gear of five
        {0, 0.0f, 0, false, 0},     // first gear
        {0, 21.0f, 0, false, 1},    // past the first threshold
        {2, 17.0f, 0, false, 1},    // below half the threshold of gear 1
        {2, 18.0f, 0, false, 2},
        {0, 21.0f, input_flag::kRaceAStickDown, false, 0},  // reversing in first gear holds it
        {2, 500.0f, input_flag::kRaceAStickDown, false, 3},
        {1, 0.0f, input_flag::kRaceR | input_flag::kRaceZ, true, 1},
        {1, 0.0f, input_flag::kRaceR, true, 2},
        {4, 0.0f, input_flag::kRaceR, true, 4},
        {0, 0.0f, input_flag::kRaceZ, true, 0},
    };
    for (const Case& c : cases) {
        set_gearbox(5, c.gear);
        set_spin(2, c.spin);
        set_spin(3, c.spin);
        recomp::store_u8(rdram, body + cb::kGearboxFlags, c.manual ? car_record::kManualGearbox : 0);
        set(body + cb::kCarImpact, 3.0f);
        press(c.input);
        update_gear(pad0);
        EXPECT_EQ(gear(), c.expected) << c.gear << " " << c.spin << " " << c.input;
        // A gear update also clears the strength of the last car contact, in automatic and manual
        // alike; the 3.0 stored before each case makes that visible.
        EXPECT_EQ(f32(body + cb::kCarImpact), 0.0f);
        if (c.manual) {
            // The shift flags are taken out of the pad's word, so one press moves a single gear
            // even if the same word is read again.
            EXPECT_EQ(recomp::load_u32(rdram, pad0 + pad_record::kInput) & (input_flag::kRaceR | input_flag::kRaceZ), 0u);
        }
    }
    // The rev limit: held in reverse in first gear, applied in gear 2.
    recomp::store_u8(rdram, body + cb::kGearboxFlags, 0);
    // A gear count of 1 leaves no higher gear to escape to, so the limiter has to act. The limit
    // is 4500 over the whole ratio: 4500 / 5.25, about 857, in gear 2, and about 429 in gear 0. A
    // spin of 1000 exceeds both, yet in reverse it is left alone.
    for (const int32_t g : {0, 2}) {
        set_gearbox(1, g);
        set_spin(2, 1000.0f);
        set_spin(3, 1000.0f);
        press(input_flag::kRaceAStickDown);
        update_gear(pad0);
        const float limited = 4500.0f / (3.5f * (g == 0 ? 3.0f : 1.5f));
        EXPECT_EQ(f32(cs::at(body, cs::kSpins + 2)), g == 0 ? 1000.0f : limited) << g;
        EXPECT_EQ(f32(cs::at(body, cs::kSpins + 3)), g == 0 ? 1000.0f : limited) << g;
    }
}

// ---- Driving input ----

TEST_F(CarControl, DriveTorqueReverseAndEngineBrake) {
    set_gearbox(5, 0);
    set(body + cb::kTorqueCurve, 100.0f);
    set_spin(2, 10.0f);
    set_spin(3, 10.0f);
    set(body + cb::kEngineSpeed, 120.0f);
    // This call changes the engine speed, so 120 is stored again before drive() runs; otherwise
    // the two torques would start from different states.
    const float expected = torque(10.0f, 0, 1.0f);
    set(body + cb::kEngineSpeed, 120.0f);
    set(body + cb::kWallImpact, 5.0f);
    press(input_flag::kRaceA | input_flag::kRaceAStickDown);
    drive();
    // Reversing in first gear negates the torque and gives each rear wheel half of it. The front
    // wheels get none.
    EXPECT_EQ(f32(body + cb::kDriveTorques + 8), -0.5f * expected);
    EXPECT_EQ(f32(body + cb::kDriveTorques + 12), -0.5f * expected);
    EXPECT_EQ(f32(body + cb::kDriveTorques), 0.0f);
    EXPECT_EQ(f32(body + cb::kWallImpact), 0.0f);
    EXPECT_EQ(f32(body + cb::kBrakeTorques), 20.0f);
    EXPECT_EQ(f32(body + cb::kBrakeTorques + 8), 0.0f);  // driving: no engine brake
    // Gear 2: reverse takes the drive away, and the engine brakes the rear wheels.
    set_gearbox(5, 2);
    // A spin of 20 lies between half of 35 and the threshold of 50, so the automatic gearbox stays
    // in gear 2 and the ratio used below holds.
    set_spin(2, 20.0f);
    set_spin(3, 20.0f);
    press(input_flag::kRaceA | input_flag::kRaceAStickDown);
    drive();
    EXPECT_EQ(gear(), 2);
    EXPECT_EQ(f32(body + cb::kDriveTorques + 8), 0.0f);
    const float fd = 3.5f, g = 1.5f;
    // The wheels turn the engine at 20 x 5.25 = 105. A hundredth of that, 1.05, goes back through
    // the same ratio to the wheels as a braking torque of 5.5125 on each.
    EXPECT_EQ(f32(body + cb::kBrakeTorques + 8), fd * g * (0.01f * std::fabs(20.0f * fd * g)));
    EXPECT_EQ(f32(body + cb::kBrakeTorques + 12), f32(body + cb::kBrakeTorques + 8));
}

TEST_F(CarControl, BrakesScaleWithTheGreaterFrictionLimitOfTheAxle) {
    set_gearbox(5, 0);
    set(body + cb::kBrakeFactors, 0.5f);
    set(body + cb::kBrakeFactors + 4, 0.3f);
    // The greater limit is on the left wheel in front and on the right wheel at the rear, so
    // taking a fixed side would fail on one axle. Both wheels of an axle get the same torque: 2000
    // in front and 600 at the rear.
    const float limits[4] = {4000.0f, 3500.0f, 1000.0f, 2000.0f};
    for (uint32_t w = 0; w < 4; w++) set(body + cb::kFrictionLimits + 4 * w, limits[w]);
    press(input_flag::kRaceB);
    drive();
    EXPECT_EQ(f32(body + cb::kBrakeTorques), 0.5f * 4000.0f);
    EXPECT_EQ(f32(body + cb::kBrakeTorques + 4), 0.5f * 4000.0f);
    EXPECT_EQ(f32(body + cb::kBrakeTorques + 8), 0.3f * 2000.0f);
    EXPECT_EQ(f32(body + cb::kBrakeTorques + 12), 0.3f * 2000.0f);
}

TEST_F(CarControl, BonusAndCatchUpTorque) {
    set_gearbox(5, 1);
    set(body + cb::kTorqueCurve, 100.0f);
    // Engine speed goes back to 0 before every run, because the previous run changed it. The
    // results then differ only by the bonus factors.
    const auto rear = [&] {
        set(body + cb::kEngineSpeed, 0.0f);
        press(input_flag::kRaceA | input_flag::kRaceR);
        drive();
        return f32(body + cb::kDriveTorques + 8);
    };
    const float plain = rear();
    recomp::store_s32(rdram, sd::kNameBonusCarFlag, 1);
    EXPECT_EQ(rear(), plain * 1.5f);
    // The name bonus is switched off before the catch-up cases, so that each factor is measured
    // alone against the plain torque.
    recomp::store_s32(rdram, sd::kNameBonusCarFlag, 0);
    recomp::store_s32(rdram, kCurrentGameMode, game_mode::kVersus);
    recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kVersusOption, 1);
    set(car(1) + car_progress::kTrackDistance, 25.0f);
    EXPECT_EQ(rear(), plain);  // exactly 25 behind
    set(car(1) + car_progress::kTrackDistance, 25.5f);
    EXPECT_EQ(rear(), plain * 1.25f);
    // Car 1 is still 25.5 ahead here, so the plain torque shows that the lead does nothing without
    // the versus option.
    recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kVersusOption, 0);
    EXPECT_EQ(rear(), plain);
}

TEST_F(CarControl, SteeringLockBySpeedAndIntoTheSlide) {
    set(body + cb::kMaxSteerAngle, 0.5f);
    // The lock factors stand 10 units of speed apart: entry 3 is for 30, entry 13 for 130 and
    // entry 14 for 140. At 139.9 the result lies 0.99 of the way from entry 13 to entry 14.
    const auto table = [&](uint32_t k) { return f32(sd::kLockTable + 4 * k); };
    EXPECT_EQ(steer({140.0f, 0.0f, 0.0f}, -1.0f), 0.5f * 0.25f);
    const float sp = 139.9f;
    const float interpolated = table(13) + (sp - 130.0f) * 0.1f * (table(14) - table(13));
    EXPECT_EQ(steer({sp, 0.0f, 0.0f}, -1.0f), 0.5f * interpolated);
    EXPECT_EQ(steer({-5.0f, 0.0f, 0.0f}, 0.5f), -(0.5f * 0.5f) * 0.5f);  // backwards: factor 0.5
    EXPECT_EQ(steer({30.0f, 0.0f, 0.0f}, 0.0f), 0.0f);
    // Braking widens the lock by half: entry 3 of the table, times the largest angle 0.5, times
    // 1.5.
    EXPECT_EQ(steer({30.0f, 0.0f, 0.0f}, -1.0f, input_flag::kRaceB), 0.5f * table(3) * 1.5f);
    // Sliding with the velocity to the left (+y): steering left may reach half the slide angle where
    // that is more than the lock.
    EXPECT_NEAR(steer({140.0f, 140.0f, 0.0f}, -1.0f), 0.5f * kPi / 4, 1e-4f);
    // Entry 1 applies exactly although the velocity is about 14.1 long, so the table is read with
    // the forward part of the velocity alone. Here the lock is already wider than half the slide
    // angle and stays in force.
    EXPECT_EQ(steer({10.0f, 10.0f, 0.0f}, -1.0f), 0.5f * table(1));
    EXPECT_EQ(steer({10.0f, 10.0f, 0.0f}, 1.0f), -0.5f * table(1));
    // Sliding to the right: steering right may reach half the slide angle, capped at 0.5.
    EXPECT_NEAR(steer({140.0f, -140.0f, 0.0f}, 1.0f), -0.5f * kPi / 4, 1e-4f);
    EXPECT_EQ(steer({140.0f, -140.0f, 0.0f}, -1.0f), 0.5f * 0.25f);
    // Half of the slide angle would be about 0.74, since the car moves almost sideways, so the cap
    // of 0.5 decides.
    EXPECT_EQ(steer({1.0f, -10.0f, 0.0f}, 1.0f), -0.5f);
}

TEST_F(CarControl, ArcCosineByDoubling) {
    EXPECT_EQ(acos_doubling(0.5f), kPi * 0.3333333f);
    EXPECT_EQ(acos_doubling(1.0f), 0.0f);
    EXPECT_EQ(acos_doubling(-1.0f), kPi);
    EXPECT_EQ(acos_doubling(0.0f), kPi / 2);
    // The sweep stops short of -1 and 1, which are checked for exact values above, and allows an
    // error of 1e-5 in between.
    for (int k = -99; k <= 99; k++) {
        const float x = static_cast<float>(k) / 100.0f;
        EXPECT_NEAR(acos_doubling(x), std::acos(static_cast<double>(x)), 1e-5) << x;
    }
}

// ---- Pose after the dynamics ----

TEST_F(CarControl, WheelAngleWrapSkidLevelsAndLowestWheel) {
    const float period = 2.0f * kPi;
    // With the animation time at 0 the wheel does not turn during the call, so any change of the
    // angle comes from the wrap.
    const auto wheel_angle = [&](float start) {
        set(pd::kWheelAnimTime, 0.0f);
        set(body + cb::kWheelAngles, start);
        Call(rdram).arg(car(0)).run(car_update_wheel_poses);
        return f32(body + cb::kWheelAngles);
    };
    // An angle of exactly one period is kept; only a greater one wraps.
    EXPECT_EQ(wheel_angle(period), period);
    EXPECT_NEAR(wheel_angle(period + 0.1f), 0.1f, 1e-6f);
    EXPECT_NEAR(wheel_angle(-0.1f), period - 0.1f, 1e-6f);

    // Skid levels: front axle use 6.4 gives (3.2 - 0.2) x 100 = 300, capped at 255; the rear one's
    // wheel 2 bears no load.
    set_spin(0, 12.0f);
    set_spin(2, 12.0f);
    set(body + cb::kFrictionUse, 6.4f);
    set(body + cb::kFrictionUse + 4, 6.4f);
    for (uint32_t w = 0; w < 4; w++) recomp::store_u8(rdram, body + cb::kWheelLoaded + w, w == 2 ? 0 : 1);
    Call(rdram).arg(car(0)).run(car_post_dynamics);
    EXPECT_EQ(s32(car_wheel(car(0), 0) + wheel_record::kSkidLevel), 255);
    EXPECT_EQ(s32(car_wheel(car(0), 1) + wheel_record::kSkidLevel), 255);
    EXPECT_EQ(s32(car_wheel(car(0), 2) + wheel_record::kSkidLevel), 0);
    // Wheel 3 is loaded and still gets 0: the even wheel of an axle decides for both, and wheel 2
    // bears no load.
    EXPECT_EQ(s32(car_wheel(car(0), 3) + wheel_record::kSkidLevel), 0);
    set_spin(0, 9.0f);  // below the spin threshold: no skid
    Call(rdram).arg(car(0)).run(car_post_dynamics);
    EXPECT_EQ(s32(car_wheel(car(0), 0) + wheel_record::kSkidLevel), 0);

    // A wheel hanging below its least travel sits at the lowest position.
    const auto wheel_z = [&](float travel) {
        set(body + cb::kWheelTravel + 4, travel);
        Call(rdram).arg(car(0)).run(car_update_wheel_poses);
        return f32(car_wheel(car(0), 1) + wheel_record::kMatrix + 56);
    };
    const float lowest = wheel_z(-0.2f);
    EXPECT_EQ(wheel_z(-3.0f), lowest);
    EXPECT_NEAR(lowest, -fx::kRestHeight + 0.3f - 0.2f, 1e-5f);  // attachment + radius + least travel
    EXPECT_GT(wheel_z(0.1f), lowest);
}

// An angle no number of periods brings back (infinite, or too large for a period to change it), or a
// period that is not positive, would wrap for ever: the wheel starts again from 0, with one line, and
// the other wheels keep their angles.
TEST_F(CarControl, AWheelAngleThatCannotWrapStartsAgainFromZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float angle, period, expected;
    } cases[] = {
        {inf, 2.0f * kPi, 0.0f}, {-inf, 2.0f * kPi, 0.0f}, {1e30f, 2.0f * kPi, 0.0f},
        {1.0f, 0.0f, 0.0f},      {1.0f, -1.0f, 0.0f},      {0.0f, 0.0f, 0.0f},
        {0.5f, 2.0f * kPi, 0.5f},
    };
    set(pd::kWheelAnimTime, 0.0f);
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        set(pd::kWheelAnglePeriod, c.period);
        set(body + cb::kWheelAngles, c.angle);
        // With a period that is not positive, the other wheels would be reset as well. They start
        // at 0 in those cases, so the check below holds either way, and at 1.0 where keeping the
        // angle means something.
        for (uint32_t w = 1; w < 4; w++) set(body + cb::kWheelAngles + 4 * w, c.period > 0.0f ? 1.0f : 0.0f);
        Call(rdram).arg(car(0)).run(car_update_wheel_poses);
        EXPECT_EQ(f32(body + cb::kWheelAngles), c.expected) << c.angle << " " << c.period;
        for (uint32_t w = 1; w < 4; w++) EXPECT_EQ(f32(body + cb::kWheelAngles + 4 * w), c.period > 0.0f ? 1.0f : 0.0f) << w;
        EXPECT_TRUE(std::isfinite(f32(car_wheel(car(0), 0) + wheel_record::kMatrix + 48)));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // The capture spans all the cases and so holds several lines; the tag is only looked for, not
    // counted.
    EXPECT_NE(log.find("[corrida]"), std::string::npos) << log;
}

TEST_F(CarControl, TrackerTakesTheGroundUnderTheCentre) {
    store_vec3(rdram, body + cb::kPosition, {12.0f, -7.0f, 0.5f});
    // Slot 4 is the one under the car's centre. The search must be repeated after the position is
    // moved, because the tracker takes its triangle from this slot, at +16 in the slot table.
    Call(rdram).arg(body).arg(4).run(ground_find_triangle);
    Call(rdram).arg(car(0)).run(car_post_dynamics);
    const uint32_t tracker = car(0) + car_record::kTracker;
    EXPECT_EQ(recomp::load_u32(rdram, tracker + surface_tracker::kTriangle), recomp::load_u32(rdram, body + cb::kSlotTriangles + 16));
    EXPECT_NE(recomp::load_u32(rdram, tracker + surface_tracker::kTriangle), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, tracker + surface_tracker::kSection), fx::kSection);
    const Vec3 n = load_vec3(rdram, tracker + surface_tracker::kNormal);
    EXPECT_EQ(n.z, 1.0f);
    const Vec3 hit = load_vec3(rdram, tracker + surface_tracker::kSurfacePoint);
    EXPECT_EQ(hit.x, 12.0f);
    EXPECT_EQ(hit.y, -7.0f);
    EXPECT_EQ(hit.z, 0.0f);
    // The gap is the height of the centre over the hit point: 0.5 - 0.
    EXPECT_EQ(f32(tracker + surface_tracker::kGap), 0.5f);
    EXPECT_EQ(f32(car(0) + car_record::kMatrix), f32(body + cb::kOrientation));
}

// ---- Set-up ----

class CarSetup : public CarControl {
protected:
    void SetUp() override {
        CarControl::SetUp();
        // Spec 27 is the one the profile name can swap, 35 is its replacement, and 0 is an
        // ordinary spec. A mass of 2000 instead of 1000 tells afterwards which entry was used.
        for (uint32_t spec : {0u, 27u, 35u}) fx::seed_car_parameters(rdram, spec);
        recomp::store_f32(rdram, cp::kTable + cp::kEntryBytes * 35 + cp::kMass, 2000.0f);
        zrv::test::poke_string(rdram, cp::kBonusName, "BONUS");
        zrv::test::poke_string(rdram, 0x80097D00u, "PLAYER");  // career_state begins with the name
    }
    void init(uint32_t c, Vec2 forward, int32_t spec, Vec2 at = {5.0f, 6.0f}) {
        const uint32_t m = c + car_record::kMatrix;
        for (uint32_t k = 0; k < 16; k++) set(m + 4 * k, 0.0f);
        store_vec3(rdram, m, {forward.x, forward.y, 0.0f});
        store_vec3(rdram, m + 48, {at.x, at.y, 0.0f});
        // Every state value starts at 9.0, so one that the set-up leaves unwritten shows up, for
        // example as a velocity that is not 0. The forward row of the matrix need not have unit
        // length; the tests pass lengths 2 and 3.
        for (uint32_t k = 0; k < car_state::kValues; k++) set(c + car_record::kBody + 4 * k, 9.0f);
        Call(rdram).arg(c + car_record::kBody).arg(m).arg(static_cast<uint32_t>(spec)).run(car_dynamics_init);
    }
    // Car 0 alone in a live single race, driven by player 0.
    void start_single_car_race() {
        recomp::store_s32(rdram, kCarCount, 1);
        recomp::store_s32(rdram, race_globals::kPlayerCount, 1);
        recomp::store_s32(rdram, race_globals::kRaceIsLive, 1);
        recomp::store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
        // Records are initialised before the model is stored and before a test calls init, so that
        // this call cannot overwrite either.
        Call(rdram).arg(car(0)).run(car_record_init);
        Call(rdram).arg(car(0)).run(car_progress_init);
        recomp::store_u32(rdram, car(0) + car_record::kModel, kScratch);
        Call(rdram).arg(race_course::kState).arg(3).run(race_course_init);
    }
};

TEST_F(CarSetup, PoseParametersAndGround) {
    // The yaw is only as fine as one step of a 1024-entry circle, about 0.006 radians, so the two
    // headings are compared with that tolerance.
    const double table_step = 2 * kPi / 1024;
    init(car(0), {0.0f, 2.0f}, 0);
    EXPECT_NEAR(f32(cs::at(body, cs::kYaw)), kPi / 2, table_step);
    init(car(0), {-3.0f, 0.0f}, 0);
    EXPECT_NEAR(f32(cs::at(body, cs::kYaw)), kPi, table_step);
    EXPECT_EQ(load_vec3(rdram, body).z, fx::kRestHeight);
    EXPECT_EQ(f32(cs::at(body, cs::kVelocity)), 0.0f);
    EXPECT_EQ(f32(body + cb::kInverseMass), 0.001f);
    // Wheels run front left, front right, rear left, rear right, with +x ahead and +y to the left.
    const Vec3 expected[4] = {{1.5f, 0.8f, -0.3f}, {1.5f, -0.8f, -0.3f}, {-1.5f, 0.8f, -0.3f}, {-1.5f, -0.8f, -0.3f}};
    for (uint32_t w = 0; w < 4; w++) {
        const Vec3 p = load_vec3(rdram, body + cb::kWheelAttachments + 12 * w);
        EXPECT_EQ(p.x, expected[w].x) << w;
        EXPECT_EQ(p.y, expected[w].y) << w;
        EXPECT_EQ(p.z, expected[w].z) << w;
    }
    EXPECT_EQ(f32(body + cb::kGearCount), 5.0f);
    EXPECT_EQ(s32(body + cb::kGear), 0);
    EXPECT_EQ(f32(body + cb::kTorqueCurve), 150.0f);
    EXPECT_EQ(f32(body + cb::kTorqueCurve + 8), -60000.0f / (400.0f * 400.0f * 400.0f));
    EXPECT_EQ(f32(body + cb::kInverseInertia + 20), 1.0f / 1500.0f);
    EXPECT_EQ(f32(body + cb::kInverseYawInertia), 1.0f / 1600.0f);
    EXPECT_EQ(f32(body + cb::kEngineSpeed), 0.0f);
    EXPECT_EQ(s32(body + cb::kWallFirst), 0);
    EXPECT_EQ(s32(body + cb::kWalls + cb::kWallBytes * 49 + 0x2C), -1);
    const uint32_t triangle = recomp::load_u32(rdram, body + cb::kSlotTriangles + 16);
    EXPECT_NE(triangle, 0u);
    // The set-up searches only under the centre and gives the four wheel slots the same triangle
    // and plane, so every wheel has ground before the first step.
    for (uint32_t slot = 0; slot < 4; slot++) {
        EXPECT_EQ(recomp::load_u32(rdram, body + cb::kSlotTriangles + 4 * slot), triangle) << slot;
        for (uint32_t k = 0; k < 16; k += 4) {
            EXPECT_EQ(recomp::load_u32(rdram, body + cb::kSlotPlanes + 16 * slot + k),
                      recomp::load_u32(rdram, body + cb::kSlotPlanes + 64 + k)) << slot;
        }
    }
}

TEST_F(CarSetup, TheProfileNameSwapsCarZerosSpec) {
    init(car(0), {1.0f, 0.0f}, 27);
    EXPECT_EQ(s32(sd::kNameBonusCarFlag), 0);
    EXPECT_EQ(f32(body + cb::kMass), 1000.0f);
    zrv::test::poke_string(rdram, 0x80097D00u, "BONUS");
    init(car(0), {1.0f, 0.0f}, 27);
    EXPECT_EQ(s32(sd::kNameBonusCarFlag), 1);
    EXPECT_EQ(f32(body + cb::kMass), 2000.0f);
    init(car(0), {1.0f, 0.0f}, 0);  // another spec: the flag goes back to 0
    EXPECT_EQ(s32(sd::kNameBonusCarFlag), 0);
    // The 7 is a marker: a set-up of car 0 would write 0 or 1 here, so an unchanged 7 proves that
    // car 1 leaves the flag alone.
    recomp::store_s32(rdram, sd::kNameBonusCarFlag, 7);
    init(car(1), {1.0f, 0.0f}, 27);  // never for another car
    EXPECT_EQ(s32(sd::kNameBonusCarFlag), 7);
    EXPECT_EQ(f32(car(1) + car_record::kBody + cb::kMass), 1000.0f);
}

TEST_F(CarSetup, AcceleratorHeldForTwoSecondsOfRaceSteps) {
    start_single_car_race();
    init(car(0), {1.0f, 0.0f}, 0);
    int32_t first_upshift = -1;
    for (int32_t n = 0; n < 120; n++) {
        // The accelerator is pressed anew for every step, so the run does not depend on what a
        // step leaves in the input word. At 60 steps a second, 120 steps make two seconds.
        press(input_flag::kRaceA);
        Call(rdram).arg(input_block::kLive).run(race_step);
        if (first_upshift < 0 && gear() > 0) first_upshift = n;
    }
    const Vec3 v = load_vec3(rdram, cs::at(body, cs::kVelocity));
    EXPECT_GT(v.x, 3.0f);
    EXPECT_NEAR(v.y, 0.0f, 0.05f);
    EXPECT_GT(first_upshift, 0);
    EXPECT_GE(gear(), 1);
    EXPECT_GT(f32(car(0) + car_record::kPosition), 3.0f);  // the car's matrix follows the body
}

// A grid slot off the mesh (a patched image): the set-up finds no triangle under the centre, so no
// slot holds one, whatever an earlier race left there; the car races without ground (no ray, no
// surface read, no marks) and falls, with one line.
TEST_F(CarSetup, AStartOffTheMeshRacesWithoutGround) {
    start_single_car_race();
    // The stale triangle has to be stored before init runs; it shows that a failed search clears
    // the slot instead of keeping the old address.
    recomp::store_u32(rdram, body + cb::kSlotTriangles + 16, fx::kTriangles);  // an earlier race's
    testing::internal::CaptureStderr();
    init(car(0), {1.0f, 0.0f}, 0, {5000.0f, 6000.0f});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("fora da malha de colisao"), std::string::npos) << log;
    // One newline, at the very end, means exactly one line. An empty log would pass this
    // comparison too, since both sides wrap to the largest value, so the text search before it is
    // needed.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    for (uint32_t slot = 0; slot < cb::kGroundSlots; slot++) EXPECT_EQ(recomp::load_u32(rdram, body + cb::kSlotTriangles + 4 * slot), 0u) << slot;

    // The pool is copied to host memory before the race, so that a mark written during any of the
    // 120 steps shows up in the byte comparison below.
    const std::vector<uint8_t> pool_before(rdram + recomp::mem_offset(kSkidMarkPool),
                                           rdram + recomp::mem_offset(kSkidMarkPool) + skid_pool::kBytes);
    for (int32_t n = 0; n < 120; n++) {
        press(input_flag::kRaceA);
        Call(rdram).arg(input_block::kLive).run(race_step);
    }
    for (uint32_t slot = 0; slot < cb::kGroundSlots; slot++) EXPECT_EQ(recomp::load_u32(rdram, body + cb::kSlotTriangles + 4 * slot), 0u) << slot;
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(recomp::load_u8(rdram, body + cb::kWheelLoaded + w), 0) << w;
    EXPECT_EQ(recomp::load_u32(rdram, car(0) + car_record::kTracker + surface_tracker::kTriangle), 0u);
    EXPECT_TRUE(std::equal(pool_before.begin(), pool_before.end(), rdram + recomp::mem_offset(kSkidMarkPool))) << "no marks";
    const Vec3 p = load_vec3(rdram, body);
    EXPECT_NEAR(p.x, 5000.0f, 0.5f);  // no tyre drives it along
    EXPECT_NEAR(p.y, 6000.0f, 0.5f);
    EXPECT_LT(p.z, fx::kRestHeight - 10.0f);  // two seconds of falling
}

}  // namespace
