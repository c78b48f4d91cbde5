// Per-frame car steps: lamp glow and switches, wheel spin, the pose on the surface, the wheel
// matrices, and the draw preparation with its shadow outline.
#include "game/race/car_functions.h"
#include "game/race/surface_tracker.h"
#include "tests/game/game_data_seeds.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_near;

namespace {

// The tracker starts without a triangle, so the car counts as off the surface until a test stores
// one.
class CarSteps : public zrv::test::RaceTest {
protected:
    const uint32_t c = car(0);
    uint32_t tracker() const { return c + car_record::kTracker; }
    int32_t marks() const { return s32(c + car_record::kAppearanceCounter); }
    // Elements 0, 5, 10 and 15 form the diagonal, hence the test on k % 5.
    void identity(uint32_t m) {
        for (uint32_t k = 0; k < 16; k++) recomp::store_f32(rdram, m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    }
};

// The level falls by 2 and, with the lights on, gains half the truncated forward speed as a
// positive number; the result is held within 0 to 255. Level 7 at speed 8.0 gives 7 - 2 + 4 = 9.
// The appearance is marked when the old and new levels lie in different bands: 7 to 9 marks and 10
// to 8 does not, so one band ends at 7.
TEST_F(CarSteps, LampLevelFallsRisesWithForwardSpeedAndMarksBandCrossings) {
    struct Case {
        int32_t level;
        uint32_t lights;
        float forward;
        int32_t expected;
        bool marked;
    };
    const Case cases[] = {
        {6, 1, 0.0f, 4, false},     // a still car falls by 2 even with its lights on
        {1, 1, 0.0f, 0, false},     // and stops at 0
        {0, 1, 0.0f, 0, false},
        {10, 1, 3.9f, 9, false},    // trunc 3 >> 1 = 1
        {10, 1, -3.9f, 10, false},  // trunc -3 >> 1 = -2, made positive
        {10, 0, 3.9f, 8, false},    // lights off: only the fall
        {255, 1, 600.0f, 255, false},
        {8, 0, 0.0f, 6, true},      // down across a band
        {7, 1, 8.0f, 9, true},      // up across a band
        {13, 0, 0.0f, 11, false},   // within a band
    };
    for (const Case& k : cases) {
        recomp::store_s32(rdram, c + car_record::kLampLevel, k.level);
        recomp::store_u32(rdram, c + car_record::kLights, k.lights);
        recomp::store_f32(rdram, c + car_record::kLocalVelocity, k.forward);
        // The counter runs on from case to case, so only its change during this call tells whether
        // the case marked.
        const int32_t before = marks();
        Call(rdram).arg(c).run(car_update_lamp_level);
        EXPECT_EQ(s32(c + car_record::kLampLevel), k.expected) << k.level << " " << k.forward;
        EXPECT_EQ(marks() - before, k.marked ? 1 : 0) << k.level << " " << k.forward;
    }
}

TEST_F(CarSteps, SwitchesMarkTheAppearanceOnlyWhenTheyChange) {
    Call(rdram).arg(c).arg(1).run(car_set_lights);
    // Setting the same value again adds no mark, so the total of 2 is one change of the lights and
    // one of the display flag.
    Call(rdram).arg(c).arg(1).run(car_set_lights);
    EXPECT_EQ(s32(c + car_record::kLights), 1);
    Call(rdram).arg(c).arg(2).run(car_set_display_flag);
    EXPECT_EQ(s32(c + car_record::kDisplayFlag), 2);
    EXPECT_EQ(marks(), 2);
}

TEST_F(CarSteps, WheelSpinWrapsIntoOneTurn) {
    recomp::store_f32(rdram, car_data::kTurn, 4.0f);
    // With a full turn of 4.0 the sums are exact. An angle of exactly 4.0 stays, as only a larger
    // one is wrapped, while 0.5 - 9.0 = -8.5 needs three turns added to reach 3.5.
    const float cases[][3] = {{3.0f, 1.0f, 4.0f}, {3.5f, 1.0f, 0.5f}, {0.5f, -9.0f, 3.5f}, {1.0f, 0.5f, 1.5f}};
    for (const auto& k : cases) {
        recomp::store_f32(rdram, c + car_record::kSpinAngle, k[0]);
        recomp::store_f32(rdram, c + car_record::kSpinStep, k[1]);
        Call(rdram).arg(c).run(car_advance_wheel_spin);
        EXPECT_EQ(f32(c + car_record::kSpinAngle), k[2]) << k[0] << " + " << k[1];
    }
}

TEST_F(CarSteps, OffTheSurfaceTheCarKeepsItsPoseAndItsWheelsStopMarking) {
    identity(c + car_record::kMatrix);
    store_vec3(rdram, c + car_record::kPosition, {1.0f, 2.0f, 3.0f});
    // The wheel fields start at 7 to show that they are cleared even though the pose is left
    // alone.
    for (uint32_t w = 0; w < 4; w++) {
        for (uint32_t f : {wheel_record::kSkidLevel, wheel_record::kMarkIntensity, wheel_record::kStretchCountdown}) {
            recomp::store_u32(rdram, car_wheel(c, w) + f, 7);
        }
    }
    // A surface point without a triangle must be ignored, so the car may not jump to (9, 9, 9).
    store_vec3(rdram, tracker() + surface_tracker::kSurfacePoint, {9.0f, 9.0f, 9.0f});
    Call(rdram).arg(c).run(car_update_pose);
    expect_vec3_near(load_vec3(rdram, c + car_record::kPosition), 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(f32(c + car_record::kMatrix), 1.0f);
    for (uint32_t w = 0; w < 4; w++) {
        for (uint32_t f : {wheel_record::kSkidLevel, wheel_record::kMarkIntensity, wheel_record::kStretchCountdown}) {
            EXPECT_EQ(s32(car_wheel(c, w) + f), 0);
        }
    }
}

TEST_F(CarSteps, OnTheSurfaceThePoseFollowsItAndIsLoweredWhileTheRaceIsNotLive) {
    identity(c + car_record::kMatrix);
    recomp::store_u32(rdram, tracker() + surface_tracker::kTriangle, 0x80270000u);
    store_vec3(rdram, tracker() + surface_tracker::kSurfacePoint, {4.0f, 5.0f, 6.0f});
    store_vec3(rdram, tracker() + surface_tracker::kNormal, {0.0f, 0.0f, 1.0f});
    // While the race is not live, the car is lowered by this height below the surface point: 6.0 -
    // 0.5 = 5.5.
    recomp::store_f32(rdram, c + car_record::kWheelCentreZ, 0.5f);
    Call(rdram).arg(c).run(car_update_pose);
    expect_vec3_near(load_vec3(rdram, c + car_record::kPosition), 4.0f, 5.0f, 5.5f);
    expect_vec3_near(load_vec3(rdram, c + car_record::kForward), 1.0f, 0.0f, 0.0f);
    expect_vec3_near(load_vec3(rdram, c + car_record::kLeft), 0.0f, 1.0f, 0.0f);
    // The second call starts again from the surface point, so z returns to 6.0 and the lowering
    // does not build up from call to call.
    recomp::store_s32(rdram, car_data::kRaceIsLive, 1);
    Call(rdram).arg(c).run(car_update_pose);
    EXPECT_EQ(f32(c + car_record::kPositionZ), 6.0f);
}

TEST_F(CarSteps, WheelMatricesPlaceEachWheelAtItsMountOnTheCar) {
    // The wheel rotations take their sines from a table in game memory, which has to be filled
    // before the call.
    zrv::test::seed_sine_table(rdram);
    const uint32_t model = 0x80280000u;
    recomp::store_u32(rdram, c + car_record::kModel, model);
    identity(c + car_record::kMatrix);
    store_vec3(rdram, c + car_record::kPosition, {100.0f, 0.0f, 0.0f});
    for (uint32_t w = 0; w < 4; w++) {
        store_vec3(rdram, model + car_model::kWheelMounts + 12 * w, {static_cast<float>(w), 1.0f, 2.0f});
    }
    Call(rdram).arg(c).run(car_update_wheel_matrices);
    for (uint32_t w = 0; w < 4; w++) {
        const uint32_t m = car_wheel(c, w) + wheel_record::kMatrix;
        // Byte 48 starts the fourth row, the translation. The car's axes are the identity, so the
        // mount is simply added to its position.
        expect_vec3_near(load_vec3(rdram, m + 48), 100.0f + static_cast<float>(w), 1.0f, 2.0f);
        EXPECT_FLOAT_EQ(f32(m), 1.0f);
    }
}

class DrawPreparation : public CarSteps {
protected:
    void SetUp() override {
        CarSteps::SetUp();
        identity(c + car_record::kMatrix);
        recomp::store_u32(rdram, tracker() + surface_tracker::kTriangle, 0x80270000u);
        store_vec3(rdram, tracker() + surface_tracker::kNormal, {0.0f, 0.0f, 1.0f});
        store_vec3(rdram, tracker() + surface_tracker::kSurfacePoint, {7.0f, 8.0f, 9.0f});
        store_vec3(rdram, kLight, {0.5f, 0.25f, -1.0f});
        // Every shadow point: low (2.7, -2.7, 0), high the same; then the four quadrant cases.
        for (uint32_t k = 0; k < 24; k++) set_points(k, {2.7f, -2.7f, 0.0f}, {2.7f, -2.7f, 0.0f});
        // The high point is carried along the light down to the ground, and each axis of the
        // outline keeps the value further out, from that point or the low one. High (8, 8, 8)
        // moves by 8 x (0.5, 0.25), which gives (12, 10).
        set_points(0, {10.0f, 10.0f, 0.0f}, {8.0f, 8.0f, 8.0f});       // high: (12, 10)
        set_points(7, {-10.0f, 10.0f, 0.0f}, {-8.0f, 9.0f, 8.0f});     // high: (-4, 11)
        set_points(12, {10.0f, -10.0f, 0.0f}, {9.0f, -12.0f, 4.0f});   // high: (11, -11)
        set_points(19, {-10.0f, -10.0f, 0.0f}, {-14.0f, -9.0f, 4.0f});  // high: (-12, -8)
    }
    void set_points(uint32_t k, Vec3 low, Vec3 high) {
        const uint32_t p = c + car_record::kShadowPoints + 24 * k;
        store_vec3(rdram, p, low);
        store_vec3(rdram, p + 12, high);
    }
    void prepare(uint32_t want_outline) { Call(rdram).arg(c).arg(kLight).arg(want_outline).run(car_prepare_render); }
    int16_t outline(uint32_t k, uint32_t axis) const {
        return recomp::load_s16(rdram, c + car_record::kShadowOutline + 6 * k + 2 * axis);
    }
    static constexpr uint32_t kLight = 0x80090108u;
};

TEST_F(DrawPreparation, OutlineIsComputedOnceOnTheFirstCallThatWantsIt) {
    // A value the outline would not produce, to show that a call that does not want the outline
    // leaves it untouched.
    recomp::store_s16(rdram, c + car_record::kShadowOutline, 555);
    prepare(0);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_record::kDrawCache), car_record::kDrawMatrixValid);
    EXPECT_EQ(outline(0, 0), 555);
    expect_vec3_near(load_vec3(rdram, c + car_record::kDrawTranslation), 7.0f, 8.0f, 9.0f);
    EXPECT_EQ(f32(c + car_record::kDrawMatrix), 1.0f);

    prepare(1);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_record::kDrawCache), car_record::kDrawMatrixValid | car_record::kOutlineValid);
    // The two axes are chosen separately. Entry 7 takes x = -10 from the low point, further out
    // than -4, and y = 11 from the high one; entry 19 takes x = -12 from the high point and y =
    // -10 from the low one.
    const int16_t expected[][2] = {{12, 10}, {-10, 11}, {11, -11}, {-12, -10}};
    const uint32_t entries[] = {0, 7, 12, 19};
    for (int q = 0; q < 4; q++) {
        EXPECT_EQ(outline(entries[q], 0), expected[q][0]) << entries[q];
        EXPECT_EQ(outline(entries[q], 1), expected[q][1]) << entries[q];
    }
    EXPECT_EQ(outline(3, 0), 2);  // truncated towards zero
    EXPECT_EQ(outline(3, 1), -2);

    // Later calls in the same frame reuse both.
    set_points(0, {50.0f, 50.0f, 0.0f}, {50.0f, 50.0f, 0.0f});
    // The inputs change while both valid bits are set, so the old results show that nothing is
    // rebuilt until the cache word is cleared.
    store_vec3(rdram, tracker() + surface_tracker::kSurfacePoint, {1.0f, 1.0f, 1.0f});
    prepare(1);
    EXPECT_EQ(outline(0, 0), 12);
    expect_vec3_near(load_vec3(rdram, c + car_record::kDrawTranslation), 7.0f, 8.0f, 9.0f);
}

TEST_F(DrawPreparation, LiveRaceStandsTheCarOnItsWheelContacts) {
    recomp::store_s32(rdram, car_data::kRaceIsLive, 1);
    const uint32_t contacts = c + car_record::kBody + car_body::kWheelContacts;
    const float z[4] = {1.0f, 2.0f, 3.0f, 6.0f};
    const float xy[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (uint32_t k = 0; k < 4; k++) store_vec3(rdram, contacts + 12 * k, {xy[k][0], xy[k][1], 0.0f});
    prepare(0);
    expect_vec3_near(load_vec3(rdram, c + car_record::kDrawMatrix + 32), 0.0f, 0.0f, 1.0f);
    // In a live race the height comes from the wheel contacts, so z is 0 and not the surface
    // point's 9, while x and y still follow the surface point.
    expect_vec3_near(load_vec3(rdram, c + car_record::kDrawTranslation), 7.0f, 8.0f, 0.0f);
    // Without this the next call would reuse the cached matrix and never read the new contact
    // heights.
    recomp::store_u32(rdram, c + car_record::kDrawCache, 0);
    for (uint32_t k = 0; k < 4; k++) recomp::store_f32(rdram, contacts + 12 * k + 8, z[k]);
    prepare(0);
    // The height is the mean of the four contacts: (1 + 2 + 3 + 6) / 4 = 3.
    EXPECT_EQ(f32(c + car_record::kDrawTranslation + 8), 3.0f);

    // Off the surface nothing is built and the cache stays.
    recomp::store_u32(rdram, tracker() + surface_tracker::kTriangle, 0);
    recomp::store_u32(rdram, c + car_record::kDrawCache, 0);
    // The outline is asked for, yet without a triangle no valid bit is set, so a caller has to
    // check the cache word before it uses the matrix or the outline.
    prepare(1);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_record::kDrawCache), 0u);
}

}  // namespace
