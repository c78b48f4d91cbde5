// The wall contact test and the wall impact on edges placed straight into a car's ring, a car driven
// into a straight wall of synthetic edge lists, and the recovery of a car that cannot leave a wall.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/kernel/geometry/path_records.h"
#include "game/race/car_dynamics.h"
#include "game/race/wall_contacts.h"
#include "tests/kit/test_code_table.h"
#include "tests/race/car_body_fixture.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
namespace fx = zrv::test::car_body_fixture;

namespace {

namespace cb = car_body;
namespace cs = car_state;
namespace we = wall_edge;
namespace wd = wall_data;

constexpr float kWcE0 = 2.0f, kWcE1 = 1.0f;  // the footprint's half length and half width
constexpr float kWcK = -1.8f;              // the impulse factor: a wall sends the car back
constexpr float kWcIm = 0.001f, kWcIy = 1.0f / 1600.0f;

void seed_wall_data(uint8_t* rdram) {
    recomp::store_f32(rdram, wd::kBoxHalfSize, kWcE0);
    recomp::store_f32(rdram, wd::kBoxHalfSize + 4, kWcE1);
    const Vec2 corners[4] = {{kWcE0, kWcE1}, {kWcE0, -kWcE1}, {-kWcE0, kWcE1}, {-kWcE0, -kWcE1}};
    for (uint32_t k = 0; k < 4; k++) store_vec2(rdram, wd::kBoxCorners + 8 * k, corners[k]);
    recomp::store_f32(rdram, wd::kCornerSearchStart, 1.0e9f);
    recomp::store_f32(rdram, wd::kImpulseFactor, kWcK);
}

class WallContact : public zrv::test::RaceTest {
protected:
    const uint32_t body = car(0) + car_record::kBody;
    const uint32_t matrix = body + cb::kOrientation;

    void SetUp() override {
        RaceTest::SetUp();
        fx::seed_constants(rdram);
        seed_wall_data(rdram);
        fx::build_floor(rdram, kTrackData);
        Call setup(rdram);
        fx::place_car(rdram, &setup.ctx, car(0), 0.0f, 0.0f, 0.0f);
        recomp::store_f32(rdram, body + cb::kInverseYawInertia, kWcIy);
        set_axes({1.0f, 0.0f}, {0.0f, 1.0f});
        ring(0, 0);
    }
    // Rows 0 and 1 of the body's matrix (the footprint's axes); the centre is the state's position.
    void set_axes(Vec2 forward, Vec2 left) {
        store_vec3(rdram, matrix, {forward.x, forward.y, 0.0f});
        store_vec3(rdram, matrix + 16, {left.x, left.y, 0.0f});
    }
    void centre(float x, float y) { store_vec3(rdram, body, {x, y, fx::kRestHeight}); }
    void ring(int32_t tail, int32_t head) {
        recomp::store_s32(rdram, body + cb::kWallFirst, tail);
        recomp::store_s32(rdram, body + cb::kWallEnd, head);
    }
    uint32_t slot(int32_t i) const { return body + cb::kWalls + static_cast<uint32_t>(i) * cb::kWallBytes; }
    uint32_t edge(int32_t i, Vec2 a, Vec2 b) const {
        const uint32_t e = slot(i);
        store_vec3(rdram, e + we::kA, {a.x, a.y, 0.0f});
        store_vec3(rdram, e + we::kB, {b.x, b.y, 0.0f});
        recomp::store_s32(rdram, e + we::kState, we::kNew);
        recomp::store_s32(rdram, e + we::kPrevState, we::kNew);
        return e;
    }
    void plane(uint32_t e, Vec3 n, float offset) {
        store_vec3(rdram, e + we::kPlane, n);
        recomp::store_f32(rdram, e + we::kPlaneOffset, offset);
    }
    int32_t classify(uint32_t e) { return static_cast<int32_t>(Call(rdram).arg(e).arg(body).arg(body).arg(0).run(wall_edge_classify).v0()); }
    uint32_t find() { return Call(rdram).arg(body).arg(body).run(wall_find_contact).v0(); }
    int32_t state(uint32_t e) const { return s32(e + we::kState); }
    int32_t prev(uint32_t e) const { return s32(e + we::kPrevState); }
    void respond(uint32_t e) { Call(rdram).arg(e).arg(body).arg(body).run(wall_impact_response); }
    Vec3 velocity() const { return load_vec3(rdram, cs::at(body, cs::kVelocity)); }
    float yaw_rate() const { return f32(cs::at(body, cs::kRates + 2)); }
};

TEST_F(WallContact, EmptyRingFindsNothing) {
    edge(4, {-64.0f, 0.0f}, {64.0f, 0.0f});  // would touch, but lies outside the ring
    ring(4, 4);
    EXPECT_EQ(find(), 0u);
}

TEST_F(WallContact, LongParallelWallIsSeparatedByItsLineAndStaysSoWithoutASearch) {
    const uint32_t e = edge(0, {-64.0f, 3.0f}, {64.0f, 3.0f});
    ring(0, 1);
    EXPECT_EQ(find(), 0u);
    EXPECT_EQ(state(e), we::kEdgeLine);
    EXPECT_EQ(load_vec3(rdram, e + we::kPlane).y, -1.0f);
    EXPECT_EQ(f32(e + we::kPlaneOffset), -3.0f);
    // A cached plane that still separates is kept as it is: no search rewrites it.
    plane(e, {0.0f, -1.0f, 0.0f}, -2.5f);
    centre(5.0f, -0.5f);
    EXPECT_EQ(classify(e), 0);
    EXPECT_EQ(state(e), we::kEdgeLine);
    EXPECT_EQ(f32(e + we::kPlaneOffset), -2.5f);
}

TEST_F(WallContact, BeyondAShortEdgesEndTheCarsOwnAxisSeparatesThroughThatEnd) {
    const struct {
        Vec2 a, b;
        int32_t state;
        float offset;
    } cases[] = {
        {{5.0f, -0.5f}, {10.0f, -0.5f}, we::kThroughA, -5.0f},  // the plane x = 5 through A
        {{10.0f, -0.5f}, {5.0f, -0.5f}, we::kThroughB, -5.0f},  // the same plane, now through B
    };
    for (const auto& c : cases) {
        const uint32_t e = edge(0, c.a, c.b);
        EXPECT_EQ(classify(e), 0);
        EXPECT_EQ(state(e), c.state);
        EXPECT_EQ(load_vec3(rdram, e + we::kPlane).x, -1.0f);
        EXPECT_EQ(f32(e + we::kPlaneOffset), c.offset);
    }
}

// Axes at 45 degrees (scaled by 0.5 / cos 45): the corner at +forward +left reaches y = 1.5 exactly.
TEST_F(WallContact, OneCornerExactlyOnTheEdgeLineTouches) {
    set_axes({0.5f, 0.5f}, {-0.5f, 0.5f});
    const uint32_t e = edge(0, {-64.0f, 1.5f}, {64.0f, 1.5f});
    EXPECT_EQ(classify(e), -1);
    EXPECT_EQ(state(e), we::kTouching);
    EXPECT_EQ(prev(e), we::kNew);
    const uint32_t clear = edge(1, {-64.0f, 1.5001f}, {64.0f, 1.5001f});
    EXPECT_EQ(classify(clear), 0);
    EXPECT_EQ(state(clear), we::kEdgeLine);
}

TEST_F(WallContact, ATouchingEdgeClearedByItsCachedPlaneReturnsToItsPreviousState) {
    set_axes({0.5f, 0.5f}, {-0.5f, 0.5f});
    const uint32_t e = edge(0, {-64.0f, 1.6f}, {64.0f, 1.6f});
    EXPECT_EQ(classify(e), 0);
    EXPECT_EQ(state(e), we::kEdgeLine);
    centre(0.0f, 0.2f);
    EXPECT_EQ(classify(e), -1);
    EXPECT_EQ(state(e), we::kTouching);
    EXPECT_EQ(prev(e), we::kEdgeLine);
    centre(0.0f, 0.0f);
    EXPECT_EQ(classify(e), 0);
    EXPECT_EQ(state(e), we::kEdgeLine);

    // Separated through an end point: the quick test of the cached plane restores state 2 as well.
    set_axes({1.0f, 0.0f}, {0.0f, 1.0f});
    const uint32_t end = edge(1, {5.0f, -0.5f}, {10.0f, -0.5f});
    EXPECT_EQ(classify(end), 0);
    EXPECT_EQ(state(end), we::kThroughA);
    centre(3.5f, 0.0f);
    EXPECT_EQ(classify(end), -1);
    EXPECT_EQ(prev(end), we::kThroughA);
    centre(0.0f, 0.0f);
    EXPECT_EQ(classify(end), 0);
    EXPECT_EQ(state(end), we::kThroughA);
}

TEST_F(WallContact, OfSeveralTouchingEdgesTheOneNearestTheTailIsReturned) {
    edge(48, {-64.0f, 3.0f}, {64.0f, 3.0f});                  // clear
    const uint32_t first = edge(49, {-64.0f, 0.5f}, {64.0f, 0.5f});  // touching
    edge(0, {-64.0f, -0.5f}, {64.0f, -0.5f});                  // touching
    ring(48, 1);
    EXPECT_EQ(find(), first);
}

TEST_F(WallContact, FaceContactUsesTheSecondCornerWhenTheNearestMovesAway) {
    // Wall along y = -1 under the car; the corners (2, -1) and (-2, -1) lie on it.
    const uint32_t e = edge(0, {-64.0f, -1.0f}, {64.0f, -1.0f});
    recomp::store_s32(rdram, e + we::kState, we::kEdgeLine);
    plane(e, {0.0f, 1.0f, 0.0f}, -1.0f);
    store_vec3(rdram, cs::at(body, cs::kVelocity), {0.0f, -1.0f, 0.0f});
    recomp::store_f32(rdram, cs::at(body, cs::kRates + 2), 1.0f);
    respond(e);
    // Corner 1 (2, -1) moves at -1 + 2 = +1, away; corner 3 (-2, -1) approaches at -3.
    const float m = 1.0f * 0.0f + -2.0f * 1.0f;  // Q = (-c.y, c.x) with c = (-2, -1)
    const float j = (kWcK * -3.0f) / (kWcIm + kWcIy * m * m);
    // The synthetic sine and cosine of 0 are not exact: the yaw rate comes back a little changed.
    EXPECT_NEAR(velocity().y, -1.0f * 0.9f + 0.5f * 1.0f + j * kWcIm * 1.0f, 1e-3);
    EXPECT_NEAR(yaw_rate(), 1.0f + kWcIy * j * m, 1e-3);
    EXPECT_NEAR(f32(body + cb::kWallImpact), -3.0f, 1e-4);

    // Both corners move away: only the damping and the push.
    store_vec3(rdram, cs::at(body, cs::kVelocity), {1.0f, 2.0f, 0.5f});
    recomp::store_f32(rdram, cs::at(body, cs::kRates + 2), 0.0f);
    recomp::store_f32(rdram, body + cb::kWallImpact, 0.0f);
    respond(e);
    EXPECT_EQ(velocity().x, 0.9f);
    EXPECT_EQ(velocity().y, 2.0f * 0.9f + 0.5f);
    EXPECT_EQ(velocity().z, 0.5f * 0.9f);
    EXPECT_EQ(yaw_rate(), 0.0f);
    EXPECT_EQ(f32(body + cb::kWallImpact), 0.0f);
}

TEST_F(WallContact, APlaneWithTheCarBehindItIsFlippedForGoodAndOnlyTheFirstContactSetsTheSpeed) {
    const uint32_t e = edge(0, {-64.0f, -1.0f}, {64.0f, -1.0f});
    recomp::store_s32(rdram, e + we::kState, we::kEdgeLine);
    plane(e, {0.0f, -1.0f, 0.0f}, 1.0f);
    store_vec3(rdram, cs::at(body, cs::kVelocity), {0.0f, -2.0f, 0.0f});
    respond(e);
    EXPECT_EQ(load_vec3(rdram, e + we::kPlane).y, 1.0f);
    EXPECT_EQ(f32(e + we::kPlaneOffset), -1.0f);
    EXPECT_EQ(f32(body + cb::kWallImpact), -2.0f);
    store_vec3(rdram, cs::at(body, cs::kVelocity), {0.0f, -4.0f, 0.0f});
    respond(e);
    EXPECT_EQ(load_vec3(rdram, e + we::kPlane).y, 1.0f);
    EXPECT_EQ(f32(body + cb::kWallImpact), -2.0f);
}

TEST_F(WallContact, TinyApproachAndEndPointMovingAwayStillGetAnImpulseOfOne) {
    // Face contact at 0.001: k = -1.8 * -0.001 becomes 1; the corner (2, -1) gives the lever m = 2.
    const uint32_t e = edge(0, {-64.0f, -1.0f}, {64.0f, -1.0f});
    recomp::store_s32(rdram, e + we::kState, we::kEdgeLine);
    plane(e, {0.0f, 1.0f, 0.0f}, -1.0f);
    store_vec3(rdram, cs::at(body, cs::kVelocity), {0.0f, -0.001f, 0.0f});
    respond(e);
    const float m = 2.0f;
    const float j = 1.0f / (kWcIm + kWcIy * m * m);
    EXPECT_EQ(velocity().y, -0.001f * 0.9f + 0.5f + j * kWcIm);
    EXPECT_EQ(f32(body + cb::kWallImpact), -0.001f);

    // End point A ahead of the car with the car moving away from it: answered as an approach at 1.
    const uint32_t end = edge(1, {3.0f, 0.0f}, {6.0f, 0.0f});
    recomp::store_s32(rdram, end + we::kState, we::kThroughA);
    plane(end, {-1.0f, 0.0f, 0.0f}, -3.0f);
    store_vec3(rdram, cs::at(body, cs::kVelocity), {-1.0f, 0.0f, 0.0f});
    recomp::store_f32(rdram, cs::at(body, cs::kRates + 2), 0.0f);
    recomp::store_f32(rdram, body + cb::kWallImpact, 0.0f);
    respond(end);
    EXPECT_EQ(f32(body + cb::kWallImpact), -1.0f);
    EXPECT_EQ(velocity().x, -0.9f + (kWcK * -1.0f / kWcIm) * kWcIm * -1.0f);  // lever r = (3, 0) along n: m = 0
}

TEST_F(WallContact, ZeroRollAndPitchMakeTheRateConversionTheIdentity) {
    recomp::store_f32(rdram, wd::kAttitudeTrig, 0.0f);
    recomp::store_f32(rdram, wd::kAttitudeTrig + 4, 1.0f);
    recomp::store_f32(rdram, wd::kAttitudeTrig + 8, 0.0f);
    recomp::store_f32(rdram, wd::kAttitudeTrig + 12, 1.0f);
    store_vec3(rdram, cs::at(body, cs::kRates), {0.3f, -0.7f, 1.1f});
    Call(rdram).arg(kScratch).arg(body).run(body_rates_from_spin);
    EXPECT_EQ(load_vec3(rdram, kScratch).x, 0.3f);
    EXPECT_EQ(load_vec3(rdram, kScratch).y, -0.7f);
    EXPECT_EQ(load_vec3(rdram, kScratch).z, 1.1f);
    // With a lever along the normal (m = 0) the yaw rate keeps its value and the way back is exact.
    store_vec2(rdram, kScratch + 0x20, {1.0f, 0.0f});
    Call(rdram)
        .arg(body)
        .arg(body)
        .arg_float_bits(0.0f)
        .arg_float_bits(1.0f)
        .arg(kScratch + 0x20)
        .arg(kScratch)
        .arg_float_bits(-2.0f)
        .run(wall_apply_impulse);
    EXPECT_EQ(f32(cs::at(body, cs::kRates)), 0.3f);
    EXPECT_EQ(f32(cs::at(body, cs::kRates + 1)), -0.7f);
    EXPECT_EQ(f32(cs::at(body, cs::kRates + 2)), 1.1f);
    EXPECT_EQ(velocity().x, (kWcK * -2.0f / kWcIm) * kWcIm);
}

// A straight wall across the road at x = 10, listed by point 2 of a single looped section; point 3
// lists it with a second wall along the road at y = 5, the two making a corner at (10, 5).
class WallDrive : public WallContact {
protected:
    static constexpr uint32_t kSection = 0x80290000u, kLists = 0x80291000u;
    void SetUp() override {
        WallContact::SetUp();
        zrv::test::install_test_functions({{dynamics_globals::kDerivativesAddress, car_body_derivatives}});
        store_vec3(rdram, fx::kVertices + 20 * 4, {10.0f, -500.0f, 0.0f});
        store_vec3(rdram, fx::kVertices + 20 * 5, {10.0f, 500.0f, 0.0f});
        store_vec3(rdram, fx::kVertices + 20 * 6, {-500.0f, 5.0f, 0.0f});
        store_vec3(rdram, fx::kVertices + 20 * 7, {500.0f, 5.0f, 0.0f});
        recomp::store_u32(rdram, kSection + path_node::next, kSection);
        recomp::store_u32(rdram, kSection + path_node::prev, kSection);
        recomp::store_s32(rdram, kSection + path_node::n, 8);
        recomp::store_u32(rdram, kSection + path_node::link, kLists);
        // The empty list, the wall's, the corner's.
        const int16_t lists[] = {-1, 0, 4, 5, -3, -1, 0, 4, 5, 6, 7, -5, -1};
        for (uint32_t k = 0; k < 13; k++) recomp::store_u16(rdram, kLists + 2 * k, static_cast<uint16_t>(lists[k]));
        for (int32_t p = 0; p < 8; p++) {
            recomp::store_f32(rdram, path_node_point(kSection, p) + path_point::length, 5.0f);
            recomp::store_u16(rdram, path_node_point(kSection, p) + path_point::wall_list, p == 2 ? 1 : p == 3 ? 6 : 0);
        }
        recomp::store_u32(rdram, car(0) + car_record::kPathNode, kSection);
        recomp::store_s32(rdram, car(0) + car_record::kPathIndex, 1);
        recomp::store_f32(rdram, car(0) + car_record::kPathValue, 0.0f);
        Call(rdram).arg(car(0)).run(wall_window_init);
        ASSERT_EQ(s32(body + cb::kWallEnd), 1);
    }
};

TEST_F(WallDrive, ACarDrivenIntoAWallStopsAtTheContactBouncesAndNeverCrossesIt) {
    store_vec3(rdram, cs::at(body, cs::kVelocity), {10.0f, 0.0f, 0.0f});
    const float dt = 1.0f / 60.0f;
    int first_contact = -1;
    for (int step = 0; step < 200; step++) {
        recomp::store_f32(rdram, car(0) + car_progress::kDistanceDelta, 0.0f);
        Call(rdram).arg(car(0)).run(wall_window_update);
        recomp::store_f32(rdram, body + cb::kWallImpact, 0.0f);
        recomp::store_f32(rdram, dynamics_globals::kStepTime, dt * 0.25f);
        for (int k = 0; k < 4; k++) Call(rdram).arg(car(0)).run(car_dynamics_step);
        const Vec3 p = load_vec3(rdram, body);
        const Vec3 f = load_vec3(rdram, matrix), l = load_vec3(rdram, matrix + 16);
        for (float sf : {-1.0f, 1.0f}) {
            for (float sl : {-1.0f, 1.0f}) ASSERT_LE(p.x + sf * kWcE0 * f.x + sl * kWcE1 * l.x, 10.0f + 1e-4f) << step;
        }
        if (first_contact < 0 && f32(body + cb::kWallImpact) != 0.0f) {
            first_contact = step;
            EXPECT_LT(f32(body + cb::kWallImpact), -5.0f);  // met at nearly the full speed
            EXPECT_GT(p.x + kWcE0, 9.9f);                      // cut back to the moment of contact
            EXPECT_LT(velocity().x, 0.0f);                   // and bounced
        }
    }
    EXPECT_GT(first_contact, 0);
    EXPECT_LT(velocity().x, 0.0f);
}

TEST_F(WallDrive, ACarHeldInAWallOnItsPathPointComesBackFromTheRecoveryWithOneLine) {
    centre(5.0f, 0.0f);  // clear of the wall: its line separates
    ASSERT_EQ(find(), 0u);
    centre(9.0f, 0.0f);  // the front corners reach x = 11, through the wall
    store_vec3(rdram, car(0) + car_record::kPathPoint, load_vec3(rdram, body));
    ASSERT_NE(find(), 0u);
    testing::internal::CaptureStderr();
    Call(rdram).arg(car(0)).run(car_unstick_toward_path);
    const std::string log = testing::internal::GetCapturedStderr();
    // Straight up in steps of 0.1, which never frees the footprint.
    EXPECT_NEAR(f32(body + 8), fx::kRestHeight + 100.0f, 0.01f);
    EXPECT_EQ(f32(body), 9.0f);
    EXPECT_NE(log.find("[corrida]"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;

    // A step in that state: after ten contact passes the recovery fails once, the car goes back to
    // where that recovery found it and the step ends there, with one line.
    centre(9.0f, 0.0f);
    testing::internal::CaptureStderr();
    recomp::store_f32(rdram, dynamics_globals::kStepTime, 1.0f / 240.0f);
    Call(rdram).arg(car(0)).run(car_dynamics_step);
    const std::string step_log = testing::internal::GetCapturedStderr();
    EXPECT_NE(step_log.find("volta ao estado anterior e o passo termina"), std::string::npos) << step_log;
    EXPECT_EQ(step_log.find('\n'), step_log.size() - 1) << step_log;
    EXPECT_EQ(f32(body), 9.0f);
    EXPECT_NEAR(f32(body + 8), fx::kRestHeight, 0.05f);
    EXPECT_EQ(f32(matrix + 56), f32(body + 8));  // the matrix stands where the state does
}

// Pushed into the corner step after step, on its racing line (its path point under it), the car is
// recovered once a step at the most: out of the walls toward its path, never through them or up, so
// that it stays at the corner and on the ground in all three axes.
TEST_F(WallDrive, ACarPushedIntoACornerForTwoHundredStepsStaysThere) {
    recomp::store_s32(rdram, car(0) + car_record::kPathIndex, 2);
    ring(0, 0);
    Call(rdram).arg(car(0)).run(wall_window_init);  // the ring holds the corner's two walls
    centre(8.5f, 4.5f);  // a front corner through x = 10, a left corner through y = 5
    ASSERT_NE(find(), 0u);
    const float dt = 1.0f / 60.0f;
    Vec3 far{0.0f, 0.0f, 0.0f};  // the largest distance from where it started, per axis
    for (int step = 0; step < 200; step++) {
        recomp::store_f32(rdram, car(0) + car_progress::kDistanceDelta, 0.0f);
        Call(rdram).arg(car(0)).run(wall_window_update);
        recomp::store_f32(rdram, body + cb::kWallImpact, 0.0f);
        store_vec3(rdram, cs::at(body, cs::kVelocity), {5.0f, 5.0f, 0.0f});
        store_vec3(rdram, car(0) + car_record::kPathPoint, load_vec3(rdram, body));
        recomp::store_f32(rdram, dynamics_globals::kStepTime, dt * 0.25f);
        for (int k = 0; k < 4; k++) Call(rdram).arg(car(0)).run(car_dynamics_step);
        const Vec3 p = load_vec3(rdram, body);
        far = {std::max(far.x, std::fabs(p.x - 8.5f)), std::max(far.y, std::fabs(p.y - 4.5f)),
               std::max(far.z, std::fabs(p.z - fx::kRestHeight))};
    }
    EXPECT_LT(far.x, 2.0f);
    EXPECT_LT(far.y, 2.0f);
    EXPECT_LT(far.z, 0.5f);
}

}  // namespace
