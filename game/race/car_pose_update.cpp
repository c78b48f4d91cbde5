// After a car's dynamics calls of a race step: the car's matrix from the body, the four wheel matrices
// (rotation, steering and suspension travel) for drawing, a skid level per axle for the wheel marks,
// and the ground under the centre for the car pose and the track queries.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/vec3.h"
#include "game/race/body_axes.h"
#include "game/race/car_control.h"
#include "game/race/ground_slots.h"
#include "game/race/race_loop.h"
#include "game/race/surface_tracker.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
namespace cs = car_state;
namespace pzd = pose_data;
using recomp::load_f32;
using recomp::store_f32;

constexpr float kPoseSpinThreshold = 10.0f;
constexpr int32_t kPoseMaxSkidLevel = 255;
constexpr uint32_t kPoseCentreSlot = 4;
constexpr uint32_t kPoseMatrixTranslation = 48;
constexpr uint32_t kPoseMatrixTranslationZ = 56;
// A wheel turns far less than this many periods in one call; an angle that needs more (infinite, too
// large for a period to change it) or a period that is not positive would never wrap.
constexpr int32_t kPoseMaxWrapTurns = 64;
recomp::CappedWarning warn_pose_wrap(8);

float pose_constant(const uint8_t* rdram, uint32_t addr) { return load_f32(rdram, addr); }
float pose_abs(float v) { return v < 0.0f ? -v : v; }
uint32_t pose_tracker_field(uint32_t car, uint32_t field) { return car + car_record::kTracker + field; }

// The axle's skid level: its friction use beyond the threshold, while its even wheel spins and bears load.
int32_t pose_axle_skid_level(const uint8_t* rdram, uint32_t body, uint32_t axle) {
    const float w = load_f32(rdram, cs::at(body, cs::kSpins + 2 * axle));
    const float threshold = pose_constant(rdram, pzd::kSkidThreshold);
    const float h = pose_abs(w) >= kPoseSpinThreshold ? 0.5f * load_f32(rdram, body + cb::kFrictionUse + 4 * axle) - threshold
                                                  : -threshold;
    if (!(h > 0.0f) || recomp::load_u8(rdram, body + cb::kWheelLoaded + 2 * axle) == 0) return 0;
    const int32_t level = trunc_to_s32(h * pose_constant(rdram, pzd::kSkidLevelScale));
    return level < kPoseMaxSkidLevel ? level : kPoseMaxSkidLevel;
}

// The angle brought into [0, P] by whole periods; one that cannot be turns from 0 again.
float pose_wrap_angle(uint32_t car, uint32_t k, float a, float period) {
    int32_t turns = 0;
    while (a > period && turns < kPoseMaxWrapTurns) {
        a = a - period;
        turns++;
    }
    while (a < 0.0f && turns < kPoseMaxWrapTurns) {
        a = a + period;
        turns++;
    }
    if (a > period || a < 0.0f) {
        warn_pose_wrap("[corrida] carro %08x: angulo da roda %u sem volta no periodo %g; recomeca de 0\n", car, k, static_cast<double>(period));
        return 0.0f;
    }
    return a;
}

}  // namespace

void car_post_dynamics(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t body = car + car_record::kBody;
    GameStackFrame frame(ctx, outgoing_area_size(6));
    call_game(rdram, ctx, mem_copy, car + car_record::kMatrix, body + cb::kOrientation, kMtx44Size);
    call_game(rdram, ctx, car_update_wheel_poses, car);
    for (uint32_t axle = 0; axle < 2; axle++) {
        const int32_t level = pose_axle_skid_level(rdram, body, axle);
        recomp::store_s32(rdram, car_wheel(car, 2 * axle) + wheel_record::kSkidLevel, level);
        recomp::store_s32(rdram, car_wheel(car, 2 * axle + 1) + wheel_record::kSkidLevel, level);
    }
    call_game(rdram, ctx, wheel_ground_raycast, body, kPoseCentreSlot, body + cb::kPosition, pzd::kGroundProbeDir,
              pose_tracker_field(car, surface_tracker::kSurfacePoint), pose_tracker_field(car, surface_tracker::kGap));
    call_game(rdram, ctx, vec3_copy, pose_tracker_field(car, surface_tracker::kNormal),
              body + cb::kSlotPlanes + cb::kSlotPlaneBytes * kPoseCentreSlot);
    recomp::store_u32(rdram, pose_tracker_field(car, surface_tracker::kTriangle),
                      recomp::load_u32(rdram, body + cb::kSlotTriangles + 4 * kPoseCentreSlot));
    recomp::store_u32(rdram, pose_tracker_field(car, surface_tracker::kSection),
                      recomp::load_u32(rdram, body + cb::kSlotSections + 4 * kPoseCentreSlot));
}

void car_update_wheel_poses(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t body = car + car_record::kBody;
    GameStackFrame frame(ctx, outgoing_area_size(4) + 16);
    const uint32_t local = frame.at(outgoing_area_size(4));
    call_game(rdram, ctx, vec3_unrotate_by_mtx, local, cs::at(body, cs::kVelocity), body + cb::kOrientation);
    const float vx = load_f32(rdram, local);
    const float period = pose_constant(rdram, pzd::kWheelAnglePeriod);
    const float anim_time = pose_constant(rdram, pzd::kWheelAnimTime);
    for (uint32_t k = 0; k < wheel_record::kCount; k++) {
        const uint32_t m = car_wheel(car, k) + wheel_record::kMatrix;
        const float side_yaw = (k % 2 != 0) ? pose_constant(rdram, pzd::kWheelSideYaw) : 0.0f;
        const float steer = k < 2 ? load_f32(rdram, body + cb::kSteerAngle) : 0.0f;
        // A slow (or backwards) wheel turns with the car's speed, a fast one with its own spin.
        const float spin = load_f32(rdram, cs::at(body, cs::kSpins + k));
        const uint32_t angle_at = body + cb::kWheelAngles + 4 * k;
        float a = load_f32(rdram, angle_at);
        a = spin < kPoseSpinThreshold ? a + pose_constant(rdram, pzd::kWheelRollFactor) * vx * anim_time : a + spin * anim_time;
        a = pose_wrap_angle(car, k, a, period);
        store_f32(rdram, angle_at, a);

        call_game(rdram, ctx, mtx_from_euler, m, side_yaw, a, steer);
        call_game(rdram, ctx, vec3_add_in_place, m + kPoseMatrixTranslation, body + cb::kWheelAttachments + 12 * k);
        const float travel = load_f32(rdram, body + cb::kWheelTravel + 4 * k);
        const float least = pose_constant(rdram, pzd::kWheelMinTravel);
        const float lift = load_f32(rdram, body + cb::kWheelRadii + 4 * k) + (travel > least ? travel : least);
        store_f32(rdram, m + kPoseMatrixTranslationZ, load_f32(rdram, m + kPoseMatrixTranslationZ) + lift);
        call_game(rdram, ctx, mtx_mul_affine_in_place, m, car + car_record::kMatrix);
    }
}

}  // namespace zrv::game
