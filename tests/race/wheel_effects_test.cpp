// Wheel effects of a car on plain game memory: which wheels of a computer car mark, the mark
// intensity by surface, the smoke threshold, and the edge points of a strip's start.
#include <gtest/gtest.h>

#include "game/kernel/math_types.h"
#include "game/race/car_particles.h"
#include "game/race/car_record.h"
#include "game/race/race_globals.h"
#include "game/race/skid_marks.h"
#include "game/race/surface_tracker.h"
#include "game/race/wheel_effects.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using zrv::test::Call;

namespace {

namespace wheel_rec = wheel_record;
// A triangle's address stands for its surface kind: SetUp writes k into byte 9 of triangle k, so
// kind 2 is reached at 0x80310020.
constexpr uint32_t kWheelTriangles = 0x80310000u;  // one 16-byte triangle per surface kind
constexpr uint32_t kWheelSet = 0x80320000u, kWheelPool = 0x80320040u;
constexpr uint32_t kWheelPositions = 0x80321000u, kWheelStates = 0x80322000u, kWheelVelocities = 0x80323000u;
constexpr float kWheelHalfWidth = 0.25f;
constexpr float kWheelSpeedLimit = 10.0f;

// Sets up two cars on flat ground with the game constants the wheel code needs, and gives the
// tests short calls to run one wheel or a whole car and read the wheel records back. The tests
// change fields after SetUp and before the call, since SetUp and place_car overwrite positions,
// ground and strip state.
class WheelEffects : public zrv::test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        for (uint32_t k = 0; k < 8; k++) recomp::store_u8(rdram, kWheelTriangles + 16 * k + 9, static_cast<uint8_t>(k));
        // The expected values below use the same two constants, so what is planted here and what
        // is checked stay in step.
        store_f32(rdram, 0x8009A4A0u, kWheelSpeedLimit);
        store_f32(rdram, 0x8009A4A4u, kWheelHalfWidth);
        store_f32(rdram, 0x8009A4A8u, 0.1f);
        store_f32(rdram, 0x8009A4ACu, 0.5f);
        for (uint32_t k = 0; k < 7; k++) store_f32(rdram, 0x8007E540u + 4 * k, 0.5f + 0.1f * static_cast<float>(k));
        Call(rdram).arg(kSkidMarkPool).run(skid_pool_init);
        // Car 0 stands at the origin and car 1 ten units along y, so a car's y is also its
        // distance from car 0.
        for (uint32_t c = 0; c < 2; c++) place_car(car(c), {0.0f, 10.0f * static_cast<float>(c), 0.0f});
    }
    // Places a car facing +x with +y on its left, standing on ground whose normal is +z. The car's
    // own tracker gets a non-null triangle, without which laying a mark changes nothing. Skid
    // levels are left as they are; set_levels or the test writes them.
    void place_car(uint32_t c, Vec3 at) {
        store_vec3(rdram, c + car_record::kForward, {1.0f, 0.0f, 0.0f});
        store_vec3(rdram, c + car_record::kLeft, {0.0f, 1.0f, 0.0f});
        store_vec3(rdram, c + car_record::kPosition, at);
        store_u32(rdram, c + car_record::kTracker + surface_tracker::kTriangle, kWheelTriangles);
        store_vec3(rdram, c + car_record::kTracker + surface_tracker::kNormal, {0.0f, 0.0f, 1.0f});
        store_f32(rdram, c + car_record::kWheelRadius, 0.3f);
        for (uint32_t w = 0; w < 4; w++) {
            const uint32_t wheel = car_wheel(c, w);
            store_u32(rdram, wheel + wheel_rec::kOwner, c);
            // Zero in these fields means no strip is under way, so the next lay is a start and not
            // a continuation.
            for (uint32_t f : {wheel_rec::kMarkIntensity, wheel_rec::kStretchCountdown, wheel_rec::kSkidNode}) store_u32(rdram, wheel + f, 0);
            // Wheels 0 and 1 are the front pair and 2 and 3 the rear; even wheels are on the left.
            // For a car at the origin wheel 3 is at (-1.5, -0.8).
            const float x = w < 2 ? 1.5f : -1.5f, y = w % 2 == 0 ? 0.8f : -0.8f;
            // The centre is one wheel radius, 0.3, above the car's position, which puts the
            // contact point at the height at.z.
            store_vec3(rdram, wheel + wheel_rec::kCentre, {at.x + x, at.y + y, at.z + 0.3f});
            set_ground(c, w, 2);
        }
    }
    // Changes the triangle under one wheel, apart from the tracker's triangle for the car as a
    // whole.
    void set_ground(uint32_t c, uint32_t w, uint32_t kind) {
        store_u32(rdram, c + car_record::kBody + car_body::kSlotTriangles + 4 * w, kWheelTriangles + 16 * kind);
    }
    void set_levels(uint32_t c, int32_t level) {
        for (uint32_t w = 0; w < 4; w++) store_s32(rdram, car_wheel(c, w) + wheel_rec::kSkidLevel, level);
    }
    // Links the car to a particle set, its pool and their arrays, and starts the phase at 0. The
    // live count and next slot are not written here, so a test that counts particles must clear
    // them itself.
    void give_particles(uint32_t c) {
        store_u32(rdram, kWheelSet + car_particles::kPool, kWheelPool);
        store_u32(rdram, kWheelSet + car_particles::kVelocities, kWheelVelocities);
        store_u32(rdram, kWheelPool + particle_pool::kPositions, kWheelPositions);
        store_s32(rdram, kWheelPool + particle_pool::kSlotCount, 128);
        store_u32(rdram, kWheelPool + particle_pool::kStates, kWheelStates);
        store_u32(rdram, c + car_record::kParticleSet, kWheelSet);
        store_s32(rdram, c + car_record::kParticlePhase, 0);
    }
    void effects(uint32_t c) { Call(rdram).arg(c).run(car_wheel_effects); }
    void lay(uint32_t c, uint32_t w) { Call(rdram).arg(car_wheel(c, w)).run(wheel_lay_skid_mark); }
    int32_t level(uint32_t c, uint32_t w) const { return s32(car_wheel(c, w) + wheel_rec::kSkidLevel); }
    int32_t intensity(uint32_t c, uint32_t w) const { return s32(car_wheel(c, w) + wheel_rec::kMarkIntensity); }
    // Edge points are stored as consecutive vectors of 12 bytes; the start of a strip is checked
    // through points 2 and 3.
    Vec3 edge(uint32_t c, uint32_t w, uint32_t k) const { return load_vec3(rdram, car_wheel(c, w) + wheel_rec::kSkidEdges + 12 * k); }
};

TEST_F(WheelEffects, AComputerCarMarksOnlyWithItsRearWheelsAndAfterSixSecondsOnlyNearCarZero) {
    struct Case {
        const char* what;
        // The car's total time, and its y, which is its distance from car 0 at the origin.
        float time, y;
        // The slot relative to car 0's. After six seconds the cases put the marking range at -2 to
        // 1, while at 3 seconds even slot 5 at 500 units marks.
        int32_t own_slot;
        bool rear;
    };
    const Case cases[] = {
        {"at the start", 3.0f, 500.0f, 5, true},
        {"near, one slot above car 0's", 7.0f, 10.0f, 1, true},
        {"near, two slots below", 7.0f, 10.0f, -2, true},
        {"three slots below", 7.0f, 10.0f, -3, false},
        {"two slots above", 7.0f, 10.0f, 2, false},
        {"161 units away", 7.0f, 161.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs again for each case, as a strip begun in one case would make the next lay a
        // continuation with a different intensity.
        SetUp();
        const uint32_t ai = car(1);
        place_car(ai, {0.0f, c.y, 0.0f});
        store_s32(rdram, ai + car_record::kAiDriven, 1);
        store_f32(rdram, ai + car_progress::kTotalTime, c.time);
        // A base of 4 keeps the slots positive: offsets from -3 to 5 give slots 1 to 9.
        store_s32(rdram, car(0) + car_progress::kGapSlot, 4);
        store_s32(rdram, ai + car_progress::kGapSlot, 4 + c.own_slot);
        set_levels(ai, 100);
        effects(ai);
        // A wheel that may not mark has its skid level itself set to 0, not just its mark
        // withheld.
        EXPECT_EQ(level(ai, 0), 0);
        EXPECT_EQ(level(ai, 1), 0);
        EXPECT_EQ(level(ai, 2), c.rear ? 100 : 0);
        // Level 100 is stored at a start as (100 >> 2) + 1 = 26. Wheel 2 is checked by level and
        // wheel 3 by intensity, so both rear wheels are covered.
        EXPECT_EQ(intensity(ai, 3), c.rear ? 26 : 0) << "a marking wheel starts its strip";
    }
    set_levels(car(0), 100);
    effects(car(0));
    EXPECT_EQ(level(car(0), 0), 100) << "a player's car keeps every wheel";
}

TEST_F(WheelEffects, TheSurfaceKindSetsTheIntensity) {
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t track;
        // Signed: the -11 case shows that the limit of 10 applies to the magnitude, so reversing
        // fast counts too.
        float forward_speed;
        // On track 0, kind 1 turns level 100 into 25, stored as 7; above the limit it becomes 25 +
        // 8 = 33, stored as 9.
        int32_t started;  // the starting step's stored intensity: (v >> 2) + 1, or 0 for none
    };
    const Case cases[] = {
        {"kind 4 starts nothing", 4, 1, 5.0f, 0},
        {"kind 1 on track 0: a quarter", 1, 0, 5.0f, (25 >> 2) + 1},
        {"kind 1 on track 0 above the limit: plus 8", 1, 0, -11.0f, (33 >> 2) + 1},
        {"kind 1 elsewhere: the level", 1, 3, 11.0f, (100 >> 2) + 1},
        {"kind 2: the level", 2, 0, 5.0f, (100 >> 2) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const uint32_t c0 = car(0);
        store_s32(rdram, race_globals::kTrackIndex, c.track);
        store_f32(rdram, c0 + car_record::kLocalVelocity, c.forward_speed);
        store_s32(rdram, car_wheel(c0, 0) + wheel_rec::kSkidLevel, 100);
        set_ground(c0, 0, c.kind);
        lay(c0, 0);
        EXPECT_EQ(intensity(c0, 0), c.started);
        EXPECT_EQ(s32(car_wheel(c0, 0) + wheel_rec::kSkidNode), 0) << "a start lays nothing yet";
    }
}

TEST_F(WheelEffects, AStripStartsAlongTheCarsTravelAndFallsBackToTheLeftAxis) {
    const uint32_t c0 = car(0);
    store_s32(rdram, car_wheel(c0, 0) + wheel_rec::kSkidLevel, 100);
    store_f32(rdram, c0 + car_record::kLocalVelocity, 5.0f);
    lay(c0, 0);
    // Wheel 0 at (1.5, 0.8): the contact point on the ground, the half-width across the forward axis.
    EXPECT_EQ(edge(c0, 0, 2).y, 0.8f - kWheelHalfWidth);
    EXPECT_EQ(edge(c0, 0, 3).y, 0.8f + kWheelHalfWidth);
    // The centre height 0.3 less the radius 0.3 along the normal.
    EXPECT_EQ(edge(c0, 0, 2).z, 0.0f);

    store_s32(rdram, car_wheel(c0, 1) + wheel_rec::kSkidLevel, 100);
    store_f32(rdram, c0 + car_record::kLocalVelocity, -5.0f);
    lay(c0, 1);
    // Point 2 is on the right of the direction of travel, so reversing swaps the sides: -0.55 here
    // and -1.05 for point 3.
    EXPECT_EQ(edge(c0, 1, 2).y, -0.8f + kWheelHalfWidth) << "reversing: along the negated forward axis";
    EXPECT_EQ(edge(c0, 1, 3).y, -0.8f - kWheelHalfWidth);

    // A normal along the direction of travel: the left axis x 0.11.
    store_vec3(rdram, c0 + car_record::kTracker + surface_tracker::kNormal, {1.0f, 0.0f, 0.0f});
    // With the normal parallel to the forward axis their cross product vanishes and gives no width
    // direction, hence the fallback.
    store_s32(rdram, car_wheel(c0, 2) + wheel_rec::kSkidLevel, 100);
    store_f32(rdram, c0 + car_record::kLocalVelocity, 5.0f);
    lay(c0, 2);
    EXPECT_FLOAT_EQ(edge(c0, 2, 2).y, 0.8f - 0.11f);
    // The contact point lies one radius from the centre against the normal, which now points along
    // x, so the 0.3 comes off x instead of z.
    EXPECT_FLOAT_EQ(edge(c0, 2, 2).x, -1.5f - 0.3f);

    // The next step lays the first quad, and the one after stretches it.
    store_vec3(rdram, c0 + car_record::kTracker + surface_tracker::kNormal, {0.0f, 0.0f, 1.0f});
    // Wheel 0 still holds the start from the first lay; moving it 0.2 forward gives the strip a
    // length.
    store_vec3(rdram, car_wheel(c0, 0) + wheel_rec::kCentre, {1.7f, 0.8f, 0.3f});
    lay(c0, 0);
    const uint32_t node = load_u32(rdram, car_wheel(c0, 0) + wheel_rec::kSkidNode);
    // Must stop the test on failure, as the node is used as an address below.
    ASSERT_NE(node, 0u);
    EXPECT_EQ(s32(node + skid_node::kQuadCount), 1);
    EXPECT_EQ(s32(car_wheel(c0, 0) + wheel_rec::kStretchCountdown), 5);
    // Once the strip is under way the full level is stored, not the reduced 26 of the start.
    EXPECT_EQ(intensity(c0, 0), 100);
    store_vec3(rdram, car_wheel(c0, 0) + wheel_rec::kCentre, {1.9f, 0.8f, 0.3f});
    lay(c0, 0);
    // The count stays at 1 while the countdown drops from 5 to 4: the existing quad was lengthened
    // and no second one added.
    EXPECT_EQ(s32(node + skid_node::kQuadCount), 1);
    EXPECT_EQ(s32(car_wheel(c0, 0) + wheel_rec::kStretchCountdown), 4);

    // Off every surface triangle: nothing changes.
    store_u32(rdram, c0 + car_record::kTracker + surface_tracker::kTriangle, 0);
    lay(c0, 0);
    EXPECT_EQ(s32(car_wheel(c0, 0) + wheel_rec::kStretchCountdown), 4);
}

// Smoke needs a skid level more than 48 above an allowance taken from the car's speed. At speed 3
// the allowance is 4, so level 52 gives none and 53 gives four particles over the four wheels.
// Kind 1 gives none even at 255.
TEST_F(WheelEffects, SmokeComesAboveTheThresholdAndNeverFromKindOne) {
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t level;
        int32_t particles;
    };
    const Case cases[] = {
        {"exactly 48 over the allowance", 2, 52, 0},
        {"49 over", 2, 53, 4},
        {"kind 1", 1, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const uint32_t c0 = car(0);
        give_particles(c0);
        // The check below reads the live count as the number made by this one call, so it has to
        // start from 0.
        store_s32(rdram, kWheelSet + car_particles::kLiveCount, 0);
        store_s32(rdram, kWheelSet + car_particles::kNextSlot, 0);
        store_f32(rdram, c0 + car_record::kSpeed, 3.0f);  // allowance trunc((3 - 1) x 2) = 4
        set_levels(c0, c.level);
        for (uint32_t w = 0; w < 4; w++) set_ground(c0, w, c.kind);
        effects(c0);
        EXPECT_EQ(s32(kWheelSet + car_particles::kLiveCount), c.particles);
        // The phase starts at 0 and moves on by one for each particle, modulo 7, so four particles
        // leave it at 4.
        EXPECT_EQ(s32(c0 + car_record::kParticlePhase), c.particles % 7);
    }
}

}  // namespace
