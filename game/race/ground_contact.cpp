#include "game/race/ground_contact.h"

#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/kernel/vec3.h"
#include "game/race/body_axes.h"
#include "game/race/car_record.h"
#include "game/race/debug_text.h"
#include "game/race/ground_slots.h"

namespace zrv::game {

namespace {

namespace cb = car_body;
using recomp::load_f32;

constexpr uint32_t kWheelCount = 4;

// One diagnostic line of the impulse: a label and a value.
void print_value(uint8_t* rdram, CpuContext* ctx, const char* format, float value) {
    debug_print_text(rdram, ctx, format, 4, [&] { set_arg_u64(rdram, ctx, 2, double_bits(value)); });
}

}  // namespace

// Only wheels whose ground ray reached beyond the threshold touch the ground (a wheel without a
// ground triangle never does); a single wheel's point and normal are used as they are.
void body_ground_contact(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0);
    GameStackFrame frame(ctx, 0x30);
    const uint32_t point = frame.at(0x10), normal = frame.at(0x1C);
    store_vec3(rdram, point, {0.0f, 0.0f, 0.0f});
    store_vec3(rdram, normal, {0.0f, 0.0f, 0.0f});
    int32_t count = 0;
    for (uint32_t i = 0; i < kWheelCount; i++) {
        if (ground_slot_triangle(rdram, body, i) == 0) continue;
        if (!(load_f32(rdram, body + cb::kWheelTravel + 4 * i) > load_f32(rdram, ground_data::kWheelContactThreshold))) continue;
        call_game(rdram, ctx, vec3_add_in_place, point, body + cb::kWheelAttachments + 12 * i);
        call_game(rdram, ctx, vec3_add_in_place, normal, body + cb::kWheelGroundNormals + 12 * i);
        count++;
    }
    if (count > 1) {
        call_game(rdram, ctx, vec3_div_in_place, point, static_cast<float>(count));
        call_game(rdram, ctx, vec3_div_in_place, normal, static_cast<float>(count));
        call_game(rdram, ctx, vec3_normalize_in_place, normal);
    }
    if (count > 0) call_game(rdram, ctx, body_apply_contact_impulse, body, point, normal);
}

// Works in body axes: the contact point's velocity u = w x r + v; the impulse j along n scales its
// normal part by the impulse factor, shared between the mass and the inertia about the point.
void body_apply_contact_impulse(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t body = arg_word(rdram, ctx, 0);
    const uint32_t r = arg_word(rdram, ctx, 1), n_world = arg_word(rdram, ctx, 2);
    const uint32_t orientation = body + cb::kOrientation, inertia = body + cb::kInverseInertia;
    const uint32_t w = body + cb::kAngularVelocity;
    GameStackFrame frame(ctx, 0x68);
    const uint32_t n = frame.at(0x10), v = frame.at(0x1C), u = frame.at(0x28), t = frame.at(0x34), a = frame.at(0x40);
    const uint32_t impulse = frame.at(0x4C), turn = frame.at(0x58);
    call_game(rdram, ctx, vec3_unrotate_by_mtx, n, n_world, orientation);
    call_game(rdram, ctx, vec3_unrotate_by_mtx, v, body + cb::kVelocity, orientation);
    call_game(rdram, ctx, vec3_cross, u, w, r);
    call_game(rdram, ctx, vec3_add_in_place, u, v);
    call_game(rdram, ctx, vec3_dot, n, u);
    const float vn = result_float(ctx);
    if (vn >= 0.0f) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    call_game(rdram, ctx, vec3_cross, t, r, n);
    call_game(rdram, ctx, vec3_rotate_by_mtx, t, t, inertia);
    call_game(rdram, ctx, vec3_cross, a, t, r);
    call_game(rdram, ctx, vec3_dot, a, n);
    const float inverse_mass = load_f32(rdram, body + cb::kInverseMass);
    const float j = load_f32(rdram, ground_data::kGroundImpulseFactor) * vn / (inverse_mass + result_float(ctx));
    call_game(rdram, ctx, vec3_scale, impulse, n, j);
    call_game(rdram, ctx, vec3_add_scaled_in_place, v, impulse, inverse_mass);
    call_game(rdram, ctx, vec3_rotate_by_mtx, body + cb::kVelocity, v, orientation);
    call_game(rdram, ctx, vec3_cross, turn, r, impulse);
    call_game(rdram, ctx, vec3_rotate_by_mtx, turn, turn, inertia);
    call_game(rdram, ctx, vec3_add_in_place, w, turn);

    call_game(rdram, ctx, vec3_cross, u, w, r);
    call_game(rdram, ctx, vec3_add_in_place, u, v);
    call_game(rdram, ctx, vec3_length, u);
    print_value(rdram, ctx, "impulso no chao: velocidade do ponto %f", result_float(ctx));
    call_game(rdram, ctx, vec3_dot, n, u);
    print_value(rdram, ctx, "impulso no chao: componente normal %f", result_float(ctx));
    print_value(rdram, ctx, "impulso no chao: componente normal anterior %f", vn);
    return_u32_sign_extended(ctx, 1);
}

}  // namespace zrv::game
