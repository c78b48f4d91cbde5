// Stream B's geometry: the matrix commands and the vertex transform. Matrices are 16.16 in the
// console's layout (sixteen integer halves, row-major, then sixteen fractions); points are row vectors.
#include <cstdint>
#include <initializer_list>

#include "recomp/rsp/RecompiledUcode/ucode_vector.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

namespace {

using namespace vu;

RspState& s = rsp_state;

constexpr uint32_t kMatrixFractions = 32;
constexpr uint32_t kRowBytes = 8;

// Vertex transform constants.
constexpr uint32_t kViewportScale = 0x000;
constexpr uint32_t kViewportOffset = 0x008;
constexpr uint32_t kPerspectiveNorm = 0x012;
constexpr uint32_t kDepthAlphaTable = 0x7B0;
constexpr uint32_t kSourceVertexBytes = 6;
constexpr uint32_t kResultVertexBytes = 16;

// Register plan: matrix integer rows v16..v19 and fraction rows v20..v23, each row in both halves.
constexpr int kMatInt = 16;
constexpr int kMatFrac = 20;

void load_matrix(uint32_t m) {
    for (uint32_t row = 0; row < 4; row++) {
        load_halfwords_twice(s, kMatInt + static_cast<int>(row), m + kRowBytes * row);
        load_halfwords_twice(s, kMatFrac + static_cast<int>(row), m + kMatrixFractions + kRowBytes * row);
    }
}

void store_halves(uint32_t at, int vr, int first_lane) {
    for (int j = 0; j < 4; j++) dmem_set_u16(at + 2 * static_cast<uint32_t>(j), static_cast<uint16_t>(s.v[vr][first_lane + j]));
}

// p' = p x M for a point of integer lanes (vertex 2k in lanes 0..3, 2k+1 in 4..7): per row i,
// VMUDN/VMADN of the fraction row by lane i, VMADH of the integer row by lane i.
void transform_points(int p, int di, int df) {
    for (int i = 0; i < 4; i++) {
        if (i == 0) {
            vmudn(s, df, kMatFrac + i, p, half_elem(i));
        } else {
            vmadn(s, df, kMatFrac + i, p, half_elem(i));
        }
        vmadh(s, di, kMatInt + i, p, half_elem(i));
    }
    read_fraction(s, df);
}

}  // namespace

uint32_t ucode_matrix_transpose(uint8_t*, uint32_t) {
    const uint32_t m = s.r[27] & 0xFFF;
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t j = i + 1; j < 3; j++) {
            for (uint32_t part : {0u, kMatrixFractions}) {
                const uint32_t a = m + part + kRowBytes * i + 2 * j;
                const uint32_t b = m + part + kRowBytes * j + 2 * i;
                const uint16_t t = dmem_u16(a);
                dmem_set_u16(a, dmem_u16(b));
                dmem_set_u16(b, t);
            }
        }
    }
    return UCODE_JUMP(s.r[26]);
}

// C = B x A, two rows of C per step (row i in lanes 0..3, row i + 1 in 4..7), written together
// after both are computed, so C may be B. Per k: A's row k (both halves) times B[i][k] and
// B[i+1][k] (element 4 + k), the sixteen partial products summed in the accumulator.
uint32_t ucode_matrix_product(uint8_t*, uint32_t) {
    const uint32_t b = s.r[28] & 0xFFF;
    const uint32_t a = (s.r[27] >> 16) & 0xFFF;
    const uint32_t c = s.r[27] & 0xFFF;
    constexpr int kBInt = 1, kBFrac = 2, kCInt = 3, kCFrac = 4;
    for (uint32_t pair = 0; pair < 4; pair += 2) {
        load_matrix(a);  // read again for rows 2 and 3
        for (uint32_t h = 0; h < 2; h++) {
            for (uint32_t k = 0; k < 4; k++) {
                const uint32_t row = pair + h;
                s.v[kBInt][4 * h + k] = static_cast<int16_t>(dmem_u16(b + kRowBytes * row + 2 * k));
                s.v[kBFrac][4 * h + k] = static_cast<int16_t>(dmem_u16(b + kMatrixFractions + kRowBytes * row + 2 * k));
            }
        }
        for (int k = 0; k < 4; k++) {
            mac_16_16(s, kCInt, kCFrac, kMatInt + k, kMatFrac + k, kBInt, kBFrac, half_elem(k), k != 0);
        }
        read_fraction(s, kCFrac);
        for (uint32_t h = 0; h < 2; h++) {
            const uint32_t row = pair + h;
            store_halves(c + kRowBytes * row, kCInt, static_cast<int>(4 * h));
            store_halves(c + kMatrixFractions + kRowBytes * row, kCFrac, static_cast<int>(4 * h));
        }
    }
    return UCODE_JUMP(s.r[26]);
}

// Per pair of vertices, the sequence is:
//   clip (v2 int, v3 frac) = (x, y, z, v31[0]) x M                      VMUDN/VMADN, VMADH
//   scaled (v4, v5) = clip x n / 65536                                   VMUDL, VMADM, VMADN 0
//   1/w (v6, v7) = reciprocal of scaled w, lanes 3 and 7                 VRCPH, VRCPL, VRCPH
//   halves of 1/w that are negative -> v31[1] (v8, v9)                   VGE v0, VMRG
//   screen = clip x 1/w (v10, v11) x viewport scale (v28, v29), + offset  16.16 products, VADD
//   clip flags: VCH on the integer halves, VCL on the fractions, against w (element 7)
//   depth index = clip w x scale[3] / 65536 + offset[3]                  VMUDL, VMADM, VADD
// where the viewport scale is scale x sat(n + n) read as 16.16            VADD, VMUDM, VMADN 0.
uint32_t ucode_vertex_transform(uint8_t*, uint32_t) {
    const uint32_t matrix = s.r[28] & 0xFFF;
    uint32_t source = (s.r[27] >> 12) & 0xFFF;
    uint32_t result = s.r[27] & 0xFFF;
    int32_t remaining = static_cast<int32_t>(s.r[27] >> 24);
    load_matrix(matrix);

    constexpr int kScale = 24, kOffset = 25, kNorm = 26, kNorm2 = 27, kScaleInt = 28, kScaleFrac = 29;
    load_halfwords_twice(s, kScale, kViewportScale);
    load_halfwords_twice(s, kOffset, kViewportOffset);
    for (int i = 0; i < 8; i++) s.v[kNorm][i] = static_cast<int16_t>(dmem_u16(kPerspectiveNorm));
    vaddc(s, kNorm2, kVZero, kVZero, 0);  // clears VCO for the VADD
    vadd(s, kNorm2, kNorm, kNorm, 0);
    vmudm(s, kScaleInt, kScale, kNorm2, 0);
    read_fraction(s, kScaleFrac);

    constexpr int kSrc = 1, kClipI = 2, kClipF = 3, kScaledI = 4, kScaledF = 5, kRcpI = 6, kRcpF = 7, kUseI = 8,
                  kUseF = 9, kProjI = 10, kProjF = 11, kScrI = 12, kScrF = 13, kFlags = 14, kDepth = 15;
    do {
        for (uint32_t h = 0; h < 2; h++) {
            for (uint32_t c = 0; c < 3; c++) {
                s.v[kSrc][4 * h + c] = static_cast<int16_t>(dmem_u16(source + kSourceVertexBytes * h + 2 * c));
            }
            s.v[kSrc][4 * h + 3] = s.v[kVConst][0];
        }
        transform_points(kSrc, kClipI, kClipF);

        vmudl(s, kScaledF, kClipF, kNorm, 0);
        vmadm(s, kScaledI, kClipI, kNorm, 0);
        read_fraction(s, kScaledF);
        for (int lane : {3, 7}) {
            vrcph(s, kRcpI, lane, kScaledI, lane);
            vrcpl(s, kRcpF, lane, kScaledF, lane);
            vrcph(s, kRcpI, lane, kVZero, 0);
        }
        vge(s, kUseI, kRcpI, kVZero, 0);
        vmrg(s, kUseI, kRcpI, kVConst, elem(1));
        vge(s, kUseF, kRcpF, kVZero, 0);
        vmrg(s, kUseF, kRcpF, kVConst, elem(1));

        mul_16_16(s, kProjI, kProjF, kClipI, kClipF, kUseI, kUseF, half_elem(3));
        mul_16_16(s, kScrI, kScrF, kProjI, kProjF, kScaleInt, kScaleFrac, 0);
        vadd(s, kScrI, kScrI, kOffset, 0);

        vch(s, kFlags, kClipI, kClipI, half_elem(3));
        vcl(s, kFlags, kClipF, kClipF, half_elem(3));
        const uint16_t vcc = s.vcc;

        vmudl(s, kDepth, kClipF, kScale, 0);
        vmadm(s, kDepth, kClipI, kScale, 0);
        vadd(s, kDepth, kDepth, kOffset, 0);

        for (uint32_t h = 0; h < 2; h++) {
            const int b = static_cast<int>(4 * h);
            const uint32_t out = result + kResultVertexBytes * h;
            uint8_t flags = 0;
            for (int c = 0; c < 3; c++) {
                if ((vcc >> (b + c)) & 1) flags |= static_cast<uint8_t>(1u << c);
                if ((vcc >> (8 + b + c)) & 1) flags |= static_cast<uint8_t>(0x10u << c);
            }
            const uint32_t depth_index = static_cast<uint32_t>(static_cast<int32_t>(s.v[kDepth][b + 3]));
            dmem_set_u16(out + 0, static_cast<uint16_t>(s.v[kScrI][b + 0]));
            dmem_set_u16(out + 2, static_cast<uint16_t>(s.v[kScrI][b + 1]));
            dmem_set_u16(out + 4, static_cast<uint16_t>(s.v[kRcpI][b + 3]));
            dmem_set_u16(out + 6, static_cast<uint16_t>(s.v[kRcpF][b + 3]));
            dmem_set_u16(out + 8, static_cast<uint16_t>(s.v[kClipI][b + 0]));
            dmem_set_u16(out + 10, static_cast<uint16_t>(s.v[kClipI][b + 1]));
            dmem_set_u8(out + 12, flags);
            dmem_set_u8(out + 13, dmem_u8(kDepthAlphaTable + depth_index));
            dmem_set_u16(out + 14, static_cast<uint16_t>(s.v[kClipI][b + 3]));
        }
        source += 2 * kSourceVertexBytes;
        result += 2 * kResultVertexBytes;
        remaining -= 2;
    } while (remaining >= 0);
    return UCODE_JUMP(s.r[26]);
}

}  // namespace zrv::rsp
