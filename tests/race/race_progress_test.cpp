// Race progress on the fixture's ring of four markers: lap counting, track distance, the two orders,
// lap times, the finish and open lapping.
#include "game/kernel/demo_record.h"
#include "game/race/car_functions.h"
#include "tests/race/race_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

// Address of the one course state block in game memory. The tests read its fields directly and
// hand the same address to the course functions as their argument.
constexpr uint32_t kCourse = race_course::kState;

// The tests call the race functions through Call on the fixture's memory and read the results back
// from the car and course records. Each test begins with start_race, then either drives a car over
// markers or writes progress fields by hand to reach a late point in a race without driving there.
class RaceProgress : public zrv::test::RaceTest {
protected:
    // Field values a test sets by hand have to be written after this call, since it initialises
    // the progress of each car and then the course. A negative lap count passes through the
    // unsigned cast with its bits unchanged, so -4 reaches the game as -4.
    void start_race(int32_t cars, int32_t laps) {
        recomp::store_s32(rdram, kCarCount, cars);
        for (int32_t k = 0; k < cars; k++) Call(rdram).arg(car(k)).run(car_progress_init);
        Call(rdram).arg(kCourse).arg(static_cast<uint32_t>(laps)).run(race_course_init);
    }
    void crossings(uint32_t c) { Call(rdram).arg(c).run(car_check_line_crossings); }
    // Drives car c forwards over marker k.
    void pass(uint32_t c, uint32_t k) {
        // Markers stand 250 units apart along x, so marker 3 is crossed by a step from 749 to 751.
        // The step ends just beyond the marker and touches no other.
        const float x = 250.0f * static_cast<float>(k);
        drive(c, x - 1.0f, x + 1.0f);
        crossings(c);
    }
    // Separate from crossings: that one counts a lap at the line, this one deals with a lap
    // already counted. Tests can therefore set kLapCount by hand and run this alone.
    void lap_check(uint32_t c) { Call(rdram).arg(c).run(car_check_lap_complete); }
    bool finished(uint32_t c) { return Call(rdram).arg(c).run(car_has_finished).v0() != 0; }
    // Lap times are four-byte floats indexed from 0, so the time of the third lap is at k = 2.
    float lap_time(uint32_t c, int32_t k) const { return f32(c + car_progress::kLapTimes + 4 * k); }
    int32_t laps(uint32_t c) const { return s32(c + car_progress::kLapCount); }
    // Unlike the lap count, this one falls again when the car reverses over the start line, which
    // keeps the track distance continuous there.
    int32_t distance_lap(uint32_t c) const { return s32(c + car_progress::kDistanceLap); }
};

TEST_F(RaceProgress, CourseInitFindsTheStartLine) {
    start_race(1, 5);
    EXPECT_EQ(recomp::load_u32(rdram, kCourse + race_course::kStartLine), marker(0));
    EXPECT_EQ(f32(kCourse + race_course::kStartMid), 0.0f);
    EXPECT_EQ(f32(kCourse + race_course::kStartNormal), 1.0f);
    EXPECT_EQ(f32(kCourse + race_course::kStartLengthSq), 400.0f);
    EXPECT_EQ(s32(kCourse + race_course::kLaps), 5);
    EXPECT_EQ(s32(kCourse + race_course::kFinishFlag), 1);
    EXPECT_EQ(recomp::load_s16(rdram, marker(2) + track_marker::kMark), -1);
    EXPECT_EQ(recomp::load_u32(rdram, kCourse + race_course::kRaceOrder), car(0));
    EXPECT_EQ(s32(kCarCount), 1);
}

TEST_F(RaceProgress, LapsCountOnlyWhenTheStartLineIsTheFrontier) {
    const uint32_t c = car(0);
    start_race(1, 5);
    pass(c, 0);  // the first crossing after the start
    EXPECT_EQ(laps(c), 0);
    EXPECT_EQ(distance_lap(c), 0);
    // The remaining markers move the frontier round the ring. None of them is the start line, so
    // the count stays at 0 until marker 0 is crossed a second time.
    for (uint32_t k : {1u, 2u, 3u}) pass(c, k);
    EXPECT_EQ(laps(c), 0);
    pass(c, 0);
    EXPECT_EQ(laps(c), 1);
    EXPECT_EQ(distance_lap(c), 1);

    // Back over the line and forwards again.
    drive(c, 1.0f, -1.0f);
    // Reversing takes back the distance lap and makes the start line the next marker again, but
    // leaves the frontier where it was.
    crossings(c);
    EXPECT_EQ(distance_lap(c), 0);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_progress::kNextMarker), marker(0));
    // The line is the next marker here but not the frontier, which is already at marker 1. The
    // distance lap returns to 1 while the lap count stays at 1, so rocking over the line earns no
    // extra laps.
    pass(c, 0);
    EXPECT_EQ(laps(c), 1);
    EXPECT_EQ(distance_lap(c), 1);
    pass(c, 1);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_progress::kFrontier), marker(2));

    // A step that crosses nothing changes nothing.
    drive(c, 300.0f, 310.0f);
    // 300 to 310 lies between marker 1 at 250 and marker 2 at 500.
    crossings(c);
    EXPECT_EQ(recomp::load_u32(rdram, c + car_progress::kNextMarker), marker(2));
}

TEST_F(RaceProgress, TrackDistanceNearTheLineAndAlongThePath) {
    const uint32_t c = car(0);
    start_race(1, 5);
    recomp::store_u32(rdram, c + car_record::kPathNode, kPathNode);
    // In lap 2, 5 units behind the line that is the car's frontier.
    recomp::store_s32(rdram, c + car_progress::kLapCount, 2);
    recomp::store_u32(rdram, c + car_progress::kNextMarker, marker(0));
    recomp::store_u32(rdram, c + car_progress::kFrontier, marker(0));
    // The previous distance, from which the delta is taken: 2995 - 2990 = 5.
    recomp::store_f32(rdram, c + car_progress::kTrackDistance, 2990.0f);
    store_vec3(rdram, c + car_record::kPosition, {-5.0f, 0.0f, 0.0f});
    Call(rdram).arg(c).run(car_update_track_distance);
    // With two laps counted, the line ahead lies at 3 x 1000, and 5 units short of it gives 2995.
    EXPECT_EQ(f32(c + car_progress::kTrackDistance), 2995.0f);
    EXPECT_EQ(f32(c + car_progress::kDistanceDelta), 5.0f);

    // Away from the line: node start + point's running distance + distance from it + lap x L.
    recomp::store_f32(rdram, kPathNode + progress_data::kNodeStartDistance, 300.0f);
    // Path points start at 0x28 in the node and take 24 bytes each. This is the running distance,
    // at 0x10, of point 2, the one kPathIndex selects below.
    recomp::store_f32(rdram, kPathNode + 0x28 + 24 * 2 + 0x10, 40.0f);
    recomp::store_s32(rdram, c + car_record::kPathIndex, 2);
    recomp::store_f32(rdram, c + car_record::kPathValue, 3.0f);
    recomp::store_s32(rdram, c + car_progress::kDistanceLap, 2);
    store_vec3(rdram, c + car_record::kPosition, {343.0f, 0.0f, 0.0f});
    Call(rdram).arg(c).run(car_update_track_distance);
    // 300 for the node, 40 for the point, 3 from the point and 2 x 1000 for the laps.
    EXPECT_EQ(f32(c + car_progress::kTrackDistance), 2343.0f);
    EXPECT_EQ(f32(c + car_progress::kDistanceDelta), -652.0f + 1000.0f);  // 2343 - 2995 wrapped
    EXPECT_EQ(f32(c + car_progress::kGap), 0.0f);

    // Without a path node nothing moves.
    recomp::store_u32(rdram, c + car_record::kPathNode, 0);
    // 12 is a value the update would not produce itself: the run above gave this lone car a gap of
    // 0. Finding 12 afterwards shows that the gap was not written.
    recomp::store_f32(rdram, c + car_progress::kGap, 12.0f);
    store_vec3(rdram, c + car_record::kPosition, {600.0f, 0.0f, 0.0f});
    Call(rdram).arg(c).run(car_update_track_distance);
    EXPECT_EQ(f32(c + car_progress::kTrackDistance), 2343.0f);
    // The delta also keeps its last value, 348, and is not cleared to 0.
    EXPECT_EQ(f32(c + car_progress::kDistanceDelta), 348.0f);
    EXPECT_EQ(f32(c + car_progress::kGap), 12.0f);
}

// The order array and each car's kRaceSlot describe the same ranking from two sides, so a move has
// to update both. Here car 2 with 20 goes ahead of two cars tied at 10.
TEST_F(RaceProgress, RanksMoveOneCarAStepKeepTiesAndFrozenSlots) {
    start_race(3, 5);
    const float distances[3] = {10.0f, 10.0f, 20.0f};
    for (uint32_t k = 0; k < 3; k++) recomp::store_f32(rdram, car(k) + car_progress::kTrackDistance, distances[k]);
    // One step for each car in index order, each from the slot it holds.
    for (uint32_t k = 0; k < 3; k++) {
        // The slot is read just before each call because an earlier call may have moved this car.
        Call(rdram).arg(kCourse).arg(recomp::load_u32(rdram, car(k) + car_progress::kRaceSlot)).run(rank_by_distance);
    }
    const auto at = [&](uint32_t s) { return recomp::load_u32(rdram, kCourse + race_course::kRaceOrder + 4 * s); };
    EXPECT_EQ(at(0), car(2));
    EXPECT_EQ(at(1), car(0));  // the tie keeps its order
    EXPECT_EQ(at(2), car(1));
    EXPECT_EQ(s32(car(1) + car_progress::kRaceSlot), 2);

    // With car 2 finished its slot is frozen: nobody passes it, and it does not move.
    recomp::store_s32(rdram, kCourse + race_course::kFinished, 1);
    // 50 beats both other cars, yet car 1 climbs only to slot 1, behind the frozen car with 20.
    recomp::store_f32(rdram, car(1) + car_progress::kTrackDistance, 50.0f);
    Call(rdram).arg(kCourse).arg(2).run(rank_by_distance);
    EXPECT_EQ(at(0), car(2));
    EXPECT_EQ(at(1), car(1));
    // No lap count was touched in this test: the answer follows from the car's slot and the
    // finished count.
    EXPECT_TRUE(finished(car(2)));
    EXPECT_FALSE(finished(car(1)));
}

TEST_F(RaceProgress, TimersStandDuringTheCountdownAndStopForFinishedCars) {
    const uint32_t c = car(0);
    start_race(2, 5);
    recomp::store_f32(rdram, input_frame_time(), 0.5f);
    recomp::store_u32(rdram, progress_data::kStartCountdownRunning, 1);
    Call(rdram).arg(kCourse).run(race_add_frame_time);
    EXPECT_EQ(lap_time(c, 0), 0.0f);
    EXPECT_EQ(f32(c + car_progress::kTotalTime), 0.0f);
    recomp::store_u32(rdram, progress_data::kStartCountdownRunning, 0);
    recomp::store_s32(rdram, kCourse + race_course::kFinished, 1);  // the car in slot 0 has finished
    Call(rdram).arg(kCourse).run(race_add_frame_time);
    // The leader is looked up in the order, so the test does not depend on which car starts in
    // slot 0.
    const uint32_t leader = recomp::load_u32(rdram, kCourse + race_course::kRaceOrder);
    const uint32_t other = leader == car(0) ? car(1) : car(0);
    EXPECT_EQ(f32(leader + car_progress::kTotalTime), 0.0f);
    // One frame of 0.5 and not two: the call made during the countdown added nothing.
    EXPECT_EQ(f32(other + car_progress::kTotalTime), 0.5f);
    EXPECT_EQ(lap_time(other, 0), 0.5f);
}

TEST_F(RaceProgress, AHumanCarFinishingIsFrozenAndHandedToTheAi) {
    const uint32_t c = car(1);
    start_race(2, 3);
    recomp::store_u32(rdram, demo::kSlotA + demo::kPresentMask, 0xFF);
    recomp::store_u8(rdram, c + car_record::kGearboxFlags, 0x81);
    // Three laps counted but two handled leaves lap 3 waiting for the lap check, in a race of
    // three laps.
    recomp::store_s32(rdram, c + car_progress::kLapCount, 3);
    recomp::store_s32(rdram, c + car_progress::kLapsHandled, 2);
    // Offset 8 is index 2, the time of lap 3. At 31 it is slower than the best of 30, which must
    // survive.
    recomp::store_f32(rdram, c + car_progress::kLapTimes + 8, 31.0f);
    recomp::store_f32(rdram, c + car_progress::kBestLap, 30.0f);
    // Ranked first before the lap check, as the race step does.
    recomp::store_f32(rdram, c + car_progress::kTrackDistance, 3000.0f);
    // Finishing freezes slots from the front, so the car has to hold slot 0 before lap_check
    // raises the finished count. In slot 1 it would not be covered by a count of 1.
    Call(rdram).arg(c).run(car_update_ranks);
    lap_check(c);
    EXPECT_TRUE(finished(c));
    EXPECT_EQ(s32(kCourse + race_course::kFinished), 1);
    EXPECT_EQ(s32(c + car_record::kAiDriven), 1);
    // Only bit 0 of the gearbox flags is cleared. In the present mask below it is bit 1, the bit
    // of car 1: 0xFF becomes 0xFD.
    EXPECT_EQ(recomp::load_u8(rdram, c + car_record::kGearboxFlags), 0x80);
    EXPECT_EQ(recomp::load_u32(rdram, demo::kSlotA + demo::kPresentMask), 0xFDu);
    EXPECT_EQ(f32(c + car_progress::kBestLap), 30.0f);
    EXPECT_EQ(s32(c + car_progress::kLapsHandled), 3);

    // Its lap count no longer moves, and no later car passes it.
    pass(c, 0);
    EXPECT_EQ(laps(c), 3);
    recomp::store_f32(rdram, car(0) + car_progress::kTrackDistance, 9000.0f);
    Call(rdram).arg(car(0)).run(car_update_ranks);
    EXPECT_EQ(recomp::load_u32(rdram, kCourse + race_course::kRaceOrder), c);
}

// A lap setting of 0 gives three laps with the finish flag clear. Completing the third lap then
// moves the times down one place and sets the count back to 2, so the car can lap without end.
TEST_F(RaceProgress, OpenLappingKeepsTheLatestThreeLapTimes) {
    const uint32_t c = car(0);
    start_race(1, 0);
    EXPECT_EQ(s32(kCourse + race_course::kLaps), 3);
    EXPECT_EQ(s32(kCourse + race_course::kFinishFlag), 0);
    const float times[4] = {41.0f, 42.0f, 43.0f, 44.0f};
    for (int32_t k = 0; k < 4; k++) recomp::store_f32(rdram, c + car_progress::kLapTimes + 4 * k, times[k]);
    recomp::store_s32(rdram, c + car_progress::kLapCount, 3);
    recomp::store_s32(rdram, c + car_progress::kLapsHandled, 2);
    lap_check(c);
    EXPECT_EQ(laps(c), 2);
    EXPECT_EQ(distance_lap(c), 2);
    EXPECT_EQ(lap_time(c, 0), 42.0f);
    EXPECT_EQ(lap_time(c, 1), 43.0f);
    // The entry for the lap now starting is cleared; the 44 stored at index 3 does not move into
    // it.
    EXPECT_EQ(lap_time(c, 2), 0.0f);
    // The best is 43 although 41 and 42 are lower, because the check looks only at the lap just
    // completed.
    EXPECT_EQ(f32(c + car_progress::kBestLap), 43.0f);
    EXPECT_FALSE(finished(c));
}

TEST_F(RaceProgress, LapCountOfTheSetUpIsHeldWithinTheLapTimes) {
    // Each pair is the lap setting and the lap count expected. Settings above 29 are cut to 29,
    // and -4 is treated like 0, as open lapping over three laps.
    const int32_t cases[][2] = {{30, 29}, {1000, 29}, {29, 29}, {-4, 3}};
    for (const auto& k : cases) {
        start_race(1, k[0]);
        EXPECT_EQ(s32(kCourse + race_course::kLaps), k[1]) << k[0];
        EXPECT_EQ(s32(kCourse + race_course::kFinishFlag), k[0] > 0 ? 1 : 0) << k[0];
    }

    const uint32_t c = car(0);
    // A setting of 30 makes a race of 29 laps, so the car finishes on lap 29, whose time is at
    // index 28.
    start_race(1, 30);
    recomp::store_s32(rdram, c + car_progress::kLapCount, 29);
    recomp::store_s32(rdram, c + car_progress::kLapsHandled, 28);
    recomp::store_f32(rdram, c + car_progress::kLapTimes + 4 * 28, 60.0f);
    recomp::store_f32(rdram, c + car_progress::kBestLap, 50.0f);
    recomp::store_f32(rdram, c + car_progress::kTotalTime, 1500.0f);
    recomp::store_u32(rdram, c + car_record::kAiDriven, 1);
    lap_check(c);
    EXPECT_TRUE(finished(c));
    EXPECT_EQ(f32(c + car_progress::kBestLap), 50.0f);
    EXPECT_EQ(f32(c + car_progress::kTotalTime), 1500.0f);
    // Index 29, one past the last lap's time, must still be 0 after the finish.
    EXPECT_EQ(lap_time(c, 29), 0.0f);
}

}  // namespace
