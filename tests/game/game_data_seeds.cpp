#include "tests/game/game_data_seeds.h"

#include <limits>

#include "game/kernel/angle_functions.h"
#include "runtime/src/game_memory.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

void seed_sdk_trig_constants(uint8_t* rdram) {
    // sin t = t + t^3 (s1 + t^2 (s2 + ...)): the Taylor coefficients; the cosine reuses them on a
    // quarter-turn shifted argument.
    const double coefficients[5] = {1.0, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
    // pi in two parts: a 24-bit head (n x head is exact) and the rest.
    const double pi_head = static_cast<double>(static_cast<float>(kPi));
    const double pi_tail = kPi - pi_head;
    for (uint32_t table : {0x800A19A0u, 0x800A19F0u}) {
        for (int i = 0; i < 5; i++) recomp::store_f64(rdram, table + 8 * i, coefficients[i]);
    }
    for (uint32_t reduce : {0x800A19C8u, 0x800A1A18u}) {
        recomp::store_f64(rdram, reduce, 1.0 / kPi);
        recomp::store_f64(rdram, reduce + 8, pi_head);
        recomp::store_f64(rdram, reduce + 16, pi_tail);
    }
    recomp::store_f32(rdram, 0x800A19E0, 0.0f);
    recomp::store_f32(rdram, 0x800A1A30, 0.0f);
    recomp::store_f32(rdram, 0x800A1AC0, std::numeric_limits<float>::quiet_NaN());
}

void seed_sine_table(uint8_t* rdram) {
    seed_sdk_trig_constants(rdram);
    recomp::store_f32(rdram, 0x8009A660, static_cast<float>(kPi / 512.0));
    Call(rdram).run(game::build_sine_table);
}

}  // namespace zrv::test
