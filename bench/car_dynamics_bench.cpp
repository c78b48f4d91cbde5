// One car_dynamics_step of a car resting on a two-triangle floor at a quarter of a 60 Hz frame (the
// automatic method then takes the four-stage one), against one car_body_derivatives of the same state,
// in the same run. A step is one pass: the start derivative, three more in the integrator, then the
// limits, the commit and the ground contact; the ratio shows what the step costs beyond them.
#include <cstdio>

#include "bench/car_bench_setup.h"
#include "common/cpu_context.h"
#include "game/call_args.h"
#include "game/race/car_dynamics.h"
#include "game/race/race_loop.h"
#include "tests/race/car_body_fixture.h"

namespace {

using namespace zrv::game;
namespace fx = zrv::test::car_body_fixture;

constexpr uint32_t kStackTop = 0x80380000u;
constexpr uint32_t kCar = kCarRecords;
constexpr uint32_t kDydt = 0x80250000u;

}  // namespace

int main() {
    zrv::bench::CarBench bench(kStackTop);
    uint8_t* rdram = bench.rdram;
    recomp::CpuContext& ctx = bench.ctx;

    fx::seed_constants(rdram);
    fx::build_floor(rdram);
    fx::place_car(rdram, &ctx, kCar, 0.0f, 0.0f, 0.0f);
    const uint32_t body = kCar + car_record::kBody;
    recomp::store_u32(rdram, dynamics_globals::kCurrentBody, body);
    recomp::store_f32(rdram, dynamics_globals::kStepTime, 1.0f / 240.0f);

    constexpr int kCalls = 200000;
    const double derivative = zrv::bench::seconds_per_call(kCalls, [&] {
        set_arg_f12(&ctx, 0.0f);
        set_arg(rdram, &ctx, 1, body);
        set_arg(rdram, &ctx, 2, kDydt);
        car_body_derivatives(rdram, &ctx);
    });
    const double step = zrv::bench::seconds_per_call(kCalls, [&] { call_game(rdram, &ctx, car_dynamics_step, kCar); });
    std::printf("car_body_derivatives: %.0f por segundo\n", 1.0 / derivative);
    std::printf("car_dynamics_step (quatro estagios): %.0f por segundo\n", 1.0 / step);
    std::printf("razao passo / derivada: %.2f (meta: ate 5.0)\n", step / derivative);
    return 0;
}
