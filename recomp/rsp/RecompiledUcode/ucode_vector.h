#pragma once
// Vector-unit steps shared by the microcode's geometry routines: lane loads from DMEM and the
// 32-bit (16.16) multiply composed of the four partial products.
#include <cstdint>

#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/vector_unit.h"

namespace zrv::rsp {

// Registers the microcode keeps: v0 reads zero, v31 holds the constants from DMEM 0x930.
constexpr int kVZero = 0;
constexpr int kVConst = 31;
// Element fields: one lane broadcast to all, or one lane of each half to its half.
constexpr int elem(int lane) { return 8 + lane; }
constexpr int half_elem(int lane) { return 4 + lane; }

inline void load_lanes(RspState& s, int vr, const int16_t (&lanes)[8]) {
    for (int i = 0; i < 8; i++) s.v[vr][i] = lanes[i];
}
// Four big-endian halfwords at `addr`, repeated in both halves of the register.
inline void load_halfwords_twice(RspState& s, int vr, uint32_t addr) {
    for (int i = 0; i < 4; i++) {
        s.v[vr][i] = s.v[vr][i + 4] = static_cast<int16_t>(dmem_u16(addr + 2 * static_cast<uint32_t>(i)));
    }
}

// (di, df) = (ai, af) x (bi, bf)[e] as 16.16 values: the four partial products summed in the
// accumulator (VMUDL/VMADL, VMADM, VMADN, VMADH), the integer half read by the VMADH and the
// fraction by a VMADN of zero. `accumulate` adds to the products already in the accumulator.
inline void mac_16_16(RspState& s, int di, int df, int ai, int af, int bi, int bf, int e, bool accumulate) {
    if (accumulate) {
        vu::vmadl(s, df, af, bf, e);
    } else {
        vu::vmudl(s, df, af, bf, e);
    }
    vu::vmadm(s, df, ai, bf, e);
    vu::vmadn(s, df, af, bi, e);
    vu::vmadh(s, di, ai, bi, e);
}
inline void read_fraction(RspState& s, int df) { vu::vmadn(s, df, kVZero, kVZero, 0); }
inline void mul_16_16(RspState& s, int di, int df, int ai, int af, int bi, int bf, int e) {
    mac_16_16(s, di, df, ai, af, bi, bf, e, false);
    read_fraction(s, df);
}

}  // namespace zrv::rsp
