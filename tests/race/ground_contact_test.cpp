// The ground impulse on a body with an identity orientation over a flat floor; a wheel without a
// ground triangle never touches it.
#include "game/race/ground_contact.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_near;

namespace {

constexpr float kFactor = -1.5f;

class GroundImpulse : public zrv::test::RaceTest {
protected:
    const uint32_t body = car(0) + car_record::kBody;
    void SetUp() override {
        RaceTest::SetUp();
        for (uint32_t m : {car_body::kOrientation, car_body::kInverseInertia}) {
            for (uint32_t k = 0; k < 16; k++) recomp::store_f32(rdram, body + m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        }
        recomp::store_f32(rdram, ground_data::kGroundImpulseFactor, kFactor);
        recomp::store_f32(rdram, ground_data::kWheelContactThreshold, 0.1f);
        recomp::store_f32(rdram, body + car_body::kInverseMass, 0.5f);
        // Every wheel stands on a triangle (its address is all that is read here).
        for (uint32_t i = 0; i < 4; i++) recomp::store_u32(rdram, body + car_body::kSlotTriangles + 4 * i, kScratch + 0x100);
    }
    void wheel(uint32_t i, float travel, Vec3 attachment, Vec3 normal) {
        recomp::store_f32(rdram, body + car_body::kWheelTravel + 4 * i, travel);
        store_vec3(rdram, body + car_body::kWheelAttachments + 12 * i, attachment);
        store_vec3(rdram, body + car_body::kWheelGroundNormals + 12 * i, normal);
    }
    Vec3 velocity() const { return load_vec3(rdram, body + car_body::kVelocity); }
    Vec3 spin() const { return load_vec3(rdram, body + car_body::kAngularVelocity); }
};

TEST_F(GroundImpulse, OneWheelUsesItsOwnPointAndNormalAsTheyAre) {
    // Without inertia the point's own velocity is the body's: vn = 0.5 x -4 with the unnormalised normal.
    for (uint32_t k = 0; k < 16; k++) recomp::store_f32(rdram, body + car_body::kInverseInertia + 4 * k, 0.0f);
    wheel(2, 0.5f, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.5f});
    wheel(0, 0.1f, {5.0f, 5.0f, 5.0f}, {1.0f, 0.0f, 0.0f});  // not beyond the threshold
    wheel(3, 0.5f, {5.0f, 5.0f, 5.0f}, {1.0f, 0.0f, 0.0f});  // beyond it, but with no ground triangle
    recomp::store_u32(rdram, body + car_body::kSlotTriangles + 12, 0);
    store_vec3(rdram, body + car_body::kVelocity, {0.0f, 0.0f, -4.0f});
    Call(rdram).arg(body).run(body_ground_contact);
    expect_vec3_near(velocity(), 0.0f, 0.0f, -4.0f - kFactor);  // j = f vn / m, v += n j m
}

TEST_F(GroundImpulse, MovingAwayFromTheGroundGetsNoImpulse) {
    store_vec3(rdram, body + car_body::kVelocity, {3.0f, 0.0f, 1.0f});
    store_vec3(rdram, body + car_body::kAngularVelocity, {0.0f, 0.5f, 0.0f});  // the point at x = 1 rises
    store_vec3(rdram, kScratch, {1.0f, 0.0f, 0.0f});
    store_vec3(rdram, kScratch + 12, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(Call(rdram).arg(body).arg(kScratch).arg(kScratch + 12).run(body_apply_contact_impulse).v0(), 0u);
    expect_vec3_near(velocity(), 3.0f, 0.0f, 1.0f);
    expect_vec3_near(spin(), 0.0f, 0.5f, 0.0f);
}

TEST_F(GroundImpulse, ContactPointNormalVelocityIsScaledByTheImpulseFactor) {
    // Two wheels on a flat floor, inertia diag(0.2, 0.3, 0.4); the averaged point is (1, 0.5, -0.5).
    const float inertia[3] = {0.2f, 0.3f, 0.4f};
    for (uint32_t k = 0; k < 3; k++) recomp::store_f32(rdram, body + car_body::kInverseInertia + 20 * k, inertia[k]);
    wheel(0, 0.4f, {1.0f, 1.0f, -0.5f}, {0.0f, 0.0f, 1.0f});
    wheel(1, 0.4f, {1.0f, 0.0f, -0.5f}, {0.0f, 0.0f, 1.0f});
    store_vec3(rdram, body + car_body::kVelocity, {2.0f, 0.0f, -3.0f});
    store_vec3(rdram, body + car_body::kAngularVelocity, {0.1f, 0.0f, 0.0f});
    const double r[3] = {1.0, 0.5, -0.5};
    const auto normal_speed = [&](Vec3 v, Vec3 w) { return (w.x * r[1] - w.y * r[0]) + v.z; };  // (w x r + v).z
    const double before = normal_speed(velocity(), spin());
    // Expected impulse from the inverse mass and inertia: j = f vn / (m + ((I^-1 (r x n)) x r) . n).
    const double rxn[3] = {r[1], -r[0], 0.0};
    const double t[3] = {inertia[0] * rxn[0], inertia[1] * rxn[1], inertia[2] * rxn[2]};
    const double a_dot_n = t[0] * r[1] - t[1] * r[0];
    const double j = kFactor * before / (0.5 + a_dot_n);
    Call(rdram).arg(body).run(body_ground_contact);
    EXPECT_NEAR(velocity().z, -3.0 + j * 0.5, 1e-5);
    EXPECT_NEAR(spin().x, 0.1 + t[0] * j, 1e-5);
    EXPECT_NEAR(normal_speed(velocity(), spin()), before * (1.0 + kFactor), 1e-5);
}

}  // namespace
