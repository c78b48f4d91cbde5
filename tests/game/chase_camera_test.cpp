// The camera library: angle wrapping, the zoom lens and the chase camera behind car 0.
#include <cmath>
#include <limits>

#include "tests/game/view_fixture.h"

using namespace zrv::game;
using namespace zrv::test;

namespace {

constexpr float kPi = 3.14159265f;
// Floats near 100 lie about 7.6e-6 apart, so this forgives about a dozen rounding steps.
constexpr float kNear = 1e-4f;

// A rig following car 0 from 6 units behind and 2 above, aiming 1 above the car's origin.
struct Chase : ViewMemory {
    uint32_t rig = view_at(0) + view::kChaseCamera;
    Chase() {
        // The rig keeps following this address: the tests rewrite the car's matrix later and the
        // next update goes by the new heading.
        call(camera_set_target, {rig, kCar + camera_car::kMatrix});
        call_f(camera_set_distance, rig, 6.0f);
        call_f(camera_set_height, rig, 2.0f);
        call_f(camera_set_target_height, rig, 1.0f);
    }
    void update(uint32_t snap, uint32_t car = 0) { call(update_chase_camera, {rig, snap, car}); }
    Vec3 position() { return vec(rig + camera::kPosition); }
    Vec3 forward() { return vec(rig + camera::kForward); }
};

void expect_near(const Vec3& got, const Vec3& want, float tol = kNear) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(ChaseCamera, FirstUpdatePlacesTheRigBehindItsTarget) {
    Chase t;
    t.update(0);
    // The car stands at (100, 50, 2) heading along +x: 6 behind gives x = 94 and 2 above gives z =
    // 4.
    EXPECT_EQ(t.position().x, 94.0f);
    EXPECT_EQ(t.position().y, 50.0f);
    EXPECT_EQ(t.position().z, 4.0f);
    EXPECT_EQ(t.forward().x, 1.0f);  // orientation untouched
}

TEST(ChaseCamera, SnapSitsBehindTheHeadingAndSmoothingTurnsAQuarter) {
    Chase t;
    t.update(1);
    t.update(1);
    expect_near(t.position(), {94.0f, 50.0f, 4.0f});
    // From (94, 50, 4) the look point (100, 50, 3) lies at (6, 0, -1); dividing by its length, the
    // root of 37, gives this vector.
    expect_near(t.forward(), {0.98639392f, 0.0f, -0.16439899f});  // towards the look point 1 above the car
    t.set_car_heading({0.0f, 1.0f, 0.0f});
    t.update(1);
    expect_near(t.position(), {100.0f, 44.0f, 4.0f});

    // Without snap: the reset request of a new rig takes the heading at once, then a quarter
    // of the remaining angle per frame.
    Chase s;
    s.update(0);
    s.update(0);
    expect_near(s.position(), {94.0f, 50.0f, 4.0f});
    // The request must be spent by now; if it still stood, the next update would take the new
    // heading at once and show no smoothing.
    EXPECT_EQ(s.word(s.rig + camera::kResetRequest), 0u);
    s.set_car_heading({0.0f, 1.0f, 0.0f});
    s.update(0);
    // The old and new directions are mixed 3 to 1 and brought back to unit length, here from 0.79.
    // That puts the camera at about (94.31, 48.10), 18.4 degrees round; without the division it
    // would stand only 4.74 behind the car.
    const float len = std::sqrt(0.75f * 0.75f + 0.25f * 0.25f);
    expect_near(s.position(), {100.0f - 6.0f * 0.75f / len, 50.0f - 6.0f * 0.25f / len, 4.0f});
}

TEST(ChaseCamera, YawSumOfPiLooksBackFromTheFront) {
    Chase t;
    t.update(1);
    t.call_f(camera_set_yaw, t.rig, kPi);
    t.update(1);
    // Half a turn carries the camera from 6 behind to 6 in front. The aim still dips by 1 over
    // those 6, so forward.x is about -0.986, hence the tolerance of 0.02.
    expect_near(t.position(), {106.0f, 50.0f, 4.0f}, 1e-3f);
    EXPECT_NEAR(t.forward().x, -1.0f, 0.02f);
}

TEST(ChaseCamera, HeadingStraightUpKeepsTheLastDirection) {
    Chase t;
    t.set_car_heading({0.0f, 1.0f, 0.0f});
    t.update(1);
    t.update(1);
    // A heading of straight up has no horizontal part to take a direction from, so the rig must
    // keep +y and stay at y = 44.
    store_vec3(t.rdram(), kCar + camera_car::kMatrix, {0.0f, 0.0f, 1.0f});
    t.update(1);
    EXPECT_NEAR(t.position().x, 100.0f, kNear);
    EXPECT_NEAR(t.position().y, 44.0f, kNear);
}

TEST(ChaseCamera, AWallBetweenCarAndCameraPullsItInOnlyInALiveRace) {
    for (uint32_t live : {0u, 1u}) {
        SCOPED_TRACE(live);
        Chase t;
        t.set_word(camera_data::kRaceIsLive, live);
        // One live wall segment across x = 97, between the car (x 100) and the camera (x 94).
        const uint32_t wall = kCar + camera_car::kWalls + 3 * camera_car::kWallBytes;
        store_vec3(t.rdram(), wall, {97.0f, 40.0f, 0.0f});
        store_vec3(t.rdram(), wall + 0xC, {97.0f, 60.0f, 0.0f});
        // The range is half open: first 3 and end 4 cover slot 3 alone.
        t.set_word(kCar + camera_car::kWallFirst, 3);
        t.set_word(kCar + camera_car::kWallEnd, 4);
        t.set_f32(kCar + camera_car::kSpeed, 5.0f);
        t.update(1, kCar);
        t.update(1, kCar);
        EXPECT_NEAR(t.position().x, live ? 97.0f : 94.0f, kNear);
    }
}

// A walk that stopped only on meeting the end index would circle for ever with 60 or -1, and a
// start outside the ring would read walls from beyond it.
TEST(ChaseCamera, AWallRingIndexOutsideTheRingWalksItAtMostOnce) {
    struct Case {
        int32_t first, end;
        float x;  // of the camera after the second update: 97 when the wall in slot 3 is met
    };
    const Case cases[] = {
        {3, 60, 97.0f},                     // an end that is never met: once round from the start
        {3, -1, 97.0f},
        {60, 4, 94.0f},                     // a start outside the ring: no wall is read
        {-5, 4, 94.0f},
        {0x7FFFFFFF, 3, 94.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Chase t;
        t.set_word(camera_data::kRaceIsLive, 1);
        const uint32_t wall = kCar + camera_car::kWalls + 3 * camera_car::kWallBytes;
        store_vec3(t.rdram(), wall, {97.0f, 40.0f, 0.0f});
        store_vec3(t.rdram(), wall + 0xC, {97.0f, 60.0f, 0.0f});
        t.set_word(kCar + camera_car::kWallFirst, static_cast<uint32_t>(c.first));
        t.set_word(kCar + camera_car::kWallEnd, static_cast<uint32_t>(c.end));
        t.set_f32(kCar + camera_car::kSpeed, 5.0f);
        t.update(1, kCar);
        t.update(1, kCar);
        EXPECT_NEAR(t.position().x, c.x, kNear);
    }
}

TEST(CameraRoutines, MeasuringTheTargetAddsItsHeightToTheDifference) {
    ViewMemory t;
    const uint32_t cam = view_at(0) + view::kTrackCamera;
    const uint32_t target = kCar + camera_car::kMatrix;
    t.call(camera_set_target, {cam, target});
    t.call_f(camera_set_target_height, cam, 1.0f);
    // In single precision (2^24 + 1) - (2^24 - 1) would come to 1: the difference first gives 2.
    store_vec3(t.rdram(), target + camera::kPosition, {0.0f, 0.0f, 16777216.0f});
    store_vec3(t.rdram(), cam + camera::kPosition, {0.0f, 0.0f, 16777215.0f});
    // Looking along +z makes the depth equal to the height difference plus 1, so 1 + 1 = 2. Added
    // first, the height is lost: 16777217 has no float of its own and rounds to 16777216.
    store_vec3(t.rdram(), cam + camera::kForward, {0.0f, 0.0f, 1.0f});
    t.call(camera_measure_target, {cam});
    EXPECT_EQ(t.f32(cam + camera::kTargetDepth), 2.0f);
}

TEST(CameraRoutines, ZoomInStepClosesToNine) {
    ViewMemory t;
    const uint32_t cam = view_at(0) + view::kTrackCamera;
    t.set_f32(cam + camera::kTargetDepth, 10.5f);
    // A step takes off at most 1 and stops at 9: 10.5 goes to 9.5, then to 9 instead of 8.5, then
    // stays.
    for (float want : {9.5f, 9.0f, 9.0f}) {
        t.call(camera_zoom_in_step, {cam});
        EXPECT_EQ(t.f32(cam + camera::kTargetDepth), want);
    }
    EXPECT_EQ(t.f32(cam + camera::kFovBase), (2.0f * kDefaultFov) / (9.0f * 0.125f + 0.25f) + 0.25f * kDefaultFov);
}

TEST(CameraRoutines, YawWrapsIntoOneTurn) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        float want;  // < 0: any value in [0, turn]
    };
    // One turn is far less than the gap between floats near 1e30, so taking off single turns would
    // never change such a value; those rows only ask for a result in range. Exactly one turn is
    // left as it is.
    const Case cases[] = {{inf, 0.0f}, {-inf, 0.0f}, {1e30f, -1.0f}, {-1e30f, -1.0f}, {1.0f, 1.0f},
                          {7.0f, 7.0f - kTurn}, {-1.0f, -1.0f + kTurn}, {kTurn, kTurn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ViewMemory t;
        const uint32_t rig = view_at(0) + view::kChaseCamera;
        t.call_f(camera_set_yaw_offset, rig, 0.5f);
        t.call_f(camera_set_yaw, rig, c.in);
        const float yaw = t.f32(rig + camera::kYaw);
        if (c.want >= 0.0f) {
            EXPECT_EQ(yaw, c.want);
        } else {
            EXPECT_GE(yaw, 0.0f);
            EXPECT_LE(yaw, kTurn);
        }
        // Setting the yaw also refreshes the sum, which is not wrapped itself: a yaw of one turn
        // gives a turn plus 0.5.
        EXPECT_EQ(t.f32(rig + camera::kYawSum), yaw + 0.5f);
    }
}

TEST(CameraRoutines, LookAtPointStraightDownUsesTheFixedFrame) {
    ViewMemory t;
    const uint32_t cam = view_at(0) + view::kTrackCamera;
    const uint32_t p = 0x80600000u;
    // Seen from the origin this point lies along the vertical axis, so that axis and the view
    // direction cannot define a side vector.
    store_vec3(t.rdram(), p, {0.0f, 0.0f, -5.0f});
    t.call(camera_look_at_point, {cam, p});
    EXPECT_EQ(t.vec(cam + camera::kForward).z, -1.0f);
    EXPECT_EQ(t.vec(cam + camera::kSide).y, 1.0f);
    EXPECT_EQ(t.vec(cam + camera::kUp).x, 1.0f);
    store_vec3(t.rdram(), p, {3.0f, 4.0f, 0.0f});
    t.call(camera_look_at_point, {cam, p});
    EXPECT_EQ(t.f32(cam + camera::kTargetDepth), 5.0f);
    expect_near(t.vec(cam + camera::kForward), {0.6f, 0.8f, 0.0f});
    expect_near(t.vec(cam + camera::kSide), {-0.8f, 0.6f, 0.0f});
    expect_near(t.vec(cam + camera::kUp), {0.0f, 0.0f, 1.0f});
}

}  // namespace
