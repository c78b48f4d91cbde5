// A whole race, headless, on the booted kernel: a cartridge of the test kit's car (under two car ids)
// and a flat straight course, with the game data the dynamics, the tyres, the engine and the AI read.
// The front end's first state is replaced by one that sets up a race of two computer cars over one
// lap, and the race loop's entry by one that runs it and, once the results are taken, starts the exit
// fade as the results menu would. The race is over when the front end's state runs again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/call_args.h"
#include "game/career/race_setup.h"
#include "game/frontend/frontend_services.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/game_state.h"
#include "game/kernel/math_types.h"
#include "game/race/ai_driver.h"
#include "game/race/ground_slots.h"
#include "game/race/race_loop.h"
#include "game/race/race_progress.h"
#include "game/race/race_start.h"
#include "recomp/rsp/rsp_host.h"
#include "runtime/src/rsp.h"
#include "shell/options.h"
#include "shell/os_overrides.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"
#include "tests/kit/seeded_game_data.h"
#include "tests/kit/synthetic_car.h"
#include "tests/kit/synthetic_track.h"
#include "tests/race/race_cartridge.h"

namespace race_run_cases {

using namespace zrv::game;
namespace rg = zrv::game::race_globals;
namespace rs = zrv::game::race_setup;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u32;

constexpr int32_t kCarIds[2] = {4, 5};
constexpr uint32_t kCarRom = 0x200000u;
constexpr float kSecondCarSpeed = 0.75f;    // car 1's share of it (the speed table by car id)
constexpr int32_t kStepLimit = 60 * 30;     // a minute of race steps: the race steps by 1/30 s

std::atomic<int> front_end_runs{0};
std::atomic<int> fade_full_seen{0};
std::atomic<int> exit_fades_started{0};

// The shared race data, with car 1 at a share of the lines' speed.
void seed_race_data(uint8_t* rdram) {
    zrv::test::seed_race_game_data(rdram, kCarIds);
    recomp::store_f32(rdram, ai_globals::kSpeedTable + 4 * kCarIds[1], kSecondCarSpeed);
}

void run_build_rom(zrv::test::SyntheticRom& rom) {
    zrv::test::put_race_screens(rom);
    // Parts 30 to 32 are drawn as wheels 1 to 3: none may be missing.
    static zrv::test::SyntheticCar car = zrv::test::build_synthetic_car([] {
        zrv::test::CarDesign d = zrv::test::default_car_design();
        d.single_parts_present = {true, true, true};
        return d;
    }());
    uint32_t end = kCarRom;
    for (int32_t id : kCarIds) end = zrv::test::place_synthetic_car(rom, car, (end + 0xFFF) & ~0xFFFu, static_cast<uint32_t>(id));
    zrv::test::place_car_loader_data(rom, zrv::test::default_car_loader_data());
    static zrv::test::SyntheticTrack track = zrv::test::build_synthetic_track(zrv::test::straight_course_design());
    zrv::test::place_synthetic_track(rom, track, (end + 0xFFF) & ~0xFFFu, 0);
    rom.put_bytes(ai_params::kRomTable, zrv::test::full_speed_ai_block());
    zrv::test::put_seeded_game_data(rom, seed_race_data);
    // The runtime pads a stored image to whole words.
    const uint32_t size = static_cast<uint32_t>(rom.big_endian().size());
    if (size % 4 != 0) rom.put_bytes(size, std::vector<uint8_t>(4 - size % 4, 0));
}

// The front end: the first time a race of two computer cars over one lap, then only retraces.
void run_front_end(uint8_t* rdram, recomp::CpuContext* ctx) {
    if (front_end_runs++ != 0) {
        wait_vi_retrace(rdram, ctx);
        return;
    }
    for (uint32_t off = 0; off < rs::kBytes; off += 4) store_u32(rdram, rs::kCurrent + off, 0);
    store_s32(rdram, rs::kCurrent + rs::kHumanCount, 0);
    store_s32(rdram, rs::kCurrent + rs::kCarsInRace, 2);
    for (uint32_t i = 0; i < 8; i++) {
        store_s32(rdram, rs::slot_car(rs::kCurrent, i), kCarIds[i % 2]);
        store_s32(rdram, rs::slot_grid(rs::kCurrent, i), static_cast<int32_t>(i));
    }
    store_s32(rdram, rs::kCurrent + rs::kLaps, 1);
    store_s32(rdram, rs::kCurrent + rs::kGameMode, game_mode::kSingleRace);
    call_game(rdram, ctx, set_game_state, kRaceSetupState);
}

Vec3 car_position(const uint8_t* rdram, uint32_t i) { return load_vec3(rdram, car_record_at(i) + car_record::kPosition); }

// The race loop, and what the results menu does once the results are in. While the countdown holds
// the cars, how far each has moved from where the first held frame found it.
std::atomic<int> held_calls{0};
int32_t held_steps = 0;
float held_drift = 0.0f;
Vec3 held_from[2];

void run_race_loop(uint8_t* rdram, recomp::CpuContext* ctx) {
    const bool held_before = load_s32(rdram, rg::kCountdownRunning) != 0;
    if (held_before && held_calls == 0) {
        for (uint32_t i = 0; i < 2; i++) held_from[i] = car_position(rdram, i);
    }
    race_loop(rdram, ctx);
    if (held_before && load_s32(rdram, rg::kCountdownRunning) != 0) {
        held_calls++;
        held_steps = load_s32(rdram, rg::kFrameCounter) + 1;
        for (uint32_t i = 0; i < 2; i++) {
            const Vec3 now = car_position(rdram, i);
            held_drift = std::max({held_drift, std::fabs(now.x - held_from[i].x), std::fabs(now.y - held_from[i].y)});
        }
    }
    if (race_fade::value(rdram, race_fade::kLevel) >= race_fade::kFull && load_s32(rdram, rg::kFadeActive) != 0) fade_full_seen++;
    if (load_s32(rdram, rg::kResultsTaken) == 1 && load_s32(rdram, rg::kFadeActive) == 0) {
        exit_fades_started++;
        call_game(rdram, ctx, start_race_exit_fade);
    }
}

TEST(RaceRun, TwoComputerCarsRaceOneLapAndTheRaceReturnsToTheFrontEnd) {
    auto r = zrv::test::run_in_child([] {
        zrv::shell::lle_enabled = 1;
        zrv::test::KernelBootOptions options;
        options.microcode = zrv::rsp::zrv_ucode_entry;
        options.build_rom = run_build_rom;
        options.replacements = {{kFrontEndEntry, run_front_end}, {kRaceLoopState, run_race_loop}};
        uint8_t* rdram = zrv::test::boot_kernel(options);
        if (rdram == nullptr) return 2;
        // Only a guard against a race that never ends: the checks below count steps, not time.
        const bool back = zrv::test::wait_for([] { return front_end_runs.load() >= 2; }, 500.0);
        int failures = 0;
        auto check = [&](bool ok, const char* what) {
            if (!ok) {
                std::printf("falhou: %s\n", what);
                failures++;
            }
        };
        const int32_t steps = load_s32(rdram, rg::kFrameCounter);
        std::printf("passos %d, de volta %d\n", steps, back ? 1 : 0);
        check(back, "the front end's state runs again");
        check(steps > 0 && steps < kStepLimit, "the race ends within a minute of steps");
        // The held cars settle on their springs and rock against their brakes by a few thousandths.
        std::printf("contagem: %d passos, deriva %.4f\n", held_steps, static_cast<double>(held_drift));
        check(held_drift < 0.05f, "the cars stand still through the countdown");
        // The clock runs from 7 s and lets the cars go below 1 s: some 180 steps of 1/30 s.
        check(held_steps >= 170 && held_steps <= 181, "the countdown holds them six seconds");
        const uint32_t course = race_course::kState;
        check(load_s32(rdram, car_record_at(0) + car_progress::kLapCount) == 1, "car 0 drives its lap");
        check(load_s32(rdram, course + race_course::kFinished) >= 1 &&
                  load_u32(rdram, course + race_course::kRaceOrder) == car_record_at(0),
              "car 0 finishes first");
        check(load_s32(rdram, rg::kResultsTaken) == 1 && exit_fades_started.load() == 1, "the results taken, one exit fade");
        check(load_s32(rdram, rg::kFinishOrder) == 0 && load_s32(rdram, rg::kFinishOrder + 4) == 1, "the finish order");
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t e = race_results::entry(i);
            std::printf("carro %u: tempo %.2f, posicao %d, x %.2f\n", i, static_cast<double>(load_f32(rdram, e + race_results::kRaceTime)),
                        load_s32(rdram, e + race_results::kPosition), static_cast<double>(car_position(rdram, i).x));
            check(load_f32(rdram, e + race_results::kRaceTime) > 0.0f, "a race time for each car");
            check(load_s32(rdram, e + race_results::kPosition) == static_cast<int32_t>(i), "each car's final position");
        }
        // The results page brings each time to hundredths on its own.
        check(std::fabs(load_f32(rdram, race_results::entry(0) + race_results::kLapTimes) -
                        load_f32(rdram, race_results::entry(0) + race_results::kRaceTime)) < 0.011f,
              "the winner's one lap is its race time");
        check(fade_full_seen.load() > 0, "the fade reached full black");
        std::fflush(stdout);
        return failures;
    }, 540);
    EXPECT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace race_run_cases
