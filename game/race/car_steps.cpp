// The per-frame car steps around the vehicle dynamics: the previous pose, the lamp switches, the pose
// on the track surface for cars moved without dynamics, the step's motion measures, the wheels, the
// nearest racing-path point, the lamp glow, and direct moves and turns of a car.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/input_records.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/kernel/vec3.h"
#include "game/race/body_axes.h"
#include "game/race/car_functions.h"
#include "game/race/car_record.h"
#include "game/race/surface_tracker.h"
#include "game/render/renderer_services.h"
#include "game/sdk/sdk_matrix.h"

namespace zrv::game {

namespace {

namespace cr = car_record;
namespace st = surface_tracker;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;

constexpr float kUpKeep = 0.81f;  // share of the old up row kept when following the surface normal
constexpr int32_t kLampFall = 2;
constexpr int32_t kLampMax = 255;
constexpr unsigned kLampBandShift = 3;

// Stores a switch word and marks the appearance changed when its value changed.
void set_switch(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t value = arg_word(rdram, ctx, 1);
    const uint32_t old = load_u32(rdram, car + field);
    store_u32(rdram, car + field, value);
    if (value != old) call_game(rdram, ctx, car_mark_appearance_changed, car);
}

void rotate_about_row(uint8_t* rdram, CpuContext* ctx, uint32_t row) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, car_rotate_axis, car, arg_float(rdram, ctx, 1), car + row);
}

}  // namespace

void car_save_prev_matrix(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, mtx_copy, car + cr::kPrevMatrix, car + cr::kMatrix);
}

void car_set_lights(uint8_t* rdram, CpuContext* ctx) { set_switch(rdram, ctx, cr::kLights); }

void car_set_display_flag(uint8_t* rdram, CpuContext* ctx) { set_switch(rdram, ctx, cr::kDisplayFlag); }

void car_track_query(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t tracker = car + cr::kTracker;
    call_game(rdram, ctx, track_query_movement, tracker, car + cr::kPrevPosition, car + cr::kPosition);
    store_u32(rdram, tracker + st::kCompleteScan, 0);
}

// Off the surface the pose stays; on it the car sits on the surface point with its up row eased
// towards the surface normal.
void car_update_pose(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t tracker = car + cr::kTracker;
    if (load_u32(rdram, tracker + st::kTriangle) == 0) {
        for (uint32_t w = 0; w < wheel_record::kCount; w++) call_game(rdram, ctx, wheel_clear_skid_state, car_wheel(car, w));
        return;
    }
    const uint32_t up = car + cr::kUp, left = car + cr::kLeft, forward = car + cr::kForward;
    call_game(rdram, ctx, vec3_copy, car + cr::kPosition, tracker + st::kSurfacePoint);
    call_game(rdram, ctx, vec3_lerp, up, up, tracker + st::kNormal, kUpKeep);
    call_game(rdram, ctx, vec3_normalize_in_place, up);
    call_game(rdram, ctx, vec3_cross, left, up, forward);
    call_game(rdram, ctx, vec3_normalize_in_place, left);
    call_game(rdram, ctx, vec3_cross, forward, left, up);
    call_game(rdram, ctx, vec3_normalize_in_place, forward);
    if (load_s32(rdram, car_data::kRaceIsLive) == 0) {
        store_f32(rdram, car + cr::kPositionZ, load_f32(rdram, car + cr::kPositionZ) - load_f32(rdram, car + cr::kWheelCentreZ));
    }
}

// The three per-second values share one reciprocal of the frame time.
void car_update_velocity(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const float dt = load_f32(rdram, input_block::kLiveFrameSeconds);
    call_game(rdram, ctx, vec3_sub, car + cr::kDisplacement, car + cr::kPosition, car + cr::kPrevPosition);
    call_game(rdram, ctx, vec3_unrotate_by_mtx, car + cr::kLocalDisplacement, car + cr::kDisplacement, car + cr::kMatrix);
    const float spin_step = load_f32(rdram, car + cr::kLocalDisplacement) / load_f32(rdram, car + cr::kWheelRadius);
    store_f32(rdram, car + cr::kSpinStep, spin_step);
    const float per_second = 1.0f / dt;
    call_game(rdram, ctx, vec3_scale, car + cr::kVelocity, car + cr::kDisplacement, per_second);
    call_game(rdram, ctx, vec3_scale, car + cr::kLocalVelocity, car + cr::kLocalDisplacement, per_second);
    store_f32(rdram, car + cr::kSpinRate, spin_step * per_second);
    call_game(rdram, ctx, vec3_length, car + cr::kVelocity);
    const float speed = result_float(ctx);
    store_f32(rdram, car + cr::kSpeed, speed);
    call_game(rdram, ctx, vec3_length, car + cr::kDisplacement);
    store_f32(rdram, car + cr::kStepDistance, result_float(ctx));
    if (speed > load_f32(rdram, car + cr::kTopSpeed)) store_f32(rdram, car + cr::kTopSpeed, speed);
}

// Only angles above one turn are wrapped down, so exactly one turn stays.
void car_advance_wheel_spin(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const float turn = load_f32(rdram, car_data::kTurn);
    float angle = load_f32(rdram, car + cr::kSpinAngle) + load_f32(rdram, car + cr::kSpinStep);
    while (angle > turn) angle -= turn;
    while (angle < 0.0f) angle += turn;
    store_f32(rdram, car + cr::kSpinAngle, angle);
}

// Odd wheels are the even ones turned over; the front pair steers.
void car_update_wheel_matrices(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t model = load_u32(rdram, car + cr::kModel);
    for (uint32_t w = 0; w < wheel_record::kCount; w++) {
        const uint32_t wheel = car_wheel(car, w) + wheel_record::kMatrix;
        const bool odd = (w & 1) != 0;
        const float mirror = load_f32(rdram, car_data::kMirrorAngle);
        const float spin = load_f32(rdram, car + cr::kSpinAngle);
        const float over = odd ? mirror : 0.0f;
        const float roll = odd ? spin + mirror : spin;
        const float steer = w < 2 ? load_f32(rdram, car + cr::kSteerAngle) : 0.0f;
        call_game(rdram, ctx, mtx_from_euler, wheel, over, roll, steer);
        const Vec3 mount = load_vec3(rdram, model + car_model::kWheelMounts + 12 * w);
        const uint32_t centre = wheel + mtx_elem(3, 0);
        const Vec3 c = load_vec3(rdram, centre);
        store_vec3(rdram, centre, {c.x + mount.x, c.y + mount.y, c.z + mount.z});
        call_game(rdram, ctx, mtx_mul_affine_in_place, wheel, car + cr::kMatrix);
    }
}

void car_find_path_position(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, path_find_nearest, car + cr::kTracker, car + cr::kPathNode, car + cr::kPathValue,
              car + cr::kPathIndex, car + cr::kPathPoint);
}

// The glow falls by 2 a step and, with the lights on, rises with the forward speed; crossing a band
// of 8 levels changes the car's palette.
void car_update_lamp_level(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const int32_t old = load_s32(rdram, car + cr::kLampLevel);
    int32_t level = old - kLampFall;
    if (level < 0) level = 0;
    if (load_u32(rdram, car + cr::kLights) != 0) {
        int32_t k = trunc_to_s32(load_f32(rdram, car + cr::kLocalVelocity)) >> 1;
        if (k < 0) k = -k;
        level += k;
        if (level > kLampMax) level = kLampMax;
    }
    store_s32(rdram, car + cr::kLampLevel, level);
    if ((old >> kLampBandShift) != (level >> kLampBandShift)) call_game(rdram, ctx, car_mark_appearance_changed, car);
}

void car_translate_scaled(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, vec3_add_scaled_in_place, car + cr::kPosition, arg_word(rdram, ctx, 1), arg_float(rdram, ctx, 2));
}

void car_rotate_axis(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const float angle = arg_float(rdram, ctx, 1);
    const Vec3 axis = load_vec3(rdram, arg_word(rdram, ctx, 2));
    GameStackFrame frame(ctx, outgoing_area_size(5) + kMtx44Size);
    const uint32_t rotation = frame.at(outgoing_area_size(5));
    call_game(rdram, ctx, mtx_rotate_axis_f, rotation, angle, axis.x, axis.y, axis.z);
    call_game(rdram, ctx, mtx_mul, car + cr::kMatrix, car + cr::kMatrix, rotation);
}

void car_rotate_about_up(uint8_t* rdram, CpuContext* ctx) { rotate_about_row(rdram, ctx, cr::kUp); }
void car_rotate_about_left(uint8_t* rdram, CpuContext* ctx) { rotate_about_row(rdram, ctx, cr::kLeft); }
void car_rotate_about_forward(uint8_t* rdram, CpuContext* ctx) { rotate_about_row(rdram, ctx, cr::kForward); }

}  // namespace zrv::game
