/*
 * Runs the game's trigonometry, square root and matrix routines against emulated console memory
 * and checks the results numerically, often bit for bit. Call places arguments where the console's
 * calling convention expects them, runs one routine, and exposes its return registers; matrices
 * and vectors pass through memory at fixed addresses. The fixture sets the float mode and seeds
 * the trig constants before each test body, so a body that stores its own constant replaces what
 * the routine will read. Tests that need a degree factor store it themselves before the call.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/kernel/math_types.h"
#include "game/sdk/sdk_matrix.h"
#include "game/sdk/sdk_trig.h"
#include "tests/game/game_data_seeds.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::kPi;

namespace {

// Each matrix takes 64 bytes (0x40), float or fixed, so these buffers sit side by side without
// overlapping. The tests put small operands from 0x80200300 upward, clear of all five.
constexpr uint32_t kM = 0x80200000u;
constexpr uint32_t kM2 = 0x80200040u;
constexpr uint32_t kOut = 0x80200080u;
constexpr uint32_t kFixed = 0x80200100u;
constexpr uint32_t kFixed2 = 0x80200140u;

// The sin and cos members run the game's routines and hide the C library names inside a test body,
// which is why reference values are written as std::sin and std::cos.
class SdkMath : public ::testing::Test {
protected:
    void SetUp() override {
        zrv::test::set_game_float_mode();
        zrv::test::seed_sdk_trig_constants(rdram);
    }
    float sin(float x) { return Call(rdram).arg_f12(x).run(sin_f).f0(); }
    float cos(float x) { return Call(rdram).arg_f12(x).run(cos_f).f0(); }
    // Fills elements in order from 0; a list shorter than 16 leaves the remaining elements as they
    // were.
    void store_all(uint32_t m, std::initializer_list<float> values) {
        unsigned k = 0;
        for (float v : values) store_mtx(rdram, m, k++, v);
    }

    // Must stay declared before rdram, whose initialiser calls into it; members are initialised in
    // declaration order.
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
};

}  // namespace

TEST_F(SdkMath, SineAndCosineFromTheSeededPolynomials) {
    for (double x : {0.1, 0.5, 1.0, 1.4, 2.0, 3.0, 5.5, -4.0, 100.0, 1000.0}) {
        // Both sides receive the argument already rounded to float, so the tolerance measures the
        // routine and not the rounding of a value such as 0.1.
        EXPECT_NEAR(sin(static_cast<float>(x)), std::sin(static_cast<float>(x)), 1e-5) << x;
        EXPECT_NEAR(cos(static_cast<float>(x)), std::cos(static_cast<float>(x)), 1e-5) << x;
    }
}

TEST_F(SdkMath, SineSmallArgumentsAndSymmetry) {
    for (float x : {0.0f, -0.0f, 1e-5f, -1e-5f, 2.4e-4f}) {
        // Bits are compared because 0.0f == -0.0f holds as floats, and a lost sign on negative
        // zero would go unnoticed.
        EXPECT_EQ(std::bit_cast<uint32_t>(sin(x)), std::bit_cast<uint32_t>(x)) << x;
    }
    // Multiplying by 1.37 samples every magnitude about evenly, from 0.001 to roughly 2.2e8, which
    // stays below the 2^28 limit. ASSERT stops at the first mismatch.
    for (float x = 0.001f; x < 3.0e8f; x *= 1.37f) {
        ASSERT_EQ(std::bit_cast<uint32_t>(sin(-x)), std::bit_cast<uint32_t>(-sin(x))) << x;
        ASSERT_EQ(std::bit_cast<uint32_t>(cos(-x)), std::bit_cast<uint32_t>(cos(x))) << x;
    }
}

TEST_F(SdkMath, HugeInfiniteAndNanArgumentsReturnGameData) {
    // Three distinct markers reveal which memory word a result was read from: one for sine, one
    // for cosine, and one that both share for NaN.
    recomp::store_f32(rdram, 0x800A19E0, 123.0f);
    recomp::store_f32(rdram, 0x800A1A30, 456.0f);
    recomp::store_f32(rdram, 0x800A1AC0, 789.0f);
    const float inf = INFINITY;
    for (float x : {268435456.0f, -268435456.0f, 1e30f, inf, -inf}) {
        EXPECT_EQ(sin(x), 123.0f) << x;
        EXPECT_EQ(cos(x), 456.0f) << x;
    }
    EXPECT_EQ(sin(NAN), 789.0f);
    EXPECT_EQ(cos(NAN), 789.0f);
    // Floats in this range are 16 apart, so 2^28 - 16 is the largest argument below the limit.
    EXPECT_NE(sin(268435440.0f), 123.0f);  // just below 2^28: computed
}

TEST_F(SdkMath, SineReductionRoundsHalvesAwayFromZero) {
    // With a reduction multiplier of 1, y = x: 2.5 gives n = 3 (odd: the result is negated) and -2.5
    // gives n = -3; a step of 1 and no tail leaves t = x - n, here -0.5 and 0.5.
    recomp::store_f64(rdram, 0x800A19C8, 1.0);
    recomp::store_f64(rdram, 0x800A19D0, 1.0);
    recomp::store_f64(rdram, 0x800A19D8, 0.0);
    // For 2.5 the polynomial sees -0.5 and the odd n flips the sign, giving +sin(0.5); for -2.5 it
    // sees 0.5 and the flip gives -sin(0.5).
    const float at_half = static_cast<float>(std::sin(0.5));
    EXPECT_NEAR(sin(2.5f), at_half, 1e-6);
    EXPECT_NEAR(sin(-2.5f), -at_half, 1e-6);
}

TEST_F(SdkMath, SqrtAndNormalise) {
    EXPECT_EQ(Call(rdram).arg_f12(16.0f).run(sqrt_f).f0(), 4.0f);
    EXPECT_TRUE(std::isnan(Call(rdram).arg_f12(-1.0f).run(sqrt_f).f0()));
    const uint32_t v = 0x80200300u;
    store_vec3(rdram, v, {0.0f, 3.0f, 4.0f});
    Call(rdram).arg(v).arg(v + 4).arg(v + 8).run(normalize_xyz);
    // Written as a product with the reciprocal length because the comparison is exact, and a plain
    // division may round differently.
    EXPECT_EQ(load_vec3(rdram, v).y, 3.0f * (1.0f / 5.0f));
    EXPECT_EQ(load_vec3(rdram, v).z, 4.0f * (1.0f / 5.0f));
    // A zero length has an infinite reciprocal, and 0 times infinity is NaN.
    store_vec3(rdram, v, {0.0f, 0.0f, 0.0f});
    Call(rdram).arg(v).arg(v + 4).arg(v + 8).run(normalize_xyz);
    EXPECT_TRUE(std::isnan(load_vec3(rdram, v).x));  // no guard, as on the console
}

TEST_F(SdkMath, FixedFromFloatTruncatesIntoSplitHalves) {
    store_all(kM, {1.0f, -0.5f, 0.99999f, -0.99999f, 32767.5f, -32768.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Call(rdram).arg(kM).arg(kFixed).run(mtx_fixed_from_float);
    struct Want {
        unsigned k;
        uint16_t integer, fraction;
    };
    // Each value is scaled by 65536, truncated toward zero, and split into two 16-bit halves. -0.5
    // becomes -32768 = 0xFFFF8000, so the integer half is 0xFFFF and the fraction 0x8000; -0.99999
    // becomes -65535 = 0xFFFF0001.
    const Want wants[] = {{0, 0x0001, 0x0000}, {1, 0xFFFF, 0x8000}, {2, 0x0000, 0xFFFF},
                          {3, 0xFFFF, 0x0001}, {4, 0x7FFF, 0x8000}, {5, 0x8000, 0x0000}};
    for (const Want& w : wants) {
        EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_int(w.k)), w.integer) << w.k;
        EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_frac(w.k)), w.fraction) << w.k;
    }
    // And back: each element truncated toward zero to a multiple of 2^-16.
    Call(rdram).arg(kOut).arg(kFixed).run(mtx_float_from_fixed);
    EXPECT_EQ(load_mtx(rdram, kOut, 0), 1.0f);
    EXPECT_EQ(load_mtx(rdram, kOut, 1), -0.5f);
    EXPECT_EQ(load_mtx(rdram, kOut, 2), std::trunc(0.99999f * 65536.0f) / 65536.0f);
    EXPECT_EQ(load_mtx(rdram, kOut, 3), -std::trunc(0.99999f * 65536.0f) / 65536.0f);
    EXPECT_EQ(load_mtx(rdram, kOut, 4), 32767.5f);
}

TEST_F(SdkMath, PerspectiveNormalisationValue) {
    recomp::store_f64(rdram, 0x800A1990, kPi / 180.0);  // degrees to radians, our own factor
    const uint32_t norm = 0x80200300u;
    struct Case {
        float near_z, far_z;
        uint16_t value;
    };
    // The value is 131072 / (near + far), truncated and held within 1 to 0xFFFF. 1 + 3 gives 32768
    // and 16 + 4096 gives 31 (from 31.87); a sum of 2 would give 65536 and is capped, while 200000
    // would give 0 and is raised to 1.
    const Case cases[] = {{1.0f, 1.0f, 0xFFFF}, {1.0f, 3.0f, 32768}, {10.0f, 199990.0f, 1}, {0.5f, 1.0f, 0xFFFF},
                          {16.0f, 4096.0f, 31}};
    for (const Case& c : cases) {
        // The marker proves that each call writes the halfword, instead of leaving the previous
        // case's result in place.
        recomp::store_u16(rdram, norm, 0x1234);
        // Floats that follow an integer argument travel as raw bits in integer registers or on the
        // stack, hence arg_float_bits. The order is matrix, norm address, field of view, aspect,
        // near, far, scale.
        Call(rdram)
            .arg(kM).arg(norm).arg_float_bits(60.0f).arg_float_bits(4.0f / 3.0f)
            .arg_float_bits(c.near_z).arg_float_bits(c.far_z).arg_float_bits(1.0f)
            .run(mtx_perspective_f);
        EXPECT_EQ(recomp::load_u16(rdram, norm), c.value) << c.near_z + c.far_z;
    }
    recomp::store_u16(rdram, norm, 0x1234);
    // A norm address of 0 means the caller doesn't want the value, so the marker must survive.
    Call(rdram)
        .arg(kM).arg(0).arg_float_bits(60.0f).arg_float_bits(1.0f)
        .arg_float_bits(1.0f).arg_float_bits(3.0f).arg_float_bits(2.0f)
        .run(mtx_perspective_f);
    EXPECT_EQ(recomp::load_u16(rdram, norm), 0x1234);
    // The matrix, scaled by 2: cot(30 deg) = sqrt(3).
    EXPECT_NEAR(load_mtx(rdram, kM, 0), 2 * std::sqrt(3.0), 1e-4);
    // With near 1 and far 3, element 10 is (near + far) / (near - far) and element 14 is 2 * near
    // * far / (near - far), both then scaled by 2: -4 and -6.
    EXPECT_EQ(load_mtx(rdram, kM, 10), 2 * (4.0f / -2.0f));
    EXPECT_EQ(load_mtx(rdram, kM, 11), -2.0f);
    EXPECT_EQ(load_mtx(rdram, kM, 14), 2 * (6.0f / -2.0f));
    EXPECT_EQ(load_mtx(rdram, kM, 15), 0.0f);
}

TEST_F(SdkMath, ViewReflectAxesBytes) {
    const uint32_t axes = 0x80200300u;
    // Prefilling all 32 bytes lets the later checks tell bytes written as zero from bytes left
    // alone.
    for (uint32_t off = 0; off < 32; off += 4) recomp::store_u32(rdram, axes + off, 0xEEEEEEEEu);
    // Eye at (0, 0, 5) looking at the origin with y up: right = (1, 0, 0), up = (0, 1, 0), L = (0, 0, 1).
    Call(rdram)
        .arg(kM).arg(axes).arg_float_bits(0).arg_float_bits(0).arg_float_bits(5)
        .arg_float_bits(0).arg_float_bits(0).arg_float_bits(0)
        .arg_float_bits(0).arg_float_bits(1).arg_float_bits(0)
        .run(mtx_view_reflect_f);
    EXPECT_EQ(recomp::load_u32(rdram, axes), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, axes + 4), 0u);
    // The right axis starts at byte 8 and the up axis at byte 24, one signed byte per component.
    // 1.0 would scale to 128, which does not fit, so it is stored as 127.
    EXPECT_EQ(recomp::load_u8(rdram, axes + 8), 127);
    EXPECT_EQ(recomp::load_u8(rdram, axes + 9), 0);
    EXPECT_EQ(recomp::load_u8(rdram, axes + 11), 0xEE);  // not written
    EXPECT_EQ(recomp::load_u32(rdram, axes + 16), 0x00800000u);
    EXPECT_EQ(recomp::load_u32(rdram, axes + 20), 0x00800000u);
    EXPECT_EQ(recomp::load_u8(rdram, axes + 25), 127);
    EXPECT_EQ(recomp::load_u8(rdram, axes + 31), 0xEE);
    EXPECT_EQ(load_mtx(rdram, kM, 0), 1.0f);
    EXPECT_EQ(load_mtx(rdram, kM, 5), 1.0f);
    EXPECT_EQ(load_mtx(rdram, kM, 10), 1.0f);
    // Translation along L is minus the dot product of eye and L: -(5 * 1).
    EXPECT_EQ(load_mtx(rdram, kM, 14), -5.0f);
    EXPECT_EQ(load_mtx(rdram, kM, 15), 1.0f);
    // Up (0, -1, 0) flips right and up: -1.0 is stored as 0x80.
    Call(rdram)
        .arg(kM).arg(axes).arg_float_bits(0).arg_float_bits(0).arg_float_bits(5)
        .arg_float_bits(0).arg_float_bits(0).arg_float_bits(0)
        .arg_float_bits(0).arg_float_bits(-1).arg_float_bits(0)
        .run(mtx_view_reflect_f);
    EXPECT_EQ(recomp::load_u8(rdram, axes + 8), 0x80);
    EXPECT_EQ(recomp::load_u8(rdram, axes + 25), 0x80);
}

TEST_F(SdkMath, ConcatMayWriteOverEitherInput) {
    store_all(kM, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    store_all(kM2, {2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 2, 0, 0, 1, 0, 4});
    Call(rdram).arg(kM).arg(kM2).arg(kOut).run(mtx_concat_f);
    float separate[16];
    for (unsigned k = 0; k < 16; k++) separate[k] = load_mtx(rdram, kOut, k);
    // Row 0 of the first matrix times column 0 of the second, so the order of the inputs matters.
    // Small whole numbers are exact in float, which permits exact comparison.
    EXPECT_EQ(separate[0], 1 * 2 + 2 * 0 + 3 * 1 + 4 * 0);
    EXPECT_EQ(separate[15], 13 * 0 + 14 * 1 + 15 * 0 + 16 * 4);
    Call(rdram).arg(kM).arg(kM2).arg(kM).run(mtx_concat_f);
    for (unsigned k = 0; k < 16; k++) EXPECT_EQ(load_mtx(rdram, kM, k), separate[k]) << k;
    // The previous call replaced kM with the product, so the input is restored before kM2 becomes
    // the destination.
    store_all(kM, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Call(rdram).arg(kM).arg(kM2).arg(kM2).run(mtx_concat_f);
    for (unsigned k = 0; k < 16; k++) EXPECT_EQ(load_mtx(rdram, kM2, k), separate[k]) << k;
}

TEST_F(SdkMath, RotationAboutAnAxis) {
    recomp::store_f32(rdram, 0x800A1980, static_cast<float>(kPi / 180.0));  // K: degrees
    // Cleared first so that the check after the call proves the routine stored its degree factor
    // here.
    recomp::store_f32(rdram, 0x800E2250, 0.0f);
    Call(rdram).arg(kM).arg_float_bits(90.0f).arg_float_bits(0).arg_float_bits(0).arg_float_bits(2.0f).run(mtx_rotate_axis_f);
    EXPECT_EQ(recomp::load_f32(rdram, 0x800E2250), static_cast<float>(kPi / 180.0));
    // About z by 90 degrees: x goes to y (within our seeded polynomial's accuracy).
    EXPECT_NEAR(load_mtx(rdram, kM, 0), 0.0f, 1e-5);
    EXPECT_NEAR(load_mtx(rdram, kM, 1), 1.0f, 1e-5);
    EXPECT_NEAR(load_mtx(rdram, kM, 4), -1.0f, 1e-5);
    EXPECT_NEAR(load_mtx(rdram, kM, 10), 1.0f, 1e-5);
    for (unsigned k : {3u, 7u, 11u, 12u, 13u, 14u}) EXPECT_EQ(load_mtx(rdram, kM, k), 0.0f) << k;
    EXPECT_EQ(load_mtx(rdram, kM, 15), 1.0f);
    // The axis words were normalised in place in the argument area.
    EXPECT_EQ(recomp::load_f32(rdram, 0x80380000u + 16), 1.0f);
}

TEST_F(SdkMath, FixedBuildersEqualFloatBuilderThenConversion) {
    recomp::store_f32(rdram, 0x800A1980, static_cast<float>(kPi / 180.0));
    recomp::store_f64(rdram, 0x800A1990, kPi / 180.0);
    // Expects the fixed builder's result in kFixed and the float builder's in kM, so both must run
    // first. It converts kM into kFixed2 and compares all 16 words exactly.
    auto same_as_float = [&](const char* what) {
        Call(rdram).arg(kM).arg(kFixed2).run(mtx_fixed_from_float);
        for (uint32_t off = 0; off < 64; off += 4) {
            EXPECT_EQ(recomp::load_u32(rdram, kFixed + off), recomp::load_u32(rdram, kFixed2 + off)) << what << off;
        }
    };
    Call(rdram).arg(kFixed).run(mtx_identity_fixed);
    Call(rdram).arg(kM).run(mtx_identity_f);
    same_as_float("identity");

    Call(rdram).arg(kFixed).arg_float_bits(2).arg_float_bits(3).arg_float_bits(-4).run(mtx_scale_fixed);
    Call(rdram).arg(kM).arg_float_bits(2).arg_float_bits(3).arg_float_bits(-4).run(mtx_scale_f);
    same_as_float("scale");

    Call(rdram).arg(kFixed).arg_float_bits(30).arg_float_bits(1).arg_float_bits(1).arg_float_bits(0).run(mtx_rotate_axis_fixed);
    Call(rdram).arg(kM).arg_float_bits(30).arg_float_bits(1).arg_float_bits(1).arg_float_bits(0).run(mtx_rotate_axis_f);
    same_as_float("rotate");

    const uint32_t norm = 0x80200300u;
    Call(rdram)
        .arg(kFixed).arg(norm).arg_float_bits(45).arg_float_bits(1.5f).arg_float_bits(10).arg_float_bits(1000)
        .arg_float_bits(0.5f).run(mtx_perspective_fixed);
    EXPECT_EQ(recomp::load_u16(rdram, norm), 129);  // 131072 / 1010, truncated
    // Passing 0 for the norm address skips that output; only the matrices are compared.
    Call(rdram)
        .arg(kM).arg(0).arg_float_bits(45).arg_float_bits(1.5f).arg_float_bits(10).arg_float_bits(1000)
        .arg_float_bits(0.5f).run(mtx_perspective_f);
    same_as_float("perspective");

    const uint32_t axes = 0x80200340u;
    Call(rdram)
        .arg(kFixed).arg(axes).arg_float_bits(1).arg_float_bits(2).arg_float_bits(3)
        .arg_float_bits(-1).arg_float_bits(0).arg_float_bits(0.5f)
        .arg_float_bits(0).arg_float_bits(0).arg_float_bits(1)
        .run(mtx_view_reflect_fixed);
    Call(rdram)
        .arg(kM).arg(axes).arg_float_bits(1).arg_float_bits(2).arg_float_bits(3)
        .arg_float_bits(-1).arg_float_bits(0).arg_float_bits(0.5f)
        .arg_float_bits(0).arg_float_bits(0).arg_float_bits(1)
        .run(mtx_view_reflect_f);
    same_as_float("view");
}
