// The step driver of the car dynamics: integrate the body over car_step_time, cut a trial that ends
// in a wall back to the longest contact-free part (by bisection) and answer the wall there, integrate
// what time is left, then wrap, limit and commit the state.
#include "game/call_args.h"
#include "game/kernel/vec3.h"
#include "game/module_lists.h"
#include "game/race/car_dynamics.h"
#include "game/race/ground_contact.h"
#include "game/race/race_loop.h"
#include "game/race/wall_contacts.h"
#include "runtime/src/capped_warning.h"
#include "game/sdk/sdk_trig.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace {

namespace cs = car_state;
namespace dg = dynamics_globals;
namespace dd = dynamics_data;
using recomp::load_f32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

constexpr float kVelocityLimit = 150.0f;
constexpr float kRateLimit = 30.0f;
constexpr float kUnstickStep = 0.1f;
constexpr int32_t kMaxContactPasses = 10;
// A car that cannot be freed would otherwise hang the race: the recovery gives up after this many
// moves, and the car goes back to where it started.
constexpr int32_t kMaxUnstickMoves = 1000;

recomp::CappedWarning warn_stuck_unstick(16);
recomp::CappedWarning warn_wedged(16);

float data(const uint8_t* rdram, uint32_t addr) { return load_f32(rdram, addr); }

void copy_state(uint8_t* rdram, uint32_t dst, uint32_t src) {
    for (uint32_t k = 0; k < cs::kBytes; k += 4) store_u32(rdram, dst + k, load_u32(rdram, src + k));
}

void print_text(uint8_t* rdram, CpuContext* ctx, uint32_t text) {
    set_arg(rdram, ctx, 0, text);
    shell::debug_print(rdram, ctx);
}

uint32_t find_contact(uint8_t* rdram, CpuContext* ctx, uint32_t body, uint32_t centre) {
    call_game(rdram, ctx, wall_find_contact, body, centre);
    return result_u32(ctx);
}

// The attitude of `state` and the body's matrix for it.
void pose_body(uint8_t* rdram, CpuContext* ctx, uint32_t body, uint32_t state) {
    call_game(rdram, ctx, body_attitude_trig, state);
    call_game(rdram, ctx, body_matrix_from_state, body + car_body::kOrientation, state);
}

// ode_step(y, dydx, 0, h, yout, car_body_derivatives): the caller owns an outgoing area of six words.
void integrate(uint8_t* rdram, CpuContext* ctx, uint32_t y, uint32_t dydx, float h, uint32_t yout) {
    call_game(rdram, ctx, ode_step, y, dydx, 0.0f, h, yout, dg::kDerivativesAddress);
}

// Moves the body by whole recovery steps toward its path point until no wall touches it; false when
// it gave up, the body then standing where the last step left it.
bool unstick_toward_path(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    const uint32_t body = car + car_record::kBody;
    const uint32_t outgoing = outgoing_area_size(3);
    GameStackFrame frame(ctx, outgoing + 16);
    const uint32_t d = frame.at(outgoing);
    call_game(rdram, ctx, body_attitude_trig, body);
    call_game(rdram, ctx, vec3_sub, d, car + car_record::kPathPoint, body);
    store_f32(rdram, d + 8, 0.0f);
    call_game(rdram, ctx, vec3_normalize_in_place, d);
    call_game(rdram, ctx, vec3_scale_in_place, d, kUnstickStep);
    for (int32_t moves = 1; moves <= kMaxUnstickMoves; moves++) {
        call_game(rdram, ctx, vec3_add_in_place, body, d);
        call_game(rdram, ctx, body_matrix_from_state, body + car_body::kOrientation, body);
        if (find_contact(rdram, ctx, body, body) == 0) return true;
    }
    return false;
}

// A recovery that cannot free the car puts it back where the recovery found it (`keep` holds that
// state meanwhile), so that a wedged car is never carried off by it.
void recover(uint8_t* rdram, CpuContext* ctx, uint32_t car, uint32_t body, uint32_t keep, uint32_t before, uint32_t after) {
    print_text(rdram, ctx, before);
    copy_state(rdram, keep, body);
    if (!unstick_toward_path(rdram, ctx, car)) {
        copy_state(rdram, body, keep);
        warn_wedged("[corrida] carro %08x preso no muro: a recuperacao nao o soltou; volta ao estado anterior e o passo termina\n", car);
    }
    print_text(rdram, ctx, after);
    call_game(rdram, ctx, body_matrix_from_state, body + car_body::kOrientation, body);
}

// An angle beyond its limit stops there, and its rate may no longer push it further.
bool limit_tilt(uint8_t* rdram, uint32_t angle, uint32_t rate, float max, float min) {
    const float a = load_f32(rdram, angle), w = load_f32(rdram, rate);
    if (a > max) {
        store_f32(rdram, angle, max);
        store_f32(rdram, rate, w < 0.0f ? w : 0.0f);
        return true;
    }
    if (a < min) {
        store_f32(rdram, angle, min);
        store_f32(rdram, rate, w > 0.0f ? w : 0.0f);
        return true;
    }
    return false;
}

void clamp_magnitude(uint8_t* rdram, uint32_t addr, float limit) {
    const float v = load_f32(rdram, addr);
    if (v > limit || v < -limit) store_f32(rdram, addr, v > 0.0f ? limit : -limit);
}

}  // namespace

void car_dynamics_step(uint8_t* rdram, CpuContext* ctx) {
    car_dynamics_advance(rdram, ctx);
}

void dynamics_step_counter_tick(uint8_t* rdram, CpuContext*) {
    recomp::store_s32(rdram, dg::kStepCounter, recomp::load_s32(rdram, dg::kStepCounter) + 1);
}

void car_dynamics_advance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t body = car + car_record::kBody;
    recomp::store_s32(rdram, dg::kBodyTouching, load_f32(rdram, body + car_body::kCarImpact) != 0.0f ? 1 : 0);
    store_u32(rdram, dg::kCurrentBody, body);

    const uint32_t outgoing = outgoing_area_size(6);
    GameStackFrame frame(ctx, outgoing + 3 * cs::kBytes);
    const uint32_t d = frame.at(outgoing), s = d + cs::kBytes, g = s + cs::kBytes;

    const float step = load_f32(rdram, dg::kStepTime);
    if (!(step > data(rdram, dd::kMinStepTime))) {
        copy_state(rdram, s, body);
    } else {
        float remaining = step;
        int32_t passes = 0;
        while (remaining > data(rdram, dd::kStepDoneThreshold)) {
            set_arg_f12(ctx, 0.0f);
            set_arg(rdram, ctx, 1, body);
            set_arg(rdram, ctx, 2, d);
            car_body_derivatives(rdram, ctx);
            const float h = remaining;
            integrate(rdram, ctx, body, d, h, s);
            pose_body(rdram, ctx, body, s);
            uint32_t touch = find_contact(rdram, ctx, body, s);
            float advanced = h;
            if (touch != 0) {
                recomp::store_s32(rdram, dg::kBodyTouching, 1);
                copy_state(rdram, g, body);
                float good = 0.0f;
                float increment = h * 0.5f;
                float trial = h * 0.5f;
                while (increment > data(rdram, dd::kBisectMinIncrement)) {
                    increment = increment * 0.5f;
                    integrate(rdram, ctx, body, d, trial, s);
                    pose_body(rdram, ctx, body, s);
                    const uint32_t again = find_contact(rdram, ctx, body, s);
                    if (again != 0) {
                        touch = again;
                        trial = trial - increment;
                    } else {
                        copy_state(rdram, g, s);
                        good = trial;
                        trial = trial + increment;
                    }
                }
                pose_body(rdram, ctx, body, g);
                if (recomp::load_s32(rdram, touch + wall_edge::kState) == wall_edge::kTouching) {
                    call_game(rdram, ctx, wall_edge_classify, touch, body, g, 0u);
                }
                call_game(rdram, ctx, wall_impact_response, touch, body, g);
                advanced = good;
                copy_state(rdram, body, g);
                copy_state(rdram, s, g);
                passes++;
            }
            // A car still in a wall after that many passes is moved toward its path once, and the
            // step ends there, the car freed or back where the recovery found it: recovering again
            // on every later pass could carry it through the walls, or up, by a hundred units a try.
            if (passes > kMaxContactPasses) {
                recover(rdram, ctx, car, body, g, dd::kStuckText, dd::kUnstuckText);
                copy_state(rdram, s, body);
                break;
            }
            remaining = remaining - advanced;
        }
    }

    const uint32_t yaw = cs::at(s, cs::kYaw);
    const float w = data(rdram, dd::kYawWrapPeriod);
    if (load_f32(rdram, yaw) > w) {
        store_f32(rdram, yaw, load_f32(rdram, yaw) - w);
    } else if (load_f32(rdram, yaw) < 0.0f) {
        store_f32(rdram, yaw, load_f32(rdram, yaw) + w);
    }
    const float max = data(rdram, dd::kTiltMax), min = data(rdram, dd::kTiltMin);
    bool limited = limit_tilt(rdram, cs::at(s, cs::kRoll), cs::at(s, cs::kRates), max, min);
    limited = limit_tilt(rdram, cs::at(s, cs::kPitch), cs::at(s, cs::kRates + 1), max, min) || limited;
    for (uint32_t j = 0; j < 3; j++) clamp_magnitude(rdram, cs::at(s, cs::kVelocity + j), kVelocityLimit);
    for (uint32_t j = 0; j < 3; j++) clamp_magnitude(rdram, cs::at(s, cs::kRates + j), kRateLimit);
    if (limited && find_contact(rdram, ctx, body, body) != 0) {
        recover(rdram, ctx, car, body, g, dd::kTiltStuckText, dd::kTiltUnstuckText);
    }
    copy_state(rdram, body, s);
    call_game(rdram, ctx, body_ground_contact, body);
}

void body_attitude_trig(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t y = arg_word(rdram, ctx, 0);
    const float roll = load_f32(rdram, cs::at(y, cs::kRoll)), pitch = load_f32(rdram, cs::at(y, cs::kPitch));
    const float yaw = load_f32(rdram, cs::at(y, cs::kYaw));
    const float values[6] = {
        call_game_f12(rdram, ctx, cos_small, pitch), call_game_f12(rdram, ctx, sin_small, pitch),
        call_game_f12(rdram, ctx, cos_small, roll),  call_game_f12(rdram, ctx, sin_small, roll),
        call_game_f12(rdram, ctx, cos_f, yaw),       call_game_f12(rdram, ctx, sin_f, yaw),
    };
    for (uint32_t k = 0; k < 6; k++) store_f32(rdram, dg::kAttitudeTrig + 4 * k, values[k]);
}

void body_matrix_from_state(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0), p = arg_word(rdram, ctx, 1);
    const auto trig = [&](uint32_t k) { return load_f32(rdram, dg::kAttitudeTrig + 4 * k); };
    const float cp = trig(0), sp = trig(1), cr = trig(2), sr = trig(3), cy = trig(4), sy = trig(5);
    const float rows[16] = {
        cp * cy, cp * sy, -sp, 0.0f,
        sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp, 0.0f,
        cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp, 0.0f,
        load_f32(rdram, p), load_f32(rdram, p + 4), load_f32(rdram, p + 8), 1.0f,
    };
    for (uint32_t k = 0; k < 16; k++) store_f32(rdram, m + 4 * k, rows[k]);
}

// Roll and pitch stay small, so their sine and cosine are short series.
void sin_small(uint8_t* rdram, CpuContext* ctx) {
    const float x = arg_f12(ctx);
    return_f32(ctx, x - data(rdram, dd::kSinSmallC3) * (x * x * x));
}

void cos_small(uint8_t* rdram, CpuContext* ctx) {
    const float x = arg_f12(ctx);
    const float x2 = x * x;
    return_f32(ctx, 1.0f - 0.5f * x2 + data(rdram, dd::kCosSmallC4) * (x2 * x2));
}

// Pushes the body in small steps toward its nearest racing-path point until no wall touches it;
// only the position moves. v0 1 when the car came free, 0 when it gave up.
void car_unstick_toward_path(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const bool freed = unstick_toward_path(rdram, ctx, car);
    if (!freed) warn_stuck_unstick("[corrida] carro %08x nao sai do muro apos %d passos de recuperacao\n", car, kMaxUnstickMoves);
    return_u32_sign_extended(ctx, freed ? 1 : 0);
}

namespace {
const GameFunction kCarDynamicsFunctions[] = {
    {0x80016DD8u, dynamics_step_counter_tick},
    {0x80017144u, car_dynamics_step},
    {0x80017770u, sin_small},
    {0x80017794u, cos_small},
    {0x800177D0u, ode_step_euler},
    {0x800178C4u, ode_step_rk2},
    {0x80017B14u, ode_step_rk4},
    {0x80017DECu, ode_step},
    {0x80017ECCu, suspension_damper_force},
    {0x80017F80u, suspension_spring_force},
    {0x800181B4u, ray_hit_ground_plane},
    {0x80018228u, wheel_probe_ground},
    {0x80018BD0u, zero_force_stub},
    {0x80018BF0u, rear_side_drag_magnitude},
    {0x80018C28u, side_drag_apply},
    {0x80018C94u, downforce_apply},
    {0x80018D54u, surface_drag_apply},
    {0x80018EF0u, body_attitude_trig},
    {dynamics_globals::kDerivativesAddress, car_body_derivatives},
    {0x80019450u, car_unstick_toward_path},
    {0x800194F0u, car_dynamics_advance},
    {0x80019BC4u, body_matrix_from_state},
};
}  // namespace

FunctionList car_dynamics_functions() { return kCarDynamicsFunctions; }

}  // namespace zrv::game
