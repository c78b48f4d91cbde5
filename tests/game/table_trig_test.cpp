/*
 * Checks the sine table and the routines that read it, along with the random generator and the
 * series-based power function. The table covers a quarter turn; sine and cosine fold any angle
 * into it, and the arctangent searches by bisection using those lookups, so all three are only as
 * fine as one table step. Tests that use the table set the float mode before seeding it, because
 * building it already runs float code. Expected random values follow from the generator's modular
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/kernel/angle_functions.h"
#include "game/kernel/random.h"
#include "game/kernel/table_trig.h"
#include "tests/game/game_data_seeds.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::kPi;

namespace {

float table_entry(const uint8_t* rdram, unsigned j) { return recomp::load_f32(rdram, kSineTable + 4 * j); }

}  // namespace

TEST(SineTable, BuiltFromTheSeededStepWithFixedEnds) {
    zrv::test::GameMemory mem;
    zrv::test::set_game_float_mode();
    recomp::store_f32(mem.rdram(), kSineTable, 0.5f);  // overwritten, whatever the sine gives
    zrv::test::seed_sine_table(mem.rdram());
    EXPECT_EQ(table_entry(mem.rdram(), 0), 0.0f);
    // The equality above accepts negative zero too, so the sign is checked separately; the lookups
    // negate this entry for angles in the second half turn.
    EXPECT_FALSE(std::signbit(table_entry(mem.rdram(), 0)));
    EXPECT_EQ(table_entry(mem.rdram(), 256), 1.0f);
    // Entry j is the sine of j * pi / 512, so entry 128 is at 45 degrees.
    EXPECT_NEAR(table_entry(mem.rdram(), 128), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(table_entry(mem.rdram(), 255), std::sin(255 * kPi / 512), 1e-5);
}

TEST(TableTrig, QuadrantsAndSigns) {
    zrv::test::GameMemory mem;
    zrv::test::set_game_float_mode();
    zrv::test::seed_sine_table(mem.rdram());
    const float half_pi = static_cast<float>(kPi / 2);
    const float pi = static_cast<float>(kPi);
    struct Case {
        float angle;
        float sine, cosine;
        // State the expected sign where the result is zero, since 0.0f and -0.0f compare equal.
        // For nonzero results the sign comes from the expected value and these flags are ignored.
        bool sine_negative_zero, cosine_negative_zero;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, false, false},
        {half_pi, 1.0f, 0.0f, false, true},  // the cosine lands on entry 0 in the second half turn
        {pi, 0.0f, -1.0f, true, false},
        {-half_pi, -1.0f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        const float s = Call(mem.rdram()).arg_f12(c.angle).run(sin_from_table).f0();
        const float co = Call(mem.rdram()).arg_f12(c.angle).run(cos_from_table).f0();
        EXPECT_EQ(s, c.sine) << c.angle;
        EXPECT_EQ(std::signbit(s), c.sine ? std::signbit(c.sine) : c.sine_negative_zero) << c.angle;
        EXPECT_EQ(co, c.cosine) << c.angle;
        EXPECT_EQ(std::signbit(co), c.cosine ? std::signbit(c.cosine) : c.cosine_negative_zero) << c.angle;
    }
    // The lookup keeps 1024 positions per turn, so it is good to a table step.
    const double step = 2 * kPi / 1024;
    // Pi / 6 is position 85.33 of 1024, between two entries. Sine changes by no more than the
    // angle does, so an error under one step in the angle stays under one step in the result.
    EXPECT_NEAR(Call(mem.rdram()).arg_f12(static_cast<float>(kPi / 6)).run(sin_from_table).f0(), 0.5f, step);
    EXPECT_NEAR(Call(mem.rdram()).arg_f12(static_cast<float>(-2 * kPi / 3)).run(cos_from_table).f0(), -0.5f, step);
}

TEST(Random, SequencesFromTheGamesSeeds) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    Call(rdram).arg(1545439).run(random_seed);
    // Each draw is the state times 16807, cut to 27 bits, and becomes the new state: 1545439 *
    // 16807 = 25974193273, which leaves 70171769 modulo 2^27.
    for (uint32_t want : {70171769u, 5745647u, 64542697u, 21430783u, 81005657u}) {
        EXPECT_EQ(Call(rdram).run(random_next).v0(), want);
    }
    EXPECT_EQ(recomp::load_u32(rdram, kRandomState), 81005657u);

    Call(rdram).arg(0xFFFFFFFFu).run(random_seed);
    EXPECT_EQ(recomp::load_u32(rdram, kRandomState), 0xFFFFFFFFu);  // kept whole until the first draw
    // All bits set acts as -1, so the draw is 2^27 - 16807 = 134200921.
    EXPECT_EQ(Call(rdram).run(random_next).v0(), 134200921u);

    // Zero times the multiplier is zero, so this seed never leaves 0.
    Call(rdram).arg(0).run(random_seed);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Call(rdram).run(random_next).v0(), 0u);

    Call(rdram).arg(12345).run(random_seed);
    for (int i = 0; i < 1000; i++) {
        const uint32_t v = Call(rdram).run(random_next).v0();
        // An odd state times an odd multiplier stays odd, so an odd seed such as 12345 yields only
        // odd draws.
        ASSERT_EQ(v & 1, 1u);
        ASSERT_LT(v, 1u << 27);
    }
}

TEST(Atan2ByTable, FoldsAndBisection) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::test::set_game_float_mode();
    zrv::test::seed_sine_table(rdram);
    // K1..K6 of our own: half turn, quarter turn, quarter turn for the swap, octant start, tolerance,
    // and 0 so that a swapped octant counts back from K3.
    const float k[6] = {static_cast<float>(kPi), static_cast<float>(kPi / 2), static_cast<float>(kPi / 2),
                        static_cast<float>(kPi / 4), 1e-4f, 0.0f};
    for (int i = 0; i < 6; i++) recomp::store_f32(rdram, 0x8009A668 + 4 * i, k[i]);
    // x comes first and y second, the reverse of std::atan2. Results run from 0 up to a full turn,
    // so (0, -1) gives 3 * pi / 2 and not -pi / 2.
    auto atan2 = [&](float x, float y) { return Call(rdram).arg_f12(x).arg_f14(y).run(atan2_by_table).f0(); };

    const double step = 2 * kPi / 1024;  // what the table lookup resolves
    EXPECT_EQ(atan2(0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(atan2(1.0f, 1.0f), kPi / 4, step);
    EXPECT_NEAR(atan2(0.0f, 2.0f), kPi / 2, step);
    EXPECT_NEAR(atan2(-1.0f, 0.0f), kPi, step);
    EXPECT_NEAR(atan2(0.0f, -1.0f), 3 * kPi / 2, step);
    // Pi / 3 lies beyond the first octant, so this goes through the swap: a quarter turn minus pi
    // / 6.
    EXPECT_NEAR(atan2(1.0f, std::sqrt(3.0f)), kPi / 3, step);
    const float flat = atan2(5.0f, 0.0f);
    EXPECT_GT(flat, 0.0f);  // the bisection never reaches exactly 0
    EXPECT_LT(flat, step);
    // Every comparison with NaN is false, so the search ends at its starting angle, K4.
    EXPECT_EQ(atan2(std::nanf(""), 1.0f), k[3]);  // the first comparison stops it
}

TEST(PowSeries, RepeatedProductAndBinomialSeries) {
    zrv::test::GameMemory mem;
    auto pow = [&](float x, float n) { return Call(mem.rdram()).arg_f12(x).arg_f14(n).run(pow_series).f0(); };
    // A whole exponent needs only the repeated product, so the match is exact.
    EXPECT_EQ(pow(1.5f, 3.0f), 1.5f * 1.5f * 1.5f);
    EXPECT_EQ(pow(7.0f, 0.0f), 1.0f);
    EXPECT_NEAR(pow(1.21f, 0.5f), 1.1f, 1e-5);
    // The exponent splits into 2 and 0.5: the product gives 1.44 * 1.44 and the series supplies
    // the square root, 1.2.
    EXPECT_NEAR(pow(1.44f, 2.5f), 1.44 * 1.44 * 1.2, 1e-4);
    // The series runs in powers of x - 1 = -0.75, which shrink slowly, hence the looser tolerance.
    EXPECT_NEAR(pow(0.25f, -0.5f), 2.0f, 1e-2);
    EXPECT_GT(std::fabs(pow(4.0f, 0.5f) - 2.0f), 0.1f);  // outside 0 < x < 2 the series does not converge
}
