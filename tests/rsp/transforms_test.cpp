// The transform list's geometry commands, run as the interpreter runs them: the command words in
// r28/r27, the routine called, DMEM read back.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/vector_unit.h"
#include "runtime/src/rsp.h"

using namespace zrv::rsp;

namespace {

// Each matrix takes 64 bytes, so the three lie end to end: 0x830 + 0x40 = 0x870, 0x870 + 0x40 =
// 0x8B0, and the product ends at 0x8F0.
constexpr uint32_t kObject = 0x830, kViewProj = 0x870, kProduct = 0x8B0;

// Rounds to the nearest 16.16 step, for example 0.0078125 to 512. The value must fit a signed
// 16-bit integer part.
int32_t fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// Stores a matrix row by row, split in two: the sixteen integer halves first, the sixteen fraction
// halves 32 bytes further on. -2.25 is 0xFFFDC000, so 0xFFFD goes to the first half and 0xC000 to
// the second.
void set_matrix(uint32_t m, const double (&e)[4][4]) {
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) {
            const uint32_t raw = static_cast<uint32_t>(fixed(e[i][j]));
            dmem_set_u16(m + 8 * i + 2 * j, static_cast<uint16_t>(raw >> 16));
            dmem_set_u16(m + 32 + 8 * i + 2 * j, static_cast<uint16_t>(raw));
        }
    }
}

// Joins the two halves that set_matrix splits. The halves are joined unsigned and the sign comes
// from the final cast, so results compare directly with fixed().
int32_t entry(uint32_t m, uint32_t i, uint32_t j) {
    return static_cast<int32_t>((uint32_t{dmem_u16(m + 8 * i + 2 * j)} << 16) | dmem_u16(m + 32 + 8 * i + 2 * j));
}

constexpr double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

class Transforms : public testing::Test {
protected:
    void SetUp() override {
        // DMEM and the register file are shared by the whole test program. They are reset here so
        // that no test depends on what an earlier one left behind.
        recomp::rsp_constants_init();
        for (uint32_t a = 0; a < 0xF10; a++) dmem_set_u8(a, 0);
        rsp_state = RspState{};
        // The routines are called directly, without the microcode entry, so the vector constants
        // they expect in v31 are set by hand. A test may change a lane afterwards, as the negative
        // w test does with lane 1.
        const int16_t v31[8] = {1, 0x7FFF, 2, 0x200, 0x100, 0x4000, 0x4000, -1};
        for (int i = 0; i < 8; i++) rsp_state.v[31][i] = v31[i];
        // Routines end by jumping to the address in r26; run() checks that they come back with
        // this one.
        rsp_state.r[26] = kFetchB;
    }
    // Runs one command through its routine; it returns to the stream's fetch.
    void run(uint32_t (*routine)(uint8_t*, uint32_t), uint32_t pc, uint32_t w0, uint32_t w1) {
        // The game memory pointer passed below is null, so only commands that work entirely within
        // DMEM can be run this way.
        rsp_state.r[28] = w0;
        rsp_state.r[27] = w1;
        EXPECT_EQ(routine(nullptr, pc), kFetchB);
    }
    // Viewport: x and y scale and offset in quarter pixels, depth-index scale and offset; n at 0x012.
    void set_viewport(int16_t sx, int16_t sy, int16_t ox, int16_t oy, uint16_t depth_scale, uint16_t depth_offset,
                      uint16_t n) {
        // Scales fill the first four halfwords and offsets the last four. The third halfword of
        // each group is left zero, and depth takes the fourth.
        const uint16_t words[8] = {static_cast<uint16_t>(sx), static_cast<uint16_t>(sy), 0, depth_scale,
                                   static_cast<uint16_t>(ox), static_cast<uint16_t>(oy), 0, depth_offset};
        for (uint32_t i = 0; i < 8; i++) dmem_set_u16(2 * i, words[i]);
        // Written as a whole word so that the upper half at 0x010 is zero and n itself lands at
        // 0x012.
        dmem_set_u32(0x010, n);
    }
    // Source vertices are three halfwords packed without padding, so they are 6 bytes apart. No w
    // is stored; the transform takes it as 1.
    void set_sources(uint32_t at, std::initializer_list<std::array<int16_t, 3>> vertices) {
        for (const auto& v : vertices) {
            for (uint32_t c = 0; c < 3; c++) dmem_set_u16(at + 2 * c, static_cast<uint16_t>(v[c]));
            at += 6;
        }
    }
    // The count travels as count - 1 in the top byte, so count must be at least 1. For four
    // vertices the second word is 0x03440030: 3, source 0x440, destination 0x030.
    void transform(uint32_t count, uint32_t src = 0x440, uint32_t dst = 0x030) {
        run(ucode_vertex_transform, kVertexTransform, 0x0C000000u | kProduct, ((count - 1) << 24) | (src << 12) | dst);
    }
};

// One transformed vertex, 16 bytes in DMEM. The members follow the order of the bytes there, which
// the aggregate return in result() relies on.
struct Result {
    int16_t x, y;
    int32_t inv_w;
    int16_t clip_x, clip_y;
    uint8_t flags, alpha;
    int16_t clip_w;
};

Result result(uint32_t at) {
    return {static_cast<int16_t>(dmem_u16(at)),      static_cast<int16_t>(dmem_u16(at + 2)),
            static_cast<int32_t>(dmem_u32(at + 4)),  static_cast<int16_t>(dmem_u16(at + 8)),
            static_cast<int16_t>(dmem_u16(at + 10)), dmem_u8(at + 12),
            dmem_u8(at + 13),                        static_cast<int16_t>(dmem_u16(at + 14))};
}

}  // namespace

TEST_F(Transforms, MatrixProductIsExactWithTheIdentityAndMayWriteOverB) {
    const double b[4][4] = {{1.5, -2.25, 0.0078125, 3}, {-0.5, 100.75, 2, 0}, {0, 1, -3.5, 4}, {10, -20, 30.5, 1}};
    set_matrix(kObject, b);
    set_matrix(kViewProj, kIdentity);
    // The first word names the left factor, the high half of the second word the right factor, and
    // its low half the destination.
    run(ucode_matrix_product, kMatrixProduct, 0x0A000000u | kObject, (kViewProj << 16) | kProduct);
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(entry(kProduct, i, j), fixed(b[i][j])) << i << j;
    }
    // I x B, and then C = B: B x A computed in place equals B x A computed elsewhere.
    run(ucode_matrix_product, kMatrixProduct, 0x0A000000u | kViewProj, (kObject << 16) | kProduct);
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(entry(kProduct, i, j), fixed(b[i][j])) << i << j;
    }
    // The last row of ones makes each result depend on the left matrix's fourth column. For entry
    // (0,0): 1.5 x 0.5 + 3 x 1 = 3.75.
    const double a[4][4] = {{0.5, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}};
    set_matrix(kViewProj, a);
    // The separate copy has to be computed first, because the next command overwrites its own left
    // factor at kObject.
    run(ucode_matrix_product, kMatrixProduct, 0x0A000000u | kObject, (kViewProj << 16) | 0x900);
    run(ucode_matrix_product, kMatrixProduct, 0x0A000000u | kObject, (kViewProj << 16) | kObject);
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) {
            EXPECT_EQ(entry(kObject, i, j), entry(0x900, i, j)) << i << j;
            double ref = 0;
            // Row times column, with the left matrix at kObject. The chosen values have short
            // binary fractions, so the products fit 16.16 exactly and equality can be demanded.
            for (uint32_t k = 0; k < 4; k++) ref += b[i][k] * a[k][j];
            EXPECT_EQ(entry(kObject, i, j), fixed(ref)) << i << j;
        }
    }
}

// 300 x 300 and -300 x -300 are both 90,000, beyond the largest 16.16 value of just under 32,768,
// so both diagonal entries must saturate instead of wrapping.
TEST_F(Transforms, MatrixProductClampsTo16Dot16) {
    const double big[4][4] = {{300, 0, 0, 0}, {0, -300, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    set_matrix(kObject, big);
    set_matrix(kViewProj, big);
    run(ucode_matrix_product, kMatrixProduct, 0x0A000000u | kObject, (kViewProj << 16) | kProduct);
    EXPECT_EQ(entry(kProduct, 0, 0), 0x7FFFFFFF);
    EXPECT_EQ(entry(kProduct, 1, 1), 0x7FFFFFFF);
    // Only the left factor changes; the right one still holds 300 at (0,0). The product -90,000
    // must stop at -32,768, the lowest 16.16 value.
    const double neg[4][4] = {{-300, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    set_matrix(kObject, neg);
    run(ucode_matrix_product, kMatrixProduct, 0x0A000000u | kObject, (kViewProj << 16) | kProduct);
    EXPECT_EQ(entry(kProduct, 0, 0), static_cast<int32_t>(0x80000000u));
}

TEST_F(Transforms, TransposeSwapsTheUpperLeftThreeByThree) {
    double m[4][4];
    for (int i = 0; i < 4; i++) {
        // The fraction depends on the column, so the test also sees whether both halves of an
        // entry move. Entry (1,2) is 6.5 and (2,1) is 9.25, and they must change places.
        for (int j = 0; j < 4; j++) m[i][j] = i * 4 + j + 0.25 * j;
    }
    set_matrix(kObject, m);
    run(ucode_matrix_transpose, kTransposeMatrix, 0x08000000u, kObject);
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) {
            // The fourth row and column must stay as they were, even though the matrix is
            // rewritten in place.
            const bool swapped = i < 3 && j < 3;
            EXPECT_EQ(entry(kObject, i, j), fixed(swapped ? m[j][i] : m[i][j])) << i << j;
        }
    }
}

TEST_F(Transforms, IdentityVerticesGiveClipCoordinatesFlagsAndOneOverW) {
    set_matrix(kProduct, kIdentity);
    set_viewport(40, -40, 640, 480, 85, 0, 0x100);
    set_sources(0x440, {{0, 0, 0}, {1, 2, 3}});
    // Results are 16 bytes each, so the pair written from 0x030 ends at 0x050, where these marker
    // bytes start.
    for (uint32_t a = 0x050; a < 0x060; a++) dmem_set_u8(a, 0xEE);
    transform(1);  // count 1 writes the pair: 32 bytes
    const Result a = result(0x030), b = result(0x040);
    EXPECT_EQ(a.clip_x, 0);
    EXPECT_EQ(a.clip_y, 0);
    EXPECT_EQ(a.clip_w, 1);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(b.clip_x, 1);
    EXPECT_EQ(b.clip_y, 2);
    EXPECT_EQ(b.clip_w, 1);
    EXPECT_EQ(b.flags, 0x70) << "x, y and z at or beyond +w";
    // 1/w is the reciprocal of w' x n: 32768 / 256 = 128 as 16.16.
    EXPECT_EQ(a.inv_w, vu::reciprocal(0x100));
    EXPECT_NEAR(a.inv_w / 65536.0, 128.0, 0.01);
    EXPECT_EQ(a.x, 640);
    EXPECT_EQ(a.y, 480);
    // With 1/w near 128, x moves by 1 x 128 x 40 x 512 / 65536 = 40 and y by 2 x 128 x -40 x 512 /
    // 65536 = -80. The margin of 1 allows for fixed-point rounding.
    EXPECT_NEAR(b.x, 640 + 40, 1);
    EXPECT_NEAR(b.y, 480 - 80, 1);
    EXPECT_EQ(dmem_u8(0x050), 0xEE) << "nothing past the two results";
}

// Bits 0x01, 0x02 and 0x04 mark x, y and z at or below -w; bits 0x10, 0x20 and 0x40 mark them at
// or above +w. A coordinate exactly on the limit counts as outside.
TEST_F(Transforms, ClipFlagsOutsidePlusAndMinusW) {
    const double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}};
    set_matrix(kProduct, m);
    set_viewport(40, 40, 0, 0, 85, 0, 0x100);
    // The matrix makes w 2 for each vertex. The first gives 3 > 2, so 0x10; the third stays inside
    // on both axes; the last has y = 2 and z = -3, so 0x20 + 0x04 = 0x24.
    set_sources(0x440, {{3, 0, 0}, {-3, -2, 2}, {-1, 1, 0}, {0, 2, -3}});
    transform(4);
    EXPECT_EQ(result(0x030).flags, 0x10);
    EXPECT_EQ(result(0x040).flags, 0x03 | 0x40) << "x < -w, y at -w, z at +w";
    EXPECT_EQ(result(0x050).flags, 0x00);
    EXPECT_EQ(result(0x060).flags, 0x24);
    EXPECT_EQ(result(0x030).clip_w, 2);
}

TEST_F(Transforms, NegativeWKeepsItsReciprocalAndProjectsWithTheConstant) {
    const double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, -2}};
    set_matrix(kProduct, m);
    set_viewport(40, 40, 100, 100, 85, 0, 0x100);
    // A small value instead of the usual 0x7FFF keeps the projected x on a readable scale.
    rsp_state.v[31][1] = 3;
    set_sources(0x440, {{4, 0, 0}, {0, 0, 0}});
    transform(2);
    const Result r = result(0x030);
    EXPECT_LT(r.inv_w, 0);
    EXPECT_EQ(r.inv_w, vu::reciprocal(-2 * 0x100));
    // The integer half of 1/w (negative) is replaced by v31 lane 1 = 3; the fraction half stays
    // when it is below 0x8000. Screen x = 4 x (3 + f) x 40 x 512 / 65536 + 100.
    const uint16_t frac = static_cast<uint16_t>(r.inv_w);
    // A fraction half of 0x8000 or more counts as replaced by 3 as well. With a fraction near
    // zero, x is about 4 x 3 x 40 x 512 / 65536 + 100 = 103.75.
    const double used = 3 + (frac < 0x8000 ? frac : 3) / 65536.0;
    EXPECT_NEAR(r.x, 4 * used * 40 * 512 / 65536 + 100, 1);
}

TEST_F(Transforms, DepthIndexPicksTheAlphaByteAndWrapsWithinDmem) {
    const double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 3000}};
    set_matrix(kProduct, m);
    dmem_set_u8(0x7B0 + 3, 0x33);      // 3000 x 85 / 65536 = 3
    dmem_set_u8(0x7B0 + 62 - 128, 0x99);  // 3000 x 0x555 / 65536 = 62, offset -128
    // The vertices are at the origin, so w comes from the matrix's last entry alone, and the depth
    // index depends only on that and on the viewport.
    set_sources(0x440, {{0, 0, 0}, {0, 0, 0}});
    set_viewport(40, 40, 0, 0, 85, 0, 0x100);
    transform(1);
    EXPECT_EQ(result(0x030).alpha, 0x33);
    set_viewport(40, 40, 0, 0, 0x555, 0xFF80, 0x100);
    transform(1);
    EXPECT_EQ(result(0x030).alpha, 0x99);
    // An index far below the table wraps within the 4 KB.
    const double far[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    set_matrix(kProduct, far);
    set_viewport(40, 40, 0, 0, 0, 0x8000, 0x100);
    // With a depth scale of 0 the index is the offset alone, -32768. That is a whole number of 4
    // KB, so the masked address comes back to 0x7B0 itself.
    dmem_set_u8((0x7B0 - 0x8000) & 0xFFF, 0x5C);
    transform(1);
    EXPECT_EQ(result(0x030).alpha, 0x5C);
}

TEST_F(Transforms, DirectionsBecomeUnitVectorsInTheMatrixFrame) {
    // A rotation by 30 degrees about z, and three records.
    const double pi = std::acos(-1.0);
    const double c = std::cos(pi / 6), s = std::sin(pi / 6);
    // Vectors are rows multiplied from the left, so the last row is the translation. It is nonzero
    // here to show that directions ignore it.
    const double m[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    set_matrix(kObject, m);
    const int8_t dirs[3][3] = {{127, 0, 0}, {40, -30, 90}, {-3, 4, 0}};
    // Records are 24 bytes apart. A direction is read at record + 16 and its unit vector goes to
    // record + 24, which is the start of the next record.
    for (uint32_t r = 0; r < 3; r++) {
        for (uint32_t k = 0; k < 3; k++) dmem_set_u8(0x630 + 24 * r + 16 + k, static_cast<uint8_t>(dirs[r][k]));
    }
    // The third result fills 0x678 to 0x67F, so this marker sits on the first byte after it.
    dmem_set_u8(0x630 + 24 * 3 + 8, 0xAB);
    // The low 12 bits of the second word are the list address, 0x630, and the digit above them is
    // the count less one: 2 for three records.
    run(ucode_direction_transform, kDirectionTransform, 0x18000000u | kObject, 0x00002630u);
    // The routine keeps its list word here, and the shading command takes its light list from the
    // same place. The shading tests therefore store that word themselves.
    EXPECT_EQ(dmem_u32(0x948), 0x00002630u);
    for (uint32_t r = 0; r < 3; r++) {
        double v[3];
        for (int j = 0; j < 3; j++) {
            v[j] = 0;
            for (int k = 0; k < 3; k++) v[j] += dirs[r][k] * m[k][j];
        }
        // Lengths differ among the inputs, yet each result must have unit length. For (127, 0, 0)
        // the expected x is about 128 x 0.866 = 110.8 and y about 64.
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (uint32_t j = 0; j < 3; j++) {
            // s.15 unit lanes times v31 lane 1 (0x7FFF), high bytes.
            const double want = 128.0 * 32767.0 / 32768.0 * v[j] / len;
            EXPECT_NEAR(static_cast<int8_t>(dmem_u8(0x630 + 24 * (r + 1) + j)), want, 1.0) << r << j;
            EXPECT_EQ(dmem_u8(0x630 + 24 * (r + 1) + j + 4), dmem_u8(0x630 + 24 * (r + 1) + j)) << "twice";
        }
    }
    EXPECT_EQ(dmem_u8(0x630 + 24 * 3 + 8), 0xAB) << "the list ends after its count";
}

namespace {

// The vector unit's fractional multiply with rounding, for expected values.
int32_t frac_mul(int32_t a, int32_t b) { return (a * b * 2 + 0x8000) >> 16; }

}  // namespace

TEST_F(Transforms, ShadingDotsLightsAndCoordinatesOfTwoNormals) {
    // Two records: look-at X (127, 0, 0) and Y (0, 127, 0) as 0x18 leaves them at record + 24.
    const uint8_t ambient[8] = {0, 0, 0, 0, 10, 20, 30, 0};
    // Two normals are shaded at once, bytes 0..3 serving the first and 4..7 the second. The
    // ambient colour is thus 0 for the first normal and 10, 20, 30 for the second.
    const uint8_t light0[8] = {100, 50, 25, 0, 100, 50, 25, 0};
    for (uint32_t i = 0; i < 8; i++) {
        dmem_set_u8(0x630 + i, ambient[i]);
        dmem_set_u8(0x638 + i, light0[i]);
        // The second record's colour is zero, so only the first light adds to the result. The
        // direction at 0x648 serves both as that light's direction and as look-at X.
        dmem_set_u8(0x650 + i, 0);
        dmem_set_u8(0x648 + i, (i % 4) == 0 ? 127 : 0);
        dmem_set_u8(0x660 + i, (i % 4) == 1 ? 127 : 0);
    }
    dmem_set_u32(0x948, 0x00001630u);
    const int8_t normals[4][3] = {{127, 0, 0}, {-127, 0, 0}, {0, 127, 0}, {0, 0, 0}};
    for (uint32_t n = 0; n < 4; n++) {
        for (uint32_t c = 0; c < 3; c++) dmem_set_u8(0x030 + 3 * n + c, static_cast<uint8_t>(normals[n][c]));
    }
    // Colour bytes are 255 and each alpha byte carries its own offset, so a result's alpha tells
    // which material entry it came from: 0x73 from byte 3, 0x77 from byte 7.
    for (uint32_t i = 0; i < 16; i++) dmem_set_u8(0x500 + i, i % 4 == 3 ? 0x70 + i : 255);
    dmem_set_u16(0x962, 0x8000);
    for (uint32_t a = 0x430; a < 0x440; a++) dmem_set_u8(a, 0xEE);
    for (uint32_t a = 0x230; a < 0x240; a++) dmem_set_u8(a, 0xEE);
    // The first word holds the material address and then the normals. The second holds the count
    // less one, then where the colours go and where the coordinates go.
    run(ucode_shading_coords, kShadingCoords, 0x14000000u | (0x500 << 12) | 0x030, (0u << 24) | (0x230 << 12) | 0x430);

    // Dots: 2 x 127 x 127 = 32,258 against the same axis, 0 against the other.
    const auto coord = [](int32_t dot) { return static_cast<uint16_t>((((dot + 0x100) & 0xFFFF) * 0x8000) >> 16); };
    // The bias of 0x100 is added before the unsigned scaling by one half: (32258 + 256) / 2 =
    // 16257. A zero dot gives 128, and -32258 wraps to 33534 first, giving 16767.
    EXPECT_EQ(dmem_u16(0x430), coord(32258));
    EXPECT_EQ(dmem_u16(0x432), coord(0));
    EXPECT_EQ(dmem_u16(0x434), coord(-32258));
    EXPECT_EQ(dmem_u16(0x436), coord(0));
    // The light colour is widened by 7 bits and scaled by the dot: 12800 becomes 12601. The
    // material's 255 then brings it to 12552, and dropping the 7 bits leaves 98.
    const int32_t lit = frac_mul(100 << 7, 32258);
    EXPECT_EQ(dmem_u8(0x230), frac_mul(lit, 255 << 7) >> 7);
    EXPECT_EQ(dmem_u8(0x233), 0x73) << "alpha from the material";
    // The opposite normal adds nothing: its colour is the ambient one alone.
    EXPECT_EQ(dmem_u8(0x234), frac_mul(10 << 7, 255 << 7) >> 7);
    // Even a full material of 255 is slightly below one: 2560 becomes 2550, and shifting right by
    // 7 truncates it to 19, not 20.
    EXPECT_EQ(dmem_u8(0x235), frac_mul(20 << 7, 255 << 7) >> 7);
    EXPECT_EQ(dmem_u8(0x237), 0x77);
    // Count 1 writes two normals and stops.
    EXPECT_EQ(dmem_u8(0x438), 0xEE);
    EXPECT_EQ(dmem_u8(0x238), 0xEE);
}

TEST_F(Transforms, ShadingPolynomialAndTheMaterialStepPerGroup) {
    for (uint32_t i = 0; i < 8; i++) {
        // Both look-at directions and all the normals point along x with length 64, so each dot is
        // 2 x 64 x 64 = 8192, a quarter in s.15.
        dmem_set_u8(0x648 + i, (i % 4) == 0 ? 64 : 0);
        dmem_set_u8(0x660 + i, (i % 4) == 0 ? 64 : 0);
    }
    dmem_set_u32(0x948, 0x00001630u);
    for (uint32_t n = 0; n < 8; n++) dmem_set_u8(0x030 + 3 * n, 64);
    dmem_set_u16(0x962, 0xFFFF);
    dmem_set_u16(0x966, 0x4000);  // t^3 / 2 + 0 + t / 4
    dmem_set_u16(0x968, 0x0000);
    dmem_set_u16(0x96A, 0x2000);
    // Distance in bytes from one group's material to the next. A group is four normals, whose
    // entries take 16 bytes, so the step of 0x20 skips the 16 bytes between them.
    dmem_set_u8(0x947, 0x20);
    for (uint32_t i = 0; i < 0x40; i++) dmem_set_u8(0x500 + i, static_cast<uint8_t>(i));
    // First byte 0x15 instead of 0x14 asks for the polynomial on the coordinates. The count field
    // of 5 means six normals, enough to enter the second group.
    run(ucode_shading_coords, kShadingCoords, 0x15000000u | (0x500 << 12) | 0x030, (5u << 24) | (0x230 << 12) | 0x430);
    const int32_t t = 2 * 64 * 64;
    const int32_t cube = frac_mul(t, frac_mul(t, t));
    // VMULF then two VMACFs: the first product is rounded, the others are added as they are.
    const int32_t poly = ((cube * 0x4000 * 2 + 0x8000) + t * 0x2000 * 2) >> 16;
    // In numbers, the cube is 512 and the polynomial 2304, which is 0.0703 x 32768. Adding 256
    // gives 2560, and the scale 0xFFFF leaves 2559.
    const uint16_t want = static_cast<uint16_t>((static_cast<uint32_t>((poly + 0x100) & 0xFFFF) * 0xFFFF) >> 16);
    for (uint32_t n = 0; n < 6; n++) EXPECT_EQ(dmem_u16(0x430 + 4 * n), want) << n;
    // Alpha bytes: normals 0..3 from the first material block, 4 and 5 from the block 0x20 on.
    EXPECT_EQ(dmem_u8(0x230 + 3), 3);
    EXPECT_EQ(dmem_u8(0x230 + 4 * 3 + 3), 15);
    EXPECT_EQ(dmem_u8(0x230 + 4 * 4 + 3), 0x20 + 3);
    EXPECT_EQ(dmem_u8(0x230 + 4 * 5 + 3), 0x20 + 7);
}
