/*
 * Gives each geometry test its own game memory and sets the game's float mode before the test body
 * runs. The helpers move vectors and matrices between C++ values and game memory, so a test places
 * its inputs, calls a routine by address and compares what it reads back.
 */
#pragma once
// Game memory with the geometry routines' game data seeded by the test, and small helpers to lay out
// vectors and matrices in it.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "common/game_memory.h"
#include "game/kernel/math_types.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

using Mtx = std::array<float, 16>;

class GeometryTest : public ::testing::Test {
protected:
    GeometryTest() : rdram(mem.rdram()) {}
    void SetUp() override { set_game_float_mode(); }

    uint32_t put_vec3(uint32_t addr, float x, float y, float z) {
        game::store_vec3(rdram, addr, {x, y, z});
        return addr;
    }
    game::Vec3 vec3_at(uint32_t addr) const { return game::load_vec3(rdram, addr); }
    uint32_t put_mtx(uint32_t addr, const Mtx& m) {
        for (unsigned k = 0; k < 16; k++) game::store_mtx(rdram, addr, k, m[k]);
        return addr;
    }
    Mtx mtx_at(uint32_t addr) const {
        Mtx m;
        for (unsigned k = 0; k < 16; k++) m[k] = game::load_mtx(rdram, addr, k);
        return m;
    }
    void put_floats(uint32_t addr, std::initializer_list<float> values) {
        for (float f : values) {
            recomp::store_f32(rdram, addr, f);
            addr += 4;
        }
    }

    // Must stay declared before rdram: members are initialised in declaration order, and the
    // constructor takes the pointer from mem.
    GameMemory mem;
    uint8_t* rdram;
};

// Exact comparison, for results without rounding; 0 and -0 count as equal.
inline void expect_vec3_eq(const game::Vec3& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

inline void expect_vec3_near(const game::Vec3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace zrv::test
