#pragma once
// A career over synthetic tables: game memory with the code table loaded, the image's career tables
// seeded with values of our own (tests/game/game_data_seeds.h), and calls of game functions by their
// game addresses.
#include <gtest/gtest.h>

#include <initializer_list>

#include "game/career/career_layout.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/code_table.h"
#include "game/frontend/frontend_words.h"
#include "runtime/src/overlays.h"
#include "tests/game/game_data_seeds.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

constexpr uint32_t C = game::kCareerState;
constexpr uint32_t R = game::race_setup::kCurrent;
constexpr uint32_t S = game::race_setup::kNext;

inline uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
inline uint32_t team(int32_t t) { return C + game::career::kTeams + game::career_team::kBytes * u(t); }
inline uint32_t car(int32_t i) { return C + game::career::kCars + game::career_car::kBytes * u(i); }
inline uint32_t course(int32_t i) { return C + game::career::kCourses + game::career_course::kBytes * u(i); }
inline uint32_t series(int32_t id) { return C + game::career::kFirstSetSeries + game::career_series::kBytes * u(id); }
inline uint32_t slot(int32_t s) { return C + game::career::kSlots + game::career::kSlotBytes * u(s); }

struct CareerFixture : ::testing::Test {
    GameMemory mem;
    uint8_t* rdram = mem.rdram();

    static void SetUpTestSuite() {
        game::register_code_table();
        recomp::init_overlays();
        recomp::load_overlays(game::kCodeRomAddr, static_cast<int32_t>(game::kCodeRamAddr), 0x100000);
    }

    // Calls the function entered at `addr` with word arguments; v0.
    uint32_t at(uint32_t addr, std::initializer_list<uint32_t> args) {
        Call c(rdram);
        for (uint32_t a : args) c.arg(a);
        return c.run(recomp::get_function(static_cast<int32_t>(addr))).v0();
    }
    int32_t word(uint32_t addr) const { return static_cast<int32_t>(recomp::load_u32(rdram, addr)); }
    void set(uint32_t addr, int32_t v) { recomp::store_u32(rdram, addr, u(v)); }
    uint8_t byte(uint32_t addr) const { return recomp::load_u8(rdram, addr); }
    void set_byte(uint32_t addr, uint8_t v) { recomp::store_u8(rdram, addr, v); }
    float real(uint32_t addr) const { return recomp::load_f32(rdram, addr); }
    void set_real(uint32_t addr, float v) { recomp::store_f32(rdram, addr, v); }

    // T[i] = 1000 (i + 1): rank 31 below 1,000 points, rank 1 from 30,000.
    void seed_ascending_ranks() {
        for (int32_t i = 0; i < 31; i++) set(game::game_tables::kRankThresholds + 4 * u(i), 1000 * (i + 1));
    }
    // The career as the game starts it: career_init over the seeded tables, the first set active.
    void start_career() {
        seed_career_tables(rdram);
        set(game::frontend_words::kSeriesSetSelector, 1);
        at(0x80065040, {C});
    }
};

}  // namespace zrv::test
