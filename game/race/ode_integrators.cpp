// Explicit integrators of the 16-value car state: Euler, a two-stage Runge-Kutta method with its
// second stage at 0.75 h, and the classical four-stage method. The caller supplies the derivative
// at the start; further stages call the derivative routine through its game address. Every loop runs
// in index order, each value from the same index of the arrays only.
#include "game/call_args.h"
#include "game/race/car_dynamics.h"

namespace zrv::game {

namespace {

namespace dd = dynamics_data;
using recomp::load_f32;
using recomp::store_f32;

constexpr uint32_t kN = car_state::kValues;

struct OdeArgs {
    uint32_t y, dydx;
    float t, h;
    uint32_t yout, derivs;
};

OdeArgs ode_args(const uint8_t* rdram, const CpuContext* ctx) {
    return {arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1), arg_float(rdram, ctx, 2),
            arg_float(rdram, ctx, 3), arg_word(rdram, ctx, 4), arg_word(rdram, ctx, 5)};
}

float at(const uint8_t* rdram, uint32_t array, uint32_t i) { return load_f32(rdram, array + 4 * i); }

// derivs(t, y, out): the time leads in f12, the two addresses follow in a1 and a2.
void derivative(uint8_t* rdram, CpuContext* ctx, uint32_t derivs, float t, uint32_t y, uint32_t out) {
    set_arg_f12(ctx, t);
    set_arg(rdram, ctx, 1, y);
    set_arg(rdram, ctx, 2, out);
    call_by_address(rdram, ctx, derivs);
}

}  // namespace

void ode_step(uint8_t* rdram, CpuContext* ctx) {
    const int32_t method = recomp::load_s32(rdram, dynamics_globals::kOdeMethod);
    // The arguments pass on unchanged: registers and the caller's stack words stay where they are.
    if (method == 0) {
        if (load_f32(rdram, dynamics_globals::kStepTime) < load_f32(rdram, dd::kRk4MaxStep)) {
            ode_step_rk4(rdram, ctx);
        } else {
            ode_step_rk2(rdram, ctx);
        }
    } else if (method == 1) {
        ode_step_euler(rdram, ctx);
    } else {
        ode_step_rk2(rdram, ctx);
    }
}

void ode_step_euler(uint8_t* rdram, CpuContext* ctx) {
    const OdeArgs a = ode_args(rdram, ctx);
    for (uint32_t i = 0; i < kN; i++) store_f32(rdram, a.yout + 4 * i, at(rdram, a.y, i) + a.h * at(rdram, a.dydx, i));
}

void ode_step_rk2(uint8_t* rdram, CpuContext* ctx) {
    const OdeArgs a = ode_args(rdram, ctx);
    const uint32_t outgoing = outgoing_area_size(3);
    GameStackFrame frame(ctx, outgoing + 2 * car_state::kBytes);
    const uint32_t ym = frame.at(outgoing), k2 = ym + car_state::kBytes;
    const float hm = 0.75f * a.h;
    for (uint32_t i = 0; i < kN; i++) store_f32(rdram, ym + 4 * i, at(rdram, a.y, i) + hm * at(rdram, a.dydx, i));
    derivative(rdram, ctx, a.derivs, a.t + hm, ym, k2);
    const float w1 = load_f32(rdram, dd::kRk2Weight1), w2 = load_f32(rdram, dd::kRk2Weight2);
    for (uint32_t i = 0; i < kN; i++) {
        store_f32(rdram, a.yout + 4 * i, at(rdram, a.y, i) + a.h * (at(rdram, a.dydx, i) * w1 + at(rdram, k2, i) * w2));
    }
}

void ode_step_rk4(uint8_t* rdram, CpuContext* ctx) {
    const OdeArgs a = ode_args(rdram, ctx);
    const uint32_t outgoing = outgoing_area_size(3);
    GameStackFrame frame(ctx, outgoing + 3 * car_state::kBytes);
    const uint32_t yt = frame.at(outgoing), dyt = yt + car_state::kBytes, dym = dyt + car_state::kBytes;
    const float hh = 0.5f * a.h;
    const float h6 = a.h * load_f32(rdram, dd::kRk4Sixth);
    const float th = a.t + hh;
    for (uint32_t i = 0; i < kN; i++) store_f32(rdram, yt + 4 * i, at(rdram, a.y, i) + hh * at(rdram, a.dydx, i));
    derivative(rdram, ctx, a.derivs, th, yt, dyt);
    for (uint32_t i = 0; i < kN; i++) store_f32(rdram, yt + 4 * i, at(rdram, a.y, i) + hh * at(rdram, dyt, i));
    derivative(rdram, ctx, a.derivs, th, yt, dym);
    for (uint32_t i = 0; i < kN; i++) {
        store_f32(rdram, yt + 4 * i, at(rdram, a.y, i) + a.h * at(rdram, dym, i));
        store_f32(rdram, dym + 4 * i, at(rdram, dym, i) + at(rdram, dyt, i));
    }
    derivative(rdram, ctx, a.derivs, a.t + a.h, yt, dyt);
    for (uint32_t i = 0; i < kN; i++) {
        store_f32(rdram, a.yout + 4 * i,
                  at(rdram, a.y, i) + h6 * (at(rdram, a.dydx, i) + at(rdram, dyt, i) + 2.0f * at(rdram, dym, i)));
    }
}

}  // namespace zrv::game
