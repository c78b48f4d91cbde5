// What a computer driver asks of the other cars before it moves its aim point: is a slower car ahead
// in its lane and on which side can it pass, and is the way back to its line free. Both rest on one
// test: is another car close and inside a cone around a direction.
#include <cmath>

#include "game/call_args.h"
#include "game/career/race_setup.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec2.h"
#include "game/race/ai_driver.h"

namespace zrv::game {

namespace {

namespace ac = ai_constants;
using recomp::load_f32;
using recomp::load_s32;

constexpr float kTrafficHeightWindow = 3.0f;
constexpr float kTrafficAheadCos = 0.5f;  // 60 degrees
constexpr float kTrafficLaneWidth = 4.5f;
// Taken off the lane width in proportion to how parallel the two cars point: 4.5 - 1.5 = 3.0 when
// aligned or head-on, the full 4.5 when at right angles.
constexpr float kTrafficLaneAlignedNarrowing = 1.5f;
constexpr float kTrafficHumanWatch = 13.0f;
constexpr float kTrafficHumanBrake = 9.0f;
constexpr float kTrafficHumanSideways = 3.0f;
constexpr float kTrafficFarAhead = 11.5f;
constexpr float kTrafficReachSeconds = 2.5f;
constexpr float kTrafficConeReach = 11.0f;
constexpr float kTrafficConeAlong = 3.5f;
constexpr int32_t kTrafficKeepSide = 2;  // a decision that leaves the overtaking side as it was

float traffic_constant(const uint8_t* rdram, uint32_t offset) { return load_f32(rdram, ac::at(offset)); }
float traffic_abs(float v) { return v < 0.0f ? -v : v; }
float traffic_length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
int32_t traffic_cars(const uint8_t* rdram) { return load_s32(rdram, kCarCount); }
Vec2 traffic_offset_to(const uint8_t* rdram, uint32_t from, uint32_t to) {
    const Vec2 a = load_vec2(rdram, from + car_record::kPosition), b = load_vec2(rdram, to + car_record::kPosition);
    return {b.x - a.x, b.y - a.y};
}
// Human cars hold the lowest indexes, so an index below the human count marks one.
bool traffic_is_human(const uint8_t* rdram, uint32_t car) {
    return load_s32(rdram, car + car_ai::kIndex) < load_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount);
}

// A unit 2D vector through the game's normalisation ((0, 1) for a zero vector).
Vec2 traffic_unit(uint8_t* rdram, CpuContext* ctx, uint32_t scratch, Vec2 v) {
    // The normalisation works in place on game memory, so the vector goes through the caller's 8
    // scratch bytes.
    store_vec2(rdram, scratch, v);
    call_game(rdram, ctx, vec2_normalize_in_place, scratch);
    return load_vec2(rdram, scratch);
}

// Uses 16 scratch bytes, a at 0 and v at 8, and so overwrites whatever traffic_unit left there.
// The direction a must already be of unit length.
bool traffic_in_cone(uint8_t* rdram, CpuContext* ctx, uint32_t scratch, Vec2 a, Vec2 v) {
    store_vec2(rdram, scratch, a);
    store_vec2(rdram, scratch + 8, v);
    call_game(rdram, ctx, ai_car_in_cone, scratch, scratch + 8);
    return result_s32(ctx) != 0;
}

}  // namespace

// Picks the nearest slower car within 60 degrees of the car's heading, then tests in turn whether
// it is out of the lane, a human too close to pass, or too far off to matter. What remains is an
// overtake, on the side away from that car unless another car blocks it. The decision is the
// return value; the side goes to the car's kSide field.
void ai_traffic_check(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
    const uint32_t scratch = frame.at(outgoing_area_size(4));
    const uint32_t side_at = car + car_ai::kSide;
    const Vec2 f = traffic_unit(rdram, ctx, scratch, load_vec2(rdram, car + car_record::kForward));
    const float speed = load_f32(rdram, car + car_record::kSpeed);
    const float height = load_f32(rdram, car + car_record::kPositionZ);

    uint32_t nearest = 0;
    // The starting value is also the search range: a car at this distance or beyond is not picked.
    float best = traffic_constant(rdram, ac::kNearestCarStart);
    for (int32_t j = 0; j < traffic_cars(rdram); j++) {
        const uint32_t other = car_record_at(static_cast<uint32_t>(j));
        if (other == car) continue;
        if (!(load_f32(rdram, other + car_record::kSpeed) + traffic_constant(rdram, ac::kSpeedMargin) < speed)) continue;
        if (!(traffic_abs(load_f32(rdram, other + car_record::kPositionZ) - height) < kTrafficHeightWindow)) continue;
        const Vec2 rel = traffic_offset_to(rdram, car, other);
        const Vec2 dir = traffic_unit(rdram, ctx, scratch, rel);
        if (!(f.x * dir.x + f.y * dir.y > kTrafficAheadCos)) continue;
        const float distance = traffic_length(rel);
        if (distance < best) {
            best = distance;
            nearest = other;
        }
    }
    // Every exit after the search goes through here, so the stored side and the returned decision
    // change together.
    const auto decide = [&](int32_t side, int32_t decision) {
        if (side != kTrafficKeepSide) recomp::store_s32(rdram, side_at, side);
        return_s32(ctx, decision);
    };
    if (nearest == 0) return decide(0, ai_decision::kClear);

    const Vec2 rel = traffic_offset_to(rdram, car, nearest);
    const Vec2 v = load_vec2(rdram, car + car_record::kVelocity);
    // The velocity turned a quarter to the left, so lat is positive when the car ahead lies to the
    // left of the direction of travel. It follows the velocity and not the heading f, which differ
    // in a slide.
    Vec2 s = traffic_unit(rdram, ctx, scratch, {-v.y, v.x});
    const float lat = s.x * rel.x + s.y * rel.y;
    const Vec2 fn = traffic_unit(rdram, ctx, scratch, load_vec2(rdram, nearest + car_record::kForward));
    const float width = kTrafficLaneWidth - kTrafficLaneAlignedNarrowing * traffic_abs(f.x * fn.x + f.y * fn.y);
    const float other_speed = load_f32(rdram, nearest + car_record::kSpeed);
    if (traffic_in_cone(rdram, ctx, scratch, s, rel) && other_speed > speed) return decide(kTrafficKeepSide, ai_decision::kHold);
    if (traffic_abs(lat) >= width) return decide(0, ai_decision::kClear);
    const float l = traffic_length(rel);
    const bool human = traffic_is_human(rdram, nearest);
    // Tested before the distance and time checks below, so a human within 13 and nearly straight
    // ahead is not overtaken: up to 9 the answer is brake, from there to 13 hold.
    if (human && l < kTrafficHumanWatch && traffic_abs(lat) < kTrafficHumanSideways) {
        return decide(kTrafficKeepSide, l <= kTrafficHumanBrake ? ai_decision::kBrake : ai_decision::kHold);
    }
    if (l >= kTrafficFarAhead) {
        float closing = traffic_abs(speed - other_speed);
        // A closing speed under the minimum is replaced before it divides the distance. With a
        // closing speed of 5 that is kept, a car 20 ahead is 4 away in time and ignored; at 10 it
        // is 2 away and dealt with.
        if (closing < traffic_constant(rdram, ac::kMinClosing)) closing = traffic_constant(rdram, ac::kClosingFloor);
        if (l / closing >= kTrafficReachSeconds) return decide(0, ai_decision::kClear);
    }
    // Side -1 is left and 1 is right. s starts out pointing left and must be flipped whenever side
    // is, because the cone tests below look along s.
    int32_t side = -1;
    if (lat > 0.0f) {
        side = 1;
        s = {-s.x, -s.y};
    }
    for (int32_t j = 0; j < traffic_cars(rdram); j++) {
        const uint32_t other = car_record_at(static_cast<uint32_t>(j));
        if (other == car || other == nearest) continue;
        const Vec2 to_other = traffic_offset_to(rdram, car, other);
        if (!traffic_in_cone(rdram, ctx, scratch, s, to_other)) continue;
        // A car beside the chosen side sends the overtake to the other one. If that same car is in
        // the opposite cone too, the side is reset to 0 and the driver stays behind.
        s = {-s.x, -s.y};
        side = -side;
        if (traffic_in_cone(rdram, ctx, scratch, s, to_other)) return decide(0, human ? ai_decision::kBrake : ai_decision::kHold);
    }
    decide(side, ai_decision::kOvertake);
}

// Expects a unit direction a and the offset v to the other car. With c the cosine between them, l
// < 3.5 / c bounds the distance measured along a, not the straight distance: dead along a the
// limit is 3.5, at c = 0.5 it is 7. An offset of zero length makes c NaN, every comparison fails
// and the answer is 0.
void ai_car_in_cone(uint8_t* rdram, CpuContext* ctx) {
    const Vec2 a = load_vec2(rdram, arg_word(rdram, ctx, 0)), v = load_vec2(rdram, arg_word(rdram, ctx, 1));
    const float l = traffic_length(v);
    const float c = a.x * (v.x / l) + a.y * (v.y / l);
    // Only the divisor is replaced for a low cosine; the cone test below still uses c itself.
    const float along = c < traffic_constant(rdram, ac::kCosFloor) ? traffic_constant(rdram, ac::kCosBelowFloor) : c;
    return_s32(ctx, l < kTrafficConeReach && c > traffic_constant(rdram, ac::kConeCos) && l < kTrafficConeAlong / along ? 1 : 0);
}

// Looks toward the car's left, or its right when the kOffset field is negative, and answers 0 at
// the first other car in that cone, 1 if there is none. Unlike ai_traffic_check it compares
// neither speed nor height.
void ai_side_clear(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
    const uint32_t scratch = frame.at(outgoing_area_size(4));
    Vec2 a = traffic_unit(rdram, ctx, scratch, load_vec2(rdram, car + car_record::kLeft));
    if (load_f32(rdram, car + car_ai::kOffset) < 0.0f) a = {-a.x, -a.y};
    for (int32_t j = 0; j < traffic_cars(rdram); j++) {
        const uint32_t other = car_record_at(static_cast<uint32_t>(j));
        if (other == car) continue;
        if (traffic_in_cone(rdram, ctx, scratch, a, traffic_offset_to(rdram, car, other))) {
            return_s32(ctx, 0);
            return;
        }
    }
    return_s32(ctx, 1);
}

}  // namespace zrv::game
