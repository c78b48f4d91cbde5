// The direction transform (0x18): the direction records' vectors rotated by a matrix's 3 x 3 part and
// normalised, for the cars' reflections.
#include <cstdint>
#include <initializer_list>

#include "recomp/rsp/RecompiledUcode/ucode_vector.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

namespace {

using namespace vu;

RspState& s = rsp_state;

constexpr uint32_t kDirectionList = 0x948;
constexpr uint32_t kRecordDirection = 16;
constexpr uint32_t kRecordResult = 24;
// Subtracted from the list word per record: the address advances by 24 and the count drops by one.
constexpr int32_t kListStep = 4072;

constexpr int kMatInt = 16;
constexpr int kMatFrac = 20;

void load_rotation(uint32_t m) {
    for (uint32_t row = 0; row < 3; row++) {
        load_halfwords_twice(s, kMatInt + static_cast<int>(row), m + 8 * row);
        load_halfwords_twice(s, kMatFrac + static_cast<int>(row), m + 32 + 8 * row);
        for (int lane : {3, 7}) s.v[kMatInt + static_cast<int>(row)][lane] = s.v[kMatFrac + static_cast<int>(row)][lane] = 0;
    }
}

// One record, in both halves of the registers:
//   v = d x M (v2 int, v3 frac), d the bytes in the high halves       VMUDN/VMADN, VMADH
//   squares vi^2 as 32 bits (v4 high, v5 middle)                      VMUDH, VSAR
//   L = x^2 + y^2 + z^2 (v7:v6)                                       VADDC low halves, VADD high with carry
//   r = 1 / sqrt(L) (v8:v9), about 2^31 / sqrt(L)                     VRSQH, VRSQL, VRSQH
//   u = vi x r / 65536, about 32768 x unit vector (v10)               VMUDM, VMADH
//   out = u x v31[1]                                                  VMULF
void normalise_record(uint32_t record) {
    constexpr int kDir = 1, kVi = 2, kVf = 3, kSqHi = 4, kSqMid = 5, kLenLo = 6, kLenHi = 7, kRsqI = 8, kRsqF = 9,
                  kUnit = 10, kOut = 11;
    for (int h = 0; h < 2; h++) {
        for (int c = 0; c < 3; c++) {
            s.v[kDir][4 * h + c] = static_cast<int16_t>(dmem_u8(record + kRecordDirection + static_cast<uint32_t>(c)) << 8);
        }
        s.v[kDir][4 * h + 3] = 0;
    }
    for (int i = 0; i < 3; i++) {
        if (i == 0) {
            vmudn(s, kVf, kMatFrac + i, kDir, half_elem(i));
        } else {
            vmadn(s, kVf, kMatFrac + i, kDir, half_elem(i));
        }
        vmadh(s, kVi, kMatInt + i, kDir, half_elem(i));
    }
    read_fraction(s, kVf);

    vmudh(s, kSqHi, kVi, kVi, 0);
    vsar(s, kSqHi, 8);
    vsar(s, kSqMid, 9);
    vaddc(s, kLenLo, kVZero, kSqMid, half_elem(0));  // no carry: clears VCO for the VADD
    vadd(s, kLenHi, kVZero, kSqHi, half_elem(0));
    for (int c = 1; c < 3; c++) {
        vaddc(s, kLenLo, kLenLo, kSqMid, half_elem(c));
        vadd(s, kLenHi, kLenHi, kSqHi, half_elem(c));
    }
    vrsqh(s, kRsqI, 0, kLenHi, 0);
    vrsql(s, kRsqF, 0, kLenLo, 0);
    vrsqh(s, kRsqI, 0, kVZero, 0);

    vmudm(s, kUnit, kVi, kRsqF, elem(0));
    vmadh(s, kUnit, kVi, kRsqI, elem(0));
    vmulf(s, kOut, kUnit, kVConst, elem(1));
    for (uint32_t lane = 0; lane < 8; lane++) {
        dmem_set_u8(record + kRecordResult + lane, static_cast<uint8_t>(static_cast<uint16_t>(s.v[kOut][lane]) >> 8));
    }
}

}  // namespace

uint32_t ucode_direction_transform(uint8_t*, uint32_t) {
    load_rotation(s.r[28] & 0xFFF);
    int32_t list = static_cast<int32_t>(s.r[27]);
    dmem_set_u32(kDirectionList, s.r[27]);
    for (;;) {
        normalise_record(static_cast<uint32_t>(list) & 0xFFF);
        if (list - kListStep < 0) break;
        list -= kListStep;
    }
    return UCODE_JUMP(s.r[26]);
}

}  // namespace zrv::rsp
