// One car_dynamics_step of a car resting on a two-triangle floor at a quarter of a 60 Hz frame (the
// automatic method then takes the four-stage one), against one car_body_derivatives of the same state,
// in the same run. A step is one pass: the start derivative, three more in the integrator, then the
// limits, the commit and the ground contact; the ratio shows what the step costs beyond them.
#include <xmmintrin.h>

#include <chrono>
#include <cstdio>

#include "game/call_args.h"
#include "game/race/car_dynamics.h"
#include "game/race/race_loop.h"
#include "n64os/src/host/host_os.h"
#include "runtime/src/cpu_context.h"
#include "tests/kit/test_code_table.h"
#include "tests/race/car_body_fixture.h"

namespace {

using namespace zrv::game;
namespace fx = zrv::test::car_body_fixture;

constexpr uint32_t kStackTop = 0x80380000u;
constexpr uint32_t kCar = kCarRecords;
constexpr uint32_t kDydt = 0x80250000u;

template <class Step>
double seconds_per_call(int calls, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; k++) step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

int main() {
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as game threads run
    auto* rdram = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    n64os::host::commit_memory(rdram, recomp::kGameMemoryCommit);
    zrv::test::install_test_functions({{dynamics_globals::kDerivativesAddress, car_body_derivatives}});
    recomp::CpuContext ctx;
    recomp::reset_context(&ctx);
    ctx.r29 = recomp::sign_extend(kStackTop);

    fx::seed_constants(rdram);
    fx::build_floor(rdram);
    fx::place_car(rdram, &ctx, kCar, 0.0f, 0.0f, 0.0f);
    const uint32_t body = kCar + car_record::kBody;
    recomp::store_u32(rdram, dynamics_globals::kCurrentBody, body);
    recomp::store_f32(rdram, dynamics_globals::kStepTime, 1.0f / 240.0f);

    constexpr int kCalls = 200000;
    const double derivative = seconds_per_call(kCalls, [&] {
        set_arg_f12(&ctx, 0.0f);
        set_arg(rdram, &ctx, 1, body);
        set_arg(rdram, &ctx, 2, kDydt);
        car_body_derivatives(rdram, &ctx);
    });
    const double step = seconds_per_call(kCalls, [&] { call_game(rdram, &ctx, car_dynamics_step, kCar); });
    std::printf("car_body_derivatives: %.0f por segundo\n", 1.0 / derivative);
    std::printf("car_dynamics_step (quatro estagios): %.0f por segundo\n", 1.0 / step);
    std::printf("razao passo / derivada: %.2f (meta: ate 5.0)\n", step / derivative);
    return 0;
}
