// Rows of a camera's orientation: forward, side, up, then the position. The chase camera keeps a
// second matrix, its frame, whose forward row is the smoothed chase direction and whose last row is
// the point it looked at the frame before.
#include "game/render/camera_routines.h"

#include <cmath>

#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/module_lists.h"
#include "game/render/camera_math.h"
#include "game/render/renderer_services.h"
#include "game/render/view_records.h"
#include "game/sdk/sdk_trig.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace cm = camera_math;
namespace cam = camera;
namespace cd = camera_data;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

namespace {

recomp::CappedWarning warn_wall_ring(2);

float f32_at(const uint8_t* rdram, uint32_t addr) { return load_f32(rdram, addr); }

// Goes through camera_set_fov, so the stored factor is applied and the sine, cosine, tangent and
// cotangent are renewed along with the base.
void set_fov(uint8_t* rdram, CpuContext* ctx, uint32_t camera, float base) {
    call_game(rdram, ctx, camera_set_fov, camera, base);
}

// An angle into [0, turn] by whole turns. An infinite angle, or one so large that a turn no longer
// changes it, would never get there by steps: it becomes 0, or its remainder by the turn.
float wrap_angle(float a, float turn) {
    // Infinity has to leave first: the steps below would find it unchanged by a turn and fmod of
    // it is NaN. A NaN angle fails both loop tests and comes back as it is. The turn must be
    // positive.
    if (std::isinf(a)) return 0.0f;
    // Whole steps, rounded one by one. With a turn of 1, 2.5 becomes 1.5 and then 0.5, while an
    // angle of exactly one turn stays, since the test is strict.
    while (a > turn) {
        const float next = a - turn;
        // With a turn of 1, an angle of 67108864 (2 to the 26th) minus 1 rounds back to itself in
        // single precision, so the loop would not end without this exit.
        if (next == a) return std::fmod(a, turn);
        a = next;
    }
    while (a < 0.0f) {
        const float next = a + turn;
        if (next == a) {
            // fmod keeps the sign of the angle, so a negative remainder needs one more turn to
            // land in range.
            a = std::fmod(a, turn);
            return a < 0.0f ? a + turn : a;
        }
        a = next;
    }
    return a;
}

// Must follow a change of either angle, because the chase camera reads the sum and not its parts.
// The sum is not wrapped again, so it can exceed one turn.
void store_yaw_sum(uint8_t* rdram, uint32_t rig) {
    store_f32(rdram, rig + cam::kYawSum, load_f32(rdram, rig + cam::kYaw) + load_f32(rdram, rig + cam::kYawOffset));
}

void set_xyz(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    store_vec3(rdram, c + field, {arg_float(rdram, ctx, 1), arg_float(rdram, ctx, 2), arg_float(rdram, ctx, 3)});
}
void set_from_vec(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    store_vec3(rdram, arg_word(rdram, ctx, 0) + field, load_vec3(rdram, arg_word(rdram, ctx, 1)));
}

// Forward row and the side and up rows built from it with the game's up vector.
void store_basis(uint8_t* rdram, uint32_t m, const Vec3& forward) {
    // Forward must already be of unit length. Side is normalised, because up and forward are
    // seldom perpendicular; the last cross product then joins two perpendicular unit vectors and
    // needs no normalising.
    const Vec3 up = load_vec3(rdram, cd::kAxisUp);
    const Vec3 side = cm::unit(cm::cross(up, forward));
    store_vec3(rdram, m + cam::kForward, forward);
    store_vec3(rdram, m + cam::kSide, side);
    store_vec3(rdram, m + cam::kUp, cm::cross(forward, side));
}

// Reads the target's matrix afresh at each call and raises z alone. camera_target_init leaves the
// target at 0, so camera_set_target has to come before a use of this point.
Vec3 target_point(const uint8_t* rdram, uint32_t camera) {
    const uint32_t target = load_u32(rdram, camera + cam::kTarget);
    Vec3 p = load_vec3(rdram, target + cam::kPosition);
    p.z = p.z + load_f32(rdram, camera + cam::kTargetHeight);
    return p;
}

}  // namespace

// ---- Initialisation ----

void camera_base_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // Clears the position to the origin too, which update_chase_camera later takes as the sign of
    // a camera not yet placed.
    call_game(rdram, ctx, mtx_identity, c);
    // The factor has to be stored before set_fov, which multiplies the base by whatever factor the
    // record holds.
    store_f32(rdram, c + cam::kFovFactor, 1.0f);
    set_fov(rdram, ctx, c, load_f32(rdram, cd::kDefaultFov));
    // Previous and current position start equal, so a difference between them shows no movement at
    // first.
    store_vec3(rdram, c + cam::kPrevPosition, load_vec3(rdram, c + cam::kPosition));
    store_u32(rdram, c + cam::kCutFlag, 1);
    store_u32(rdram, c + cam::kSideTravel, 0);
}

void camera_target_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, camera_base_init, c);
    store_u32(rdram, c + cam::kTarget, 0);
    store_f32(rdram, c + cam::kTargetHeight, 0.0f);
}

void track_camera_init(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, camera_target_init, arg_word(rdram, ctx, 0));
}

void camera_rig_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, camera_target_init, r);
    // Makes the first smoothing step of update_chase_camera take the target's heading at once,
    // since the frame holds no useful direction yet.
    store_u32(rdram, r + cam::kResetRequest, 1);
    // Clears word by word and stops short of the frame matrix. The settings that start at 1 are
    // stored after the loop, so that it cannot wipe them.
    for (uint32_t a = cam::kOffset; a < cam::kFrame; a += 4) store_u32(rdram, r + a, 0);
    store_f32(rdram, r + cam::kHeight, 0.0f);
    store_f32(rdram, r + cam::kScaledHeight, 0.0f);
    store_f32(rdram, r + cam::kYaw, 0.0f);
    store_f32(rdram, r + cam::kYawOffset, 0.0f);
    // Zoom, distance and scaled distance start at 1 so that scaled = plain * zoom already holds;
    // both heights satisfy it with 0.
    store_f32(rdram, r + cam::kZoom, 1.0f);
    store_f32(rdram, r + cam::kDistance, 1.0f);
    store_f32(rdram, r + cam::kScaledDistance, 1.0f);
    // The frame starts as a copy of the camera matrix, which is the identity by now because
    // camera_target_init ran first.
    for (uint32_t a = 0; a < kMtx44Size; a += 4) store_u32(rdram, r + cam::kFrame + a, load_u32(rdram, r + a));
}

// ---- Field of view ----

void camera_set_fov(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const float base = arg_float(rdram, ctx, 1);
    // The unscaled base is kept so that a later change of factor starts from it and not from a
    // scaled angle: base 30 with factor 0.5 gives 15, and factor 2 afterwards gives 60.
    store_f32(rdram, c + cam::kFovBase, base);
    store_f32(rdram, c + cam::kFovHalfAngle, base * load_f32(rdram, c + cam::kFovFactor));
    call_game(rdram, ctx, camera_update_fov_terms, c);
}

void camera_set_fov_factor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const float factor = arg_float(rdram, ctx, 1);
    store_f32(rdram, c + cam::kFovFactor, factor);
    store_f32(rdram, c + cam::kFovHalfAngle, factor * load_f32(rdram, c + cam::kFovBase));
    call_game(rdram, ctx, camera_update_fov_terms, c);
}

void camera_update_fov_terms(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const float angle = load_f32(rdram, c + cam::kFovHalfAngle);
    // The four terms are derived from the half-angle alone, so a change to it must be followed by
    // this call. Tangent and cotangent are quotients of the same pair, 0.6 and 0.8 giving 0.75 and
    // about 1.33; neither sine nor cosine may be zero.
    const float s = call_game_f12(rdram, ctx, sin_f, angle);
    const float co = call_game_f12(rdram, ctx, cos_f, angle);
    store_f32(rdram, c + cam::kFovSin, s);
    store_f32(rdram, c + cam::kFovCos, co);
    store_f32(rdram, c + cam::kFovTan, s / co);
    store_f32(rdram, c + cam::kFovCot, co / s);
}

// ---- Setters ----

void camera_set_position(uint8_t* rdram, CpuContext* ctx) { set_xyz(rdram, ctx, cam::kPosition); }
void camera_set_position_from_vec(uint8_t* rdram, CpuContext* ctx) { set_from_vec(rdram, ctx, cam::kPosition); }

// Differs from camera_set_position_from_vec by raising the cut flag, which camera_base_init also
// sets for a fresh camera.
void camera_jump_to(uint8_t* rdram, CpuContext* ctx) {
    set_from_vec(rdram, ctx, cam::kPosition);
    store_u32(rdram, arg_word(rdram, ctx, 0) + cam::kCutFlag, 1);
}

void camera_set_target(uint8_t* rdram, CpuContext* ctx) {
    // Keeps the address of the target's matrix, not its contents: the camera follows as the matrix
    // changes, and the matrix must stay in place while it is the target.
    store_u32(rdram, arg_word(rdram, ctx, 0) + cam::kTarget, arg_word(rdram, ctx, 1));
}
void camera_set_target_height(uint8_t* rdram, CpuContext* ctx) {
    store_f32(rdram, arg_word(rdram, ctx, 0) + cam::kTargetHeight, arg_float(rdram, ctx, 1));
}

void camera_set_zoom(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = arg_word(rdram, ctx, 0);
    const float z = arg_float(rdram, ctx, 1);
    // Both scaled values are renewed here, and the distance and height setters renew their own, so
    // the three can be called in any order. Distance 6 and height 2 at zoom 1.5 give 9 and 3.
    store_f32(rdram, r + cam::kZoom, z);
    store_f32(rdram, r + cam::kScaledDistance, load_f32(rdram, r + cam::kDistance) * z);
    store_f32(rdram, r + cam::kScaledHeight, load_f32(rdram, r + cam::kHeight) * z);
}
void camera_set_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = arg_word(rdram, ctx, 0);
    const float d = arg_float(rdram, ctx, 1);
    store_f32(rdram, r + cam::kDistance, d);
    store_f32(rdram, r + cam::kScaledDistance, d * load_f32(rdram, r + cam::kZoom));
}
void camera_set_height(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = arg_word(rdram, ctx, 0);
    const float h = arg_float(rdram, ctx, 1);
    store_f32(rdram, r + cam::kHeight, h);
    store_f32(rdram, r + cam::kScaledHeight, h * load_f32(rdram, r + cam::kZoom));
}

void camera_set_offset(uint8_t* rdram, CpuContext* ctx) { set_xyz(rdram, ctx, cam::kOffset); }
void camera_set_offset_from_vec(uint8_t* rdram, CpuContext* ctx) { set_from_vec(rdram, ctx, cam::kOffset); }
void camera_set_look_offset(uint8_t* rdram, CpuContext* ctx) { set_xyz(rdram, ctx, cam::kLookOffset); }
void camera_set_look_offset_from_vec(uint8_t* rdram, CpuContext* ctx) { set_from_vec(rdram, ctx, cam::kLookOffset); }

void camera_set_yaw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = arg_word(rdram, ctx, 0);
    // Yaw and yaw offset are wrapped separately, each by its own turn constant, before the sum is
    // renewed.
    store_f32(rdram, r + cam::kYaw, wrap_angle(arg_float(rdram, ctx, 1), f32_at(rdram, cd::kYawTurn)));
    store_yaw_sum(rdram, r);
}
void camera_set_yaw_offset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t r = arg_word(rdram, ctx, 0);
    store_f32(rdram, r + cam::kYawOffset, wrap_angle(arg_float(rdram, ctx, 1), f32_at(rdram, cd::kYawOffsetTurn)));
    store_yaw_sum(rdram, r);
}

void camera_request_reset(uint8_t* rdram, CpuContext* ctx) {
    // A one-time request: the next chase update that reaches the smoothing step without snap uses
    // it and clears it.
    store_u32(rdram, arg_word(rdram, ctx, 0) + cam::kResetRequest, 1);
}

// ---- Look-at constructions ----

void camera_look_at_from(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // The three vectors are copied before anything is stored, so the eye may be the camera's own
    // position, as camera_look_at passes it.
    const Vec3 eye = load_vec3(rdram, arg_word(rdram, ctx, 1));
    const Vec3 target = load_vec3(rdram, arg_word(rdram, ctx, 2));
    const Vec3 up = load_vec3(rdram, arg_word(rdram, ctx, 3));
    const Vec3 d = cm::sub(target, eye);
    const float len = cm::length(d);
    // Eye and target at the same point give no direction and would divide by zero; the camera then
    // keeps its old orientation and position.
    if (len == 0.0f) return;
    const Vec3 forward = cm::scale(d, 1.0f / len);
    const Vec3 side = cm::unit(cm::cross(up, forward));
    store_vec3(rdram, c + cam::kForward, forward);
    store_vec3(rdram, c + cam::kSide, side);
    store_vec3(rdram, c + cam::kUp, cm::cross(forward, side));
    store_vec3(rdram, c + cam::kPosition, eye);
}

void camera_look_at(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, camera_look_at_from, c, c + cam::kPosition, arg_word(rdram, ctx, 1), cd::kAxisUp);
}

// Straight above or below the camera the up vector gives no side row: a fixed frame instead.
void camera_look_at_point(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const Vec3 d = cm::sub(load_vec3(rdram, arg_word(rdram, ctx, 1)), load_vec3(rdram, c + cam::kPosition));
    // Catches a point straight above or below, and also the camera's own position, where d.z is 0
    // and counts as below. This exit leaves the target depth and the field of view as they were.
    if (d.x == 0.0f && d.y == 0.0f) {
        store_vec3(rdram, c + cam::kUp, {1.0f, 0.0f, 0.0f});
        const bool below = d.z <= 0.0f;
        // The signs of forward and side change together, which keeps up = forward x side: (0, 0,
        // -1) x (0, 1, 0) and (0, 0, 1) x (0, -1, 0) both give (1, 0, 0).
        store_vec3(rdram, c + cam::kForward, {0.0f, 0.0f, below ? -1.0f : 1.0f});
        store_vec3(rdram, c + cam::kSide, {0.0f, below ? 1.0f : -1.0f, 0.0f});
        return;
    }
    const float len = cm::length(d);
    store_f32(rdram, c + cam::kTargetDepth, len);
    const Vec3 forward = cm::scale(d, 1.0f / len);
    const Vec3 side = cm::cross(load_vec3(rdram, cd::kAxisUp), forward);
    store_vec3(rdram, c + cam::kForward, forward);
    store_vec3(rdram, c + cam::kSide, side);
    store_vec3(rdram, c + cam::kUp, cm::cross(forward, side));
    // Returns the lens to the default, undoing earlier calls of camera_zoom_in_step.
    set_fov(rdram, ctx, c, load_f32(rdram, cd::kDefaultFov));
}

void camera_look_at_target(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // camera_look_at_point takes an address in game memory, so the computed point is put on the
    // game stack for the length of the call.
    GameStackFrame frame(ctx, 16);
    store_vec3(rdram, frame.at(0), target_point(rdram, c));
    call_game(rdram, ctx, camera_look_at_point, c, frame.at(0));
}

void camera_measure_target(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // The height is added to the difference, not to the target: in single precision the order counts.
    const uint32_t target = load_u32(rdram, c + cam::kTarget);
    Vec3 d = cm::sub(load_vec3(rdram, target + cam::kPosition), load_vec3(rdram, c + cam::kPosition));
    d.z = d.z + load_f32(rdram, c + cam::kTargetHeight);
    // Depth along the view direction, not the straight distance: forward (1, 0, 0) and a
    // difference of (12, 5, 0) give 12, not 13. A target behind the camera gives a negative depth.
    store_f32(rdram, c + cam::kTargetDepth, cm::dot(load_vec3(rdram, c + cam::kForward), d));
    set_fov(rdram, ctx, c, load_f32(rdram, cd::kDefaultFov));
}

// The farther the measured target, the narrower the lens; it closes in by one unit a call down to 9.
void camera_zoom_in_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    float z = load_f32(rdram, c + cam::kTargetDepth);
    // 30 becomes 29 and 10.5 becomes 9.5, but 10 or less, even a negative depth, becomes 9. The
    // result is stored back, so repeated calls carry on from it until the target is measured
    // again.
    z = z > 10.0f ? z - 1.0f : 9.0f;
    store_f32(rdram, c + cam::kTargetDepth, z);
    const float b = load_f32(rdram, cd::kDefaultFov);
    const float k1 = load_f32(rdram, cd::kZoomK1), k2 = load_f32(rdram, cd::kZoomK2);
    // With z at least 9 the divisor is at least 1.375, so it cannot reach zero. At z = 29 it is
    // 3.875, which makes the first term smaller and the angle narrower.
    set_fov(rdram, ctx, c, (k1 * b) / (z * 0.125f + 0.25f) + k2 * b);
}

// ---- Chase camera ----

namespace {

// Pulls the eye point q towards the target p when a wall of the car's ring lies between them.
Vec3 pull_in_at_walls(uint8_t* rdram, CpuContext* ctx, uint32_t car, Vec3 q, uint32_t p_addr) {
    namespace cc = camera_car;
    // Room for the five outgoing arguments, then 16 bytes of results: 12 for the eye point and 4
    // for the crossing parameter right behind it.
    GameStackFrame frame(ctx, outgoing_area_size(5) + 16);
    const uint32_t q_addr = frame.at(outgoing_area_size(5));
    const uint32_t t_addr = q_addr + 12;
    store_vec3(rdram, q_addr, q);
    bool crossed = false;
    float t = 0.0f;
    // The ring runs from the first index up to, but not including, the end index; equal indices
    // mean no walls.
    int32_t i = load_s32(rdram, car + cc::kWallFirst);
    const int32_t end = load_s32(rdram, car + cc::kWallEnd);
    // An index outside the ring would walk it for ever (or off it): then at most once round, and
    // not at all from a start outside it.
    const auto in_ring = [](int32_t k) { return k >= 0 && k < cc::kWallSlots; };
    if (!in_ring(i) || !in_ring(end)) {
        warn_wall_ring("[camera] carro 0x%08X: anel de muros de %d a %d fora de 0-%d\n", car, i, end, cc::kWallSlots - 1);
        // Equal indices skip the loop. A bad end index needs no change, because the step limit
        // stops the walk after one round.
        if (!in_ring(i)) i = end;
    }
    for (int32_t steps = 0; i != end && steps < cc::kWallSlots; steps++) {
        const uint32_t wall = car + cc::kWalls + static_cast<uint32_t>(i) * cc::kWallBytes;
        // The fifth argument goes to the stack area by hand, since the call below passes just the
        // first four.
        set_arg(rdram, ctx, 4, t_addr);
        call_game(rdram, ctx, segment_intersection_2d, wall, wall + 0xC, q_addr, p_addr);
        if (result_s32(ctx) == 1) {
            crossed = true;
            // Later crossings overwrite earlier ones, so the last crossed wall in ring order
            // decides, not the nearest.
            t = load_f32(rdram, t_addr);
        }
        i = i + 1 == cc::kWallSlots ? 0 : i + 1;
    }
    if (!crossed) return q;
    // The pull fades with speed: a constant below 10.5, then the slope times what is missing to
    // 20, so 5 times the slope at speed 15, and nothing from 20 on.
    const float s = load_f32(rdram, car + cc::kSpeed);
    float k;
    if (s < 10.5f) {
        k = load_f32(rdram, cd::kWallPullSlow);
    } else if (s >= 20.0f) {
        k = 0.0f;
    } else {
        k = load_f32(rdram, cd::kWallPullSlope) * (20.0f - s);
    }
    k = k * t;
    // k is the share of the way from eye to target: 0 leaves the eye in place, 0.4 moves it two
    // fifths of the way, height included.
    return cm::add(q, cm::scale(cm::sub(load_vec3(rdram, p_addr), q), k));
}

Vec2 xy(const Vec3& v) { return {v.x, v.y}; }

}  // namespace

// Smooths a flat heading behind the target and stores it in the frame, orbits the resulting offset
// by the yaw sum for the camera proper, pulls the eye in at walls and finally adds the
// camera-space offsets. The frame carries the state from one call to the next; the camera's old
// position serves just to tell whether it was ever placed.
void update_chase_camera(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rig = arg_word(rdram, ctx, 0);
    const uint32_t snap = arg_word(rdram, ctx, 1);
    const uint32_t car = arg_word(rdram, ctx, 2);
    const uint32_t target = load_u32(rdram, rig + cam::kTarget);
    const Vec3 f = load_vec3(rdram, target + cam::kForward);
    const uint32_t p_addr = target + cam::kPosition;
    const Vec3 p = load_vec3(rdram, p_addr);
    const float dist = load_f32(rdram, rig + cam::kScaledDistance);
    const float height = load_f32(rdram, rig + cam::kScaledHeight);
    const float h = load_f32(rdram, rig + cam::kTargetHeight);
    // A signed square of the target's slope, which lowers the eye when the target points upwards:
    // distance 10 gives 5 for a forward z of 0.5 and -5 for -0.5.
    const float pitch = ((dist * 2.0f) * f.z) * std::fabs(f.z);

    const Vec3 pos = load_vec3(rdram, rig + cam::kPosition);
    // The origin is what the initialiser leaves. The camera is then merely set behind and above
    // the target; its rows, the frame and a pending reset wait for the next call.
    if (pos.x == 0.0f && pos.y == 0.0f && pos.z == 0.0f) {
        Vec3 first = cm::sub(p, cm::scale(f, dist));
        first.z = first.z + height;
        store_vec3(rdram, rig + cam::kPosition, first);
        return;
    }

    const Vec2 last = xy(load_vec3(rdram, rig + cam::kFrame + cam::kForward));
    Vec2 g = xy(f);
    // A target pointing straight up or down has no heading in the plane, so the last smoothed one
    // stands in for it.
    if (g.x == 0.0f && g.y == 0.0f) g = last;
    g = cm::unit2(g);
    const Vec3 look = load_vec3(rdram, rig + cam::kFramePosition);
    // The stored point lies behind the target as it was in the last call, so this direction trails
    // the target's path as a towed trailer would. A zero difference falls back to the last
    // heading.
    Vec2 d = {p.x - look.x, p.y - look.y};
    if (d.x == 0.0f && d.y == 0.0f) d = last;
    d = cm::unit2(d);
    // Snap takes the target's heading without touching the reset request, which stays pending for
    // a later call.
    if (snap != 0) {
        d = g;
    } else if (load_u32(rdram, rig + cam::kResetRequest) == 0) {
        // A quarter of the way to the target's heading per call, then back to unit length: from
        // (1, 0) towards (0, 1) gives (0.75, 0.25) and so about (0.95, 0.32).
        d = cm::unit2({d.x + (g.x - d.x) * 0.25f, d.y + (g.y - d.y) * 0.25f});
    } else {
        d = g;
        store_u32(rdram, rig + cam::kResetRequest, 0);
    }

    // Measured from the target point raised by h, hence height - h. With height 3 and h 1 the
    // offset rises 2, and adding h back later puts the eye 3 above the target's position, less the
    // pitch term.
    Vec3 off = {d.x * -dist, d.y * -dist, (height - h) - pitch};
    const Vec3 up = load_vec3(rdram, cd::kAxisUp);
    const uint32_t fr = rig + cam::kFrame;
    const Vec3 row0 = cm::unit(cm::neg(off));
    const Vec3 row1 = cm::unit(cm::cross(up, row0));
    // The frame is written before the orbit, so the yaw sum does not feed into the smoothing of
    // the next call.
    store_vec3(rdram, fr + cam::kForward, row0);
    store_vec3(rdram, fr + cam::kSide, row1);
    store_vec3(rdram, fr + cam::kUp, cm::cross(row0, row1));
    Vec3 look_point = cm::add(p, off);
    look_point.z = look_point.z + h;
    store_vec3(rdram, fr + cam::kPosition, look_point);

    // Orbit about the target by the yaw sum, in the plane of the offset and the vertical.
    off.z = -pitch;
    // off x (up x off) is the part of up perpendicular to the offset, the axis of the orbit. For
    // off (-6, 0, 0) and up (0, 0, 1), w is (0, -6, 0) and the axis (0, 0, 36), or (0, 0, 1) as a
    // unit vector.
    const Vec3 w = cm::cross(up, off);
    {
        GameStackFrame frame(ctx, 32);
        store_vec3(rdram, frame.at(0), off);
        store_vec3(rdram, frame.at(16), cm::unit(cm::cross(off, w)));
        call_game(rdram, ctx, vec3_rotate_about_axis, frame.at(0), load_f32(rdram, rig + cam::kYawSum), frame.at(16));
        off = load_vec3(rdram, frame.at(0));
    }
    off.z = off.z + (height - h);
    // The rows are set before the wall test, so a pull at a wall shifts the eye without turning
    // the view.
    store_basis(rdram, rig, cm::unit(cm::neg(off)));

    // The wall test works on points and the rest on offsets from the target, so p is added before
    // it and subtracted after.
    if (load_u32(rdram, cd::kRaceIsLive) != 0 && car != 0) {
        off = cm::sub(pull_in_at_walls(rdram, ctx, car, cm::add(p, off), p_addr), p);
    }

    Vec3 eye = cm::add(p, off);
    eye.z = eye.z + h;
    store_vec3(rdram, rig + cam::kPosition, eye);
    // Both offsets are in camera space.
    GameStackFrame frame(ctx, 16);
    store_vec3(rdram, frame.at(0),
               cm::add(load_vec3(rdram, rig + cam::kOffset), load_vec3(rdram, rig + cam::kLookOffset)));
    // Position and rows must be stored by now, for the rig's own matrix carries the summed offsets
    // into the world. The result replaces the position row of that same matrix.
    call_game(rdram, ctx, mtx_transform_point, rig + cam::kPosition, frame.at(0), rig);
}

namespace {
// Pairs the address of each game routine with the host function that stands for it. The host
// functions also call one another through call_game, so arguments keep the game's order in both
// cases.
const GameFunction kCameraRoutineFunctions[] = {
    {0x80011CF0, camera_set_position_from_vec},
    {0x80011D14, camera_set_position},
    {0x80011E4C, camera_base_init},
    {0x80011EAC, camera_look_at_from},
    {0x80011F50, camera_look_at},
    {0x80011F7C, camera_jump_to},
    {0x80011FA8, camera_update_fov_terms},
    {0x80011FF4, camera_set_fov},
    {0x80012024, camera_set_fov_factor},
    {0x80012054, camera_target_init},
    {0x80012080, camera_set_target},
    {0x8001208C, camera_set_target_height},
    {0x800120A0, camera_set_yaw},
    {0x8001210C, camera_set_yaw_offset},
    {0x80012178, camera_set_offset_from_vec},
    {0x800121A8, camera_set_offset},
    {0x800121E8, camera_set_look_offset_from_vec},
    {0x80012218, camera_set_look_offset},
    {0x80012258, camera_rig_init},
    {0x800122D4, camera_set_distance},
    {0x800122F4, camera_set_zoom},
    {0x80012324, camera_set_height},
    {0x80012344, camera_request_reset},
    {0x80012354, update_chase_camera},
    {0x80012884, track_camera_init},
    {0x800128A4, camera_measure_target},
    {0x80012908, camera_look_at_point},
    {0x80012A48, camera_look_at_target},
    {0x80012A94, camera_zoom_in_step},
};
}  // namespace

FunctionList camera_routine_functions() { return kCameraRoutineFunctions; }

}  // namespace zrv::game
