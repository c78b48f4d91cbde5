// Point transforms, matrix products, builders, inverses and axis rotations on exactly
// representable inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/kernel/fault_report.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/race/body_axes.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/geometry_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_eq;
using zrv::test::expect_vec3_near;
using zrv::test::Mtx;

namespace {

// The three matrices lie back to back, 64 bytes each. Only 16 bytes separate kVec and kVec2, so a
// second vector placed at kVec + 12 overlaps kVec2, and tests that pack vectors that way must not
// use both.
constexpr uint32_t kA = 0x80200000u, kB = 0x80200040u, kOut = 0x80200080u, kVec = 0x802000C0u, kVec2 = 0x802000D0u;

// Small integers keep all products and sums exact in floats, so results can be compared for
// equality. Column three is deliberately not 0, 0, 0, 1, which shows whether a routine reads or
// writes it.
const Mtx kMatrixA = {1, 2, 3, 4, -1, 0, 2, 1, 3, -2, 1, 0, 5, 6, -7, 1};
const Mtx kMatrixB = {2, 0, 1, -1, 1, 3, 0, 2, -2, 1, 4, 0, 0, -1, 2, 1};

// The reference result, row by column with elements stored row after row. It works on copies
// outside game memory, so aliasing cannot affect it.
Mtx product(const Mtx& a, const Mtx& b) {
    Mtx r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}

// A quarter turn about z (x to y) with a translation: orthonormal and exact in floats.
const Mtx kRigid = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, -5, 7, 1};

class Matrices : public zrv::test::GeometryTest {};

// A product written over one of its own inputs must not read elements it has already replaced.
// Each call is compared with the same reference, computed before any of them.
TEST_F(Matrices, FullProductIsTheSameIntoAIntoBAndIntoAThirdMatrix) {
    const Mtx expected = product(kMatrixA, kMatrixB);
    put_mtx(kA, kMatrixA);
    put_mtx(kB, kMatrixB);
    Call(rdram).arg(kOut).arg(kA).arg(kB).run(mtx_mul_full);
    EXPECT_EQ(mtx_at(kOut), expected);
    EXPECT_EQ(mtx_at(kA), kMatrixA);
    Call(rdram).arg(kA).arg(kA).arg(kB).run(mtx_mul_full);
    EXPECT_EQ(mtx_at(kA), expected);
    // The call before overwrote A with the product, so A has to be restored; the same goes for B
    // further down.
    put_mtx(kA, kMatrixA);
    Call(rdram).arg(kB).arg(kA).arg(kB).run(mtx_mul_full);
    EXPECT_EQ(mtx_at(kB), expected);
    put_mtx(kB, kMatrixB);
    Call(rdram).arg(kA).arg(kB).run(mtx_mul_in_place);
    EXPECT_EQ(mtx_at(kA), expected);
}

TEST_F(Matrices, ThreeByThreeProductKeepsTheDestinationsRowAndColumnThree) {
    put_mtx(kA, kMatrixA);
    put_mtx(kB, kMatrixB);
    Call(rdram).arg(kA).arg(kA).arg(kB).run(mtx_mul);
    const Mtx got = mtx_at(kA);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            float sum = 0;
            // Summed from the constants, since the destination in memory is A itself. Element (0,
            // 1) is 1*0 + 2*3 + 3*1 = 9, where the full product would add 4 * -1 and give 5.
            for (int k = 0; k < 3; k++) sum += kMatrixA[4 * i + k] * kMatrixB[4 * k + j];
            EXPECT_EQ(got[4 * i + j], sum) << i << "," << j;
        }
        EXPECT_EQ(got[4 * i + 3], kMatrixA[4 * i + 3]);
    }
    for (int k = 12; k < 16; k++) EXPECT_EQ(got[k], kMatrixA[k]);
}

TEST_F(Matrices, AffineProductMovesOnlyRowThreeByBsTranslationAndKeepsColumnThree) {
    put_mtx(kA, kMatrixA);
    put_mtx(kB, kMatrixB);
    Call(rdram).arg(kA).arg(kB).run(mtx_mul_affine_in_place);
    const Mtx got = mtx_at(kA);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            float sum = 0;
            for (int k = 0; k < 3; k++) sum += kMatrixA[4 * i + k] * kMatrixB[4 * k + j];
            // Only row three takes B's translation, whatever A holds in column three. Element (3,
            // 1) is 5*0 + 6*3 - 7*1 = 11, plus B's -1, so 10.
            if (i == 3) sum += kMatrixB[12 + j];
            EXPECT_EQ(got[4 * i + j], sum) << i << "," << j;
        }
        EXPECT_EQ(got[4 * i + 3], kMatrixA[4 * i + 3]);
    }
}

TEST_F(Matrices, TransformsReadTheirInputBeforeWritingAndProjectionGuardsOnlyIn2d) {
    put_mtx(kA, kMatrixA);
    put_vec3(kVec, 1, -2, 3);
    // x' = ((1*1 + -2*-1) + 3*3) + 5 = 17, y' = ((2 + 0) - 6) + 6 = 2, z' = ((3 - 4) + 3) - 7 = -5, w' = 4 - 2 + 0 + 1 = 3
    Call(rdram).arg(kOut).arg(kVec).arg(kA).run(mtx_transform_point4);
    EXPECT_EQ(load_vec3(rdram, kOut).x, 17.0f);
    EXPECT_EQ(recomp::load_f32(rdram, kOut + 12), 3.0f);
    Call(rdram).arg(kVec).arg(kVec).arg(kA).run(mtx_transform_point);
    expect_vec3_eq(vec3_at(kVec), 17, 2, -5);
    // The transform above wrote its result over the input, so the point is stored anew before each
    // call that needs it.
    put_vec3(kVec, 1, -2, 3);
    Call(rdram).arg(kVec).arg(kVec).arg(kA).run(mtx_rotate_vector);
    // The transformed point without A's translation: 17 - 5, 2 - 6 and -5 + 7.
    expect_vec3_eq(vec3_at(kVec), 12, -4, 2);
    // Rotation part over w' (which keeps M[15]): (12, -4, 2) / 3.
    put_vec3(kVec, 1, -2, 3);
    Call(rdram).arg(kOut).arg(kVec).arg(kA).run(mtx_project_direction);
    // Written as a product with 1/3 because the comparison is exact: dividing by 3 can round
    // differently from multiplying by the rounded reciprocal.
    expect_vec3_eq(vec3_at(kOut), 12.0f * (1.0f / 3.0f), -4.0f * (1.0f / 3.0f), 2.0f * (1.0f / 3.0f));
    // w' = 0: the 2D projection writes (0, 0); the 3D one follows IEEE arithmetic.
    Mtx flat = kMatrixA;
    // With -2 in this place, w' for the point (1, -2, 3) is 4 - 2 + 0 - 2 = 0.
    flat[15] = -2;
    put_mtx(kB, flat);
    put_vec3(kVec, 1, -2, 3);
    // Nonzero values beforehand, so the zeros expected below must have been written by the call.
    put_floats(kOut, {9, 9});
    Call(rdram).arg(kOut).arg(kVec).arg(kB).run(mtx_project_point_2d);
    EXPECT_EQ(recomp::load_f32(rdram, kOut), 0.0f);
    EXPECT_EQ(recomp::load_f32(rdram, kOut + 4), 0.0f);
    Call(rdram).arg(kOut).arg(kVec).arg(kB).run(mtx_project_point);
    // x' is still 17, and 17 / 0 is infinity.
    EXPECT_TRUE(std::isinf(load_vec3(rdram, kOut).x));
}

TEST_F(Matrices, VertexHalfwordsAreSignExtended) {
    Mtx identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    put_mtx(kA, identity);
    // Read as unsigned, -32768 would come out as 32768 and -1 as 65535; 32767 is the largest value
    // that stays positive.
    recomp::store_s16(rdram, kVec, -32768);
    recomp::store_s16(rdram, kVec + 2, -1);
    recomp::store_s16(rdram, kVec + 4, 32767);
    Call(rdram).arg(kOut).arg(kVec).arg(kA).run(mtx_transform_vertex_s16);
    expect_vec3_eq(vec3_at(kOut), -32768.0f, -1.0f, 32767.0f);
    EXPECT_EQ(recomp::load_f32(rdram, kOut + 12), 1.0f);
}

TEST_F(Matrices, RigidInverseTwiceGivesBackTheMatrixAlsoInPlace) {
    put_mtx(kA, kRigid);
    Call(rdram).arg(kOut).arg(kA).run(mtx_invert_rigid);
    const Mtx inverse = mtx_at(kOut);
    // Exact, because a quarter turn only moves and negates elements. The inverse's translation is
    // (5, 3, -7), which is (3, -5, 7) turned back and negated.
    EXPECT_EQ(product(kRigid, inverse), (Mtx{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // Output and input are the same matrix here, so the routine has to read each element before it
    // replaces it.
    Call(rdram).arg(kOut).arg(kOut).run(mtx_invert_rigid);
    EXPECT_EQ(mtx_at(kOut), kRigid);
}

TEST_F(Matrices, AffineInverseOfATranslationNegatesIt) {
    // The limit is game data, so it must be seeded before the inverse can compare a determinant
    // with it.
    recomp::store_f32(rdram, geometry_data::affine_invert_limit, 1e-4f);
    put_mtx(kA, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -4, 8, 1});
    Call call(rdram);
    call.arg(kOut).arg(kA).run(mtx_invert_affine);
    EXPECT_EQ(call.v0(), 1u);
    EXPECT_EQ(mtx_at(kOut), (Mtx{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 4, -8, 1}));
    // A general affine matrix: the product with its inverse is the identity within float precision.
    put_mtx(kA, {2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, -6, 7, 1});
    Call(rdram).arg(kOut).arg(kA).run(mtx_invert_affine);
    const Mtx id = product(mtx_at(kA), mtx_at(kOut));
    // Indices 0, 5, 10 and 15 are the diagonal. The determinant of this matrix is 25, so the
    // inverse involves rounding and needs a tolerance.
    for (int k = 0; k < 16; k++) EXPECT_NEAR(id[k], k % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << k;
}

TEST_F(Matrices, SingularOrIllConditionedAffineMatrixIsReportedAndLeavesOutAlone) {
    recomp::store_f32(rdram, geometry_data::affine_invert_limit, 1e-4f);
    const Mtx sentinel{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // The first matrix has a row of zeros, so its determinant is exactly 0; the second is only
    // nearly singular.
    for (const Mtx& m : {Mtx{1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 1, 1, 1, 1},
                         // determinant 2^-20 against terms of about 1 and -1: below the limit
                         Mtx{1, 1, 0, 0, 1, 1 + 0x1p-20f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}) {
        // Cleared for each matrix; otherwise the message left by the first would satisfy the check
        // for the second.
        recomp::store_u32(rdram, kFaultMessage, 0);
        put_mtx(kOut, sentinel);
        put_mtx(kA, m);
        Call call(rdram);
        call.arg(kOut).arg(kA).run(mtx_invert_affine);
        EXPECT_EQ(call.v0(), 0u);
        EXPECT_EQ(mtx_at(kOut), sentinel);
        EXPECT_EQ(recomp::load_u32(rdram, kFaultMessage), geometry_data::affine_invert_message);
    }
}

TEST_F(Matrices, EulerAnglesOfZeroGiveTheIdentityAndBuildersComposeScaleOffsetAndPosition) {
    // The sine table must be in place before the Euler builders run, as they take their sines and
    // cosines from game data.
    zrv::test::seed_sine_table(rdram);
    Call(rdram).arg(kOut).arg_float_bits(0).arg_float_bits(0).arg_float_bits(0).run(mtx_from_euler);
    EXPECT_EQ(mtx_at(kOut), (Mtx{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // A quarter turn about z takes x to y.
    const float quarter = static_cast<float>(zrv::test::kPi / 2);
    Call(rdram).arg(kOut).arg_float_bits(0).arg_float_bits(0).arg_float_bits(quarter).run(mtx_from_euler);
    const Mtx rz = mtx_at(kOut);
    EXPECT_EQ(rz[1], 1.0f);
    EXPECT_EQ(rz[4], -1.0f);

    // The angles reach past the start of kVec2, so the position goes 16 bytes further on, clear of
    // them.
    const uint32_t offset = kVec, angles = kVec + 12, position = kVec2 + 16;
    put_vec3(offset, 1, 2, 3);
    put_vec3(angles, 0, 0, 0);
    put_vec3(position, 10, 20, 30);
    Call(rdram).arg(kA).arg_float_bits(2).arg(offset).arg(angles).arg(position).run(mtx_from_scale_rot_trans);
    // The translation row is offset plus position, (11, 22, 33). The scale of 2 does not reach the
    // offset, which would otherwise give (12, 24, 36).
    EXPECT_EQ(mtx_at(kA), (Mtx{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 11, 22, 33, 1}));
    // Factor 1 gives the same matrix; factor 0.5 halves scale, offset, angles and position.
    Call(rdram).arg(kB).arg_float_bits(2).arg(offset).arg(angles).arg(position).arg_float_bits(1).run(
        mtx_from_scale_rot_trans_scaled);
    EXPECT_EQ(mtx_at(kB), mtx_at(kA));
    // A half turn, which the factor 0.5 brings down to the quarter turn the expectations below
    // rely on.
    put_vec3(angles, 0, 0, 2 * quarter);
    Call(rdram).arg(kB).arg_float_bits(2).arg(offset).arg(angles).arg(position).arg_float_bits(0.5f).run(
        mtx_from_scale_rot_trans_scaled);
    // ((1 * (0.5, 1, 1.5) rotated a quarter turn about z) + (5, 10, 15)
    const Mtx half = mtx_at(kB);
    // The scale 2 * 0.5 = 1 leaves a plain quarter turn. The offset (0.5, 1, 1.5) turns into (-1,
    // 0.5, 1.5), and adding (5, 10, 15) gives (4, 10.5, 16.5).
    EXPECT_EQ(half[0], 0.0f);
    EXPECT_EQ(half[1], 1.0f);
    EXPECT_NEAR(half[12], -1.0f + 5.0f, 1e-6f);
    EXPECT_NEAR(half[13], 0.5f + 10.0f, 1e-6f);
    EXPECT_EQ(half[14], 1.5f + 15.0f);
}

TEST_F(Matrices, LookAtBuildsAnOrthonormalFrameAndFallsBackWhenForwardIsUp) {
    const uint32_t up = kVec, target = kVec + 12, position = kVec + 24;
    put_vec3(up, 0, 0, 1);
    put_vec3(target, 5, 7, 3);
    put_vec3(position, 5, 3, 3);
    Call(rdram).arg(kOut).arg(up).arg(target).arg(position).run(mtx_orient_towards);
    // Target minus position is (0, 4, 0), so row 0 is the unit vector along y. Row 1 is up crossed
    // with forward, (-1, 0, 0), row 2 is up and row 3 the position.
    EXPECT_EQ(mtx_at(kOut), (Mtx{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 3, 3, 1}));
    // Target = position: forward falls back to (0, 0, 1), parallel to up; the x axis is taken.
    Call(rdram).arg(kOut).arg(up).arg(position).arg(position).run(mtx_orient_towards);
    EXPECT_EQ(mtx_at(kOut), (Mtx{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 3, 3, 1}));
    // Up (-1, 0, 0) and a target along x: the fallback x axis is parallel too, rows 0 and 1 stay zero.
    put_vec3(up, -1, 0, 0);
    put_vec3(target, 9, 3, 3);
    Call(rdram).arg(kOut).arg(up).arg(target).arg(position).run(mtx_orient_towards);
    const Mtx degenerate = mtx_at(kOut);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(degenerate[k], 0.0f);
        EXPECT_EQ(degenerate[4 + k], 0.0f);
    }
    // Along a direction: the look-at from the game's origin constant.
    put_vec3(geometry_data::orient_origin_constant, 0, 0, 0);
    put_vec3(up, 0, 0, 1);
    // Length 2 on purpose: row 0 must come out as (0, -1, 0), so the direction is normalised.
    put_vec3(target, 0, -2, 0);
    Call(rdram).arg(kOut).arg(up).arg(target).run(mtx_orient_along);
    EXPECT_EQ(mtx_at(kOut), (Mtx{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(Matrices, AxisRotationsTurnClockwiseSeenFromTheAxis) {
    // Only the sine and cosine constants are seeded here; these rotations need no sine table. The
    // polynomials are approximate, so the results are compared with a tolerance.
    zrv::test::seed_sdk_trig_constants(rdram);
    const float quarter = static_cast<float>(zrv::test::kPi / 2);
    put_vec3(kVec, 1, 0, 0);
    put_vec3(kVec2, 0, 0, 1);
    Call(rdram).arg(kVec).arg_float_bits(quarter).arg(kVec2).run(vec3_rotate_about_axis);
    // The opposite sense to mtx_from_euler, which takes x to y for the same angle about z.
    expect_vec3_near(vec3_at(kVec), 0, -1, 0);
    put_floats(kVec, {1, 0});
    Call(rdram).arg(kVec).arg_float_bits(quarter).run(vec2_rotate);
    EXPECT_NEAR(recomp::load_f32(rdram, kVec), 0.0f, 1e-5f);
    EXPECT_NEAR(recomp::load_f32(rdram, kVec + 4), -1.0f, 1e-5f);
}

// Uses one matrix for both directions, so no inverse has to be built. Both calls also write over
// their input vector.
TEST_F(Matrices, BodyAxesRotateByColumnsAndBackByRows) {
    put_mtx(kA, kRigid);
    put_vec3(kVec, 1, 2, 3);
    Call(rdram).arg(kVec).arg(kVec).arg(kA).run(vec3_rotate_by_mtx);
    // 1*(0, 1, 0) + 2*(-1, 0, 0) + 3*(0, 0, 1); with the translation (3, -5, 7) it would be (1,
    // -4, 10).
    expect_vec3_eq(vec3_at(kVec), -2, 1, 3);  // translation ignored
    Call(rdram).arg(kVec).arg(kVec).arg(kA).run(vec3_unrotate_by_mtx);
    // Each component is the dot product with one row: (-2, 1, 3) gives 1, 2 and 3 again, which
    // holds because the rows are orthonormal.
    expect_vec3_eq(vec3_at(kVec), 1, 2, 3);
}

}  // namespace
