// Race progress: laps counted on the track's markers (only a forward crossing of the car's frontier
// marker moves its progress on, so driving back and forth over the start line counts nothing), the
// continuous track distance, and the race and gap orders kept sorted one insertion step per car and
// step.
#include "game/race/race_progress.h"

#include "game/call_args.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/input_records.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec2.h"
#include "game/race/car_functions.h"
#include "game/race/car_record.h"
#include "game/race/progress_messages.h"

namespace zrv::game {

namespace {

namespace cp = car_progress;
namespace rc = race_course;
namespace tm = track_marker;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;


// The pointer is loaded again on each use, so nothing here holds on to an old track's data.
uint32_t track_data(const uint8_t* rdram) { return load_u32(rdram, car_data::kTrackState); }
float lap_length(const uint8_t* rdram) { return load_f32(rdram, track_data(rdram) + progress_data::kLapLength); }
int32_t car_count(const uint8_t* rdram) { return load_s32(rdram, kCarCount); }
bool is_start_line(const uint8_t* rdram, uint32_t marker) {
    return (load_u32(rdram, marker + tm::kFlags) & tm::kStartLineFlag) != 0;
}
// Gives the address of the entry, not the time. Laps count from 0, so entry 0 is the first lap.
uint32_t lap_time(uint32_t car, int32_t lap) { return car + cp::kLapTimes + 4u * static_cast<uint32_t>(lap); }

// Into -L/2 .. L/2.
float wrapped(float d, float length) {
    // With a length of 1000, 980 becomes -20 and -700 becomes 300, while exactly 500 or -500
    // stays. The length must be above 0, or the loops would not end.
    const float half = length * 0.5f;
    while (d > half) d -= length;
    while (d < -half) d += length;
    return d;
}

// Tests the car's move in this step, from its previous position to the present one, so both must
// belong to the same step when this is called.
bool crossed(uint8_t* rdram, CpuContext* ctx, uint32_t marker, uint32_t car) {
    call_game(rdram, ctx, car_crossed_marker, marker, car + car_record::kPosition, car + car_record::kPrevPosition);
    return result_u32(ctx) != 0;
}

// One insertion step of the car at `slot` in a table sorted by a float key, larger keys first. Cars
// above `floor` never move, and nothing moves above it; equal keys never swap.
void insertion_step(uint8_t* rdram, uint32_t table, uint32_t key, uint32_t slot_field, int32_t slot, int32_t floor) {
    // A slot above the floor belongs to a finished car, whose place is frozen.
    if (slot < floor) return;
    const auto car_at = [&](int32_t s) { return load_u32(rdram, table + 4u * static_cast<uint32_t>(s)); };
    // Writes the table and the car's own slot field together; the two must agree, because the next
    // ranking starts from the slot stored in the car.
    const auto place = [&](int32_t s, uint32_t c) {
        store_u32(rdram, table + 4u * static_cast<uint32_t>(s), c);
        store_s32(rdram, c + slot_field, s);
    };
    const uint32_t car = car_at(slot);
    const float k = load_f32(rdram, car + key);
    int32_t s = slot;
    // Cars passed on the way are shifted down one slot and the moving car is written once, at the
    // end. With keys 90, 70, 50, a car in slot 2 whose key rises to 80 pushes the 70 down to slot
    // 2, stops below the 90 and lands in slot 1.
    while (s > floor && k > load_f32(rdram, car_at(s - 1) + key)) {
        place(s, car_at(s - 1));
        s--;
    }
    // Only a car that did not move up can need to move down, as the rest of the table is already
    // in order.
    if (s == slot) {
        const int32_t last = car_count(rdram) - 1;
        while (s < last && k < load_f32(rdram, car_at(s + 1) + key)) {
            place(s, car_at(s + 1));
            s++;
        }
    }
    place(s, car);
}

// Best lap, and for a human car that finished the race: the AI takes it over.
void finish_car(uint8_t* rdram, CpuContext* ctx, uint32_t course, uint32_t car) {
    // The raised count freezes one more race slot, and car_has_finished compares slots with it.
    // The finishing car must therefore already stand in the first slot not yet frozen: with two
    // cars finished, the third must be in slot 2.
    store_s32(rdram, course + rc::kFinished, load_s32(rdram, course + rc::kFinished) + 1);
    print_progress(rdram, ctx, progress_event::kFinish, car);
    // An AI car has no driver to replace, so the count and the message are all it needs.
    if (load_u32(rdram, car + car_record::kAiDriven) != 0) return;
    const uint32_t index = (car - kCarRecords) / kCarRecordBytes;
    const uint32_t present = demo::kSlotA + demo::kPresentMask;
    // Clears the car's bit in the present mask of demo slot A: for car 2 a mask of 0111 becomes
    // 0011.
    store_u32(rdram, present, load_u32(rdram, present) & ~(1u << index));
    store_u32(rdram, car + car_record::kAiDriven, 1);
    const uint32_t flags = car + car_record::kGearboxFlags;
    // The manual gearbox flag is dropped before ai_car_init runs, so the AI does not inherit the
    // player's choice; the other flags in the byte are kept.
    recomp::store_u8(rdram, flags, recomp::load_u8(rdram, flags) & static_cast<uint8_t>(~car_record::kManualGearbox));
    call_game(rdram, ctx, ai_car_init, car);
}

}  // namespace

void car_progress_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t first = load_u32(rdram, track_data(rdram) + progress_data::kFirstMarker);
    store_u32(rdram, car + cp::kNextMarker, first);
    store_u32(rdram, car + cp::kPrevMarker, load_u32(rdram, first + tm::kPrev));
    // The frontier starts one marker beyond the next one. The first crossing of the first marker
    // is thus no frontier crossing, and if that marker is the start line, driving onto it from the
    // grid counts no lap.
    store_u32(rdram, car + cp::kFrontier, load_u32(rdram, first + tm::kNext));
    store_s32(rdram, car + cp::kLapCount, 0);
    store_s32(rdram, car + cp::kLapsHandled, 0);
    // A car on the grid behind the line is near the end of the path. With a lap of 1000, a path
    // distance of 950 and lap -1 give -50, just short of the start.
    store_s32(rdram, car + cp::kDistanceLap, -1);
    // Only the first lap's entry needs clearing here; car_check_lap_complete clears each later one
    // as its lap begins.
    store_f32(rdram, lap_time(car, 0), 0.0f);
    store_f32(rdram, car + cp::kTotalTime, 0.0f);
    store_f32(rdram, car + cp::kBestLap, 0.0f);
}

// The lap count is held to 29: lap time[lap count] of a finished car is cleared, and the array
// has 30 entries before the best lap and the total time.
void race_course_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t course = arg_word(rdram, ctx, 0);
    int32_t laps = static_cast<int32_t>(arg_word(rdram, ctx, 1));
    if (laps < 0) laps = 0;
    if (laps > rc::kMaxLaps) laps = rc::kMaxLaps;
    const uint32_t first = load_u32(rdram, track_data(rdram) + progress_data::kFirstMarker);
    uint32_t marker = first;
    do {
        recomp::store_s16(rdram, marker + tm::kMark, -1);
        // If several markers carry the flag, the last one on the way round is kept. At least one
        // must carry it, since the geometry below is read through this pointer.
        if (is_start_line(rdram, marker)) store_u32(rdram, course + rc::kStartLine, marker);
        marker = load_u32(rdram, marker + tm::kNext);
    } while (marker != first && marker != 0);

    const uint32_t line = load_u32(rdram, course + rc::kStartLine);
    const Vec2 p0 = load_vec2(rdram, line + tm::kP0), p1 = load_vec2(rdram, line + tm::kP1);
    store_vec2(rdram, course + rc::kStartMid, {(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f});
    const Vec2 v{p1.x - p0.x, p1.y - p0.y};
    store_f32(rdram, course + rc::kStartLengthSq, v.x * v.x + v.y * v.y);
    // The line's direction turned clockwise by a quarter. A line from (0, 0) to (0, 10) gives (10,
    // 0), normalized to (1, 0), so distance past the line grows with x. The order of the marker's
    // end points thus decides which way is forward.
    store_vec2(rdram, course + rc::kStartNormal, {v.y, -v.x});
    call_game(rdram, ctx, vec2_normalize_in_place, course + rc::kStartNormal);

    store_s32(rdram, course + rc::kFinished, 0);
    // A lap count of 0, or a negative one, means open lapping: the default count sets how many
    // laps are kept, and the cleared finish flag means no car ever finishes.
    store_s32(rdram, course + rc::kLaps, laps != 0 ? laps : rc::kDefaultLaps);
    store_s32(rdram, course + rc::kFinishFlag, laps != 0 ? 1 : 0);

    // Raising the count car by car makes each insertion see only the cars already placed.
    const int32_t n = car_count(rdram);
    store_s32(rdram, kCarCount, 0);
    for (int32_t k = 0; k < n; k++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(k));
        // Relies on the start line values stored above and on the markers set by
        // car_progress_init. Car 0 comes first because the gaps of the other cars are measured
        // from its distance.
        call_game(rdram, ctx, car_update_track_distance, car);
        // The change was taken against whatever distance the record held before, so it means
        // nothing yet.
        store_f32(rdram, car + cp::kDistanceDelta, 0.0f);
        const uint32_t slot = static_cast<uint32_t>(car_count(rdram));
        store_s32(rdram, car + cp::kRaceSlot, static_cast<int32_t>(slot));
        store_u32(rdram, course + rc::kRaceOrder + 4 * slot, car);
        store_s32(rdram, car + cp::kGapSlot, static_cast<int32_t>(slot));
        store_u32(rdram, course + rc::kGapOrder + 4 * slot, car);
        store_s32(rdram, kCarCount, static_cast<int32_t>(slot) + 1);
        call_game(rdram, ctx, car_update_ranks, car);
    }
    store_s32(rdram, kCarCount, n);
}

// Finished cars hold the frozen slots, so only the cars still racing are timed.
void race_add_frame_time(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t course = arg_word(rdram, ctx, 0);
    for (int32_t s = load_s32(rdram, course + rc::kFinished); s < car_count(rdram); s++) {
        call_game(rdram, ctx, car_add_frame_time, load_u32(rdram, course + rc::kRaceOrder + 4u * static_cast<uint32_t>(s)));
    }
}

void car_add_frame_time(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    // Neither the lap clock nor the race clock runs during the start countdown.
    if (load_u32(rdram, progress_data::kStartCountdownRunning) != 0) return;
    const float dt = load_f32(rdram, input_block::kLiveFrameSeconds);
    // Once a crossing has raised the lap count, time goes to the new lap's entry.
    // car_check_lap_complete then clears that entry, so time added between the two would be
    // missing from the lap but not from the total.
    const uint32_t lap = lap_time(car, load_s32(rdram, car + cp::kLapCount));
    store_f32(rdram, lap, load_f32(rdram, lap) + dt);
    store_f32(rdram, car + cp::kTotalTime, load_f32(rdram, car + cp::kTotalTime) + dt);
}

// Passes on whether the car's path in this step meets the marker's line. The callers take the
// direction from which marker was hit, the next one or the previous one.
void car_crossed_marker(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t marker = arg_word(rdram, ctx, 0);
    const uint32_t position = arg_word(rdram, ctx, 1), previous = arg_word(rdram, ctx, 2);
    call_game(rdram, ctx, segments_intersect_2d, marker + tm::kP0, marker + tm::kP1, previous, position);
    return_u32_sign_extended(ctx, result_u32(ctx));
}

// At most one marker is crossed per step.
void car_check_line_crossings(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t course = rc::kState;
    const int32_t laps = load_s32(rdram, car + cp::kLapCount);
    // A car with all its laps is tracked no further, so it cannot finish twice. Open lapping never
    // stays at this count, because car_check_lap_complete takes it one lap back.
    if (laps == load_s32(rdram, course + rc::kLaps)) return;
    const uint32_t next = load_u32(rdram, car + cp::kNextMarker);
    if (crossed(rdram, ctx, next, car)) {
        store_u32(rdram, car + cp::kPrevMarker, next);
        const uint32_t after = load_u32(rdram, next + tm::kNext);
        store_u32(rdram, car + cp::kNextMarker, after);
        // Only this branch can raise the lap count. The frontier moves on with the next marker and
        // never moves back.
        if (next == load_u32(rdram, car + cp::kFrontier)) {
            store_u32(rdram, car + cp::kFrontier, after);
            const int32_t count = is_start_line(rdram, next) ? laps + 1 : laps;
            store_s32(rdram, car + cp::kLapCount, count);
            store_s32(rdram, car + cp::kDistanceLap, count);
        } else if (is_start_line(rdram, next)) {
            // The car had backed over the line and returns. With one lap counted, reversing over
            // it sets the distance lap to 0 and this puts it back to 1, while the lap count stays
            // 1 throughout.
            store_s32(rdram, car + cp::kDistanceLap, laps);
        }
        return;
    }
    const uint32_t prev = load_u32(rdram, car + cp::kPrevMarker);
    if (!crossed(rdram, ctx, prev, car)) return;
    if (is_start_line(rdram, prev)) {
        store_s32(rdram, car + cp::kDistanceLap, laps - 1);
    } else if (prev == load_u32(rdram, car + cp::kFrontier)) {
        store_s32(rdram, car + cp::kDistanceLap, laps);
    }
    // The marker pair steps back by one, while the frontier and the lap count stay, so every
    // marker lost must be crossed again before progress resumes.
    store_u32(rdram, car + cp::kNextMarker, prev);
    store_u32(rdram, car + cp::kPrevMarker, load_u32(rdram, prev + tm::kPrev));
}

// Near the start line the distance comes from the line itself, which keeps it continuous where the
// racing path wraps; elsewhere from the car's nearest path point.
void car_update_track_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t node = load_u32(rdram, car + car_record::kPathNode);
    // Without a path node there is nothing to measure from, and the last distance, change and gap
    // stay in place.
    if (node == 0) return;
    const uint32_t course = rc::kState;
    const float length = lap_length(rdram);
    const Vec2 mid = load_vec2(rdram, course + rc::kStartMid);
    const Vec3 position = load_vec3(rdram, car + car_record::kPosition);
    const Vec2 d{position.x - mid.x, position.y - mid.y};
    const float old = load_f32(rdram, car + cp::kTrackDistance);
    float distance;
    // The zone is a circle round the middle of the line, with the line's full length as radius.
    if (d.x * d.x + d.y * d.y < load_f32(rdram, course + rc::kStartLengthSq)) {
        const Vec2 normal = load_vec2(rdram, course + rc::kStartNormal);
        float o = d.x * normal.x + d.y * normal.y;
        // A car about to complete a lap is still short of the line but has not had the lap
        // counted. With a lap of 1000 and no lap counted, o = -5 gives 995, and 5 past the line,
        // with one lap counted, gives 1005. On the grid the frontier lies one marker further on,
        // so -5 stays -5.
        if (load_u32(rdram, car + cp::kNextMarker) == load_u32(rdram, car + cp::kFrontier) && o < 0.0f) o += length;
        distance = static_cast<float>(load_s32(rdram, car + cp::kLapCount)) * length + o;
    } else {
        const int32_t index = load_s32(rdram, car + car_record::kPathIndex);
        // Uses the distance lap, not the lap count, since only that one follows a car backing over
        // the line.
        distance = ((load_f32(rdram, node + progress_data::kNodeStartDistance) +
                     load_f32(rdram, path_node_point(node, index) + path_point::along)) +
                    load_f32(rdram, car + car_record::kPathValue)) +
                   static_cast<float>(load_s32(rdram, car + cp::kDistanceLap)) * length;
    }
    // Wrapping hides jumps of a whole lap, such as the one open lapping makes when it takes the
    // lap count back.
    store_f32(rdram, car + cp::kDistanceDelta, wrapped(distance - old, length));
    store_f32(rdram, car + cp::kTrackDistance, distance);
    // Always car 0, not the car in first place. Its own distance is stored just above, so its gap
    // comes out as 0. Wrapping makes the gap a matter of track position: a car exactly one lap
    // ahead has a gap of 0.
    const float leader = load_f32(rdram, car_record_at(0) + cp::kTrackDistance);
    store_f32(rdram, car + cp::kGap, wrapped(distance - leader, length));
}

// Expects car_update_track_distance to have run for this car, since both keys come from there.
void car_update_ranks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, rank_by_gap, rc::kState, load_u32(rdram, car + cp::kGapSlot));
    call_game(rdram, ctx, rank_by_distance, rc::kState, load_u32(rdram, car + cp::kRaceSlot));
}

// With a floor of 0 finished cars go on moving in the gap order.
void rank_by_gap(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t course = arg_word(rdram, ctx, 0);
    insertion_step(rdram, course + rc::kGapOrder, cp::kGap, cp::kGapSlot, static_cast<int32_t>(arg_word(rdram, ctx, 1)), 0);
}

// The finished count is the floor, so a car that drives on further than an earlier finisher cannot
// take its position.
void rank_by_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t course = arg_word(rdram, ctx, 0);
    insertion_step(rdram, course + rc::kRaceOrder, cp::kTrackDistance, cp::kRaceSlot,
                   static_cast<int32_t>(arg_word(rdram, ctx, 1)), load_s32(rdram, course + rc::kFinished));
}

void car_check_lap_complete(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t course = rc::kState;
    int32_t laps = load_s32(rdram, car + cp::kLapCount);
    const int32_t handled = load_s32(rdram, car + cp::kLapsHandled);
    if (laps == handled) return;
    // The laps already handled index the lap just completed: when the count goes from 1 to 2, that
    // is entry 1.
    const float last = load_f32(rdram, lap_time(car, handled));
    const float best = load_f32(rdram, car + cp::kBestLap);
    // A best lap of 0 means none has been set yet, so the first completed lap is always taken.
    if (best == 0.0f || best > last) {
        store_f32(rdram, car + cp::kBestLap, last);
        print_progress(rdram, ctx, progress_event::kBestLap, car);
    }
    const int32_t race_laps = load_s32(rdram, course + rc::kLaps);
    if (load_s32(rdram, course + rc::kFinishFlag) != 0) {
        if (laps == race_laps) {
            finish_car(rdram, ctx, course, car);
        } else {
            print_progress(rdram, ctx, progress_event::kLap, car);
        }
    } else if (laps >= race_laps) {
        // Open lapping: the entries keep the latest laps.
        laps = race_laps - 1;
        // With five laps kept, reaching 5 puts the count back to 4 and moves entries 1 to 4 down
        // to 0 to 3. The oldest lap drops out and entry 4 is cleared below for the lap now
        // starting.
        store_s32(rdram, car + cp::kLapCount, laps);
        store_s32(rdram, car + cp::kDistanceLap, laps);
        for (int32_t k = 0; k < laps; k++) store_f32(rdram, lap_time(car, k), load_f32(rdram, lap_time(car, k + 1)));
    }
    store_s32(rdram, car + cp::kLapsHandled, laps);
    store_f32(rdram, lap_time(car, laps), 0.0f);
}

// Reads no flag of the car: with two cars finished, those in race slots 0 and 1 are the finishers.
// This holds because rank_by_distance leaves the slots below the finished count alone.
void car_has_finished(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const bool finished = load_s32(rdram, car + cp::kRaceSlot) < load_s32(rdram, rc::kState + rc::kFinished);
    return_u32_sign_extended(ctx, finished ? 1 : 0);
}

}  // namespace zrv::game
