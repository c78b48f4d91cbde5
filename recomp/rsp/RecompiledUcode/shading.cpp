// Shading and reflection coordinates (0x14): packed normals lit by the direction records' lights and
// projected on the last two directions, the coordinates the cars' reflections are mapped with.
#include <cstdint>

#include "recomp/rsp/RecompiledUcode/ucode_vector.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

namespace {

using namespace vu;

RspState& s = rsp_state;

constexpr uint32_t kMaterialStep = 0x947;
constexpr uint32_t kDirectionList = 0x948;
constexpr uint32_t kUnpackedNormals = 0x950;
constexpr uint32_t kCoordScale = 0x962;
constexpr uint32_t kPolynomial = 0x966;  // c1, c2, c3
constexpr uint32_t kRecordBytes = 24;
constexpr uint32_t kRecordLight = 8;
constexpr uint32_t kRecordResult = 24;
constexpr uint32_t kNormalGroupBytes = 12;
constexpr uint32_t kPolynomialBit = 1u << 24;

enum : int {
    kNormal = 1, kColour = 2, kDir = 3, kProd = 4, kDot = 5, kLight = 6, kLit = 7, kTmp = 8, kDotFirst = 9,
    kDotSecond = 10, kSquare = 11, kCube = 12, kConst = 13, kSum = 14, kCoord1 = 15, kCoord2 = 16, kMaterial = 17,
    kShaded = 18,
};

void load_bytes(int vr, uint32_t at, int shift) {
    for (uint32_t i = 0; i < 8; i++) s.v[vr][i] = static_cast<int16_t>(static_cast<uint16_t>(dmem_u8(at + i)) << shift);
}
void load_signed_bytes(int vr, uint32_t at) {
    for (uint32_t i = 0; i < 8; i++) s.v[vr][i] = static_cast<int16_t>(static_cast<int8_t>(dmem_u8(at + i)) * 256);
}
void broadcast(int vr, uint32_t halfword_at) {
    for (int i = 0; i < 8; i++) s.v[vr][i] = static_cast<int16_t>(dmem_u16(halfword_at));
}

// dot = sat(sat(px + py) + pz) of each normal, in all four lanes of its half.
void dot_with(uint32_t record) {
    load_signed_bytes(kDir, record + kRecordResult);
    vmulf(s, kProd, kNormal, kDir, 0);
    vaddc(s, kDot, kVZero, kVZero, 0);  // clears VCO for the VADDs
    vadd(s, kDot, kVZero, kProd, half_elem(0));
    vadd(s, kDot, kDot, kProd, half_elem(1));
    vadd(s, kDot, kDot, kProd, half_elem(2));
}

// Coordinate of a dot t: optionally t^3 c1 + t^3 c2 + t c3 (VMULF, VMACF), then
// ((t + v31[4]) AND 0xFFFF) x scale >> 16 (VADDC, VMUDL).
void coordinate(int t, int out, bool polynomial) {
    if (polynomial) {
        vmulf(s, kSquare, t, t, 0);
        vmulf(s, kCube, t, kSquare, 0);
        broadcast(kConst, kPolynomial);
        vmulf(s, kSum, kCube, kConst, 0);
        broadcast(kConst, kPolynomial + 2);
        vmacf(s, kSum, kCube, kConst, 0);
        broadcast(kConst, kPolynomial + 4);
        vmacf(s, kSum, t, kConst, 0);
        t = kSum;
    }
    vaddc(s, out, t, kVConst, elem(4));
    broadcast(kConst, kCoordScale);
    vmudl(s, out, out, kConst, 0);
}

}  // namespace

// Per pair of normals (normal 2k in lanes 0..3, 2k + 1 in lanes 4..7, bytes in the high halves):
// colour = ambient << 7; per record, VMULF of normal and direction, the three lanes summed by
// saturating VADDs, VMULF of the light << 7 by that dot, negatives dropped (VGE v0, VMRG), VADD into
// the colour; the coordinates from the last two records' dots; VMULF of colour by material << 7,
// stored as the lane >> 7.
uint32_t ucode_shading_coords(uint8_t*, uint32_t) {
    uint32_t normals = s.r[28] & 0xFFF;
    uint32_t material = (s.r[28] >> 12) & 0xFFF;
    const bool polynomial = (s.r[28] & kPolynomialBit) != 0;
    uint32_t colours = (s.r[27] >> 12) & 0xFFF;
    uint32_t coords = s.r[27] & 0xFFF;
    int32_t remaining = static_cast<int32_t>(s.r[27] >> 24);
    const uint32_t list = dmem_u32(kDirectionList);
    const uint32_t first_record = list & 0xFFF;
    const uint32_t records = ((list >> 12) & 0xFFFFF) + 1;

    for (;;) {
        for (uint32_t n = 0; n < 4; n++) {
            for (uint32_t c = 0; c < 3; c++) dmem_set_u8(kUnpackedNormals + 4 * n + c, dmem_u8(normals + 3 * n + c));
            dmem_set_u8(kUnpackedNormals + 4 * n + 3, 0);
        }
        for (uint32_t pair = 0; pair < 2; pair++) {
            load_signed_bytes(kNormal, kUnpackedNormals + 8 * pair);
            load_bytes(kColour, first_record, 7);
            for (uint32_t j = 0; j < records; j++) {
                const uint32_t record = first_record + kRecordBytes * j;
                dot_with(record);
                load_bytes(kLight, record + kRecordLight, 7);
                vmulf(s, kLit, kLight, kDot, 0);
                vge(s, kTmp, kLit, kVZero, 0);
                vmrg(s, kLit, kLit, kVZero, 0);
                vadd(s, kColour, kColour, kLit, 0);
                if (j + 2 == records) {
                    for (int i = 0; i < 8; i++) s.v[kDotFirst][i] = s.v[kDot][i];
                }
                if (j + 1 == records) {
                    for (int i = 0; i < 8; i++) s.v[kDotSecond][i] = s.v[kDot][i];
                }
            }
            coordinate(kDotFirst, kCoord1, polynomial);
            coordinate(kDotSecond, kCoord2, polynomial);
            const uint32_t mat = material + 8 * pair;
            load_bytes(kMaterial, mat, 7);
            vmulf(s, kShaded, kColour, kMaterial, 0);
            for (uint32_t h = 0; h < 2; h++) {
                const int b = static_cast<int>(4 * h);
                dmem_set_u16(coords + 4 * h, static_cast<uint16_t>(s.v[kCoord1][b]));
                dmem_set_u16(coords + 4 * h + 2, static_cast<uint16_t>(s.v[kCoord2][b]));
                for (uint32_t c = 0; c < 3; c++) {
                    dmem_set_u8(colours + 4 * h + c, static_cast<uint8_t>(static_cast<uint16_t>(s.v[kShaded][b + static_cast<int>(c)]) >> 7));
                }
                dmem_set_u8(colours + 4 * h + 3, dmem_u8(mat + 4 * h + 3));
            }
            coords += 8;
            colours += 8;
            remaining -= 2;
            if (remaining < 0) return UCODE_JUMP(s.r[26]);
        }
        material += dmem_u8(kMaterialStep);
        normals += kNormalGroupBytes;
    }
}

}  // namespace zrv::rsp
