// What a car's sliding wheels leave behind, once per race step: smoke from strongly sliding wheels of
// a player's car, and skid marks laid as strips of quads that start, stretch and end with the slide.
// Computer cars mark with their rear wheels only, and after the start only near car 0.
#include <cmath>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/math_types.h"
#include "game/module_lists.h"
#include "game/race/car_particles.h"
#include "game/race/car_record.h"
#include "game/race/ground_slots.h"
#include "game/race/race_globals.h"
#include "game/race/skid_marks.h"
#include "game/race/surface_mesh.h"
#include "game/race/surface_tracker.h"
#include "game/race/wheel_effects.h"
#include "game/render/camera_math.h"

namespace zrv::game {

namespace cm = camera_math;
namespace wheel_rec = wheel_record;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// Game data.
constexpr uint32_t kSkidSpeedLimit = 0x8009A4A0;      // f32
constexpr uint32_t kSkidHalfWidth = 0x8009A4A4;       // f32
constexpr uint32_t kParticleDrop = 0x8009A4A8;        // f32
constexpr uint32_t kParticleSpreadBias = 0x8009A4AC;  // f32
// Indexed by the car's particle phase, which runs 0 to 6 and then starts over.
constexpr uint32_t kParticleSpreadTable = 0x8007E540;  // seven f32
constexpr int32_t kLastSpreadPhase = 6;

constexpr float kAiMarkingTime = 6.0f;  // race seconds during which every computer car marks
// The square of 160 units, so the distance test needs no square root.
constexpr float kAiMarkingRangeSq = 25600.0f;
constexpr int32_t kAiSlotsBehind = 2, kAiSlotsAhead = 1;
constexpr int32_t kParticleThreshold = 48;
constexpr int32_t kNoMarkKind = 4;
constexpr int32_t kSoftKind = 1;
constexpr int32_t kSoftMarkTrack = 0;
constexpr int32_t kFastSoftBonus = 8;
constexpr float kParallelLimit = 9.953976e-6f;
constexpr float kFallbackHalfWidth = 0.11f;
// Stretches after the step that starts a quad, so a full quad covers 6 steps before the next one
// begins.
constexpr int32_t kQuadStretches = 5;

// Ground slots share the wheels' numbering. Zero means the wheel touches nothing, and callers must
// test for it before asking for the surface kind.
uint32_t wheel_ground_triangle(const uint8_t* rdram, uint32_t car, uint32_t w) {
    return ground_slot_triangle(rdram, car + car_record::kBody, w);
}
// Only for a wheel on the ground (a triangle in its slot).
int32_t wheel_surface_kind(const uint8_t* rdram, uint32_t car, uint32_t w) {
    return load_u8(rdram, wheel_ground_triangle(rdram, car, w) + surface_triangle::kKind);
}
// As the kernel's midpoint: a lerp at one half.
Vec3 midpoint(const Vec3& a, const Vec3& b) {
    return {(a.x - b.x) * 0.5f + b.x, (a.y - b.y) * 0.5f + b.y, (a.z - b.z) * 0.5f + b.z};
}
void clear_skid_level(uint8_t* rdram, uint32_t car, uint32_t w) { store_s32(rdram, car_wheel(car, w) + wheel_rec::kSkidLevel, 0); }

// Works by zeroing skid levels in the wheel records, which both the smoke and the skid marks read
// afterwards, so it has to run before them.
void thin_ai_marks(uint8_t* rdram, uint32_t car) {
    clear_skid_level(rdram, car, 0);
    clear_skid_level(rdram, car, 1);
    if (!(load_f32(rdram, car + car_progress::kTotalTime) > kAiMarkingTime)) return;
    const uint32_t lead = car_record_at(0);
    const int32_t d = load_s32(rdram, lead + car_progress::kGapSlot) - load_s32(rdram, car + car_progress::kGapSlot);
    const Vec3 apart = cm::sub(load_vec3(rdram, car + car_record::kPosition), load_vec3(rdram, lead + car_record::kPosition));
    // With car 0 at slot 10, cars at slots 8 to 11 keep their rear marks if they are also within
    // range. The distance test is still needed because the slot difference alone says nothing
    // about how far apart the cars really are.
    if (d > kAiSlotsBehind || d < -kAiSlotsAhead || cm::dot(apart, apart) > kAiMarkingRangeSq) {
        clear_skid_level(rdram, car, 2);
        clear_skid_level(rdram, car, 3);
    }
}

void emit_wheel_smoke(uint8_t* rdram, CpuContext* ctx, uint32_t car, uint32_t set) {
    const float speed = load_f32(rdram, car + car_record::kSpeed);
    // Speed raises the slide needed for smoke: at speed 21 the allowance is 40, so the wheel's
    // skid level must be at least 89 to pass the threshold of 48. At speed 1 or below nothing is
    // taken off.
    const int32_t allowance = speed > 1.0f ? trunc_to_s32((speed - 1.0f) * 2.0f) : 0;
    const Vec3 position = load_vec3(rdram, car + car_record::kPosition);
    const Vec3 left = load_vec3(rdram, car + car_record::kLeft);
    const Vec3 velocity = load_vec3(rdram, car + car_record::kVelocity);
    for (uint32_t w = 0; w < wheel_rec::kCount; w++) {
        if (wheel_ground_triangle(rdram, car, w) == 0) continue;
        const int32_t kind = wheel_surface_kind(rdram, car, w);
        const int32_t strength = load_s32(rdram, car_wheel(car, w) + wheel_rec::kSkidLevel) - allowance;
        if (kind == kSoftKind || strength <= kParticleThreshold) continue;
        const Vec3 centre = load_vec3(rdram, car_wheel(car, w) + wheel_rec::kCentre);
        Vec3 dir = cm::unit(cm::sub(centre, position));
        const int32_t phase = load_s32(rdram, car + car_record::kParticlePhase);
        const float spread = load_f32(rdram, kParticleSpreadTable + 4 * static_cast<uint32_t>(phase));
        // The dot product changes sign with the side of the car the wheel is on, so the sideways
        // shift is mirrored between left and right. It needs dir at unit length, so dir is scaled
        // by the spread only afterwards.
        const float across = (spread - load_f32(rdram, kParticleSpreadBias)) * -0.75f * cm::dot(left, dir);
        Vec3 start = cm::add(centre, cm::scale(left, across));
        dir = cm::scale(dir, spread);
        // Advances only when a wheel really smokes and is kept in the car, so successive puffs
        // from any of its wheels take successive spreads.
        store_s32(rdram, car + car_record::kParticlePhase, phase < kLastSpreadPhase ? phase + 1 : 0);
        // Half the car's velocity is added, so the smoke follows the car but falls behind it.
        dir = cm::add(dir, cm::scale(velocity, 0.5f));
        start.z = start.z - load_f32(rdram, kParticleDrop);

        // The emitter takes start and direction by address, so both vectors must lie in game
        // memory: 24 bytes above the area for the six outgoing arguments.
        GameStackFrame frame(ctx, outgoing_area_size(6) + 24);
        const uint32_t start_at = frame.at(outgoing_area_size(6)), dir_at = start_at + 12;
        store_vec3(rdram, start_at, start);
        store_vec3(rdram, dir_at, dir);
        call_game(rdram, ctx, car_particles_emit, set, start_at, strength, dir_at, kind == 0 ? 1 : 0,
                  load_u32(rdram, car + car_record::kColours));
    }
}

}  // namespace

void car_wheel_effects(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    if (load_s32(rdram, car + car_record::kAiDriven) != 0) thin_ai_marks(rdram, car);
    const uint32_t set = load_u32(rdram, car + car_record::kParticleSet);
    if (set != 0) emit_wheel_smoke(rdram, ctx, car, set);
    // Runs for every wheel, even at skid level 0, because a wheel that has stopped sliding still
    // has to close its strip.
    for (uint32_t w = 0; w < wheel_rec::kCount; w++) call_game(rdram, ctx, wheel_lay_skid_mark, car_wheel(car, w));
}

// The wheel record carries the strip between steps: the last two edges, the current quad's node,
// the stretch countdown and the previous intensity, where 0 means no strip is open. Returning
// early for a car or wheel off the ground leaves all of that as it was.
void wheel_lay_skid_mark(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t wheel = arg_word(rdram, ctx, 0);
    const uint32_t car = load_u32(rdram, wheel + wheel_rec::kOwner);
    if (load_u32(rdram, car + car_record::kTracker + surface_tracker::kTriangle) == 0) return;
    // Only the wheel's address is passed, so its number is worked out from its place in the
    // owner's wheel array.
    const uint32_t w = (wheel - car - car_record::kWheels) / wheel_rec::kBytes;
    if (wheel_ground_triangle(rdram, car, w) == 0) return;
    const int32_t kind = wheel_surface_kind(rdram, car, w);
    const int32_t level = load_s32(rdram, wheel + wheel_rec::kSkidLevel);
    const int32_t previous = load_s32(rdram, wheel + wheel_rec::kMarkIntensity);
    const float forward_speed = load_f32(rdram, car + car_record::kLocalVelocity);
    int32_t intensity = level;
    if (kind == kNoMarkKind) {
        intensity = 0;
    } else if (kind == kSoftKind && load_s32(rdram, race_globals::kTrackIndex) == kSoftMarkTrack) {
        // Level 40 gives 10, or 18 above the speed limit. The bonus does not depend on the slide,
        // so a fast wheel marks this surface even at level 0.
        intensity = (level >> 2) + (std::fabs(forward_speed) > load_f32(rdram, kSkidSpeedLimit) ? kFastSoftBonus : 0);
    }

    const uint32_t edges = wheel + wheel_rec::kSkidEdges;
    // Both must be zero. When the intensity has just dropped to 0 the code goes on and lays one
    // last piece with intensity 0, which ends the strip; this branch is reached on the following
    // step.
    if (intensity == 0 && previous == 0) {
        const uint32_t node = load_u32(rdram, wheel + wheel_rec::kSkidNode);
        if (node != 0) {
            call_game(rdram, ctx, skid_release_if_outside, edges + 24, node);
            store_u32(rdram, wheel + wheel_rec::kSkidNode, result_u32(ctx));
        }
        store_s32(rdram, wheel + wheel_rec::kStretchCountdown, 0);
        store_s32(rdram, wheel + wheel_rec::kMarkIntensity, 0);
        return;
    }

    const Vec3 normal = load_vec3(rdram, car + car_record::kTracker + surface_tracker::kNormal);
    const Vec3 contact = cm::sub(load_vec3(rdram, wheel + wheel_rec::kCentre), cm::scale(normal, load_f32(rdram, car + car_record::kWheelRadius)));
    const Vec3 p2 = load_vec3(rdram, edges + 24), p3 = load_vec3(rdram, edges + 36);
    Vec3 along;
    if (previous != 0) {
        // While a strip is open its direction runs from the middle of the last edge to the new
        // contact point, so it follows the wheel's real path and not the car's heading.
        along = cm::sub(contact, midpoint(p2, p3));
    } else {
        along = load_vec3(rdram, car + car_record::kForward);
        if (forward_speed < 0.0f) along = cm::neg(along);
    }
    Vec3 side = cm::cross(normal, along);
    const float length = cm::length(side);
    // The cross product vanishes when the wheel has hardly moved or moved along the normal.
    // Dividing by that length would give a useless edge, so the car's left axis sets the width
    // instead.
    if (length > kParallelLimit) {
        side = cm::scale(side, load_f32(rdram, kSkidHalfWidth) / length);
    } else {
        side = cm::scale(load_vec3(rdram, car + car_record::kLeft), kFallbackHalfWidth);
    }
    // Four points of 12 bytes: the older edge at 0 and 12, the newer at 24 and 36. The newer edge
    // moves down and the new contact edge takes its place, so successive quads share an edge.
    store_vec3(rdram, edges, p2);
    store_vec3(rdram, edges + 12, p3);
    store_vec3(rdram, edges + 24, cm::sub(contact, side));
    store_vec3(rdram, edges + 36, cm::add(contact, side));

    if (previous == 0) {
        // The first step has only one valid edge, so no quad is laid yet. The added 1 keeps the
        // stored value above zero, which is how the next step knows a strip is open; the quarter
        // makes it begin faintly, 20 becoming 6.
        store_s32(rdram, wheel + wheel_rec::kMarkIntensity, (intensity >> 2) + 1);
        return;
    }
    const int32_t countdown = load_s32(rdram, wheel + wheel_rec::kStretchCountdown);
    GameStackFrame frame(ctx, outgoing_area_size(5));
    // At countdown 0 a new quad starts and the countdown becomes 5; the next five steps stretch
    // it, bringing the countdown back to 0. The previous and current intensity are passed
    // together, one for each end of the piece.
    call_game(rdram, ctx, countdown == 0 ? skid_start_quad : skid_extend_quad, edges, load_u32(rdram, wheel + wheel_rec::kSkidNode),
              intensity, previous, kind);
    // The call may hand back a different node, and the next stretch or release must use that one.
    store_u32(rdram, wheel + wheel_rec::kSkidNode, result_u32(ctx));
    store_s32(rdram, wheel + wheel_rec::kStretchCountdown, countdown == 0 ? kQuadStretches : countdown - 1);
    store_s32(rdram, wheel + wheel_rec::kMarkIntensity, intensity);
}

namespace {
// Pairs routine addresses in the game's code with the functions here that stand for them; a
// function missing from the table is not part of the list returned below.
const GameFunction kWheelEffectFunctions[] = {
    {0x8000CF70u, wheel_lay_skid_mark},
    {0x8000D260u, car_wheel_effects},
};
}  // namespace

FunctionList wheel_effect_functions() { return kWheelEffectFunctions; }

}  // namespace zrv::game
