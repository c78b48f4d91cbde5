/*
 * Runs the small matrix helpers as game functions on plain memory: a case stores its input, runs
 * the helper through Call and reads the result back element by element. A float matrix is 16
 * elements in rows of four, with the translation in elements 12 to 14. The fixed form splits a
 * 16.16 value into an integer half and a fraction half, so the checks read the two separately.
 * Each case starts from its own GameMemory, but calls within a case build on what the earlier ones
 * left at the shared addresses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

// The three matrices lie 0x100 bytes apart, more than the 64 bytes one takes, so writing one does
// not reach the next.
constexpr uint32_t kM = 0x80200000u;
constexpr uint32_t kDst = 0x80200100u;
constexpr uint32_t kFixed = 0x80200200u;

// Fills elements from 0 upwards and stops where the list ends: a list of four leaves elements 4 to
// 15 as they were.
void store_all(uint8_t* rdram, uint32_t m, std::initializer_list<float> values) {
    unsigned k = 0;
    for (float v : values) store_mtx(rdram, m, k++, v);
}

}  // namespace

TEST(MtxBasic, FloatToFixedRoundsToNearestIntoSplitHalves) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    Call(rdram).arg(kM).run(mtx_identity);
    Call(rdram).arg(kM).arg(kFixed).run(mtx_float_to_fixed);
    for (unsigned k = 0; k < 16; k++) {
        EXPECT_EQ(recomp::load_s16(rdram, kFixed + mtx_fixed_int(k)), k % 5 == 0 ? 1 : 0) << k;
        EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_frac(k)), 0) << k;
    }
    // Ties go to even: 1.5 and 2.5 units of 2^-16 both give 2; -0.5 gives integer half -1, fraction 0x8000.
    store_all(rdram, kM, {1.5f / 65536, 2.5f / 65536, -0.5f, 0.999999f});
    Call(rdram).arg(kM).arg(kFixed).run(mtx_float_to_fixed);
    EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_frac(0)), 2);
    EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_frac(1)), 2);
    EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_int(2)), 0xFFFF);
    EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_frac(2)), 0x8000);
    // 0.999999 * 65536 is about 65535.93, which rounds to 0x10000: integer half 1, fraction 0.
    EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_int(3)), 1);  // rounded, not truncated
    EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_frac(3)), 0);
}

TEST(MtxBasic, FloatToFixedAllocTakesABlockFromTheFramePool) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    recomp::store_u32(rdram, kFramePoolTop, 0x80300000u);
    Call(rdram).arg(kM).run(mtx_identity);
    Call call(rdram);
    call.arg(kM).run(mtx_float_to_fixed_alloc);
    // The pool is taken from the top down, so the block starts at the lowered top and both checks
    // expect the same address.
    EXPECT_EQ(call.v0(), 0x80300000u - 64);
    EXPECT_EQ(recomp::load_u32(rdram, kFramePoolTop), 0x80300000u - 64);
    EXPECT_EQ(recomp::load_s16(rdram, call.v0() + mtx_fixed_int(15)), 1);
}

// Only the upper 3x3 is swapped. The first call has the same source and destination, so the helper
// must read element 4 before it overwrites it with element 1.
TEST(MtxBasic, TransposeLeavesTranslationAndLastColumn) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    store_all(rdram, kM, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 5, 6, 7, 15});
    Call(rdram).arg(kM).arg(kM).run(mtx_transpose);
    const float want[16] = {0, 4, 8, 3, 1, 5, 9, 7, 2, 6, 10, 11, 5, 6, 7, 15};
    for (unsigned k = 0; k < 16; k++) EXPECT_EQ(load_mtx(rdram, kM, k), want[k]) << k;
    // The call in place changed the input, so it is stored again for the form with two addresses.
    store_all(rdram, kM, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 5, 6, 7, 15});
    Call(rdram).arg(kDst).arg(kM).run(mtx_transpose);
    for (unsigned k = 0; k < 16; k++) EXPECT_EQ(load_mtx(rdram, kDst, k), want[k]) << k;
}

// Elements 0 and 1 are the heading. With both zero there is no length to divide by, and elements 0
// and 5 become -s. The 9s sit in elements that must not affect the result.
TEST(MtxBasic, ZRotationFromMatrixWithoutHeading) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    store_all(rdram, kM, {0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 1});
    Call(rdram).arg(kDst).arg(kM).arg_float_bits(2.0f).run(mtx_z_rotation_from_matrix);
    const float want[16] = {-2, 0, 0, 0, -0.0f, -2, 0, 0, 0, 0, 2, 0, -1, -2, -3, 1};
    for (unsigned k = 0; k < 16; k++) {
        EXPECT_EQ(load_mtx(rdram, kDst, k), want[k]) << k;
        // -0.0f compares equal to 0.0f, so the sign of a zero needs its own check; here it matters
        // for element 4.
        EXPECT_EQ(std::signbit(load_mtx(rdram, kDst, k)), std::signbit(want[k])) << k;
    }
    // Heading (3, 4): scaled by -s / 5.
    store_all(rdram, kM, {3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // (3, 4) has length 5, so s = 5 scales by -1; elements 4 and 5 are the scaled pair (-3, -4)
    // turned a quarter.
    Call(rdram).arg(kDst).arg(kM).arg_float_bits(5.0f).run(mtx_z_rotation_from_matrix);
    EXPECT_EQ(load_mtx(rdram, kDst, 0), -3.0f);
    EXPECT_EQ(load_mtx(rdram, kDst, 1), -4.0f);
    EXPECT_EQ(load_mtx(rdram, kDst, 4), 4.0f);
    EXPECT_EQ(load_mtx(rdram, kDst, 5), -3.0f);
    EXPECT_EQ(load_mtx(rdram, kDst, 10), 5.0f);
}

TEST(MtxBasic, FixedCopyTranslateCarriesIntoTheIntegerHalf) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    for (uint32_t off = 0; off < 64; off += 4) recomp::store_u32(rdram, kFixed + off, 0);
    recomp::store_u16(rdram, kFixed + mtx_fixed_int(12), 3);
    recomp::store_u16(rdram, kFixed + mtx_fixed_frac(12), 0xC000);
    recomp::store_u16(rdram, kFixed + mtx_fixed_int(13), 0);
    recomp::store_u16(rdram, kFixed + mtx_fixed_frac(13), 0x0000);
    const uint32_t v = 0x80200300u;
    recomp::store_s32(rdram, v, 0x00004000);       // +0.25
    recomp::store_s32(rdram, v + 4, -0x00018000);  // -1.5
    recomp::store_s32(rdram, v + 8, 0x00020000);   // +2
    Call(rdram).arg(kDst).arg(kFixed).arg(v).run(mtx_fixed_copy_translate);
    // 3.75 + 0.25: the fractions 0xC000 + 0x4000 overflow 16 bits, and the carry makes the integer
    // half 4.
    EXPECT_EQ(recomp::load_u16(rdram, kDst + mtx_fixed_int(12)), 4);
    EXPECT_EQ(recomp::load_u16(rdram, kDst + mtx_fixed_frac(12)), 0x0000);
    // 0 - 1.5 is stored as -2 + 0.5, since the fraction half counts up from the integer half.
    EXPECT_EQ(recomp::load_s16(rdram, kDst + mtx_fixed_int(13)), -2);
    EXPECT_EQ(recomp::load_u16(rdram, kDst + mtx_fixed_frac(13)), 0x8000);
    EXPECT_EQ(recomp::load_s16(rdram, kDst + mtx_fixed_int(14)), 2);
    EXPECT_EQ(recomp::load_u16(rdram, kFixed + mtx_fixed_int(12)), 3);  // the source is untouched
}

TEST(MtxBasic, SmallBuilders) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    store_all(rdram, kM, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Call(rdram).arg(kM).arg_float_bits(2.0f).run(mtx_scale_rotation);
    const float scaled[16] = {2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 13, 14, 15, 16};
    for (unsigned k = 0; k < 16; k++) EXPECT_EQ(load_mtx(rdram, kM, k), scaled[k]) << k;

    Call(rdram).arg(kDst).arg(kM).run(mtx_copy);
    for (unsigned k = 0; k < 16; k++) EXPECT_EQ(load_mtx(rdram, kDst, k), scaled[k]) << k;

    Call(rdram).arg(kDst).arg(kM).run(mtx_view_rotation_from_basis);
    // The rows of the scaled matrix become columns: the second negated, the third as it is, the
    // first negated. The source translation is dropped.
    const float view[16] = {-10, 18, -2, 0, -12, 20, -4, 0, -14, 22, -6, 0, 0, 0, 0, 1};
    for (unsigned k = 0; k < 16; k++) EXPECT_EQ(load_mtx(rdram, kDst, k), view[k]) << k;

    const uint32_t fixed = 0x80200300u;
    recomp::store_s32(rdram, fixed, 0x00018000);
    recomp::store_s32(rdram, fixed + 4, -0x00004000);
    recomp::store_s32(rdram, fixed + 8, 3);
    Call(rdram).arg(kDst).arg(fixed).run(vec3_from_fixed16);
    EXPECT_EQ(load_vec3(rdram, kDst).x, 1.5f);
    EXPECT_EQ(load_vec3(rdram, kDst).y, -0.25f);
    EXPECT_EQ(load_vec3(rdram, kDst).z, 3.0f / 65536.0f);

    // Zero gives 32767.0 in 16.16; a non-zero argument gives 0, not the argument itself.
    EXPECT_EQ(Call(rdram).arg(0).run(fixed_max_if_zero).v0(), 0x7FFF0000u);
    EXPECT_EQ(Call(rdram).arg(5).run(fixed_max_if_zero).v0(), 0u);
}
