// Cubic Hermite segments over a block of four Vec3: P0, P1, then the end tangents T0, T1.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/vec3.h"

namespace zrv::game {

namespace {

constexpr uint32_t kP0 = 0, kP1 = 12, kT0 = 24, kT1 = 36;

float hermite_constant(const uint8_t* rdram, unsigned k) {
    return recomp::load_f32(rdram, geometry_data::hermite_tangent_constants + 4 * k);
}

void eval_at(uint8_t* rdram, CpuContext* ctx, uint32_t block, uint32_t dst, float t) {
    call_game(rdram, ctx, hermite_eval, block, dst, t);
}

}  // namespace

// block, destination, t: the curve point at t (P0 at 0, P1 at 1).
void hermite_eval(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0), dst = arg_word(rdram, ctx, 1);
    const float t = arg_float(rdram, ctx, 2);
    const float t2 = t * t;
    const float t3 = (t * t) * t;
    const float h00 = (t3 * 2.0f - 3.0f * t2) + 1.0f;
    const float h01 = 3.0f * t2 + (-2.0f) * t3;
    const float h10 = t + (t3 - 2.0f * t2);
    const float h11 = t3 - t2;
    call_game(rdram, ctx, vec3_scale, dst, block + kP0, h00);
    call_game(rdram, ctx, vec3_add_scaled_in_place, dst, block + kP1, h01);
    call_game(rdram, ctx, vec3_add_scaled_in_place, dst, block + kT0, h10);
    call_game(rdram, ctx, vec3_add_scaled_in_place, dst, block + kT1, h11);
}

// block, destination, t: the curve's direction at t (not normalised), as the difference of two
// curve points; close to either end the exact end tangent.
void hermite_tangent(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0), dst = arg_word(rdram, ctx, 1);
    const float t = arg_float(rdram, ctx, 2);
    float k[5];
    for (unsigned i = 0; i < 5; i++) k[i] = hermite_constant(rdram, i);
    GameStackFrame frame(ctx, 0x30);
    const uint32_t ahead = frame.at(0x10), behind = frame.at(0x1C);
    if (t < k[0]) {
        if (t <= k[1]) {
            call_game(rdram, ctx, vec3_copy, dst, block + kT0);
            return;
        }
        eval_at(rdram, ctx, block, ahead, t * 2.0f);
        eval_at(rdram, ctx, block, behind, 0.0f);
    } else if (t > k[2]) {
        if (t >= k[3]) {
            call_game(rdram, ctx, vec3_copy, dst, block + kT1);
            return;
        }
        eval_at(rdram, ctx, block, ahead, 1.0f);
        eval_at(rdram, ctx, block, behind, (t + t) - 1.0f);
    } else {
        eval_at(rdram, ctx, block, ahead, t + k[4]);
        eval_at(rdram, ctx, block, behind, t - k[0]);
    }
    call_game(rdram, ctx, vec3_sub, dst, ahead, behind);
}

}  // namespace zrv::game
