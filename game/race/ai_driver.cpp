// The computer driver of a car: it aims at a sample of its racing line a little ahead, shifted sideways
// while it overtakes, steers there with a speed-dependent gain, picks a pedal against a target speed
// that its series' parameter block and the two rules about the human players shape, and reverses out
// when it is stuck or the target falls behind it.
#include "game/call_args.h"
#include "game/career/race_setup.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/rom_dma.h"
#include "game/kernel/vec2.h"
#include "game/race/ai_driver.h"
#include "game/race/car_functions.h"
#include "game/race/debug_text.h"
#include "game/race/race_loop.h"
#include "game/race/track_data.h"

namespace zrv::game {

namespace {

namespace ai = car_ai;
namespace ac = ai_constants;
namespace ap = ai_params;
namespace lf = line_follower;
namespace rl = racing_line_node;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;

// Following and overtaking alternate through ai_lane_offset; either one turns into reversing out
// when the aim lies behind the car or the car is stuck. Reversing out leads to driving out, which
// returns to following or, on a timeout, to reversing.
enum AiDriverState : int32_t { kAiFollow = 0, kAiOvertake = 1, kAiReverseOut = 2, kAiDriveOut = 3 };
enum AiDriverPedal : int32_t { kAiCoast = 0, kAiAccelerate = 1, kAiBrakePedal = 2, kAiReversePedal = 3 };

constexpr uint32_t kAiStuckPeriod = 128;
// Squared, like the next constant, to spare a square root: 4 means less than 2 units moved, and
// 1600 means 40 units.
constexpr float kAiStuckDistanceSq = 4.0f;
constexpr float kAiFirstPointDistanceSq = 1600.0f;
constexpr float kAiOvertakeLimit = 4.5f;
constexpr float kAiGainLimit = 1.75f;
constexpr float kAiSteerLimit = 0.5f;
constexpr int32_t kAiRampFrames = 110;
constexpr int32_t kAiRulesFrames = 900;
constexpr int32_t kAiLastPlaceNeeded = 151;
constexpr float kAiSlowDownGap = 200.0f;
constexpr float kAiCatchupGap = -60.0f;
constexpr float kAiBrakeMargin = 2.0f;
constexpr float kAiWrongWayAlong = 40.0f;
constexpr float kAiAdvanceSlack = 4.5f;
constexpr int32_t kAiRecoveryFrames = 121;
constexpr float kAiReverseOutCos = 0.25f;
constexpr float kAiDriveOutCos = 0.5f;
constexpr int32_t kAiLastSlot = 7;
constexpr uint16_t kAiCounterMax = 0xFFFF;
constexpr int32_t kAiFastIds = 17;  // car ids from here on steer with their own gain
constexpr int32_t kAiSpecialIdA = 33, kAiSpecialIdB = 34;
// Lanes by car index: cars 0, 3, 4 and 7 share lane 2, cars 1 and 5 take lane 1, cars 2 and 6 lane
// 0.
constexpr int32_t kAiLaneOfIndex[8] = {2, 1, 0, 2, 2, 1, 0, 2};

float ai_constant(const uint8_t* rdram, uint32_t offset) { return load_f32(rdram, ac::at(offset)); }
float ai_abs(float v) { return v < 0.0f ? -v : v; }
uint32_t ai_index(const uint8_t* rdram, uint32_t car) { return static_cast<uint32_t>(load_s32(rdram, car + ai::kIndex)); }
int32_t ai_car_id(const uint8_t* rdram, uint32_t car) {
    return load_s32(rdram, race_setup::slot_car(race_setup::kCurrent, ai_index(rdram, car)));
}
bool ai_is_special_id(int32_t id) { return id == kAiSpecialIdA || id == kAiSpecialIdB; }
bool ai_rules_mode(int32_t mode) {
    return mode == game_mode::kCareerRace || mode == game_mode::kSingleRace || mode == game_mode::kVersus ||
           mode == game_mode::kTimedShowA || mode == game_mode::kTimedShowB;
}
uint16_t ai_frame_counter(const uint8_t* rdram) { return recomp::load_u16(rdram, ai_globals::kFrameCounter); }
uint32_t ai_sample(uint32_t car, int32_t k) { return car + ai::kFollower + lf::kSamples + 8 * static_cast<uint32_t>(k); }
uint32_t ai_line_point(uint32_t node, int32_t index) {
    return node + rl::kPoints + rl::kPointBytes * static_cast<uint32_t>(index);
}

// The normalising routine works in place on game memory, so the vector goes through the caller's
// 8-byte scratch slot, which each call overwrites.
Vec2 ai_unit2(uint8_t* rdram, CpuContext* ctx, uint32_t scratch, Vec2 v) {
    store_vec2(rdram, scratch, v);
    call_game(rdram, ctx, vec2_normalize_in_place, scratch);
    return load_vec2(rdram, scratch);
}

// The result is a product of the follower's speed and a factor per car id, so it must be refreshed
// whenever the follower's speed changes: after its start, on entering a new node and on stepping
// back into an earlier one.
void ai_set_base_speed(uint8_t* rdram, uint32_t car) {
    const int32_t id = ai_car_id(rdram, car);
    store_f32(rdram, car + ai::kBaseSpeed,
              load_f32(rdram, car + ai::kFollowerSpeed) * load_f32(rdram, ai_globals::kSpeedTable + 4 * static_cast<uint32_t>(id)));
}

void ai_lamps(uint8_t* rdram, CpuContext* ctx, uint32_t car, uint32_t lights, uint32_t display) {
    call_game(rdram, ctx, car_set_lights, car, lights);
    call_game(rdram, ctx, car_set_display_flag, car, display);
}

// The point `back` places before (node, index), walking into earlier nodes (those of no segment
// stepped over); a line with nothing further back gives the node's first point.
uint32_t ai_point_before(const uint8_t* rdram, uint32_t node, int32_t index, int32_t back) {
    // Point kSegments of a node counts as point 0 of the next: from index 1, three back is -2, and
    // with 10 segments in the previous node that becomes its point 8.
    index -= back;
    while (index < 0) {
        const uint32_t prev = racing_line_usable_node(rdram, load_u32(rdram, node + rl::kPrev), rl::kPrev);
        if (prev == 0) return ai_line_point(node, 0);
        node = prev;
        index += load_s32(rdram, node + rl::kSegments);
    }
    return ai_line_point(node, index);
}

// Mode 7's wrong way: the aim goes back one sample, and past the segment's start the follower one point.
void ai_step_back(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    debug_print_text(rdram, ctx, "ia: carro %d na contramao", 2, [&] { set_arg(rdram, ctx, 1, ai_index(rdram, car)); });
    int32_t k = load_s32(rdram, car + ai::kSampleIndex) - 1;
    // ai_drive_car reads samples k - 1 and k, so k must not stay at 0. The follower moves back one
    // control point instead and k becomes 4, which is the same place on the line, since the new S4
    // (P2) is the old S0 (P1).
    if (k == 0) {
        const uint32_t f = car + ai::kFollower;
        uint32_t node = load_u32(rdram, f + lf::kNode);
        int32_t index = load_s32(rdram, f + lf::kIndex) - 1;
        const bool changed = index < 0;
        if (node != 0 && changed) node = racing_line_usable_node(rdram, load_u32(rdram, node + rl::kPrev), rl::kPrev);
        if (node == 0) {
            k = 1;  // an inactive follower, or a line with no earlier point: nothing to step back to
        } else {
            // The points shift from the far end first; in the opposite order P0 would be copied
            // over all of them.
            store_vec2(rdram, f + lf::kP3, load_vec2(rdram, f + lf::kP2));
            store_vec2(rdram, f + lf::kP2, load_vec2(rdram, f + lf::kP1));
            store_vec2(rdram, f + lf::kP1, load_vec2(rdram, f + lf::kP0));
            if (changed) {
                // Crossing into the earlier node continues from its last segment, since its final
                // point is the one the later node starts with. The follower's speed changes only
                // on such a crossing.
                index = load_s32(rdram, node + rl::kSegments) - 1;
                recomp::store_u32(rdram, f + lf::kNode, node);
                store_f32(rdram, f + lf::kSpeed, ai_constant(rdram, ac::kBackNodeSpeedScale) * load_f32(rdram, node + rl::kSpeed));
            }
            store_s32(rdram, f + lf::kIndex, index);
            // kIndex names P3, so P0 lies three points behind it, possibly in another node.
            store_vec2(rdram, f + lf::kP0, load_vec2(rdram, ai_point_before(rdram, node, index, 3)));
            call_game(rdram, ctx, follower_sample, f);
            if (changed) ai_set_base_speed(rdram, car);
            k = 4;
        }
    }
    store_s32(rdram, car + ai::kSampleIndex, k);
}

struct AiReference {
    uint32_t car;
    float gap;
};
// Slot 7 is last place, so a lower slot is further ahead: with two humans the better placed one is
// the reference, and record 1 wins a tie. A positive gap means this car is ahead of that human.
AiReference ai_reference_human(const uint8_t* rdram, uint32_t car) {
    uint32_t ref = car_record_at(0);
    const uint32_t second = car_record_at(1);
    if (load_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount) == 2 &&
        load_s32(rdram, second + car_progress::kRaceSlot) <= load_s32(rdram, ref + car_progress::kRaceSlot)) {
        ref = second;
    }
    return {ref, load_f32(rdram, car + car_progress::kTrackDistance) - load_f32(rdram, ref + car_progress::kTrackDistance)};
}

// The aim offset moves out to overtake, or back toward the line when the way is clear.
int32_t ai_lane_offset(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    call_game(rdram, ctx, ai_traffic_check, car);
    const int32_t decision = result_s32(ctx);
    float offset = load_f32(rdram, car + ai::kOffset);
    const int32_t side = load_s32(rdram, car + ai::kSide);
    if (decision == ai_decision::kOvertake) {
        store_s32(rdram, car + ai::kState, kAiOvertake);
        // The limit is tested before the step, so the offset can end up to one step beyond 4.5.
        if (side == -1 && offset > -kAiOvertakeLimit) offset = offset - ai_constant(rdram, ac::kOffsetStepNeg);
        if (side == 1 && offset < kAiOvertakeLimit) offset = offset + ai_constant(rdram, ac::kOffsetStepPos);
    } else if (ai_abs(offset) > ai_constant(rdram, ac::kReturnDeadBand) &&
               ((ai_frame_counter(rdram) + ai_index(rdram, car)) & 1) != 0) {
        call_game(rdram, ctx, ai_side_clear, car);
        if (result_s32(ctx) != 0) {
            const bool positive = offset > 0.0f;
            offset = positive ? offset - ai_constant(rdram, ac::kReturnFromPos) : offset + ai_constant(rdram, ac::kReturnFromNeg);
            // A step that lands on or beyond zero is snapped to the line; without this the offset
            // could swing from side to side. Only here does overtaking end and the side clear.
            if (positive ? offset <= 0.0f : offset >= 0.0f) {
                offset = 0.0f;
                store_s32(rdram, car + ai::kSide, 0);
                store_s32(rdram, car + ai::kState, kAiFollow);
            }
        }
    }
    store_f32(rdram, car + ai::kOffset, offset);
    return decision;
}

// cross is the sine of the angle between heading and target, both being unit vectors, and the gain
// grows with speed. For an id below 17 at the 1.75 cap, a sine of 0.4 gives 0.7, which is clamped
// to 0.5 if no damping applies.
float ai_steering_toward(const uint8_t* rdram, uint32_t car, int32_t id, float cross) {
    const float speed = load_f32(rdram, car + car_record::kSpeed);
    float gain;
    if (id < kAiFastIds) {
        gain = ai_constant(rdram, ac::kGainFactor) * speed;
        if (gain > kAiGainLimit) gain = kAiGainLimit;
    } else {
        gain = ai_constant(rdram, ac::kFastGainFactor) * speed;
        // Unlike the slower ids, the gain is not capped at its limit but replaced by a separate
        // constant.
        if (gain >= ai_constant(rdram, ac::kFastGainLimit)) gain = ai_constant(rdram, ac::kFastGainValue);
    }
    float steer = cross * gain;
    if (ai_is_special_id(id) && ai_abs(steer) > ai_constant(rdram, ac::kSpecialSteerLimit)) {
        steer = steer * ai_constant(rdram, ac::kSpecialSteerScale);
    }
    const float yaw_rate = load_f32(rdram, car + ai::kYawRate);
    // Steering and yaw rate beyond their thresholds on the same side mean the car is already
    // rotating the way it steers, so a large angle is scaled down.
    const bool turning_in = (steer < ai_constant(rdram, ac::kDampSteerNeg) && yaw_rate < ai_constant(rdram, ac::kDampYawNeg)) ||
                            (steer > ai_constant(rdram, ac::kDampSteerPos) && yaw_rate > ai_constant(rdram, ac::kDampYawPos));
    if (turning_in && ai_abs(steer) > ai_constant(rdram, ac::kDampMagnitude)) steer = steer * ai_constant(rdram, ac::kDampScale);
    if (steer > kAiSteerLimit) steer = kAiSteerLimit;
    if (steer < -kAiSteerLimit) steer = -kAiSteerLimit;
    return steer;
}

// The target speed after the parameter block, the slow-down and catch-up rules and the special ids.
float ai_target_speed(uint8_t* rdram, uint32_t car, const AiReference& ref, int32_t state, int32_t id) {
    const int32_t mode = current_game_mode(rdram);
    const bool results_taken = load_s32(rdram, race_globals::kResultsTaken) != 0;
    const uint32_t p = ap::entry(ai_index(rdram, car));
    const int32_t frames = load_s32(rdram, car + ai::kFrames);
    const float base = load_f32(rdram, car + ai::kBaseSpeed);
    // These defaults hold once the results are taken and in modes outside ai_rules_mode: the base
    // speed, subject to the minimum below, and full throttle.
    float t = base, speed_factor = 1.0f, throttle = 1.0f;
    if (!results_taken && ai_rules_mode(mode)) {
        speed_factor = frames <= load_s32(rdram, p + ap::kSpeedFrames) ? load_f32(rdram, p + ap::kSpeedEarly)
                                                                        : load_f32(rdram, p + ap::kSpeedLate);
        // Easing off needs record 0 to have been last for at least 151 counted frames and this car
        // to be more than 200 units ahead of the reference human. ai_step_all does not advance
        // that counter in versus mode.
        const bool slow = recomp::load_u16(rdram, ai_globals::kLastPlaceFrames) >= kAiLastPlaceNeeded && ref.gap > kAiSlowDownGap;
        if (slow) speed_factor = speed_factor * ai_constant(rdram, ac::kSlowSpeedFactor);
        recomp::store_u8(rdram, car + ai::kSlowDown, slow ? 1 : 0);
        t = t * speed_factor;
        const int32_t first_end = load_s32(rdram, p + ap::kThrottleFirstEnd);
        // The second threshold is a length, not an end: with a first end of 300 and a length of
        // 200, frames 0 to 300 use the first throttle, 301 to 500 the second and later ones the
        // last.
        throttle = frames <= first_end ? load_f32(rdram, p + ap::kThrottleFirst)
                   : frames <= first_end + load_s32(rdram, p + ap::kThrottleSecondLength) ? load_f32(rdram, p + ap::kThrottleSecond)
                                                                                          : load_f32(rdram, p + ap::kThrottleLast);
        if (slow) throttle = throttle * ai_constant(rdram, ac::kSlowThrottleFactor);
    }
    if (t < ai_constant(rdram, ac::kMinTarget)) t = ai_constant(rdram, ac::kTargetBelowMin);
    if (results_taken) {
        recomp::store_u8(rdram, car + ai::kCatchup, 0);
    } else if (state == kAiFollow || state == kAiOvertake) {
        const float least = load_f32(rdram, p + ap::kCatchupThrottle);
        // Catching up starts after frame 900 and only behind a reference car that is not computer
        // driven: at distance 940 against 1010 the gap is -70, under the -60 limit. It cannot
        // coincide with the slow-down, which needs a gap above 200.
        const bool catch_up = frames > kAiRulesFrames && least > 0.0f && load_s32(rdram, ref.car + car_record::kAiDriven) == 0 &&
                              load_s32(rdram, ref.car + car_progress::kRaceSlot) < load_s32(rdram, car + car_progress::kRaceSlot) &&
                              ref.gap < kAiCatchupGap;
        if (catch_up) {
            // The block's speed factor and the minimum-target substitution are both dropped here;
            // the throttle is only ever raised.
            speed_factor = 1.0f;
            t = base;
            if (ai_rules_mode(mode) && least > throttle) throttle = least;
        }
        recomp::store_u8(rdram, car + ai::kCatchup, catch_up ? 1 : 0);
    }
    store_f32(rdram, car + ai::kSpeedFactor, speed_factor);
    store_f32(rdram, car + ai::kThrottle, throttle);
    // This comes last on purpose of order: for the special ids a low follower speed replaces the
    // target whatever the rules above made of it, while the stored factor and throttle stay as
    // they were.
    if (ai_is_special_id(id)) {
        const float value = load_f32(rdram, car + ai::kFollowerSpeed);
        if (load_s32(rdram, race_setup::kCurrent + race_setup::kTrack) == 9) {
            if (value < ai_constant(rdram, ac::kSpecialTrackSpeed)) t = ai_constant(rdram, ac::kSpecialTrackFactor) * value;
        } else if (value < ai_constant(rdram, ac::kSpecialOtherSpeed)) {
            t = value;
        }
    }
    return t;
}

}  // namespace

void ai_race_init(uint8_t* rdram, CpuContext* ctx) {
    recomp::store_u16(rdram, ai_globals::kFrameCounter, 0);
    recomp::store_u16(rdram, ai_globals::kLastPlaceFrames, 0);
    // The index must be set before ai_car_init runs, which uses it to choose the lane and look up
    // the car id.
    for (uint32_t i = 0; i < kCarRecordCount; i++) store_s32(rdram, car_record_at(i) + ai::kIndex, static_cast<int32_t>(i));
    const uint32_t series = load_u32(rdram, race_setup::kCurrent + race_setup::kSeriesId);
    const uint32_t race = load_u32(rdram, race_setup::kCurrent + race_setup::kRaceIndex);
    // Series 1, race 2 reads from 0xAA2B0 + 0x6C0 + 0x240 = 0xAABB0; the 288 bytes are eight
    // entries of 36, one per car index.
    const uint32_t rom = ap::kRomTable + series * ap::kRomSeriesBytes + race * ap::kRomRaceBytes;
    call_dma_read(rdram, ctx, ap::kTable, rom, rom + ap::kBlockBytes, ap::kBlockBytes);
    // The game's forward copy over the overlap repeats entry 1 into entries 2 and 3.
    if (current_game_mode(rdram) == game_mode::kVersus) call_game(rdram, ctx, mem_copy, ap::entry(2), ap::entry(1), 2 * ap::kBytes);
}

void ai_car_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    store_s32(rdram, car + ai::kPedal, kAiAccelerate);
    store_s32(rdram, car + ai::kState, kAiFollow);
    store_s32(rdram, car + ai::kFrames, 0);
    recomp::store_u16(rdram, car + ai::kRecoveryFrames, 0);
    recomp::store_u8(rdram, car + ai::kCatchup, 0);
    recomp::store_u8(rdram, car + ai::kSlowDown, 0);
    // The mask keeps the lookup inside the eight-entry table.
    const int32_t lane = kAiLaneOfIndex[ai_index(rdram, car) & 7];
    store_s32(rdram, car + ai::kLane, lane);

    // A line whose head (or every node) has no segment starts from the first node that has one, or
    // leaves the follower inactive.
    const uint32_t track = load_u32(rdram, track_state::kAddress);
    uint32_t node = load_u32(rdram, track + track_data::kRacingLineParts + track_part::kRacingLineBytes * static_cast<uint32_t>(lane) +
                                        track_part::kChainHead);
    node = racing_line_usable_node(rdram, node, rl::kNext);
    int32_t index = 0;
    const Vec2 p = load_vec2(rdram, car + car_record::kPosition);
    float offset = 0.0f;
    if (node != 0) {
        const Vec2 q = load_vec2(rdram, ai_line_point(node, 0));
        const float dx = p.x - q.x, dy = p.y - q.y;
        // A car more than 40 units from the first point starts on the last segment of the previous
        // usable node; if there is none it keeps the head.
        if (dx * dx + dy * dy > kAiFirstPointDistanceSq) {
            const uint32_t prev = racing_line_usable_node(rdram, load_u32(rdram, node + rl::kPrev), rl::kPrev);
            if (prev != 0) {
                node = prev;
                index = load_s32(rdram, node + rl::kSegments) - 1;
            }
        }
    }
    // The follower is initialised even when node is 0, but the nearest-point search and the
    // lateral offset need a real node, so the offset then stays 0.
    call_game(rdram, ctx, follower_init, car + ai::kFollower, car, node, index);
    if (node != 0) {
        call_game(rdram, ctx, line_nearest_point, car, node);
        const int32_t nearest = result_s32(ctx);
        call_game(rdram, ctx, line_lateral_offset, car, node, nearest);
        offset = result_float(ctx);
    }
    store_f32(rdram, car + ai::kOffset, offset);
    // The side is the opposite of the offset's sign: a car starting left of the line (negative)
    // gets side 1, so a first overtaking move takes it rightward across the line.
    store_s32(rdram, car + ai::kSide, offset < 0.0f ? 1 : offset > 0.0f ? -1 : 0);

    store_vec2(rdram, car + ai::kDrift, {0.0f, 0.0f});
    // Sample 1 is the lowest valid aim, because the line direction is taken from the sample before
    // it.
    store_s32(rdram, car + ai::kSampleIndex, 1);
    store_f32(rdram, car + ai::kSteer, 0.0f);
    store_f32(rdram, car + ai::kSavedSteer, 0.0f);
    store_f32(rdram, car + ai::kSpeedFactor, 1.0f);
    store_f32(rdram, car + ai::kThrottle, 1.0f);
    // Needs the follower's speed, so it has to come after follower_init.
    ai_set_base_speed(rdram, car);
    store_vec2(rdram, car + ai::kCheckPosition, p);
}

void ai_step_all(uint8_t* rdram, CpuContext* ctx) {
    const int32_t cars = load_s32(rdram, kCarCount);
    for (int32_t i = 0; i < cars; i++) call_game(rdram, ctx, ai_drive_car, car_record_at(static_cast<uint32_t>(i)));
    // Advancing after the loop lets all cars see the same count. The wrap from 65535 to 0 does not
    // disturb the periods, as 65536 is a multiple of 128, 32 and 2.
    recomp::store_u16(rdram, ai_globals::kFrameCounter, static_cast<uint16_t>(ai_frame_counter(rdram) + 1));
    const int32_t mode = current_game_mode(rdram);
    if (mode == game_mode::kCareerRace || mode == game_mode::kSingleRace || mode == game_mode::kTimedShowA ||
        mode == game_mode::kTimedShowB) {
        // Frames count only while record 0 is in slot 7 and after car 7 has driven more than 900
        // frames; any better slot resets the count. It stops at 65535 instead of wrapping, which
        // would switch the slow-down off.
        if (load_s32(rdram, car_record_at(0) + car_progress::kRaceSlot) == kAiLastSlot) {
            const uint16_t frames = recomp::load_u16(rdram, ai_globals::kLastPlaceFrames);
            if (load_s32(rdram, car_record_at(7) + ai::kFrames) > kAiRulesFrames && frames < kAiCounterMax) {
                recomp::store_u16(rdram, ai_globals::kLastPlaceFrames, static_cast<uint16_t>(frames + 1));
            }
        } else {
            recomp::store_u16(rdram, ai_globals::kLastPlaceFrames, 0);
        }
    }
}

void ai_drive_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    // Leaving during the countdown also keeps kFrames still, so the frame-based rules start
    // counting when the cars may drive.
    if (load_s32(rdram, car + car_record::kAiDriven) == 0 || load_s32(rdram, race_globals::kCountdownRunning) != 0) return;
    // The scratch Vec2 sits above the outgoing argument area, where the nested calls' arguments do
    // not overwrite it.
    GameStackFrame frame(ctx, outgoing_area_size(4) + 8);
    const uint32_t scratch = frame.at(outgoing_area_size(4));
    const AiReference ref = ai_reference_human(rdram, car);
    const int32_t id = ai_car_id(rdram, car);
    const uint32_t index = ai_index(rdram, car);
    const Vec2 position = load_vec2(rdram, car + car_record::kPosition);

    const Vec2 local = load_vec2(rdram, car + car_record::kLocalVelocity);
    // As a unit vector this gives the direction of travel relative to the car, not its speed; the
    // pedal choices below test its y part.
    const Vec2 drift = ai_unit2(rdram, ctx, scratch, local);
    store_vec2(rdram, car + ai::kDrift, drift);

    int32_t state = load_s32(rdram, car + ai::kState);
    // The index spreads the checks over the frames: car 3 is checked when the counter modulo 128
    // is 124, car 0 when it is 127.
    if (((ai_frame_counter(rdram) + index) % kAiStuckPeriod) == kAiStuckPeriod - 1) {
        const Vec2 last = load_vec2(rdram, car + ai::kCheckPosition);
        const float dx = position.x - last.x, dy = position.y - last.y;
        if (dx * dx + dy * dy < kAiStuckDistanceSq) {
            recomp::store_u16(rdram, car + ai::kRecoveryFrames, 0);
            // A car still stuck while reversing tries driving forward; from any other state it
            // reverses. The zeroed counter gives the new attempt its full time.
            state = state == kAiReverseOut ? kAiDriveOut : kAiReverseOut;
            store_s32(rdram, car + ai::kState, state);
        }
        store_vec2(rdram, car + ai::kCheckPosition, position);
    }

    int32_t k = load_s32(rdram, car + ai::kSampleIndex);
    const Vec2 s_prev = load_vec2(rdram, ai_sample(car, k - 1)), s_k = load_vec2(rdram, ai_sample(car, k));
    const Vec2 d = ai_unit2(rdram, ctx, scratch, {s_k.x - s_prev.x, s_k.y - s_prev.y});
    // The line direction turned a quarter clockwise: (0, 1) gives (1, 0), which makes positive
    // offsets point right.
    const Vec2 right{d.y, -d.x};

    int32_t decision = ai_decision::kClear;
    if (state == kAiFollow || state == kAiOvertake) {
        decision = ai_lane_offset(rdram, ctx, car);
        state = load_s32(rdram, car + ai::kState);
    } else {
        // Recovery aims at the line itself and forgets any overtaking move, so following resumes
        // from a clean offset.
        store_f32(rdram, car + ai::kOffset, 0.0f);
        store_s32(rdram, car + ai::kSide, 0);
    }
    const float offset = load_f32(rdram, car + ai::kOffset);
    const Vec2 target{s_k.x + right.x * offset - position.x, s_k.y + right.y * offset - position.y};
    // Distance to the aim measured along the line; the sideways part is ignored when deciding
    // whether to move to the next sample.
    const float along = target.x * d.x + target.y * d.y;
    const Vec2 u = ai_unit2(rdram, ctx, scratch, target);
    const Vec2 f = ai_unit2(rdram, ctx, scratch, load_vec2(rdram, car + car_record::kForward));
    const float cross = f.x * u.y - f.y * u.x;
    const float cos_target = u.x * f.x + u.y * f.y;
    float steer = ai_steering_toward(rdram, car, id, cross);

    if (state == kAiFollow || state == kAiOvertake) {
        ai_lamps(rdram, ctx, car, 0, 0);
        // An aim behind the car switches to reversing out. The local state changes too, so the
        // recovery branch below already acts in this frame.
        if (cos_target < ai_constant(rdram, ac::kBehindCos)) {
            recomp::store_u16(rdram, car + ai::kRecoveryFrames, 0);
            store_f32(rdram, car + ai::kSavedSteer, steer);
            state = kAiReverseOut;
            store_s32(rdram, car + ai::kState, state);
            call_game(rdram, ctx, car_set_lights, car, 1u);
        }
    }
    const int32_t frames = load_s32(rdram, car + ai::kFrames);
    // For the first 110 frames larger angles are faded in: at frame 55 an angle of 0.4 becomes
    // 0.2, and at frame 0 it becomes 0.
    if (frames < kAiRampFrames && ai_abs(steer) > ai_constant(rdram, ac::kRampSteer)) {
        steer = steer * (static_cast<float>(frames) / static_cast<float>(kAiRampFrames));
    }
    // Stores the angle toward the aim; the recovery branches below may pass a different one to the
    // controls.
    store_f32(rdram, car + ai::kSteer, steer);

    const float t = ai_target_speed(rdram, car, ref, state, id);
    const float speed = load_f32(rdram, car + car_record::kSpeed);
    int32_t pedal;
    // The brake needs more than 2 units of excess speed, so a target of 30 brakes above 32, or a
    // brake decision from the traffic check. Otherwise the car coasts on a smaller excess, strong
    // drift or a hold decision.
    if (t + kAiBrakeMargin < speed || decision == ai_decision::kBrake) {
        pedal = kAiBrakePedal;
        call_game(rdram, ctx, car_set_lights, car, 1u);
    } else {
        call_game(rdram, ctx, car_set_lights, car, 0u);
        pedal = (t + ai_constant(rdram, ac::kCoastMargin) < speed || ai_abs(drift.y) > ai_constant(rdram, ac::kDriftAccelerate) ||
                 decision == ai_decision::kHold)
                    ? kAiCoast
                    : kAiAccelerate;
    }

    if (current_game_mode(rdram) == game_mode::kAiTwin && ai_abs(along) > kAiWrongWayAlong &&
        load_f32(rdram, car + car_progress::kDistanceDelta) < 0.0f) {
        ai_step_back(rdram, ctx, car);
    }
    // Reloaded because ai_step_back may have changed it.
    k = load_s32(rdram, car + ai::kSampleIndex);
    // The aim moves on at most one sample per frame, sooner at higher speed, or at once when it
    // lies behind along the line. Past sample 4 the follower advances and k restarts at 1, since
    // sample 0 of the new segment is the point just used.
    if (ai_abs(along) < ai_constant(rdram, ac::kLookAhead) * speed + kAiAdvanceSlack || d.x * u.x + d.y * u.y < 0.0f) {
        k++;
        if (k > 4) {
            call_game(rdram, ctx, follower_advance, car + ai::kFollower);
            if (result_s32(ctx) != 0) ai_set_base_speed(rdram, car);
            k = 1;
        }
        store_s32(rdram, car + ai::kSampleIndex, k);
    }

    const uint16_t recovery = recomp::load_u16(rdram, car + ai::kRecoveryFrames);
    if (state == kAiReverseOut) {
        ai_lamps(rdram, ctx, car, 0, 1);
        pedal = ai_abs(drift.y) < ai_constant(rdram, ac::kDriftReverse) ? kAiReversePedal : kAiCoast;
        // Full lock away from the aim: rolling backwards, this swings the nose toward it.
        steer = steer >= 0.0f ? -kAiSteerLimit : kAiSteerLimit;
        uint16_t next = recovery;
        // Ends once the aim is within about 75 degrees of the nose (cosine above 0.25) or the
        // counter reaches 121. The counter restarts at 1, not 0, because of the increment below.
        if (cos_target > kAiReverseOutCos || recovery >= kAiRecoveryFrames) {
            next = 0;
            store_s32(rdram, car + ai::kState, kAiDriveOut);
            ai_lamps(rdram, ctx, car, 1, 0);
        }
        recomp::store_u16(rdram, car + ai::kRecoveryFrames, static_cast<uint16_t>(next + 1));
    } else if (state == kAiDriveOut) {
        ai_lamps(rdram, ctx, car, 0, 0);
        pedal = ai_abs(drift.y) < ai_constant(rdram, ac::kDriftDriveOut) ? kAiAccelerate : kAiCoast;
        const bool special = ai_is_special_id(id);
        // The angle is a constant picked by the sign of the steering toward the aim, with a
        // separate pair for the special ids.
        steer = steer >= 0.0f ? ai_constant(rdram, special ? ac::kSpecialOutPos : ac::kOutPos)
                              : ai_constant(rdram, special ? ac::kSpecialOutNeg : ac::kOutNeg);
        uint16_t next = recovery;
        // Following needs a better alignment than leaving reverse did, cosine 0.5 or about 60
        // degrees; a timeout goes back to reversing, so the two attempts alternate until one
        // works.
        if (cos_target > kAiDriveOutCos) {
            store_s32(rdram, car + ai::kState, kAiFollow);
        } else if (recovery >= kAiRecoveryFrames) {
            next = 0;
            store_s32(rdram, car + ai::kState, kAiReverseOut);
        }
        recomp::store_u16(rdram, car + ai::kRecoveryFrames, static_cast<uint16_t>(next + 1));
    }
    store_s32(rdram, car + ai::kPedal, pedal);
    // Runs last, since it uses the throttle stored by ai_target_speed and the pedal and angle
    // after any recovery override.
    call_game(rdram, ctx, ai_apply_controls, car, pedal, steer);
    // Stops at the limit, so the count cannot overflow and turn negative, which would bring back
    // the early-race rules.
    if (frames != car_ai::kFrameLimit) store_s32(rdram, car + ai::kFrames, frames + 1);
}

}  // namespace zrv::game
