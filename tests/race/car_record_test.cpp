// Car record set-up: the one-time initialisation, the grid placement and the per-race reset.
#include "game/race/car_functions.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_near;

namespace {

class CarRecordInit : public zrv::test::RaceTest {
protected:
    // Rows lie 16 bytes apart and only the first three floats are read, so a row's fourth
    // component needs a check of its own.
    Vec3 row(uint32_t m, unsigned r) const { return load_vec3(rdram, m + 16 * r); }
};

// Row 1 is the direction from the first grid point to the second, and the position is their
// midpoint less 2 units along row 0. For (0, 0, 0) and (0, 2, 0) that is (0, 1, 0) - 2 x (1, 0, 0)
// = (-2, 1, 0).
TEST_F(CarRecordInit, GridPlacementFromTheTwoGridPoints) {
    const uint32_t m = kScratch;
    // Equal points give no direction. All three rows then fall back to (0, 0, 1), so the 2 units
    // come off z: 7 - 2 = 5.
    set_grid(3, {5.0f, 6.0f, 7.0f}, {5.0f, 6.0f, 7.0f});
    Call(rdram).arg(m).arg(3).run(car_place_on_grid);
    for (unsigned r = 0; r < 3; r++) expect_vec3_near(row(m, r), 0.0f, 0.0f, 1.0f);
    expect_vec3_near(row(m, 3), 5.0f, 6.0f, 5.0f);

    set_grid(0, {0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f});
    recomp::store_f32(rdram, m + 12, 0.5f);  // a row's fourth component stays as it is
    Call(rdram).arg(m).arg(0).run(car_place_on_grid);
    expect_vec3_near(row(m, 0), 1.0f, 0.0f, 0.0f);
    expect_vec3_near(row(m, 1), 0.0f, 1.0f, 0.0f);
    expect_vec3_near(row(m, 2), 0.0f, 0.0f, 1.0f);
    expect_vec3_near(row(m, 3), -2.0f, 1.0f, 0.0f);
    EXPECT_EQ(f32(m + 12), 0.5f);
}

TEST_F(CarRecordInit, RaceInitPlacesTheCarAndTheFirstStepMeasuresNoMotion) {
    const uint32_t c = car(2);
    recomp::store_u32(rdram, c + car_record::kModel, 0x80250000u);  // kept from an earlier race
    // The initialisation clears bit 0 and keeps bit 1, so 0x03 becomes 0x02.
    recomp::store_u8(rdram, c + car_record::kGearboxFlags, 0x03);
    Call(rdram).arg(c).run(car_record_init);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_record::kModel), 0x80250000u);
    EXPECT_EQ(recomp::load_u8(rdram, c + car_record::kGearboxFlags), 0x02);
    EXPECT_EQ(f32(c + car_record::kPrevMatrix + 20), 1.0f);  // identity

    set_grid(5, {10.0f, 0.0f, 0.0f}, {10.0f, 4.0f, 0.0f});
    recomp::store_f32(rdram, car_data::kWheelRadius, 0.25f);
    // These fields, and the wheel, speed and tracker fields below, get non-zero values so that the
    // values expected after the reset prove that it wrote them.
    for (uint32_t field : {car_record::kAppearanceCounter, car_record::kLights, car_record::kLampLevel,
                           car_record::kAiDriven, car_record::kParticleSet}) {
        recomp::store_u32(rdram, c + field, 77);
    }
    recomp::store_u32(rdram, car_wheel(c, 1) + wheel_record::kSkidLevel, 9);
    recomp::store_u32(rdram, car_wheel(c, 3) + wheel_record::kSkidNode, 0x80260000u);
    recomp::store_u32(rdram, car_wheel(c, 0) + wheel_record::kSkidEdges + 8, 0x3F800000u);
    recomp::store_f32(rdram, c + car_record::kTopSpeed, 50.0f);
    const uint32_t tracker = c + car_record::kTracker;
    for (uint32_t field : {surface_tracker::kTriangle, surface_tracker::kSection, surface_tracker::kResumeTriangle,
                           surface_tracker::kResumeSection}) {
        recomp::store_u32(rdram, tracker + field, 0x80270000u);
    }
    recomp::store_u32(rdram, c + car_record::kSpec, car_data::kCarSpecs);  // as the car load leaves it
    // The setup value selects the grid slot, here the slot 5 filled above, so it has to be set
    // before car_race_init places the car.
    Call(rdram).arg(c).arg(5).run(car_set_setup_value);
    Call(rdram).arg(c).run(car_race_init);

    // The midpoint (10, 2, 0) less 2 units along the forward axis, which is +x here.
    expect_vec3_near(load_vec3(rdram, c + car_record::kPosition), 8.0f, 2.0f, 0.0f);
    // The velocity step at the end of this test measures from the previous matrix to the current
    // one. If the previous matrix kept its old contents, the move to the grid would show up as
    // speed and spin.
    for (uint32_t k = 0; k < 16; k++) {
        EXPECT_EQ(f32(c + car_record::kPrevMatrix + 4 * k), f32(c + car_record::kMatrix + 4 * k)) << k;
    }
    for (uint32_t field : {car_record::kAppearanceCounter, car_record::kLights, car_record::kLampLevel,
                           car_record::kAiDriven, car_record::kParticleSet, car_record::kPathNode}) {
        EXPECT_EQ(s32(c + field), 0) << std::hex << field;
    }
    // This word, the draw word and the lap distance start from values other than zero, so clearing
    // the record alone would not be enough.
    EXPECT_EQ(s32(c + car_record::kRaceWordA), -1);
    EXPECT_EQ(s32(c + car_record::kDrawWord), 255);
    EXPECT_EQ(f32(c + car_record::kWheelRadius), 0.25f);
    EXPECT_EQ(f32(c + car_record::kTopSpeed), 0.0f);
    EXPECT_EQ(s32(c + car_progress::kDistanceLap), -1);
    // The tracker is lost and its first query scans the whole mesh.
    for (uint32_t field : {surface_tracker::kTriangle, surface_tracker::kSection, surface_tracker::kResumeTriangle,
                           surface_tracker::kResumeSection}) {
        EXPECT_EQ(s32(tracker + field), 0);
    }
    EXPECT_EQ(s32(tracker + surface_tracker::kCompleteScan), 1);
    // The car starts with marker 0 ahead of it and marker 3 behind, as the markers form a ring;
    // the frontier is one past the next marker.
    EXPECT_EQ(recomp::load_u32(rdram, c + car_progress::kNextMarker), marker(0));
    EXPECT_EQ(recomp::load_u32(rdram, c + car_progress::kPrevMarker), marker(3));
    EXPECT_EQ(recomp::load_u32(rdram, c + car_progress::kFrontier), marker(1));
    for (uint32_t w = 0; w < 4; w++) {
        EXPECT_EQ(recomp::load_u32(rdram, car_wheel(c, w) + wheel_record::kOwner), c) << w;
        EXPECT_EQ(s32(car_wheel(c, w) + wheel_record::kSkidLevel), 0);
        EXPECT_EQ(s32(car_wheel(c, w) + wheel_record::kSkidNode), 0);
        EXPECT_EQ(s32(car_wheel(c, w) + wheel_record::kSkidEdges + 8), 0);
    }

    Call(rdram).arg(c).run(car_update_velocity);
    expect_vec3_near(load_vec3(rdram, c + car_record::kDisplacement), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(f32(c + car_record::kSpeed), 0.0f);
    EXPECT_EQ(f32(c + car_record::kSpinStep), 0.0f);
    EXPECT_EQ(f32(c + car_record::kSpinRate), 0.0f);
}

TEST_F(CarRecordInit, StructInitPointsTheShapesAtTheCarsOwnPointLists) {
    const uint32_t c = car(1);
    recomp::store_u32(rdram, car_data::kShapeListA, 5);
    recomp::store_u32(rdram, car_data::kShapeListB, 6);
    Call(rdram).arg(c).run(car_struct_init);
    const uint32_t foot = c + car_record::kFootprintShape, outline = c + car_record::kOutlineShape;
    // The references are absolute addresses inside this same record, so a record copied elsewhere
    // would still point at the shapes of the old one.
    EXPECT_EQ(recomp::load_u32(rdram, c + car_record::kFootprintRef), foot);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_record::kOutlineRef), outline);
    // Each shape begins with the address and length of the car's own list: 8 entries for the
    // footprint, 24 for the shadow outline. The remaining words are fixed, and the last four are
    // the same in both shapes.
    const uint32_t expected_foot[8] = {c + car_record::kFootprint, 8, 0x80080DA0u, 3, 0x800C6CF0u, 1, 0x800C6D18u, 1};
    const uint32_t expected_outline[8] = {c + car_record::kShadowOutline, 24, 0x80080E00u, 8, 0x800C6CF0u, 1, 0x800C6D18u, 1};
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(recomp::load_u32(rdram, foot + 4 * k), expected_foot[k]) << k;
        EXPECT_EQ(recomp::load_u32(rdram, outline + 4 * k), expected_outline[k]) << k;
    }
    EXPECT_EQ(recomp::load_u32(rdram, car_data::kShapeListA), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, car_data::kShapeListB), 0u);
}

}  // namespace
