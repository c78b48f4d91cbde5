// Car against car: the pass over the pairs, the distance cut, the box test with touching boxes, the
// clipped contact point and its face, the slowest approach, and the second pass's velocities; a clip
// that would outgrow its scratch.
#include <string>

#include "game/race/car_dynamics.h"
#include "game/race/wall_contacts.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

namespace cb = car_body;
namespace cs = car_state;
namespace ccd = car_contact_data;

constexpr uint32_t kCcRot = 0x80240000u, kCcT = 0x80240040u, kCcHalf = 0x80240050u, kCcPoly = 0x80240100u,
                   kCcOut = 0x80240200u, kCcPlane = 0x80240300u;

class CarContact : public zrv::test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        half_size(2.0f);
        const struct {
            uint32_t addr;
            float value;
        } data[] = {
            {ccd::kInertiaFactorSelf, 1.0f},  {ccd::kInertiaFactorOther, 1.0f}, {ccd::kClipInsideTolerance, 0.001f},
            {ccd::kClipMinDenominator, 1e-6f}, {ccd::kApproachThreshold, 0.0f}, {ccd::kApproachThresholdFast, 0.0f},
            {ccd::kImpulseFactorA, 2.0f},     {ccd::kSpeedFactorA, 0.1f},       {ccd::kImpulseFactorAFast, 4.0f},
            {ccd::kImpulseFactorB, 3.0f},     {ccd::kSpeedFactorB, 0.1f},       {ccd::kImpulseFactorBFast, 4.0f},
        };
        for (const auto& d : data) recomp::store_f32(rdram, d.addr, d.value);
        recomp::store_s32(rdram, kCarCount, 2);
        place(0, 0.0f, 0.0f);
        place(1, 20.0f, 0.0f);
    }
    // Half length hx, half width 1, half height 0.5; the corners follow in polygon order.
    void half_size(float hx) {
        store_vec3(rdram, ccd::kBoxHalfSize, {hx, 1.0f, 0.5f});
        const Vec2 corners[4] = {{hx, 1.0f}, {-hx, 1.0f}, {-hx, -1.0f}, {hx, -1.0f}};
        for (uint32_t k = 0; k < 4; k++) store_vec2(rdram, ccd::kBoxCorners + 8 * k, corners[k]);
    }
    static uint32_t body(uint32_t k) { return car(k) + car_record::kBody; }
    // A level car facing +x at (x, y), standing still.
    void place(uint32_t k, float x, float y) {
        const uint32_t b = body(k);
        for (uint32_t o = 0; o < 0x374; o += 4) recomp::store_u32(rdram, b + o, 0);
        store_vec3(rdram, b, {x, y, 0.0f});
        for (uint32_t e = 0; e < 16; e++) recomp::store_f32(rdram, b + cb::kOrientation + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
        store_vec3(rdram, b + cb::kOrientation + 0x30, {x, y, 0.0f});
        recomp::store_f32(rdram, b + cb::kInverseMass, 0.001f);
        recomp::store_f32(rdram, b + cb::kInverseYawInertia, 1.0f / 1600.0f);
    }
    void velocity(uint32_t k, Vec2 v) { store_vec2(rdram, body(k) + cb::kVelocity, v); }
    Vec2 velocity(uint32_t k) const { return load_vec2(rdram, body(k) + cb::kVelocity); }
    float impact(uint32_t k) const { return f32(body(k) + cb::kCarImpact); }
    uint32_t collide() { return Call(rdram).arg(body(0)).arg(body(1)).arg(1).run(car_pair_collide).v0(); }
    void pass() { Call(rdram).run(car_collision_pass); }
};

TEST_F(CarContact, OneCarGetsStrengthZeroAndNoPair) {
    recomp::store_s32(rdram, kCarCount, 1);
    place(1, 1.0f, 0.0f);  // overlapping, but not in the race
    velocity(1, {-5.0f, 0.0f});
    recomp::store_f32(rdram, body(0) + cb::kCarImpact, 5.0f);
    recomp::store_f32(rdram, body(1) + cb::kCarImpact, 5.0f);
    pass();
    EXPECT_EQ(impact(0), 0.0f);
    EXPECT_EQ(impact(1), 5.0f);
    EXPECT_EQ(velocity(1).x, -5.0f);
}

TEST_F(CarContact, CarsExactlySevenApartAreTested) {
    half_size(4.0f);  // long enough to overlap at that distance
    place(1, 7.0f, 0.0f);
    EXPECT_EQ(collide(), 1u);
    place(1, 7.0001f, 0.0f);
    EXPECT_EQ(collide(), 0u);
}

TEST_F(CarContact, BoxesTouchingOnASeparatingPlaneOverlap) {
    for (uint32_t e = 0; e < 16; e++) recomp::store_f32(rdram, kCcRot + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    store_vec3(rdram, kCcHalf, {2.0f, 1.0f, 0.5f});
    const struct {
        Vec3 t;
        uint32_t overlap;
    } cases[] = {
        {{4.0f, 0.0f, 0.0f}, 1}, {{4.0001f, 0.0f, 0.0f}, 0}, {{0.0f, -2.0f, 0.0f}, 1},
        {{0.0f, 2.0001f, 0.0f}, 0}, {{1.0f, 1.0f, 1.0f}, 1}, {{1.0f, 1.0f, -1.0001f}, 0},
    };
    for (const auto& c : cases) {
        store_vec3(rdram, kCcT, c.t);
        EXPECT_EQ(Call(rdram).arg(kCcRot).arg(kCcT).arg(kCcHalf).arg(kCcHalf).run(obb_overlap_test).v0(), c.overlap) << c.t.x << " " << c.t.y;
    }
    // Turned a quarter about z, the second box reaches 1 along the first one's x: only that axis fails.
    const float quarter[9] = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t j = 0; j < 3; j++) recomp::store_f32(rdram, kCcRot + 16 * i + 4 * j, quarter[3 * i + j]);
    }
    store_vec3(rdram, kCcT, {3.0f, 0.0f, 0.0f});
    EXPECT_EQ(Call(rdram).arg(kCcRot).arg(kCcT).arg(kCcHalf).arg(kCcHalf).run(obb_overlap_test).v0(), 1u);
    store_vec3(rdram, kCcT, {3.0001f, 0.0f, 0.0f});
    EXPECT_EQ(Call(rdram).arg(kCcRot).arg(kCcT).arg(kCcHalf).arg(kCcHalf).run(obb_overlap_test).v0(), 0u);
}

TEST_F(CarContact, AContactEquallyFarFromBothFacesTakesTheYFace) {
    // The overlap is the square (1, 0)-(2, 1): its centre (1.5, 0.5) lies 0.5 from the x and the y face.
    place(1, 3.0f, 1.0f);
    velocity(1, {-3.0f, -3.0f});
    EXPECT_EQ(collide(), 1u);
    EXPECT_EQ(velocity(1).x, -3.0f);  // every impulse ran along y
    EXPECT_EQ(velocity(0).x, 0.0f);
    EXPECT_GT(velocity(1).y, -3.0f);
    EXPECT_LT(velocity(0).y, 0.0f);
}

TEST_F(CarContact, ASlowApproachActsAsHalfAUnit) {
    place(1, 3.5f, 0.0f);
    velocity(1, {-0.01f, 0.0f});
    EXPECT_EQ(collide(), 1u);
    // z = -0.5 in both passes: 1.0 from the first pass's factor, 1.5 from the second's.
    EXPECT_EQ(impact(0), 0.5f * 3.0f);
    EXPECT_EQ(impact(1), 0.5f * 3.0f);
    EXPECT_GT(velocity(1).x, 0.0f);
    EXPECT_LT(velocity(0).x, 0.0f);
}

TEST_F(CarContact, HeadOnBothCarsAreStruckAndTheSecondPassUsesTheEarlierVelocities) {
    place(1, 3.5f, 0.0f);
    velocity(0, {5.0f, 0.0f});
    velocity(1, {-5.0f, 0.0f});
    pass();
    // After the first pass the cars already part; the second pass still sees them closing at 10.
    EXPECT_EQ(impact(0), 10.0f * 3.0f);
    EXPECT_EQ(impact(1), 10.0f * 3.0f);
    EXPECT_LT(velocity(0).x, 0.0f);
    EXPECT_GT(velocity(1).x, 0.0f);

    // Moving apart: both passes are tested and neither strikes.
    place(1, 3.5f, 0.0f);
    velocity(0, {-1.0f, 0.0f});
    velocity(1, {1.0f, 0.0f});
    pass();
    EXPECT_EQ(impact(0), 0.0f);
    EXPECT_EQ(velocity(1).x, 1.0f);
}

TEST_F(CarContact, AnEmptiedPolygonStaysEmpty) {
    recomp::store_f32(rdram, kCcPlane, 1.0f);
    recomp::store_f32(rdram, kCcPlane + 4, 0.0f);
    recomp::store_f32(rdram, kCcPlane + 8, 0.0f);  // keeps x < 0
    const Vec2 square[5] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};
    for (uint32_t k = 0; k < 5; k++) store_vec2(rdram, kCcPoly + 8 * k, square[k]);
    EXPECT_EQ(Call(rdram).arg(kCcPoly).arg(4).arg(kCcPlane).arg(kCcOut).run(polygon_clip_halfplane).v0(), 0u);
    store_vec2(rdram, kCcOut, {-5.0f, -5.0f});  // an inside point left in the first slot
    EXPECT_EQ(Call(rdram).arg(kCcOut).arg(0).arg(kCcPlane).arg(kCcPoly).run(polygon_clip_halfplane).v0(), 0u);
    // Half of it kept: the crossing points come in order and the output is closed.
    recomp::store_f32(rdram, kCcPlane + 8, 1.5f);
    EXPECT_EQ(Call(rdram).arg(kCcPoly).arg(4).arg(kCcPlane).arg(kCcOut).run(polygon_clip_halfplane).v0(), 4u);
    const Vec2 expected[5] = {{1, 1}, {1.5f, 1}, {1.5f, 2}, {1, 2}, {1, 1}};
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(load_vec2(rdram, kCcOut + 8 * k).x, expected[k].x) << k;
        EXPECT_EQ(load_vec2(rdram, kCcOut + 8 * k).y, expected[k].y) << k;
    }
}

// A footprint that is no convex quad (patched corners) can clip to more points than the nine-point
// scratch holds: such a clip gives an empty polygon and one line, and writes nothing past the scratch.
TEST_F(CarContact, AClipBeyondTheScratchsEightPointsGivesNoContact) {
    recomp::store_f32(rdram, kCcPlane, 1.0f);
    recomp::store_f32(rdram, kCcPlane + 4, 0.0f);
    recomp::store_f32(rdram, kCcPlane + 8, 0.0f);  // keeps x < 0
    // Eight points zigzagging across x = 0: every edge crosses it, twelve points in all.
    for (uint32_t k = 0; k <= 8; k++) store_vec2(rdram, kCcPoly + 8 * k, {k % 2 == 0 ? -1.0f : 1.0f, static_cast<float>(k % 8)});
    const uint32_t past = kCcOut + 8 * ccd::kClipPolyPoints;
    for (uint32_t a = past; a < past + 64; a += 4) recomp::store_u32(rdram, a, 0x5A5A5A5Au);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Call(rdram).arg(kCcPoly).arg(8).arg(kCcPlane).arg(kCcOut).run(polygon_clip_halfplane).v0(), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t a = past; a < past + 64; a += 4) EXPECT_EQ(recomp::load_u32(rdram, a), 0x5A5A5A5Au) << std::hex << a;
    EXPECT_NE(log.find("[corrida] recorte"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;

    // Two overlapping cars with crossed corners: the fourth face's clip would give nine points.
    const Vec2 crossed[4] = {{-5, -5}, {-3, 3}, {1, -3}, {3, 3}};
    for (uint32_t k = 0; k < 4; k++) store_vec2(rdram, ccd::kBoxCorners + 8 * k, crossed[k]);
    place(1, 0.0f, 0.0f);
    velocity(1, {-5.0f, 0.0f});
    EXPECT_EQ(collide(), 0u);
    EXPECT_EQ(velocity(1).x, -5.0f);
    EXPECT_EQ(impact(0), 0.0f);
}

}  // namespace
