// The car dynamics: the three integrators with a derivative of the test's own, the step driver's
// wrap, limits and commit, the derivative's force terms, and a body that settles on a flat floor.
#include <cmath>
#include <cstring>

#include "game/kernel/input_records.h"
#include "game/kernel/random.h"
#include "game/race/car_dynamics.h"
#include "game/race/car_functions.h"
#include "game/race/ground_contact.h"
#include "game/race/race_loop.h"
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
namespace dd = dynamics_data;

constexpr uint32_t kDecay = 0x80700000u;  // y' = -y, at a test address
// Both derivative functions below add to this count, and the count identifies the method: Euler
// makes no call beyond the derivative it is given, the two-stage method makes one, the four-stage
// method three. Being global, it must be cleared before each measurement.
int derivative_calls = 0;

void decay(uint8_t* rdram, recomp::CpuContext* ctx) {
    derivative_calls++;
    const uint32_t y = static_cast<uint32_t>(ctx->r5), out = static_cast<uint32_t>(ctx->r6);
    for (uint32_t i = 0; i < cs::kValues; i++) recomp::store_f32(rdram, out + 4 * i, -recomp::load_f32(rdram, y + 4 * i));
}
// Registered under the address the step driver looks up for the body's derivatives, so calls
// through the function table are counted. The derivatives helper below calls car_body_derivatives
// directly and leaves the count alone.
void counted_body_derivatives(uint8_t* rdram, recomp::CpuContext* ctx) {
    derivative_calls++;
    car_body_derivatives(rdram, ctx);
}

// Tests write the body's state straight into game memory, run a game function through Call and
// read the result from the same memory. Globals such as the step time act as hidden arguments and
// must be stored before the call.
class CarDynamics : public zrv::test::RaceTest {
protected:
    static constexpr uint32_t kY = 0x80240000u, kDydx = 0x80240100u, kOut = 0x80240200u;
    const uint32_t body = car(0) + car_record::kBody;

    void SetUp() override {
        RaceTest::SetUp();
        zrv::test::install_test_functions({{kDecay, decay}, {dg::kDerivativesAddress, counted_body_derivatives}});
        fx::seed_constants(rdram);
        fx::build_floor(rdram, kTrackData);
        Call setup(rdram);
        fx::place_car(rdram, &setup.ctx, car(0), 0.0f, 0.0f, 0.0f);
        recomp::store_u32(rdram, dg::kCurrentBody, body);
        derivative_calls = 0;
    }
    float state(uint32_t i) const { return f32(cs::at(body, i)); }
    void set_state(uint32_t i, float v) { recomp::store_f32(rdram, cs::at(body, i), v); }
    void step(float dt) {
        recomp::store_f32(rdram, dg::kStepTime, dt);
        Call(rdram).arg(car(0)).run(car_dynamics_step);
    }
    // These floats follow integer arguments, so the calling convention passes them as raw bits,
    // not in float registers. Input and output are separate buffers, which lets several methods
    // run on one input.
    void ode(recomp::recomp_func_t* method, float h) {
        Call(rdram).arg(kY).arg(kDydx).arg_float_bits(0.0f).arg_float_bits(h).arg(kOut).arg(kDecay).run(method);
    }
    // Here the float comes first and goes in f12. It still uses up the first argument slot, so
    // body lands in r5 and out in r6, the registers decay reads too.
    void derivatives(uint32_t out) { Call(rdram).arg_f12(0.0f).arg(body).arg(out).run(car_body_derivatives); }
};

TEST_F(CarDynamics, IntegratorsReturnTheStateForAZeroStepAndRk4FollowsTheDecay) {
    for (uint32_t i = 0; i < 16; i++) {
        recomp::store_f32(rdram, kY + 4 * i, 1.0f + static_cast<float>(i));
        recomp::store_f32(rdram, kDydx + 4 * i, -1.0f - static_cast<float>(i));
    }
    const struct {
        recomp::recomp_func_t* method;
        int calls;
    } methods[] = {{ode_step_euler, 0}, {ode_step_rk2, 1}, {ode_step_rk4, 3}};
    for (const auto& m : methods) {
        derivative_calls = 0;
        // With h = 0 the increment vanishes whatever the stages return, so the output must equal
        // the input exactly, while the count shows that the stages were evaluated all the same.
        ode(m.method, 0.0f);
        EXPECT_EQ(derivative_calls, m.calls);
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(f32(kOut + 4 * i), 1.0f + static_cast<float>(i)) << i;
    }
    recomp::store_f32(rdram, kY, 1.0f);
    recomp::store_f32(rdram, kDydx, -1.0f);
    ode(ode_step_rk4, 0.1f);
    // One four-stage step gives 1 - 0.1 + 0.005 - 0.000167 + 0.000004 = 0.904837, within 1e-7 of
    // the exact value. A two-stage result, 0.905, would be off by 1.6e-4 and fail.
    EXPECT_NEAR(f32(kOut), std::exp(-0.1), 1e-6);
    ode(ode_step_euler, 0.1f);
    EXPECT_FLOAT_EQ(f32(kOut), 0.9f);
}

TEST_F(CarDynamics, OdeStepChoosesItsMethod) {
    const struct {
        int32_t method;
        // The automatic choice depends on this global and not on the h argument, which stays 0.1
        // throughout. The comparison is strict, so a time equal to rk4_max_step already takes two
        // stages.
        float step_time;
        int calls;
    } cases[] = {
        {0, 0.005f, 3},  // automatic, below rk4_max_step: four stages
        {0, 0.01f, 1},   // at rk4_max_step: two stages
        {1, 0.005f, 0},  // Euler
        {2, 0.005f, 1},
        {-1, 0.005f, 1},
    };
    for (const auto& c : cases) {
        recomp::store_s32(rdram, dg::kOdeMethod, c.method);
        recomp::store_f32(rdram, dg::kStepTime, c.step_time);
        derivative_calls = 0;
        ode(ode_step, 0.1f);
        EXPECT_EQ(derivative_calls, c.calls) << c.method << " " << c.step_time;
    }
}

TEST_F(CarDynamics, StepWithoutWallsIsOnePassOverTheWholeTime) {
    set_state(cs::kVelocity, 4.0f);
    // A spin of 4 / 0.3 = 13.33 gives the tread the car's own speed. Wheels left standing would
    // slip and brake the car, and the distance checked below would come out short.
    for (uint32_t i = 0; i < 4; i++) set_state(cs::kSpins + i, 4.0f / 0.3f);  // rolling freely
    step(1.0f / 240.0f);
    EXPECT_EQ(derivative_calls, 3);  // one four-stage pass after the start derivative
    EXPECT_NEAR(state(0), 4.0f / 240.0f, 1e-5);
    EXPECT_EQ(s32(dg::kCurrentBody), static_cast<int32_t>(body));
    EXPECT_EQ(s32(dg::kBodyTouching), 0);
}

TEST_F(CarDynamics, ShortStepOnlyWrapsLimitsCommitsAndTouchesTheGround) {
    // The 0.5 steps below are shorter than this minimum, so the driver skips the integration: no
    // derivative is called, and the position stays at 0 in spite of a velocity of -200. Changes to
    // the state must come from the later stages.
    recomp::store_f32(rdram, dd::kMinStepTime, 1.0f);
    const float w = 2.0f * fx::kPi;
    // The next float above 2 pi tests the edge: 2 pi itself is kept, and the smallest value over
    // it wraps to just above 0. At the other end 0 is kept and -0.25 becomes about 6.03.
    const float above = std::nextafter(w, 10.0f);
    const struct {
        float yaw, expected;
    } yaws[] = {{w, w}, {0.0f, 0.0f}, {above, above - w}, {-0.25f, -0.25f + w}};
    for (const auto& y : yaws) {
        set_state(cs::kYaw, y.yaw);
        step(0.5f);
        EXPECT_EQ(state(cs::kYaw), y.expected) << y.yaw;
    }
    // Tilt beyond the maximum: the angle stops there and the rate may not push further.
    const struct {
        // The limit is 0.5 either way. A rate that pushes outward is zeroed along with the clamp,
        // but one that leads back, such as -1 at roll 0.7, is kept so that the body can right
        // itself.
        float roll, rate, roll_after, rate_after;
    } tilts[] = {{0.7f, 1.0f, 0.5f, 0.0f}, {0.7f, -1.0f, 0.5f, -1.0f}, {-0.7f, -2.0f, -0.5f, 0.0f}, {0.2f, 5.0f, 0.2f, 5.0f}};
    for (const auto& t : tilts) {
        set_state(cs::kRoll, t.roll);
        set_state(cs::kRates, t.rate);
        step(0.5f);
        EXPECT_EQ(state(cs::kRoll), t.roll_after) << t.roll << " " << t.rate;
        EXPECT_EQ(state(cs::kRates), t.rate_after) << t.roll << " " << t.rate;
    }
    set_state(cs::kRoll, 0.0f);
    // The components are limited one by one: (-200, 0, 151) becomes (-150, 0, 150), where scaling
    // the whole vector down would have changed the ratio between them.
    set_state(cs::kVelocity, -200.0f);
    set_state(cs::kVelocity + 1, 0.0f);
    set_state(cs::kVelocity + 2, 151.0f);
    set_state(cs::kRates + 2, -40.0f);
    for (uint32_t k = 0; k < 16; k++) recomp::store_f32(rdram, body + cb::kOrientation + 4 * k, 7.0f);
    step(0.5f);
    EXPECT_EQ(state(cs::kVelocity), -150.0f);
    EXPECT_EQ(state(cs::kVelocity + 1), 0.0f);
    EXPECT_EQ(state(cs::kVelocity + 2), 150.0f);
    EXPECT_EQ(state(cs::kRates + 2), -30.0f);
    EXPECT_EQ(state(0), 0.0f);
    EXPECT_EQ(f32(body + cb::kOrientation), 7.0f);  // no matrix was built, and the commit builds none
    EXPECT_EQ(derivative_calls, 0);

    // The ground contact runs: a wheel down in the ground stops the body falling into it.
    recomp::store_f32(rdram, ground_data::kGroundImpulseFactor, -1.0f);
    for (uint32_t k = 0; k < 16; k++) recomp::store_f32(rdram, body + cb::kOrientation + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    recomp::store_f32(rdram, body + cb::kWheelTravel, 0.2f);
    store_vec3(rdram, body + cb::kWheelGroundNormals, {0.0f, 0.0f, 1.0f});
    store_vec3(rdram, cs::at(body, cs::kVelocity), {0.0f, 0.0f, -2.0f});
    store_vec3(rdram, cs::at(body, cs::kRates), {0.0f, 0.0f, 0.0f});
    step(0.5f);
    // The integration is still skipped, so a fall slower than 2 can only come from the contact
    // impulse.
    EXPECT_GT(state(cs::kVelocity + 2), -2.0f);
}

TEST_F(CarDynamics, SpringAndDamperLoads) {
    const uint32_t forces = 0x80240300u;
    const auto spring = [&](uint32_t i) { return Call(rdram).arg(forces).arg(i).run(suspension_spring_force).f0(); };
    const auto damper = [&](uint32_t i) { return Call(rdram).arg(body).arg(forces).arg(i).run(suspension_damper_force).f0(); };
    for (uint32_t k = 0; k < 6; k++) recomp::store_f32(rdram, forces + 4 * k, 0.0f);
    for (uint32_t i = 0; i < 4; i++) recomp::store_u8(rdram, body + cb::kWheelLoaded + i, 1);
    recomp::store_f32(rdram, body + cb::kWheelTravel, 0.6f);
    recomp::store_f32(rdram, body + cb::kWheelTravel + 4, 0.5f);
    // Travels of 0.6 and 0.5 give the same load, so travel is capped at 0.5: 20000 x 0.5 + 2450 =
    // 12450.
    EXPECT_EQ(spring(0), spring(1));
    EXPECT_EQ(spring(0), 20000.0f * 0.5f + 9.8f * 250.0f);
    // A wheel hanging in the air: the least load, 1.0, and the wheel counts as unloaded.
    recomp::store_f32(rdram, body + cb::kWheelTravel + 8, -1.0f);
    for (uint32_t k = 0; k < 6; k++) recomp::store_f32(rdram, forces + 4 * k, 0.0f);
    EXPECT_EQ(spring(2), 1.0f);
    EXPECT_EQ(f32(forces + 8), 1.0f);
    EXPECT_EQ(recomp::load_u8(rdram, body + cb::kWheelLoaded + 2), 0);
    // The damper depends on the flag that the spring has just cleared, so the order of calls
    // matters: wheel 2 gives 0, while wheel 3, still flagged as loaded, gives the full force at
    // the same speed.
    recomp::store_f32(rdram, dg::kLocalVelocity + 8, -3.0f);
    EXPECT_EQ(damper(2), 0.0f);
    EXPECT_EQ(f32(forces + 8), 1.0f);
    EXPECT_EQ(damper(3), 9000.0f);  // -3000 x -3
}

TEST_F(CarDynamics, RollingResistanceAndRoadNoise) {
    const uint32_t dydt = 0x80240300u;
    const uint32_t fx0 = cs::at(dydt, cs::kVelocity);
    // The band without resistance includes both of its ends, -1 and 1. Beyond it the full 120
    // applies at once and does not grow with speed.
    for (const auto& c : {std::pair{-5.0f, -120.0f}, std::pair{1.0f, 0.0f}, std::pair{-1.0f, 0.0f}, std::pair{1.5f, -120.0f}}) {
        recomp::store_f32(rdram, fx0, 0.0f);
        recomp::store_f32(rdram, dg::kLocalVelocity, c.first);
        Call(rdram).arg(dydt).run(surface_drag_apply);
        EXPECT_EQ(f32(fx0), c.second) << c.first;
    }

    // Road noise: nothing drawn on a smooth surface; on a rough one 0 at rest and in full from 30.
    const auto probe = [&](float vx, float vy) {
        recomp::store_f32(rdram, dg::kLocalVelocity, vx);
        recomp::store_f32(rdram, dg::kLocalVelocity + 4, vy);
        Call(rdram).arg(body).run(wheel_probe_ground);
        return f32(body + cb::kWheelTravel);
    };
    recomp::store_u32(rdram, kRandomState, 12345);
    const float plain = probe(20.0f, 0.0f);
    EXPECT_EQ(recomp::load_u32(rdram, kRandomState), 12345u);
    recomp::store_f32(rdram, dg::kSurfaceRoughness, 1e-6f);
    EXPECT_EQ(probe(0.0f, 0.0f), plain);
    EXPECT_NE(recomp::load_u32(rdram, kRandomState), 12345u);  // drawn all the same
    // The 30 is a squared speed: 5 x 5 + 5 = 30 just reaches full strength, and 6 x 6 = 36 must
    // not go beyond it.
    for (const auto& v : {std::pair{5.0f, std::sqrt(5.0f)}, std::pair{6.0f, 0.0f}}) {
        recomp::store_u32(rdram, kRandomState, 777);
        const float noisy = probe(v.first, v.second);
        // Seeding before the probe makes the first draw known, and wheel 0 uses it: 777 x 16807 =
        // 13059039, below the mask, for a noise of about 13.06.
        const float n = static_cast<float>((777u * 16807u) & 0x7FFFFFFu);
        EXPECT_NEAR(noisy - plain, n * 1e-6f, 1e-3f) << v.first;
    }
}

TEST_F(CarDynamics, RestHoldStopsSidewaysSlideAndTurnUnlessTouchingOrDriven) {
    const uint32_t held = 0x80240300u, free_dydt = 0x80240400u;
    set_state(2, fx::kRestHeight + 0.01f);
    recomp::store_f32(rdram, dg::kSurfaceDragTable, 1.0f);
    set_state(cs::kVelocity, 0.3f);
    set_state(cs::kVelocity + 1, 0.5f);
    set_state(cs::kRates + 2, 0.2f);
    recomp::store_f32(rdram, body + cb::kSideDrag, 1000.0f);
    recomp::store_f32(rdram, body + cb::kSurfaceDrag, 100.0f);
    derivatives(held);
    // Only the rounding of the library cosine of yaw 0 is left of the sideways part (of accelerations
    // near the tyres' grip).
    EXPECT_NEAR(f32(cs::at(held, cs::kVelocity + 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(f32(cs::at(held, 1)), 0.0f, 1e-5f);
    EXPECT_EQ(f32(cs::at(held, cs::kYaw)), 0.0f);
    EXPECT_LT(f32(cs::at(held, cs::kVelocity)), 0.0f);  // the surface drag still slows it
    EXPECT_NE(f32(cs::at(held, cs::kVelocity + 2)), 0.0f);
    EXPECT_EQ(f32(cs::at(held, cs::kRates + 2)), 0.0f);
    // Two things lift the hold, and each is tried alone: first the touching flag without torque,
    // then a torque of 10 with the flag off. The sideways force then opposes the slide of 0.5,
    // hence the negative sign.
    for (const bool touching : {true, false}) {
        recomp::store_s32(rdram, dg::kBodyTouching, touching ? 1 : 0);
        recomp::store_f32(rdram, body + cb::kDriveTorques, touching ? 0.0f : 10.0f);
        derivatives(free_dydt);
        EXPECT_LT(f32(cs::at(free_dydt, cs::kVelocity + 1)), -0.1f) << touching;
        EXPECT_NE(f32(cs::at(free_dydt, cs::kYaw)), 0.0f) << touching;
    }
}

TEST_F(CarDynamics, DroppedCarSettlesTheSameWayTwice) {
    uint32_t first[16];
    // The second run starts in the memory the first one left, so anything that placing the car
    // fails to reset could show up as a difference.
    for (int run = 0; run < 2; run++) {
        Call setup(rdram);
        fx::place_car(rdram, &setup.ctx, car(0), 3.0f, -2.0f, 0.05f);
        int settled_at = -1;
        for (int n = 0; n < 300; n++) {
            step(1.0f / 240.0f);
            const float vx = state(cs::kVelocity), vy = state(cs::kVelocity + 1), vz = state(cs::kVelocity + 2);
            // Steps 0 to 10 do not count, so a slow start is not taken for rest. This records the
            // first slow step; the checks after the loop cover where the car ends up.
            if (settled_at < 0 && n > 10 && std::sqrt(vx * vx + vy * vy + vz * vz) < 0.01f) settled_at = n;
        }
        EXPECT_GE(settled_at, 0) << run;
        EXPECT_NEAR(state(2), fx::kRestHeight, 0.01f);
        EXPECT_NEAR(state(0), 3.0f, 1e-2f);  // the tyres' grip around standstill lets it creep a little
        uint32_t words[16];
        for (uint32_t k = 0; k < 16; k++) words[k] = recomp::load_u32(rdram, body + 4 * k);
        if (run == 0) std::memcpy(first, words, sizeof words);
        if (run == 1) {
            EXPECT_EQ(std::memcmp(first, words, sizeof words), 0);
        }
    }
}

TEST_F(CarDynamics, EachCarDrawsItsOwnRandomNumbersInTheRaceStep) {
    // On a smooth surface no number is drawn, and the comparisons below would prove nothing.
    recomp::store_f32(rdram, dg::kSurfaceRoughness, 1e-7f);
    recomp::store_s32(rdram, race_globals::kRaceIsLive, 1);
    recomp::store_s32(rdram, kCurrentGameMode, 3);
    recomp::store_f32(rdram, input_frame_time(), 1.0f / 60.0f);
    const auto run = [&](int32_t cars) {
        recomp::store_s32(rdram, kCarCount, cars);
        for (int32_t k = 0; k < cars; k++) {
            Call setup(rdram);
            // Both inits run before the model, seed and driver values are stored, so they cannot
            // overwrite them. The seeds differ, 1000 and 1001, to keep the two sequences apart.
            Call(rdram).arg(car(k)).run(car_record_init);
            Call(rdram).arg(car(k)).run(car_progress_init);
            recomp::store_u32(rdram, car(k) + car_record::kModel, kScratch);
            fx::place_car(rdram, &setup.ctx, car(k), 10.0f * static_cast<float>(k), 0.0f, 0.0f);
            recomp::store_u32(rdram, car(k) + car_record::kRandomState, 1000u + static_cast<uint32_t>(k));
            recomp::store_s32(rdram, car(k) + car_record::kAiDriven, k);  // car 1 takes one full step
        }
        Call(rdram).arg(race_course::kState).arg(3).run(race_course_init);
        recomp::store_u32(rdram, kRandomState, 4242);
        Call(rdram).arg(input_frame_time() - input_block::kFrameSeconds).run(race_step);
        EXPECT_EQ(recomp::load_u32(rdram, kRandomState), 4242u) << cars;
        return recomp::load_u32(rdram, car(0) + car_record::kRandomState);
    };
    const uint32_t alone = run(1);
    EXPECT_NE(alone, 1000u);
    // Car 0 ends on the same random state with or without a second car, so the draws of car 1 do
    // not shift its sequence.
    EXPECT_EQ(run(2), alone);
    EXPECT_NE(recomp::load_u32(rdram, car(1) + car_record::kRandomState), 1001u);
}

}  // namespace
