// One ai_step_all for seven AI-driven cars (with an eighth, human-driven car among them) on an oval
// racing line over the dynamics fixture's floor, against one full-step car_dynamics_step of each of
// the same seven cars, in the same run. The AI pass should cost at most a fifth of the dynamics of
// the cars it drives.
#include <cmath>
#include <cstdio>

#include "bench/car_bench_setup.h"
#include "common/cpu_context.h"
#include "game/call_args.h"
#include "game/race/ai_driver.h"
#include "game/race/car_dynamics.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"
#include "game/race/race_services.h"
#include "game/race/track_data.h"
#include "tests/race/ai_fixture.h"
#include "tests/race/car_body_fixture.h"

namespace {

using namespace zrv::game;
namespace fx = zrv::test::car_body_fixture;

constexpr uint32_t kStackTop = 0x80380000u;
constexpr uint32_t kLine = 0x80260000u;
constexpr int32_t kLinePoints = 60;
constexpr uint32_t kCars = 8;

// An oval of 150 by 80 units as one racing-line node ringed to itself, for all three lanes.
void build_oval(uint8_t* rdram) {
    namespace rl = racing_line_node;
    recomp::store_u32(rdram, kLine + rl::kNext, kLine);
    recomp::store_u32(rdram, kLine + rl::kPrev, kLine);
    recomp::store_s32(rdram, kLine + rl::kSegments, kLinePoints);
    recomp::store_f32(rdram, kLine + rl::kSpeed, 20.0f);
    for (int32_t k = 0; k <= kLinePoints; k++) {
        const double a = 2.0 * 3.14159265358979 * k / kLinePoints;
        store_vec2(rdram, kLine + rl::kPoints + 8 * static_cast<uint32_t>(k),
                   {static_cast<float>(150.0 * std::cos(a)), static_cast<float>(80.0 * std::sin(a))});
    }
    const uint32_t track = recomp::load_u32(rdram, track_state::kAddress);
    for (uint32_t lane = 0; lane < 3; lane++) {
        recomp::store_u32(rdram, track + track_data::kRacingLineParts + track_part::kRacingLineBytes * lane + track_part::kChainHead,
                          kLine);
    }
}

}  // namespace

int main() {
    zrv::bench::CarBench bench(kStackTop);
    uint8_t* rdram = bench.rdram;
    recomp::CpuContext& ctx = bench.ctx;

    fx::seed_constants(rdram);
    fx::seed_drive_data(rdram);
    fx::build_floor(rdram);
    fx::seed_car_parameters(rdram, 3);
    zrv::test::seed_ai_constants(rdram);
    build_oval(rdram);
    init_spline_basis(rdram, &ctx);
    recomp::store_s32(rdram, kCarCount, static_cast<int32_t>(kCars));
    recomp::store_s32(rdram, race_setup::kCurrent + race_setup::kHumanCount, 1);
    recomp::store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
    for (uint32_t i = 0; i < kCars; i++) {
        recomp::store_s32(rdram, race_setup::slot_car(race_setup::kCurrent, i), 3);
        const uint32_t p = ai_params::entry(i);
        for (uint32_t f : {ai_params::kSpeedEarly, ai_params::kSpeedLate, ai_params::kThrottleFirst, ai_params::kThrottleSecond,
                           ai_params::kThrottleLast}) {
            recomp::store_f32(rdram, p + f, 1.0f);
        }
    }
    // Car 0 is the human's; the others drive. Each starts on the line, heading along it.
    for (uint32_t i = 0; i < kCars; i++) {
        const uint32_t car = car_record_at(i);
        call_game(rdram, &ctx, car_record_init, car);
        recomp::store_s32(rdram, car + car_ai::kIndex, static_cast<int32_t>(i));
        const uint32_t at = kLine + racing_line_node::kPoints + 8 * (7 * i), next = at + 8;
        const Vec2 a = load_vec2(rdram, at), b = load_vec2(rdram, next);
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        store_vec3(rdram, car + car_record::kForward, {dx / len, dy / len, 0.0f});
        store_vec3(rdram, car + car_record::kLeft, {-dy / len, dx / len, 0.0f});
        store_vec3(rdram, car + car_record::kPosition, {a.x, a.y, 0.0f});
        call_game(rdram, &ctx, car_dynamics_init, car + car_record::kBody, car + car_record::kMatrix, 3u);
        call_game(rdram, &ctx, car_post_dynamics, car);
        if (i != 0) {
            recomp::store_s32(rdram, car + car_record::kAiDriven, 1);
            call_game(rdram, &ctx, ai_car_init, car);
        }
    }
    recomp::store_f32(rdram, dynamics_globals::kStepTime, 1.0f / 60.0f);

    constexpr int kCalls = 20000;
    const double ai_pass = zrv::bench::seconds_per_call(kCalls, [&] { ai_step_all(rdram, &ctx); });
    const double dynamics = zrv::bench::seconds_per_call(kCalls, [&] {
        for (uint32_t i = 1; i < kCars; i++) call_game(rdram, &ctx, car_dynamics_step, car_record_at(i));
    });
    std::printf("ai_step_all (7 carros da IA): %.2f us\n", ai_pass * 1e6);
    std::printf("car_dynamics_step dos mesmos 7 carros (passo inteiro): %.2f us\n", dynamics * 1e6);
    std::printf("razao IA / dinamica: %.3f (meta: ate 0.2)\n", ai_pass / dynamics);
    return 0;
}
