#pragma once
// What the car benchmarks share: game memory as the runtime lays it out, the float mode of game
// threads, a context with its stack, the derivative routine where the integrators look it up, and the
// timing of a repeated call.
#include <xmmintrin.h>

#include <chrono>

#include "common/cpu_context.h"
#include "game/race/car_dynamics.h"
#include "n64os/src/host/host_os.h"
#include "tests/kit/test_code_table.h"

namespace zrv::bench {

struct CarBench {
    uint8_t* rdram;
    recomp::CpuContext ctx;

    explicit CarBench(uint32_t stack_top = 0x80380000u) {
        _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as game threads run
        rdram = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
        n64os::host::commit_memory(rdram, recomp::kGameMemoryCommit);
        zrv::test::install_test_functions({{game::dynamics_globals::kDerivativesAddress, game::car_body_derivatives}});
        recomp::reset_context(&ctx);
        ctx.r29 = recomp::sign_extend(stack_top);
    }
};

template <class Step>
double seconds_per_call(int calls, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; k++) step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace zrv::bench
