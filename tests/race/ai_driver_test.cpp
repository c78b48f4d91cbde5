// The computer drivers with AI constants, speed table and parameter blocks of our own: the spline
// basis and the line follower, the driver's states and rules, its controls, the traffic checks, and a
// car that the AI drives down a straight on the real dynamics.
#include <cmath>
#include <string>
#include <vector>

#include "game/career/race_setup.h"
#include "game/kernel/rom_dma.h"
#include "game/race/ai_driver.h"
#include "game/race/car_control.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"
#include "game/race/race_services.h"
#include "game/race/track_data.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/test_code_table.h"
#include "tests/race/ai_fixture.h"
#include "tests/race/car_body_fixture.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
namespace fx = zrv::test::car_body_fixture;

namespace {

namespace ai = car_ai;
namespace ac = ai_constants;
namespace lf = line_follower;
namespace rl = racing_line_node;
namespace ap = ai_params;

// Two nodes A -> B -> A of six segments each; A along y = 0 from x = 0, B from x = 60 on.
constexpr uint32_t kNodeA = 0x80250000u, kNodeB = 0x80250100u;

// Gives the tests a small world to write into: a ring of two racing line nodes, a floor, one human
// and three cars. Tests set record fields directly and then run one game function through Call, so
// the fields a function reads have to be set before each run.
class AiDriver : public zrv::test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // Makes the real derivative function callable under its game address, which the test with
        // the real dynamics relies on.
        zrv::test::install_test_functions({{dynamics_globals::kDerivativesAddress, car_body_derivatives}});
        fx::seed_constants(rdram);
        fx::seed_drive_data(rdram);
        fx::build_floor(rdram, kTrackData);
        zrv::test::seed_ai_constants(rdram);
        Call(rdram).run(init_spline_basis);
        // Fills all eight slots with car 3, the same number that the straight-line test passes
        // when it sets up the car.
        for (uint32_t k = 0; k < 8; k++) recomp::store_s32(rdram, race_setup::slot_car(race_setup::kCurrent, k), 3);
        recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount, 1);
        recomp::store_s32(rdram, kCarCount, 3);
        for (uint32_t i = 0; i < 8; i++) recomp::store_s32(rdram, car(i) + ai::kIndex, static_cast<int32_t>(i));
        // Each call links one direction of one joint, its own next and the other node's previous,
        // so both calls are needed to close the ring both ways.
        build_node(kNodeA, kNodeB, 0.0f, 10.0f);
        build_node(kNodeB, kNodeA, 60.0f, 30.0f);
    }
    // Writes a node of six segments and therefore seven points, 10 units apart. A's point 6 and
    // B's point 0 both lie at x = 60. B ends at 120 although its next node A starts at 0, so the
    // ring is closed in its links but not in space.
    void build_node(uint32_t node, uint32_t next, float x0, float speed) {
        recomp::store_u32(rdram, node + rl::kNext, next);
        recomp::store_u32(rdram, next + rl::kPrev, node);
        recomp::store_s32(rdram, node + rl::kSegments, 6);
        set(node + rl::kSpeed, speed);
        for (uint32_t k = 0; k <= 6; k++) store_vec2(rdram, point(node, k), {x0 + 10.0f * static_cast<float>(k), 0.0f});
    }
    // A point is two floats, hence 8 bytes. The index is not checked against the node's segment
    // count.
    static uint32_t point(uint32_t node, uint32_t k) { return node + rl::kPoints + 8 * k; }
    void set(uint32_t addr, float v) { recomp::store_f32(rdram, addr, v); }
    Vec2 vec2_at(uint32_t addr) const { return load_vec2(rdram, addr); }
    // Car c at (x, y) heading along `forward`, moving at `speed` along it.
    void place(uint32_t c, float x, float y, Vec2 forward, float speed, float z = 0.0f) {
        store_vec3(rdram, c + car_record::kPosition, {x, y, z});
        store_vec3(rdram, c + car_record::kForward, {forward.x, forward.y, 0.0f});
        // Forward turned a quarter to the left: heading (1, 0) gives left (0, 1). The heading must
        // have length 1, or the velocity stored below would not agree with the speed.
        store_vec3(rdram, c + car_record::kLeft, {-forward.y, forward.x, 0.0f});
        set(c + car_record::kSpeed, speed);
        store_vec3(rdram, c + car_record::kVelocity, {forward.x * speed, forward.y * speed, 0.0f});
        // All of the speed lies on the car's own forward axis, so it starts without sideways slip.
        store_vec3(rdram, c + car_record::kLocalVelocity, {speed, 0.0f, 0.0f});
    }
    // An AI car whose follower aims from (x, y) at sample 1 at `target`.
    void aim(uint32_t c, Vec2 from, Vec2 target) {
        recomp::store_s32(rdram, c + car_record::kAiDriven, 1);
        recomp::store_s32(rdram, c + ai::kSampleIndex, 1);
        store_vec2(rdram, c + ai::kFollower + lf::kSamples, from);
        // Samples are 8 bytes each, so this is sample 1, the one kSampleIndex selects above.
        store_vec2(rdram, c + ai::kFollower + lf::kSamples + 8, target);
        // Lies 50 units away, so a stuck check takes the car for one that has moved. A test that
        // wants a stuck car overwrites this after calling aim().
        store_vec2(rdram, c + ai::kCheckPosition, {from.x + 50.0f, from.y});
        set(c + ai::kOffset, 0.0f);
    }
    void drive(uint32_t c) { Call(rdram).arg(c).run(ai_drive_car); }
    int32_t decision(uint32_t c) { return static_cast<int32_t>(Call(rdram).arg(c).run(ai_traffic_check).v0()); }
};

// ---- Spline basis and follower ----

TEST_F(AiDriver, BasisRows) {
    // Each row weighs P0 to P3 for one place on the segment: the first yields P1, the last P2, and
    // the middle one mixes all four with weights that sum to 1. The values are exact in binary, so
    // they can be compared for equality.
    const float rows[3][4] = {{0, 1, 0, 0}, {-0.0625f, 0.5625f, 0.5625f, -0.0625f}, {0, 0, 1, 0}};
    for (uint32_t r = 0; r < 3; r++) {
        for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(f32(kSplineBasisTable + 32 * r + 4 * j), rows[r][j]) << r << " " << j;
    }
}

TEST_F(AiDriver, FollowerStartNearTheEndOfANodeTakesTheNextNodesPoints) {
    const uint32_t f = car(1) + ai::kFollower;
    place(car(1), -5.0f, 0.0f, {1, 0}, 0.0f);
    const struct {
        int32_t start;
        uint32_t node;
        int32_t index;
        float p1x, p3x;
    } cases[] = {{0, kNodeA, 3, 10, 30}, {2, kNodeA, 5, 30, 50}, {3, kNodeB, 0, 40, 60}, {4, kNodeB, 1, 50, 70}, {5, kNodeB, 2, 60, 80}};
    // P1 is point start + 1, P3 is point start + 3, and the index is that of P3. Start 2 gives
    // point 5 of A. Start 3 would give point 6, which is taken as B's point 0, and start 5 gives 8
    // - 6 = 2, B's point 2 at x = 80.
    for (const auto& c : cases) {
        Call(rdram).arg(f).arg(car(1)).arg(kNodeA).arg(static_cast<uint32_t>(c.start)).run(follower_init);
        EXPECT_EQ(recomp::load_u32(rdram, f + lf::kNode), c.node) << c.start;
        EXPECT_EQ(s32(f + lf::kIndex), c.index) << c.start;
        // P0 is the car's own position and not a line point, whatever the start.
        EXPECT_EQ(vec2_at(f + lf::kP0).x, -5.0f);
        EXPECT_EQ(vec2_at(f + lf::kP1).x, c.p1x) << c.start;
        EXPECT_EQ(vec2_at(f + lf::kP3).x, c.p3x) << c.start;
        EXPECT_EQ(vec2_at(f + lf::kSamples).x, c.p1x);        // S0 = P1
        EXPECT_EQ(vec2_at(f + lf::kSamples + 32).x, c.p1x + 10.0f);  // S4 = P2
        // The speed belongs to the node that P3 lies in, so it is already B's 30 while P1 is still
        // at 40 on A.
        EXPECT_EQ(f32(f + lf::kSpeed), c.node == kNodeA ? 10.0f : 30.0f);
    }
}

TEST_F(AiDriver, AdvancingPastTheLastPointEntersTheNextNode) {
    const uint32_t f = car(1) + ai::kFollower;
    place(car(1), -5.0f, 0.0f, {1, 0}, 0.0f);
    Call(rdram).arg(f).arg(car(1)).arg(kNodeA).arg(2u).run(follower_init);  // P3 = point 5 of A
    // The result tells whether the step entered another node. The points move down by one: P1 at
    // 30 becomes P0, and B's point 0 at 60 becomes the new P3.
    EXPECT_EQ(Call(rdram).arg(f).run(follower_advance).v0(), 1u);
    EXPECT_EQ(recomp::load_u32(rdram, f + lf::kNode), kNodeB);
    EXPECT_EQ(s32(f + lf::kIndex), 0);
    EXPECT_EQ(vec2_at(f + lf::kP3).x, 60.0f);
    EXPECT_EQ(vec2_at(f + lf::kP0).x, 30.0f);
    // An advance into a node stores twice the node's speed, 2 * 30 = 60, whereas follower_init
    // takes the value unscaled.
    EXPECT_EQ(f32(f + lf::kSpeed), 2.0f * 30.0f);
    EXPECT_EQ(Call(rdram).arg(f).run(follower_advance).v0(), 0u);
    EXPECT_EQ(vec2_at(f + lf::kP3).x, 70.0f);
    // Node 0 marks an inactive follower, for which an advance returns 0.
    recomp::store_u32(rdram, f + lf::kNode, 0);
    EXPECT_EQ(Call(rdram).arg(f).run(follower_advance).v0(), 0u);
}

// Nodes of no segment (a patched image) between A and B: A -> E -> B -> A, E's own previous node itself.
class AiEmptyNodes : public AiDriver {
protected:
    static constexpr uint32_t kEmpty = 0x80250200u;
    void SetUp() override {
        AiDriver::SetUp();
        // Only the forward link of A is redirected; B's previous node is still A, and the test of
        // steps back changes that itself.
        recomp::store_u32(rdram, kNodeA + rl::kNext, kEmpty);
        recomp::store_u32(rdram, kEmpty + rl::kNext, kNodeB);
        // A backward walk that followed this link without a check would go round for ever.
        recomp::store_u32(rdram, kEmpty + rl::kPrev, kEmpty);
        recomp::store_s32(rdram, kEmpty + rl::kSegments, 0);
        set(kEmpty + rl::kSpeed, 99.0f);
        // Neither this point nor the speed of 99 occurs elsewhere on the line, so a value taken
        // from the empty node would show up in the results.
        store_vec2(rdram, point(kEmpty, 0), {-99.0f, -99.0f});
        place(car(1), -5.0f, 0.0f, {1, 0}, 0.0f);
        // Taken after the car is placed, so later differences come from the functions under test.
        // A test that changes the car record by hand cannot use this copy for those fields.
        record_before.assign(rdram + recomp::mem_offset(car(1)), rdram + recomp::mem_offset(car(1)) + kCarRecordBytes);
    }
    // Nothing of the car record but its follower (and, where said, its AI block) has changed.
    testing::AssertionResult only_follower_changed(uint32_t from = car_record::kFollower,
                                                   uint32_t to = car_record::kFollower + lf::kBytes) const {
        // Compares byte by byte and leaves out the range from `from` up to, but not including,
        // `to`. The first changed offset is reported, which can be matched with a field of the
        // record.
        for (uint32_t k = 0; k < kCarRecordBytes; k++) {
            if (k >= from && k < to) continue;
            if (rdram[recomp::mem_offset(car(1)) + k] != record_before[k]) return testing::AssertionFailure() << "byte +0x" << std::hex << k;
        }
        return testing::AssertionSuccess();
    }
    uint32_t follower() const { return car(1) + ai::kFollower; }
    std::vector<uint8_t> record_before;
};

TEST_F(AiEmptyNodes, TheFollowerStepsOverThemAndStopsWhenNoNodeHasASegment) {
    testing::internal::CaptureStderr();
    // A start on the empty node starts at the first point of the next one that has segments.
    Call(rdram).arg(follower()).arg(car(1)).arg(kEmpty).arg(0u).run(follower_init);
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), kNodeB);
    // Same count as for a start on B itself: start 0 puts P1 at point 1, x = 70, and P3 at point
    // 3.
    EXPECT_EQ(s32(follower() + lf::kIndex), 3);
    EXPECT_EQ(vec2_at(follower() + lf::kP1).x, 70.0f);
    EXPECT_EQ(f32(follower() + lf::kSpeed), 30.0f);
    EXPECT_TRUE(only_follower_changed());
    // Points taken from beyond A's end come from B, and advancing past A's last point enters B.
    Call(rdram).arg(follower()).arg(car(1)).arg(kNodeA).arg(4u).run(follower_init);
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), kNodeB);
    // From start 4 the points are 50, 60 and 70: A's point 5, then B's points 0 and 1, with
    // nothing taken from the empty node between them.
    EXPECT_EQ(vec2_at(follower() + lf::kP3).x, 70.0f);
    Call(rdram).arg(follower()).arg(car(1)).arg(kNodeA).arg(2u).run(follower_init);
    // Two links are followed here, A to the empty node to B, but it is still one step with the
    // result 1, and P3 is B's first point.
    EXPECT_EQ(Call(rdram).arg(follower()).run(follower_advance).v0(), 1u);
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), kNodeB);
    EXPECT_EQ(s32(follower() + lf::kIndex), 0);
    EXPECT_EQ(vec2_at(follower() + lf::kP3).x, 60.0f);
    // A follower left on the empty node moves on at its next step.
    recomp::store_u32(rdram, follower() + lf::kNode, kEmpty);
    recomp::store_s32(rdram, follower() + lf::kIndex, 0);
    EXPECT_EQ(Call(rdram).arg(follower()).run(follower_advance).v0(), 1u);
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), kNodeB);
    EXPECT_TRUE(only_follower_changed());

    // A ring of empty nodes only: the follower is left inactive, and stays so.
    recomp::store_u32(rdram, kEmpty + rl::kNext, kEmpty);
    Call(rdram).arg(follower()).arg(car(1)).arg(kEmpty).arg(0u).run(follower_init);
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), 0u);
    // follower_init has already cleared the node, so it is put back by hand to show that an
    // advance also gives up on such a ring and clears it.
    recomp::store_u32(rdram, follower() + lf::kNode, kEmpty);
    EXPECT_EQ(Call(rdram).arg(follower()).run(follower_advance).v0(), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), 0u);
    EXPECT_TRUE(only_follower_changed());
    const std::string log = testing::internal::GetCapturedStderr();
    // The capture spans the whole test, so this proves that the condition was logged, not which of
    // the calls logged it.
    EXPECT_NE(log.find("[corrida] linha de corrida"), std::string::npos) << log;
}

// Mode 7's step back from B: the point three before P3 lies behind B's first point, where only the
// empty node (its own previous) lies: the walk stops there and takes B's first point.
TEST_F(AiEmptyNodes, StepsBackEndWhereNoEarlierNodeHasAPoint) {
    recomp::store_u32(rdram, kNodeB + rl::kPrev, kEmpty);
    recomp::store_s32(rdram, kCurrentGameMode, game_mode::kAiTwin);
    aim(car(1), {0.0f, 0.0f}, {100.0f, 0.0f});  // far ahead: |along| above 40
    // Beyond the first 110 frames, during which the steering is still scaled down.
    recomp::store_s32(rdram, car(1) + ai::kFrames, 500);
    recomp::store_f32(rdram, car(1) + car_progress::kDistanceDelta, -1.0f);  // and going backwards
    recomp::store_u32(rdram, follower() + lf::kNode, kNodeB);
    recomp::store_s32(rdram, follower() + lf::kIndex, 3);
    // The step back moves P3 from point 3 to point 2, so P0 would be point -1, which is replaced
    // by point 0 at x = 60. The aim goes to sample 4, the last of the five on the segment now
    // entered from its far end.
    drive(car(1));
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), kNodeB);
    EXPECT_EQ(s32(follower() + lf::kIndex), 2);
    EXPECT_EQ(vec2_at(follower() + lf::kP0).x, 60.0f);  // B's point 0
    EXPECT_EQ(s32(car(1) + ai::kSampleIndex), 4);
    // From B's point 0 there is nothing earlier to step back to: the aim stays on sample 1.
    recomp::store_s32(rdram, follower() + lf::kIndex, 0);
    aim(car(1), {0.0f, 0.0f}, {100.0f, 0.0f});
    drive(car(1));
    EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), kNodeB);
    EXPECT_EQ(s32(follower() + lf::kIndex), 0);
    EXPECT_EQ(s32(car(1) + ai::kSampleIndex), 1);
}

// A lane whose racing line has no node, or only empty ones: the car's follower is inactive.
TEST_F(AiEmptyNodes, ACarOnALineWithoutSegmentsStartsWithAnInactiveFollower) {
    recomp::store_u32(rdram, kEmpty + rl::kNext, kEmpty);
    for (const uint32_t head : {0u, kEmpty}) {
        // All three lanes get the same head, so the result does not depend on the lane the car
        // belongs to.
        for (uint32_t lane = 0; lane < 3; lane++) {
            recomp::store_u32(rdram, kTrackData + track_data::kRacingLineParts + track_part::kRacingLineBytes * lane + track_part::kChainHead, head);
        }
        Call(rdram).arg(car(1)).run(ai_car_init);
        EXPECT_EQ(recomp::load_u32(rdram, follower() + lf::kNode), 0u) << head;
        EXPECT_EQ(f32(car(1) + ai::kOffset), 0.0f);
        EXPECT_EQ(s32(car(1) + ai::kSide), 0);
    }
}

TEST_F(AiDriver, NearestPointLateralOffsetAndTheUncalledHelpers) {
    // Point 1 lies at 10 and point 2 at 20, both 5 units away along the line; the tie goes to the
    // lower index.
    place(car(1), 15.0f, 3.0f, {1, 0}, 0.0f);  // as near to point 1 as to point 2
    EXPECT_EQ(Call(rdram).arg(car(1)).arg(kNodeA).run(line_nearest_point).v0(), 1u);
    place(car(1), 58.0f, -2.0f, {1, 0}, 0.0f);
    store_vec2(rdram, point(kNodeB, 0), {60.0f, 10.0f});  // the next node's point 0, not A's point 6
    // From point 5 (50, 0) toward (60, 10): the car is to the right of the line.
    const float lat = Call(rdram).arg(car(1)).arg(kNodeA).arg(5u).run(line_lateral_offset).f0();
    // The line runs along (0.7071, 0.7071) and the car is at (8, -2) from point 5. Its distance to
    // the right is (8 + 2) * 0.7071, so the right side counts as positive.
    EXPECT_NEAR(lat, 10.0f * 0.7071068f, 1e-4f);
    store_vec2(rdram, kScratch, {3.0f, -4.0f});
    store_vec2(rdram, kScratch + 8, {0.0f, 0.0f});
    store_vec2(rdram, kScratch + 16, {10.0f, 0.0f});
    // The point lies below the line, yet the result is 4 and not -4: this helper gives a distance
    // without a side.
    EXPECT_EQ(Call(rdram).arg(kScratch).arg(kScratch + 8).arg(kScratch + 16).run(point_line_distance).f0(), 4.0f);
    // The arguments are value, target and largest step. 1.5 is within reach and is hit exactly,
    // while 5 and -5 are approached by one step of 1. The step travels as raw bits because the
    // calling convention puts a third float argument in an integer register.
    EXPECT_EQ(Call(rdram).arg_f12(1.0f).arg_f14(1.5f).arg_float_bits(1.0f).run(move_toward).f0(), 1.5f);
    EXPECT_EQ(Call(rdram).arg_f12(1.0f).arg_f14(5.0f).arg_float_bits(1.0f).run(move_toward).f0(), 2.0f);
    EXPECT_EQ(Call(rdram).arg_f12(1.0f).arg_f14(-5.0f).arg_float_bits(1.0f).run(move_toward).f0(), 0.0f);
}

// ---- The driver's states ----

TEST_F(AiDriver, RecoveryStatesAsATable) {
    struct Case {
        // 0 follows the line, 1 overtakes, 2 reverses out and 3 drives out. A car that stays stuck
        // alternates between 2 and 3, and state 3 returns to 0 once the target lies well ahead.
        int32_t state;
        Vec2 target;      // from a car at the origin facing +x
        uint16_t recovery;
        bool stuck_check;  // a check finds the car where it was
        int32_t expected;
    };
    const Case cases[] = {
        {0, {0, 10}, 0, true, 2},    // stuck: reverse out
        {2, {0, 10}, 0, true, 3},    // still stuck: drive out
        {3, {0, 10}, 0, true, 2},    // and back
        {0, {-10, 0.1f}, 0, false, 2},  // target behind
        {1, {-10, 0.1f}, 0, false, 2},
        {0, {0, 10}, 0, false, 0},   // sideways is not behind
        {2, {10, 0}, 0, false, 3},   // cos above 0.25
        {2, {0, 10}, 120, false, 2},
        {2, {0, 10}, 121, false, 3},  // or after 121 frames
        {3, {10, 2}, 0, false, 0},    // cos above 0.5
        {3, {0, 10}, 121, false, 2},
    };
    for (const Case& c : cases) {
        // The car and its aim are rebuilt for each case, since driving changes the state, the
        // counters and the controls.
        place(car(1), 0.0f, 0.0f, {1, 0}, 0.0f);
        aim(car(1), {0.0f, 0.0f}, c.target);
        recomp::store_s32(rdram, car(1) + ai::kState, c.state);
        recomp::store_u16(rdram, car(1) + ai::kRecoveryFrames, c.recovery);
        // About 1.4 units from the car, which counts as not having moved. This must follow aim(),
        // which stores a position 50 units away.
        if (c.stuck_check) store_vec2(rdram, car(1) + ai::kCheckPosition, {1.0f, 1.0f});
        // The check falls on one frame in 128, shifted by the car's index. With the counter at 0
        // the sum is 1, so the other cases run without a check.
        recomp::store_u16(rdram, ai_globals::kFrameCounter, c.stuck_check ? 126 : 0);  // (126 + index 1) mod 128 = 127
        drive(car(1));
        EXPECT_EQ(s32(car(1) + ai::kState), c.expected) << c.state << " " << c.target.x << "," << c.target.y << " " << c.recovery;
    }
}

TEST_F(AiDriver, SteeringSignRampAndClamp) {
    for (const float y : {10.0f, -10.0f}) {
        place(car(1), 0.0f, 0.0f, {1, 0}, 10.0f);
        aim(car(1), {0.0f, 0.0f}, {10.0f, y});
        recomp::store_s32(rdram, car(1) + ai::kFrames, 500);
        drive(car(1));
        const float steer = f32(car(1) + ai::kSteer);
        // Positive steering turns left, toward positive y for a car facing along +x.
        EXPECT_EQ(steer > 0.0f, y > 0.0f) << y;
        EXPECT_LE(std::fabs(steer), 0.5f);
        // The driver's steering is also handed to the car body, where the dynamics read it.
        EXPECT_EQ(f32(car(1) + car_record::kBody + car_body::kSteerAngle), steer);
    }
    // The first 110 frames scale a steering above the ramp threshold down.
    const auto steer_at = [&](int32_t frames) {
        place(car(1), 0.0f, 0.0f, {1, 0}, 10.0f);
        // A target at a right angle asks for more than the limit, so the unscaled steering is 0.5.
        // The ramp multiplies it by frames / 110, which gives 0.25 at frame 55 and 0 at frame 0.
        aim(car(1), {0.0f, 0.0f}, {0.0f, 10.0f});
        recomp::store_s32(rdram, car(1) + ai::kFrames, frames);
        drive(car(1));
        return f32(car(1) + ai::kSteer);
    };
    EXPECT_EQ(steer_at(110), 0.5f);
    EXPECT_EQ(steer_at(55), 0.25f);
    EXPECT_EQ(steer_at(0), 0.0f);
    // The last call started at 0, so each drive counts one frame.
    EXPECT_EQ(s32(car(1) + ai::kFrames), 1);
}

TEST_F(AiDriver, OvertakingOffsetStepsPastTheLaneEdgeOnce) {
    // The human car is moved far behind, so that car 2 is the one that matters to the traffic
    // check.
    place(car(0), -500.0f, 0.0f, {1, 0}, 0.0f);
    place(car(2), 8.0f, 1.0f, {1, 0}, 5.0f);
    // An offset of 4 is still allowed a step of 1 and becomes 5. At 5 no further step follows, so
    // the offset goes past the edge by one step at most.
    for (const auto& step : {std::pair{4.0f, 5.0f}, std::pair{5.0f, 5.0f}}) {
        place(car(1), 0.0f, 0.0f, {1, 0}, 20.0f);
        aim(car(1), {0.0f, 0.0f}, {10.0f, 0.0f});
        recomp::store_s32(rdram, car(1) + ai::kFrames, 500);
        set(car(1) + ai::kOffset, step.first);
        drive(car(1));
        // Car 2 is 1 unit to the left, so side 1 means passing on the right.
        EXPECT_EQ(s32(car(1) + ai::kSide), 1);
        EXPECT_EQ(s32(car(1) + ai::kState), 1);
        EXPECT_EQ(f32(car(1) + ai::kOffset), step.second) << step.first;
    }
}

TEST_F(AiDriver, LowSpeedLimiterPulsesTheDriveTorque) {
    const uint32_t body = car(1) + car_record::kBody;
    set(body + car_body::kGearCount, 5.0f);
    set(body + car_body::kGearRatios, 3.0f);
    set(body + car_body::kFinalDrive, 3.5f);
    set(body + car_body::kTorqueCurve, 100.0f);
    set(car(1) + ai::kThrottle, 1.0f);
    set(car(1) + car_progress::kTrackDistance, 60.0f);
    place(car(1), 0.0f, 0.0f, {1, 0}, 2.0f);
    const auto rear = [&](uint16_t counter) {
        recomp::store_u16(rdram, ai_globals::kFrameCounter, counter);
        set(body + car_body::kEngineSpeed, 0.0f);
        Call(rdram).arg(car(1)).arg(1u).arg_float_bits(0.1f).run(ai_apply_controls);
        return f32(body + car_body::kDriveTorques + 8);
    };
    set(body + car_body::kEngineSpeed, 0.0f);
    // The engine torque at full throttle. One rear wheel gets half of it, q * 0.5, when nothing
    // limits it.
    const float q = Call(rdram).arg_f12(0.0f).arg(body).arg(0u).arg_float_bits(1.0f).run(engine_drive_torque).f0();
    // At counter 64 the engine's share is cut completely and the constant 100 remains; at 65 the
    // share is let through at half strength.
    EXPECT_EQ(rear(64), 100.0f);
    EXPECT_EQ(rear(65), q * 0.5f * 0.5f + 100.0f);
    EXPECT_EQ(f32(body + car_body::kSteerAngle), 0.1f);
    EXPECT_EQ(f32(body + car_body::kBrakeTorques + 8), 100.0f);
    set(car(1) + car_progress::kTrackDistance, 40.0f);  // not before 50 units
    EXPECT_EQ(rear(64), q * 0.5f + 100.0f);
    // Command 2 brakes: 1000 on a front wheel, 400 on a rear one, and no drive torque.
    Call(rdram).arg(car(1)).arg(2u).arg_float_bits(0.0f).run(ai_apply_controls);
    EXPECT_EQ(f32(body + car_body::kBrakeTorques), 1000.0f);
    EXPECT_EQ(f32(body + car_body::kBrakeTorques + 12), 400.0f);
    EXPECT_EQ(f32(body + car_body::kDriveTorques + 8), 0.0f);
}

// ---- The rules about the human players ----

class AiRules : public AiDriver {
protected:
    void SetUp() override {
        AiDriver::SetUp();
        recomp::store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
        // Entry 2 belongs to car 2. With these numbers the speed factor is 0.9 for the first 100
        // frames and 0.95 later, and the throttle goes from 0.6 over 0.7 to 0.8 in stages of 100
        // frames.
        const uint32_t p = ap::entry(2);
        set(p + ap::kSpeedEarly, 0.9f);
        recomp::store_s32(rdram, p + ap::kSpeedFrames, 100);
        set(p + ap::kSpeedLate, 0.95f);
        set(p + ap::kThrottleFirst, 0.6f);
        recomp::store_s32(rdram, p + ap::kThrottleFirstEnd, 100);
        set(p + ap::kThrottleSecond, 0.7f);
        recomp::store_s32(rdram, p + ap::kThrottleSecondLength, 100);
        set(p + ap::kThrottleLast, 0.8f);
        set(p + ap::kCatchupThrottle, 0.85f);
        set(car(2) + ai::kBaseSpeed, 20.0f);
        // Cars 0 and 1 stand far from the origin, where car 2 is driven, so traffic does not
        // disturb the rules being tested.
        place(car(0), -500.0f, 50.0f, {1, 0}, 0.0f);
        place(car(1), -500.0f, -50.0f, {1, 0}, 0.0f);
    }
    // Car 2 driven once with `frames` driven, at track distance `distance`, in race slot `slot`.
    void drive_two(int32_t frames, float distance, int32_t slot) {
        place(car(2), 0.0f, 0.0f, {1, 0}, 0.0f);
        // The target is straight ahead, which keeps the driver in its normal state.
        aim(car(2), {0.0f, 0.0f}, {10.0f, 0.0f});
        recomp::store_s32(rdram, car(2) + ai::kFrames, frames);
        set(car(2) + car_progress::kTrackDistance, distance);
        recomp::store_s32(rdram, car(2) + car_progress::kRaceSlot, slot);
        drive(car(2));
    }
    uint8_t flag(uint32_t field) const { return recomp::load_u8(rdram, car(2) + field); }
};

TEST_F(AiRules, LastPlaceCounterSlowDownAndReference) {
    recomp::store_s32(rdram, kCarCount, 8);
    // Slot 7 of eight cars is the last place, as slots count from 0.
    recomp::store_s32(rdram, car(0) + car_progress::kRaceSlot, 7);
    const auto pass = [&] { Call(rdram).run(ai_step_all); };
    // The count waits for the last car to have driven more than 900 frames: 900 leaves it at 0,
    // 901 starts it.
    recomp::store_s32(rdram, car(7) + ai::kFrames, 900);
    pass();
    EXPECT_EQ(recomp::load_u16(rdram, ai_globals::kLastPlaceFrames), 0);
    recomp::store_s32(rdram, car(7) + ai::kFrames, 901);
    pass();
    EXPECT_EQ(recomp::load_u16(rdram, ai_globals::kLastPlaceFrames), 1);
    // Leaving the last place sets the count back to 0 at the next pass.
    recomp::store_s32(rdram, car(0) + car_progress::kRaceSlot, 6);
    pass();
    EXPECT_EQ(recomp::load_u16(rdram, ai_globals::kLastPlaceFrames), 0);
    recomp::store_s32(rdram, kCarCount, 3);

    const struct {
        uint16_t last_place;
        float distance;
        uint8_t slow;
    } cases[] = {{151, 200.5f, 1}, {151, 200.0f, 0}, {150, 500.0f, 0}};
    for (const auto& c : cases) {
        // Both limits are exclusive: the human must have been last for more than 150 frames and
        // the driver must be more than 200 units ahead. Car 2 then gets 0.9 * 0.8 = 0.72 as speed
        // factor and 0.6 * 0.9 = 0.54 as throttle.
        recomp::store_u16(rdram, ai_globals::kLastPlaceFrames, c.last_place);
        drive_two(50, c.distance, 0);
        EXPECT_EQ(flag(ai::kSlowDown), c.slow) << c.last_place << " " << c.distance;
        EXPECT_FLOAT_EQ(f32(car(2) + ai::kSpeedFactor), c.slow ? 0.9f * 0.8f : 0.9f);
        EXPECT_FLOAT_EQ(f32(car(2) + ai::kThrottle), c.slow ? 0.6f * 0.9f : 0.6f);
    }
    // Two humans: car 1 is the reference when its slot is not behind car 0's.
    recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount, 2);
    set(car(1) + car_progress::kTrackDistance, 300.0f);
    recomp::store_u16(rdram, ai_globals::kLastPlaceFrames, 151);
    for (const auto& c : {std::pair{3, uint8_t{0}}, std::pair{4, uint8_t{1}}}) {
        recomp::store_s32(rdram, car(0) + car_progress::kRaceSlot, 3);
        recomp::store_s32(rdram, car(1) + car_progress::kRaceSlot, c.first);
        // At 450 the driver is 150 ahead of car 1 but 450 ahead of car 0. On equal slots car 1 is
        // the reference and nothing happens; with car 1 in slot 4 the reference is car 0, and the
        // driver slows down.
        drive_two(50, 450.0f, 0);
        EXPECT_EQ(flag(ai::kSlowDown), c.second) << c.first;
    }
}

TEST_F(AiRules, CatchUpAndAfterTheResults) {
    set(car(0) + car_progress::kTrackDistance, 100.0f);
    recomp::store_s32(rdram, car(0) + car_progress::kRaceSlot, 0);
    const struct {
        int32_t frames;
        float distance;
        int32_t slot;
        float least;
        uint8_t catch_up;
    } cases[] = {
        {901, 39.5f, 3, 0.85f, 1}, {900, 39.5f, 3, 0.85f, 0}, {901, 40.0f, 3, 0.85f, 0},
        {901, 39.5f, 0, 0.85f, 0}, {901, 39.5f, 3, 0.0f, 0},
    };
    // The first case meets every condition and each of the others fails one. Car 0 is at 100, so
    // 39.5 is 60.5 behind and 40.0 is exactly 60, which is not enough. The driver must also have
    // driven over 900 frames, be placed behind the human and have a catch-up throttle other than
    // 0.
    for (const auto& c : cases) {
        set(ap::entry(2) + ap::kCatchupThrottle, c.least);
        drive_two(c.frames, c.distance, c.slot);
        EXPECT_EQ(flag(ai::kCatchup), c.catch_up) << c.frames << " " << c.distance << " " << c.slot << " " << c.least;
        EXPECT_EQ(f32(car(2) + ai::kSpeedFactor), c.catch_up ? 1.0f : 0.95f);
        EXPECT_EQ(f32(car(2) + ai::kThrottle), c.catch_up ? 0.85f : 0.8f);
    }
    // After the results nothing applies.
    recomp::store_s32(rdram, race_globals::kResultsTaken, 1);
    recomp::store_u16(rdram, ai_globals::kLastPlaceFrames, 500);
    set(ap::entry(2) + ap::kCatchupThrottle, 0.85f);
    // 39.5 would otherwise call for catching up and 1000 for slowing down. Even the staged values
    // of entry 2 are dropped, so both factors are 1.
    for (const float distance : {39.5f, 1000.0f}) {
        drive_two(1000, distance, 3);
        EXPECT_EQ(f32(car(2) + ai::kSpeedFactor), 1.0f);
        EXPECT_EQ(f32(car(2) + ai::kThrottle), 1.0f);
        EXPECT_EQ(flag(ai::kCatchup), 0);
    }
}

TEST(AiRaceInit, ModeFourCopiesEntryOneOverEntriesTwoAndThree) {
    zrv::test::SyntheticRom rom;
    const uint32_t series = 2, race = 1;
    const uint32_t block = ap::kRomTable + series * ap::kRomSeriesBytes + race * ap::kRomRaceBytes;
    // Each word holds its own position in the block, so a copied word tells where it came from.
    for (uint32_t w = 0; w < ap::kBlockBytes / 4; w++) rom.put_u32(block + 4 * w, 0x1000u + w);
    zrv::test::run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        recomp::store_u32(rdram, race_setup::kCurrent + race_setup::kSeriesId, series);
        recomp::store_u32(rdram, race_setup::kCurrent + race_setup::kRaceIndex, race);
        for (const int32_t mode : {game_mode::kSingleRace, game_mode::kVersus}) {
            recomp::store_s32(rdram, kCurrentGameMode, mode);
            zrv::test::game_call(rdram, ctx).run(ai_race_init);
            for (uint32_t e = 0; e < 8; e++) {
                for (uint32_t w = 0; w < 9; w++) {
                    // An entry has nine words. In versus mode word 0 of entry 2 must be 0x1009,
                    // the start of entry 1, and not its own 0x1012.
                    const uint32_t from = mode == game_mode::kVersus && (e == 2 || e == 3) ? 1 : e;
                    EXPECT_EQ(recomp::load_u32(rdram, ap::entry(e) + 4 * w), 0x1000u + 9 * from + w) << mode << " " << e << " " << w;
                }
            }
            // The same call also numbers the cars, which the driver's per-car timing depends on.
            EXPECT_EQ(recomp::load_s32(rdram, car_record_at(5) + ai::kIndex), 5);
        }
    });
}

// ---- Traffic ----

class AiTraffic : public AiDriver {
protected:
    void SetUp() override {
        AiDriver::SetUp();
        recomp::store_s32(rdram, kCarCount, 4);
        // Parks all cars far behind in a row, 20 units apart, before car 1 is put at the origin.
        // Each test then brings in just the cars it needs.
        for (uint32_t c = 0; c < 4; c++) place(car(c), -500.0f - 20.0f * static_cast<float>(c), 0.0f, {1, 0}, 0.0f);
        place(car(1), 0.0f, 0.0f, {1, 0}, 20.0f);
    }
};

TEST_F(AiTraffic, WhichCarCountsAhead) {
    struct Case {
        Vec2 at;
        float speed, z;
        int32_t expected;
    };
    const Case cases[] = {
        {{8, 1}, 5.0f, 0.0f, ai_decision::kOvertake},
        {{8, 1}, 19.5f, 0.0f, ai_decision::kClear},   // not slower by the margin
        {{8, 1}, 5.0f, 3.0f, ai_decision::kClear},    // 3 units above
        {{8, 1}, 5.0f, -2.9f, ai_decision::kOvertake},
        {{4, 7}, 5.0f, 0.0f, ai_decision::kClear},    // more than 60 degrees aside
        {{-8, 1}, 5.0f, 0.0f, ai_decision::kClear},   // behind
    };
    for (const Case& c : cases) {
        // Car 1 drives at 20, so a car at 19.5 is not slow enough to matter. (4, 7) is about 60.3
        // degrees aside, just past the limit, and a height difference of 3 already excludes a car
        // where 2.9 does not.
        place(car(2), c.at.x, c.at.y, {1, 0}, c.speed, c.z);
        EXPECT_EQ(decision(car(1)), c.expected) << c.at.x << "," << c.at.y << " " << c.speed << " " << c.z;
    }
    // Of two equally near cars the first in car order is taken: car 2, on the left, passed on the right.
    place(car(2), 8.0f, 1.0f, {1, 0}, 5.0f);
    place(car(3), 8.0f, -1.0f, {1, 0}, 5.0f);
    EXPECT_EQ(decision(car(1)), ai_decision::kOvertake);
    EXPECT_EQ(s32(car(1) + ai::kSide), 1);
}

TEST_F(AiTraffic, LaneWidthHumansAndFarCars) {
    // Parallel headings: width 3.0; at |lat| = 3.0 the car is outside the lane.
    place(car(2), 8.0f, 3.0f, {1, 0}, 5.0f);
    EXPECT_EQ(decision(car(1)), ai_decision::kClear);
    // A clear road also leaves no side chosen.
    EXPECT_EQ(s32(car(1) + ai::kSide), 0);
    place(car(2), 8.0f, 2.9f, {1, 0}, 5.0f);
    EXPECT_EQ(decision(car(1)), ai_decision::kOvertake);
    // Crossing at right angles: width 4.5.
    place(car(2), 8.0f, 4.0f, {0, 1}, 5.0f);
    // 4 units aside would be outside the 3.0 of parallel cars, so this result depends on the wider
    // lane for crossing headings.
    EXPECT_EQ(decision(car(1)), ai_decision::kOvertake);
    // A human ahead: brake within 9 units, hold up to 13.
    recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount, 3);
    // Cars below the human count are human, so a count of 3 turns car 2 into one. The driver does
    // not pass it at these distances, but brakes or holds.
    for (const auto& c : {std::pair{9.0f, ai_decision::kBrake}, std::pair{12.5f, ai_decision::kHold}}) {
        place(car(2), c.first, 0.0f, {1, 0}, 5.0f);
        EXPECT_EQ(decision(car(1)), c.second) << c.first;
    }
    recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount, 1);
    // Beyond 11.5 units: reached in 2.5 s or more is nothing yet.
    place(car(2), 37.5f, 1.0f, {1, 0}, 5.0f);  // 37.5 / 15 = 2.5 s
    EXPECT_EQ(decision(car(1)), ai_decision::kClear);
    place(car(2), 36.0f, 1.0f, {1, 0}, 5.0f);
    // 36 / 15 = 2.4 s, just under the limit.
    EXPECT_EQ(decision(car(1)), ai_decision::kOvertake);
}

TEST_F(AiTraffic, BothSidesBlocked) {
    place(car(2), 14.0f, 1.0f, {1, 0}, 5.0f);
    // At 19.5 against 20 this car is not slow enough to count as the one ahead; it merely blocks.
    // The cone constants below are widened so that it is found on both sides.
    place(car(3), 1.0f, 0.0f, {1, 0}, 19.5f);  // right beside: in both side cones
    set(ai_constants::at(ac::kConeCos), -1.0f);
    set(ai_constants::at(ac::kCosFloor), -1.0f);
    set(ai_constants::at(ac::kCosBelowFloor), 0.1f);
    // With one human, car 2 ahead is computer-driven and the driver holds; with three it is human
    // and the driver brakes.
    for (const auto& c : {std::pair{1, ai_decision::kHold}, std::pair{3, ai_decision::kBrake}}) {
        recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount, c.first);
        // 5 is no side at all, so the 0 expected below proves that the check wrote the field.
        recomp::store_s32(rdram, car(1) + ai::kSide, 5);
        EXPECT_EQ(decision(car(1)), c.second) << c.first;
        EXPECT_EQ(s32(car(1) + ai::kSide), 0);
    }
}

TEST_F(AiTraffic, ConeReachAndTheWayBack) {
    // Takes a heading of length 1 and the offset to the other car, and returns 1 if that car is
    // inside the cone.
    const auto cone = [&](Vec2 a, Vec2 v) {
        store_vec2(rdram, kScratch, a);
        store_vec2(rdram, kScratch + 8, v);
        return Call(rdram).arg(kScratch).arg(kScratch + 8).run(ai_car_in_cone).v0();
    };
    EXPECT_EQ(cone({1, 0}, {3.4f, 0.0f}), 1u);
    EXPECT_EQ(cone({1, 0}, {3.5f, 0.0f}), 0u);  // the along-distance limit at small angles
    set(ai_constants::at(ac::kCosBelowFloor), 0.01f);
    set(ai_constants::at(ac::kCosFloor), 0.99f);
    EXPECT_EQ(cone({1, 0}, {10.0f, 3.0f}), 1u);
    // The offset is about 11.2 units long, while (10, 3) above is about 10.4 and still counts.
    EXPECT_EQ(cone({1, 0}, {10.6f, 3.5f}), 0u);  // never beyond 11 units
    EXPECT_EQ(cone({1, 0}, {-3.0f, 0.0f}), 0u);
    // The way back: toward the line's side, which a negative offset turns round.
    place(car(2), 0.0f, 2.0f, {1, 0}, 0.0f);
    set(car(1) + ai::kOffset, 2.0f);
    // A positive offset puts the car to the right of its line, so the way back is to the left,
    // where car 2 stands. With -2 the way back is to the right and free.
    EXPECT_EQ(Call(rdram).arg(car(1)).run(ai_side_clear).v0(), 0u);
    set(car(1) + ai::kOffset, -2.0f);
    EXPECT_EQ(Call(rdram).arg(car(1)).run(ai_side_clear).v0(), 1u);
}

// ---- On the real dynamics ----

TEST_F(AiDriver, DrivesDownAStraightWithinTheLane) {
    // A straight of 40 points 10 apart along y = 0, as one node ringed to itself, speed value 15.
    const uint32_t line = 0x80260000u;
    // The node is its own neighbour both ways, so the follower can run past the last point without
    // a second node.
    recomp::store_u32(rdram, line + rl::kNext, line);
    recomp::store_u32(rdram, line + rl::kPrev, line);
    recomp::store_s32(rdram, line + rl::kSegments, 40);
    set(line + rl::kSpeed, 15.0f);
    for (uint32_t k = 0; k <= 40; k++) store_vec2(rdram, point(line, k), {10.0f * static_cast<float>(k), 0.0f});
    // Every lane leads to this line, whichever one the car is given.
    for (uint32_t lane = 0; lane < 3; lane++) {
        recomp::store_u32(rdram, kTrackData + track_data::kRacingLineParts + track_part::kRacingLineBytes * lane + track_part::kChainHead,
                          line);
    }
    fx::seed_car_parameters(rdram, 3);
    // A single car without any human: car 0 would otherwise count as a human player.
    recomp::store_s32(rdram, kCarCount, 1);
    recomp::store_s32(rdram, race_globals::kPlayerCount, 0);
    recomp::store_s32(rdram, race_globals::kRaceIsLive, 1);
    recomp::store_s32(rdram, kCurrentGameMode, game_mode::kFreeRun);  // full speed and throttle
    recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount, 0);
    const uint32_t c = car(0);
    Call(rdram).arg(c).run(car_record_init);
    Call(rdram).arg(c).run(car_progress_init);
    recomp::store_u32(rdram, c + car_record::kModel, kScratch);
    Call(rdram).arg(race_course::kState).arg(3).run(race_course_init);
    store_vec3(rdram, c + car_record::kPosition, {0.5f, 0.0f, 0.0f});
    Call(rdram).arg(c + car_record::kBody).arg(c + car_record::kMatrix).arg(3u).run(car_dynamics_init);
    Call(rdram).arg(c).run(car_post_dynamics);
    recomp::store_s32(rdram, c + car_record::kAiDriven, 1);
    // Comes after the position and the lane heads are in place, since the follower starts from
    // both.
    Call(rdram).arg(c).run(ai_car_init);

    float worst = 0.0f;
    int32_t n = 0;
    // The step limit turns a car that never arrives into a failed check instead of an endless
    // loop. The goal at 350 lies before the line's end at 400, so the wrap to the start plays no
    // part.
    for (; n < 60 * 40 && f32(c + car_record::kPosition) < 350.0f; n++) {
        Call(rdram).arg(input_block::kLive).run(race_step);
        // The line lies on y = 0, so the y coordinate is the distance from it. The largest value
        // on the whole way is kept, because a car that swerved and came back would pass a check at
        // the end.
        const float y = f32(c + car_record::kPosition + 4);
        if (std::fabs(y) > worst) worst = std::fabs(y);
    }
    EXPECT_GE(f32(c + car_record::kPosition), 350.0f) << "after " << n << " steps";
    EXPECT_LT(worst, 4.5f);
    EXPECT_GT(f32(c + car_record::kSpeed), 5.0f);
}

}  // namespace
