// Triangle and segment queries.
#include <gtest/gtest.h>

#include "game/kernel/geometry/geometry.h"
#include "tests/game/geometry_fixture.h"

using namespace zrv::game;
using zrv::test::Call;
using zrv::test::expect_vec3_eq;

namespace {

// P, A, B and C lie 16 bytes apart so that points() can fill them in one run. The segment tests
// pass the same four addresses as P1, P2, Q1 and Q2.
constexpr uint32_t kP = 0x80200000u, kTriA = 0x80200010u, kTriB = 0x80200020u, kC = 0x80200030u, kN = 0x80200040u;
constexpr uint32_t kTriOut = 0x80200050u, kT = 0x80200060u;
constexpr uint32_t kValues = 0x80200100u;  // three value records, 12 bytes apart

class Triangles : public zrv::test::GeometryTest {
protected:
    // Writes the given points with z = 0 from kP upwards. Four is the limit: a fifth would land on
    // kN.
    void points(std::initializer_list<std::pair<float, float>> xy) {
        uint32_t addr = kP;
        for (auto [x, y] : xy) {
            put_vec3(addr, x, y, 0);
            addr += 16;
        }
    }
};

// One pair of segments with the return value expected of both segment functions: 0 for no contact,
// 1 for a single crossing or touching point, 2 for an overlap on one line.
struct SegmentCase {
    const char* name;
    float p1x, p1y, p2x, p2y, q1x, q1y, q2x, q2y;
    uint32_t result;
    float t;  // for result 1
};

TEST_F(Triangles, SegmentTestsAndTheCrossingParameterAlongTheSecondSegment) {
    // The misses differ in what separates the segments. In the last one the boxes touch at x = 4
    // and Q's ends lie on both sides of P's line, but Q meets that line at x = 5, past P's end at
    // 4. For the quarter case, Q rises from y = -1 to 3 and reaches y = 0 after 1 of 4 units, so t
    // = 0.25.
    const SegmentCase cases[] = {
        {"crossing at the middle of Q", 0, 0, 2, 0, 1, -1, 1, 1, 1, 0.5f},
        {"crossing a quarter along Q", 0, 0, 2, 0, 1, -1, 1, 3, 1, 0.25f},
        {"shared end point", 0, 0, 2, 0, 2, 0, 3, 5, 1, 0.0f},
        {"collinear with a gap", 0, 0, 1, 0, 2, 0, 3, 0, 0, 0},
        {"collinear overlapping", 0, 0, 2, 0, 1, 0, 3, 0, 2, 0},
        {"boxes apart in y", 0, 0, 2, 0, 0, 1, 2, 3, 0, 0},
        {"Q wholly on one side", 0, 0, 4, 4, 3, 0, 4, 1, 0, 0},
        {"P wholly on one side of Q's line", 0, 0, 4, 0, 6, 1, 4, -1, 0, 0},
    };
    for (const SegmentCase& c : cases) {
        points({{c.p1x, c.p1y}, {c.p2x, c.p2y}, {c.q1x, c.q1y}, {c.q2x, c.q2y}});
        Call test(rdram);
        test.arg(kP).arg(kTriA).arg(kTriB).arg(kC).run(segments_intersect_2d);
        EXPECT_EQ(test.v0(), c.result) << c.name;
        // The marker -7 lies outside the range of t, so it shows that the parameter is written for
        // result 1 alone and left untouched for 0 and 2.
        recomp::store_f32(rdram, kT, -7.0f);
        Call where(rdram);
        where.arg(kP).arg(kTriA).arg(kTriB).arg(kC).arg(kT).run(segment_intersection_2d);
        EXPECT_EQ(where.v0(), c.result) << c.name;
        EXPECT_EQ(recomp::load_f32(rdram, kT), c.result == 1 ? c.t : -7.0f) << c.name;
    }
}

TEST_F(Triangles, SegmentAgainstALineIgnoresTheLinesExtent) {
    // The line is the x axis, given by (0, 0) and (1, 0). Every Q lies at x = 5 or beyond, so a
    // test against the segment would give 0 throughout. The last case starts on the line and still
    // counts as a crossing.
    const struct {
        float q1x, q1y, q2x, q2y;
        uint32_t result;
    } cases[] = {{5, -1, 5, 1, 1}, {5, 0, 6, 0, 2}, {5, 1, 6, 2, 0}, {5, 0, 6, 3, 1}};
    for (const auto& c : cases) {
        points({{0, 0}, {1, 0}, {c.q1x, c.q1y}, {c.q2x, c.q2y}});
        Call call(rdram);
        call.arg(kP).arg(kTriA).arg(kTriB).arg(kC).run(segment_crosses_line_2d);
        EXPECT_EQ(call.v0(), c.result) << c.q1x << "," << c.q1y;
    }
}

TEST_F(Triangles, PointInTriangle2dCountsTheBorderAndClockwiseCornersContainNothing) {
    put_vec3(kTriA, 0, 0, 0);
    put_vec3(kTriB, 4, 0, 0);
    put_vec3(kC, 0, 4, 0);
    const struct {
        float x, y;
        uint32_t ccw, cw;
    } cases[] = {{1, 1, 1, 0}, {0, 0, 1, 0}, {2, 0, 1, 0}, {2, 2, 1, 0}, {5, 5, 0, 0}, {-1, 1, 0, 0}};
    for (const auto& c : cases) {
        put_vec3(kP, c.x, c.y, 0);
        Call ccw(rdram);
        ccw.arg(kP).arg(kTriA).arg(kTriB).arg(kC).run(point_in_triangle_2d);
        EXPECT_EQ(ccw.v0(), c.ccw) << c.x << "," << c.y;
        // Swapping B and C reverses the winding, so even a corner or a point on an edge is
        // rejected.
        Call cw(rdram);
        cw.arg(kP).arg(kTriA).arg(kC).arg(kTriB).run(point_in_triangle_2d);
        EXPECT_EQ(cw.v0(), c.cw) << c.x << "," << c.y;
    }
}

TEST_F(Triangles, PointInTriangle3dProjectsAlongTheNormalAndTheMarginNarrowsTheInside) {
    put_vec3(kTriA, 0, 0, 0);
    put_vec3(kTriB, 4, 0, 0);
    put_vec3(kC, 0, 4, 0);
    Call(rdram).arg(kN).arg(kTriA).arg(kTriB).arg(kC).run(tri_unit_normal);
    expect_vec3_eq(vec3_at(kN), 0, 0, 1);
    // The plain normal keeps the length of the cross product, 4 * 4 = 16, twice the triangle's
    // area.
    Call(rdram).arg(kTriOut).arg(kTriA).arg(kTriB).arg(kC).run(tri_normal);
    expect_vec3_eq(vec3_at(kTriOut), 0, 0, 16);
    // At (1, 1) the three edge products along N are 4, 8 and 4.
    const struct {
        float x, y, z, margin;
        uint32_t plain, with_margin;
    } cases[] = {{1, 1, 7, 0, 1, 1}, {1, 1, 0, 4, 1, 1}, {1, 1, -3, 4.5f, 1, 0}, {5, 5, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1}};
    // With N along z, the heights 7 and -3 make no difference. The margin is compared with the
    // edge products, which grow with edge length: 1 unit from an edge of length 4 gives 4. A
    // margin equal to the smallest product still passes, while 4.5 fails.
    for (const auto& c : cases) {
        put_vec3(kP, c.x, c.y, c.z);
        Call plain(rdram);
        plain.arg(kP).arg(kTriA).arg(kTriB).arg(kC).arg(kN).run(point_in_triangle_3d);
        EXPECT_EQ(plain.v0(), c.plain);
        Call margin(rdram);
        margin.arg(kP).arg(kTriA).arg(kTriB).arg(kC).arg(kN).arg_float_bits(c.margin).run(point_in_triangle_3d_margin);
        EXPECT_EQ(margin.v0(), c.with_margin) << c.margin;
    }
}

TEST_F(Triangles, InterpolationGivesTheCornerValueAndExtrapolatesOutside) {
    put_vec3(kTriA, 0, 0, 0);
    put_vec3(kTriB, 2, 0, 0);
    put_vec3(kC, 0, 2, 0);
    put_vec3(kValues, 1, 2, 3);
    put_vec3(kValues + 12, 5, 6, 7);
    put_vec3(kValues + 24, -1, -2, -3);
    // Each call overwrites kP and kTriOut but leaves the corners as they are, so a later change to
    // the corners affects the calls after it.
    auto interpolate = [&](float x, float y) {
        put_vec3(kP, x, y, 0);
        Call(rdram).arg(kP).arg(kTriA).arg(kTriB).arg(kC).arg(kValues).arg(kValues + 12).arg(kValues + 24).arg(kTriOut).run(
            triangle_interpolate_2d);
        return vec3_at(kTriOut);
    };
    expect_vec3_eq(interpolate(0, 0), 1, 2, 3);
    expect_vec3_eq(interpolate(2, 0), 5, 6, 7);
    expect_vec3_eq(interpolate(0, 2), -1, -2, -3);
    // Halfway from A to B gives the mean, (1 + 5) / 2 = 3. At x = 4, twice the length of AB, the
    // first component is 1 + 2 * (5 - 1) = 9.
    expect_vec3_eq(interpolate(1, 0), 3, 4, 5);
    expect_vec3_eq(interpolate(4, 0), 9, 10, 11);
    // All corners at one height: every divisor is within epsilon, all quotients 0, the result is A's.
    put_vec3(kTriB, 2, 0, 0);
    put_vec3(kC, 5, 0, 0);
    expect_vec3_eq(interpolate(3, 0), 1, 2, 3);
}

TEST_F(Triangles, ColourInterpolationKeepsTheLowEightBitsOfTheTruncatedChannel) {
    put_vec3(kTriA, 0, 0, 0);
    put_vec3(kTriB, 2, 0, 0);
    put_vec3(kC, 0, 2, 0);
    // Colour records are 4 bytes apart with three channels set in each. Blue is 100 at all
    // corners, so it must stay 100 wherever P lies.
    const uint32_t colours = kValues, dst = kTriOut;
    const uint8_t a[3] = {0, 0, 100}, b[3] = {128, 64, 100}, c[3] = {0, 0, 100};
    for (int ch = 0; ch < 3; ch++) {
        recomp::store_u8(rdram, colours + ch, a[ch]);
        recomp::store_u8(rdram, colours + 4 + ch, b[ch]);
        recomp::store_u8(rdram, colours + 8 + ch, c[ch]);
    }
    // At x = 4 + 1/128 red extrapolates to 256.5 and green to 128.25.
    put_vec3(kP, 4.0078125f, 0, 0);
    Call(rdram).arg(kP).arg(kTriA).arg(kTriB).arg(kC).arg(colours).arg(colours + 4).arg(colours + 8).arg(dst).run(
        triangle_interpolate_rgb);
    // 256.5 truncates to 256, whose low byte is 0; clamping would have given 255.
    EXPECT_EQ(recomp::load_u8(rdram, dst), 0);
    EXPECT_EQ(recomp::load_u8(rdram, dst + 1), 128);
    EXPECT_EQ(recomp::load_u8(rdram, dst + 2), 100);
    // Beyond A: red -1.5 truncates to -1, whose low byte is 255.
    put_vec3(kP, -0.0234375f, 0, 0);  // x = -3/128: red = 64 * x = -1.5
    Call(rdram).arg(kP).arg(kTriA).arg(kTriB).arg(kC).arg(colours).arg(colours + 4).arg(colours + 8).arg(dst).run(
        triangle_interpolate_rgb);
    EXPECT_EQ(recomp::load_u8(rdram, dst), 255);
    // Rounding down instead would turn -0.75 into -1 and store 255.
    EXPECT_EQ(recomp::load_u8(rdram, dst + 1), 0);  // -0.75 truncates to 0
}

}  // namespace
