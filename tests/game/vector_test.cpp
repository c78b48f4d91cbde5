/*
 * Runs the game's vec2 and vec3 routines on operands placed in game memory and compares the
 * results with hand-worked values. A check stores its operands, passes their addresses and raw
 * float bits through a Call in the routine's argument order, then reads the destination back or
 * takes a scalar from f0. The same few slots are reused within a test, so a routine that writes to
 * an input slot changes what later checks read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/kernel/math_types.h"
#include "game/kernel/vec2.h"
#include "game/kernel/vec3.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

constexpr uint32_t kA = 0x80200000u;
constexpr uint32_t kB = 0x80200010u;
constexpr uint32_t kVecDst = 0x80200020u;

// Compares without tolerance, so a result one rounding step off fails. Float equality lets -0
// match +0 but never matches a NaN, which is why NaN results are checked with isnan instead.
void expect_vec3(const uint8_t* rdram, uint32_t addr, Vec3 want) {
    const Vec3 v = load_vec3(rdram, addr);
    EXPECT_EQ(v.x, want.x);
    EXPECT_EQ(v.y, want.y);
    EXPECT_EQ(v.z, want.z);
}

}  // namespace

TEST(Vec3, NormaliseFallsBackToUpOnlyForExactZero) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::test::set_game_float_mode();

    store_vec3(rdram, kA, {0.0f, 0.0f, 0.0f});
    Call(rdram).arg(kVecDst).arg(kA).run(vec3_normalize);
    expect_vec3(rdram, kVecDst, {0.0f, 0.0f, 1.0f});

    // Negative zeros square to +0, so this length is zero too and the up vector replaces the
    // input.
    store_vec3(rdram, kA, {-0.0f, 0.0f, -0.0f});
    Call(rdram).arg(kA).run(vec3_normalize_in_place);
    expect_vec3(rdram, kA, {0.0f, 0.0f, 1.0f});

    store_vec3(rdram, kA, {3.0f, 0.0f, 4.0f});
    Call(rdram).arg(kVecDst).arg(kA).run(vec3_normalize);
    // The length is 5. The expected values multiply by the rounded reciprocal because the
    // comparison is exact.
    const float r = 1.0f / 5.0f;
    expect_vec3(rdram, kVecDst, {3.0f * r, 0.0f, 4.0f * r});

    store_vec3(rdram, kA, {1.0f, 1.0f, 1.0f});
    Call(rdram).arg(kVecDst).arg(kA).arg(kA).run(vec3_direction);
    expect_vec3(rdram, kVecDst, {0.0f, 0.0f, 1.0f});

    // A NaN length is "not zero": the components become NaN instead of the fallback.
    store_vec3(rdram, kA, {std::nanf(""), 0.0f, 0.0f});
    Call(rdram).arg(kVecDst).arg(kA).run(vec3_normalize);
    // z went in as 0, and 0 times NaN is NaN; the fallback would have left 1 here.
    EXPECT_TRUE(std::isnan(load_vec3(rdram, kVecDst).z));

    store_vec2(rdram, kA, {1.0f, 1.0f});
    Call(rdram).arg(kVecDst).arg(kA).arg(kA).run(vec2_direction);
    EXPECT_EQ(load_vec2(rdram, kVecDst).x, 0.0f);
    EXPECT_EQ(load_vec2(rdram, kVecDst).y, 1.0f);

    store_vec2(rdram, kA, {0.0f, 0.0f});
    Call(rdram).arg(kA).run(vec2_normalize_in_place);
    EXPECT_EQ(load_vec2(rdram, kA).y, 1.0f);

    store_vec2(rdram, kA, {0.0f, -2.0f});
    Call(rdram).arg(kVecDst).arg(kA).run(vec2_normalize);
    EXPECT_EQ(load_vec2(rdram, kVecDst).y, -1.0f);
}

TEST(Vec3, ArithmeticInTheGamesOrder) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    store_vec3(rdram, kA, {1.0f, 2.0f, 3.0f});
    store_vec3(rdram, kB, {4.0f, 5.0f, 6.0f});

    // The cross product reads both inputs before writing, so dst may be an input.
    Call(rdram).arg(kA).arg(kA).arg(kB).run(vec3_cross);
    expect_vec3(rdram, kA, {2.0f * 6.0f - 3.0f * 5.0f, 3.0f * 4.0f - 1.0f * 6.0f, 1.0f * 5.0f - 2.0f * 4.0f});

    // The cross product left (-3, 6, -3) in kA, so the input has to be stored again.
    store_vec3(rdram, kA, {1.0f, 2.0f, 3.0f});
    // The weight belongs to the first operand: 1 returns kA and 0 returns kB.
    Call(rdram).arg(kVecDst).arg(kA).arg(kB).arg_float_bits(1.0f).run(vec3_lerp);
    expect_vec3(rdram, kVecDst, {1.0f, 2.0f, 3.0f});
    Call(rdram).arg(kVecDst).arg(kA).arg(kB).arg_float_bits(0.0f).run(vec3_lerp);
    expect_vec3(rdram, kVecDst, {4.0f, 5.0f, 6.0f});
    Call(rdram).arg(kVecDst).arg(kA).arg(kB).run(vec3_midpoint);
    expect_vec3(rdram, kVecDst, {2.5f, 3.5f, 4.5f});

    Call(rdram).arg(kVecDst).arg(kA).arg(kB).arg_float_bits(2.0f).run(vec3_add_scaled);
    expect_vec3(rdram, kVecDst, {9.0f, 12.0f, 15.0f});
    Call(rdram).arg(kVecDst).arg(kB).arg_float_bits(4.0f).run(vec3_div);
    expect_vec3(rdram, kVecDst, {1.0f, 1.25f, 1.5f});
    Call(rdram).arg(kVecDst).arg(kB).run(vec3_negate);
    expect_vec3(rdram, kVecDst, {-4.0f, -5.0f, -6.0f});
    Call(rdram).arg(kVecDst).arg_float_bits(7.0f).arg_float_bits(8.0f).arg_float_bits(9.0f).run(vec3_set);
    expect_vec3(rdram, kVecDst, {7.0f, 8.0f, 9.0f});

    EXPECT_EQ(Call(rdram).arg(kA).arg(kB).run(vec3_dot).f0(), 32.0f);
    EXPECT_EQ(Call(rdram).arg(kA).arg(kB).run(vec3_distance_sq).f0(), 27.0f);
    store_vec3(rdram, kA, {3.0f, 4.0f, 12.0f});
    EXPECT_EQ(Call(rdram).arg(kA).run(vec3_length).f0(), 13.0f);
    EXPECT_EQ(Call(rdram).arg(kA).run(vec3_length_sq).f0(), 169.0f);

    // This routine takes its operand in f0, so the Call is kept in a variable and the register
    // filled before the run.
    Call neg(rdram);
    neg.ctx.f0.fl = -4.0f;
    EXPECT_TRUE(std::isnan(neg.run(vec_sqrt_tail).f0()));
}

TEST(Vec2, ArithmeticInTheGamesOrder) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    store_vec2(rdram, kA, {1.0f, 2.0f});
    store_vec2(rdram, kB, {4.0f, 6.0f});
    EXPECT_EQ(Call(rdram).arg(kA).arg(kB).run(vec2_cross).f0(), 1.0f * 6.0f - 4.0f * 2.0f);
    EXPECT_EQ(Call(rdram).arg(kA).arg(kB).run(vec2_dot).f0(), 16.0f);
    EXPECT_EQ(Call(rdram).arg(kA).arg(kB).run(vec2_distance).f0(), 5.0f);
    Call(rdram).arg(kVecDst).arg(kA).run(vec2_perp_ccw);
    EXPECT_EQ(load_vec2(rdram, kVecDst).x, -2.0f);
    EXPECT_EQ(load_vec2(rdram, kVecDst).y, 1.0f);
    // (1, 2) becomes (2, -1). If x were overwritten before it was read, y would come out as -2.
    Call(rdram).arg(kA).arg(kA).run(vec2_perp_cw);  // in place
    EXPECT_EQ(load_vec2(rdram, kA).x, 2.0f);
    EXPECT_EQ(load_vec2(rdram, kA).y, -1.0f);
    // Starts from the (2, -1) just left in kA: 2 + 0.5 * 4 = 4 and -1 + 0.5 * 6 = 2.
    Call(rdram).arg(kA).arg(kB).arg_float_bits(0.5f).run(vec2_add_scaled_in_place);
    EXPECT_EQ(load_vec2(rdram, kA).x, 4.0f);
    EXPECT_EQ(load_vec2(rdram, kA).y, 2.0f);
}
