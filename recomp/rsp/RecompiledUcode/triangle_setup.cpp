// Triangle setup: three screen-space vertex records become one 160-byte RDP shade-and-texture
// triangle (no depth), staged for the next flush.
#include "recomp/rsp/RecompiledUcode/triangle_setup.h"

#include <cstdint>

#include "recomp/rsp/RecompiledUcode/ucode_vector.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp {

namespace {

using namespace vu;

RspState& s = rsp_state;

constexpr int kV30 = 30;
constexpr uint8_t kLeftMajor = 0x80;

struct Vertex {
    uint32_t at;
    int16_t x, y;
};

Vertex read_vertex(uint32_t at) {
    return {at, static_cast<int16_t>(dmem_u16(at)), static_cast<int16_t>(dmem_u16(at + 2))};
}

// Top, middle, bottom by y, with the microcode's tie rules.
void sort_by_y(const Vertex& a, const Vertex& b, const Vertex& c, Vertex& top, Vertex& mid, Vertex& bot) {
    const Vertex& low = a.y < b.y ? a : b;
    const Vertex& high = a.y < b.y ? b : a;
    const bool low_wins = low.y < c.y;
    top = low_wins ? low : c;
    const Vertex& rest = low_wins ? c : low;
    const int16_t m = low.y > c.y ? low.y : c.y;
    if (high.y < m) {
        mid = high;
        bot = rest;
    } else {
        mid = rest;
        bot = high;
    }
}

// Register plan.
enum : int {
    kMinus1 = 1,
    kDx = 2, kDy = 3, kRcpI = 4, kRcpF = 5, kSign = 6, kTwiceDx = 7, kSlopeI = 8, kSlopeF = 9,
    kProd = 10, kNegDy = 11, kDHi = 12, kDMid = 13, kRdI = 14, kRdF = 15,
    kPos = 16, kPosI = 17, kPosF = 18, kFy = 19, kFyI = 20, kFyF = 21, kCorrI = 22, kCorrF = 23,
    kXI = 24, kXF = 25, kTmp = 26, kTmp2 = 27, kTmp3 = 28, kTmp4 = 29,
};

// (vi, vf) = v as a 16.16 value whose fraction is v x 8: the sign half from VLT/VMRG against -1,
// the doubling by three saturating VADDs.
void times_eight_fraction(int v, int vi, int vf) {
    vlt(s, vi, v, kVZero, 0);
    vmrg(s, vi, kMinus1, kVZero, 0);
    vaddc(s, vf, kVZero, kVZero, 0);
    vadd(s, vf, v, v, 0);
    vadd(s, vf, vf, vf, 0);
    vadd(s, vf, vf, vf, 0);
}

// (di, df) = (ai, af) - (bi, bf) on 16.16 pairs: VSUBC on the fractions, VSUB with its borrow.
void sub_32(int di, int df, int ai, int af, int bi, int bf) {
    vsubc(s, df, af, bf, 0);
    vsub(s, di, ai, bi, 0);
}
void add_32(int di, int df, int ai, int af, int bi, int bf) {
    vaddc(s, df, af, bf, 0);
    vadd(s, di, ai, bi, 0);
}

uint32_t pair_word(int vi, int vf, int lane) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(s.v[vi][lane])) << 16) | static_cast<uint16_t>(s.v[vf][lane]);
}

// The eight attribute lanes of a vertex as 16.16 (ai, af): shade bytes x 128 times v31[3]
// (VMUDN, read with VMADH of zero), S and T times the normalised W (VMUDM), W times v31[1] (VMUDN).
void load_attributes(uint32_t at, int16_t w_fraction, int ai, int af) {
    int16_t shade[8] = {};
    for (uint32_t c = 0; c < 4; c++) shade[c] = static_cast<int16_t>(dmem_u8(at + 4 + c) << 7);
    load_lanes(s, kTmp, shade);
    vmudn(s, af, kTmp, kVConst, elem(3));
    vmadh(s, ai, kVZero, kVZero, 0);
    const int16_t tex[8] = {static_cast<int16_t>(dmem_u16(at + 8)), static_cast<int16_t>(dmem_u16(at + 10)), 0, 0, 0, 0, 0, 0};
    load_lanes(s, kTmp, tex);
    for (int i = 0; i < 8; i++) s.v[kTmp2][i] = w_fraction;
    vmudm(s, kTmp3, kTmp, kTmp2, 0);
    read_fraction(s, kTmp4);
    vmudn(s, kTmp, kTmp2, kVConst, elem(1));
    vmadh(s, kTmp2, kVZero, kVZero, 0);
    for (int i = 0; i < 4; i++) {
        const bool is_w = i == 2;
        const bool unused = i == 3;
        s.v[ai][4 + i] = unused ? 0 : (is_w ? s.v[kTmp2][0] : s.v[kTmp3][i]);
        s.v[af][4 + i] = unused ? 0 : (is_w ? s.v[kTmp][0] : s.v[kTmp4][i]);
    }
}

// One Newton step on the table's reciprocals r0 of dy (lanes 0..2), which are good to about 2^-17:
// r1 = r0 + r0 x e / 2^31 with e = 2^31 - dy x r0, kept as r0 where dy = 0.
//   -dy x r0 in the accumulator (VMUDN, VMADH); e = its middle and low parts with 0x8000 added to
//   the middle (v30 + v30 by VADDC); r0 x 2e as 16.16 (four partial products); the integer half,
//   sign-extended by VLT/VMRG, added with VADDC/VADD; VEQ against v0 and VMRG keep r0 for dy = 0.
void refine_reciprocals() {
    enum : int { kNegDyR = 16, kEHi = 17, kELo = 18, kHalf = 19, kCI = 20, kCF = 21, kCSign = 22, kR1I = 23, kR1F = 24 };
    vaddc(s, kNegDyR, kVZero, kVZero, 0);
    vsub(s, kNegDyR, kVZero, kDy, 0);
    vmudn(s, kEHi, kRcpF, kNegDyR, 0);
    vmadh(s, kEHi, kRcpI, kNegDyR, 0);
    vsar(s, kEHi, 9);
    vsar(s, kELo, 10);
    vaddc(s, kHalf, kV30, kV30, 0);
    vaddc(s, kEHi, kEHi, kHalf, 0);
    vaddc(s, kELo, kELo, kELo, 0);
    vadd(s, kEHi, kEHi, kEHi, 0);
    mul_16_16(s, kCI, kCF, kRcpI, kRcpF, kEHi, kELo, 0);
    vlt(s, kCSign, kCI, kVZero, 0);
    vmrg(s, kCSign, kMinus1, kVZero, 0);
    vaddc(s, kR1F, kRcpF, kCI, 0);
    vadd(s, kR1I, kRcpI, kCSign, 0);
    veq(s, kCF, kDy, kVZero, 0);
    vmrg(s, kRcpI, kRcpI, kR1I, 0);
    vmrg(s, kRcpF, kRcpF, kR1F, 0);
}

}  // namespace

// Sequence, by step:
//   edges (lanes 0 M->L, 1 H->L, 2 H->M): dx, dy by saturating VSUB
//   1/dy per lane, about 2^31 / dy: VRCPH v0, VRCPL dy, VRCPH v0, then one Newton step
//   slope = (sign, 2dx) x 1/dy as 16.16 (four partial products): 2dx by VADDC, sign by VLT/VMRG;
//   where dy = 0, (dx, 0) x 0x7FFFFFFF, which saturates
//   D = dyHM x dxHL - dyHL x dxHM: VMUDH, VMADH with the negated dy, read with VSAR (high, middle)
//   X = x x v30 (VMUDN; x << 14 with the game's v30) plus (-slope) x fraction of yH (same x v30)
//   W_i = p_i x reciprocal of the largest p (VRCPH/VRCPL/VRCPH, then 16.16 products, doubled)
//   Q = attribute differences x reciprocal of D; DaDx = Q_L x 8dyM - Q_M x 8dyL,
//   DaDy = Q_M x 8dxL - Q_L x 8dxM (the 8 puts x and y in pixels and undoes the 2^15 of 1/D);
//   DaDe = DaDy + DaDx x DxHDy; start = top value - DaDe x fraction of yH.
void setup_triangle(uint8_t* rdram, uint32_t v1, uint32_t v2, uint32_t v3) {
    Vertex h, m, l;
    sort_by_y(read_vertex(v1), read_vertex(v2), read_vertex(v3), h, m, l);
    vnor(s, kMinus1, kVZero, kVZero, 0);

    const int16_t from_x[8] = {m.x, h.x, h.x}, to_x[8] = {l.x, l.x, m.x};
    const int16_t from_y[8] = {m.y, h.y, h.y}, to_y[8] = {l.y, l.y, m.y};
    load_lanes(s, kTmp, to_x);
    load_lanes(s, kTmp2, from_x);
    vaddc(s, kDx, kVZero, kVZero, 0);
    vsub(s, kDx, kTmp, kTmp2, 0);
    load_lanes(s, kTmp, to_y);
    load_lanes(s, kTmp2, from_y);
    vsub(s, kDy, kTmp, kTmp2, 0);
    for (int lane = 0; lane < 3; lane++) {
        vrcph(s, kRcpI, lane, kVZero, 0);
        vrcpl(s, kRcpF, lane, kDy, lane);
        vrcph(s, kRcpI, lane, kVZero, 0);
    }
    refine_reciprocals();
    vlt(s, kSign, kDx, kVZero, 0);
    vmrg(s, kSign, kMinus1, kVZero, 0);
    vaddc(s, kTwiceDx, kDx, kDx, 0);
    // Where dy = 0 the multiplicand is dx itself, so the slope saturates.
    veq(s, kTmp, kDy, kVZero, 0);
    vmrg(s, kSign, kDx, kSign, 0);
    vmrg(s, kTwiceDx, kVZero, kTwiceDx, 0);
    mul_16_16(s, kSlopeI, kSlopeF, kSign, kTwiceDx, kRcpI, kRcpF, 0);

    // D in lane 0: dy lane 2 (H->M) x dx lane 1 (H->L) - dy lane 1 x dx lane 2.
    const int16_t dy_hm[8] = {s.v[kDy][2]}, dx_hm[8] = {s.v[kDx][2]};
    load_lanes(s, kTmp, dy_hm);
    load_lanes(s, kTmp2, dx_hm);
    vaddc(s, kNegDy, kVZero, kVZero, 0);
    vsub(s, kNegDy, kVZero, kDy, 0);
    vmudh(s, kProd, kTmp, kDx, elem(1));
    vmadh(s, kProd, kTmp2, kNegDy, elem(1));
    vsar(s, kDHi, 8);
    vsar(s, kDMid, 9);
    const int32_t d = static_cast<int32_t>(pair_word(kDHi, kDMid, 0));
    vrcph(s, kRdI, 0, kDHi, 0);
    vrcpl(s, kRdF, 0, kDMid, 0);
    vrcph(s, kRdI, 0, kVZero, 0);

    // Edge starts: XL at xM without correction, XH and XM corrected by the fraction of yH.
    const int16_t start_x[8] = {m.x, h.x, h.x};
    const int16_t y_fraction = static_cast<int16_t>(h.y & 3);
    const int16_t fy[8] = {0, y_fraction, y_fraction, y_fraction, y_fraction, y_fraction, y_fraction, y_fraction};
    load_lanes(s, kPos, start_x);
    vmudn(s, kPosF, kV30, kPos, 0);
    vmadh(s, kPosI, kVZero, kVZero, 0);
    load_lanes(s, kFy, fy);
    vmudn(s, kFyF, kV30, kFy, 0);
    vmadh(s, kFyI, kVZero, kVZero, 0);
    // -slope x fraction, added: the truncations of the slope and of the product then fall on
    // opposite sides and X stays within one LSB.
    sub_32(kCorrI, kCorrF, kVZero, kVZero, kSlopeI, kSlopeF);
    mul_16_16(s, kCorrI, kCorrF, kCorrI, kCorrF, kFyI, kFyF, 0);
    add_32(kXI, kXF, kPosI, kPosF, kCorrI, kCorrF);
    const int16_t fy_int = s.v[kFyI][1];
    const int16_t fy_frac = s.v[kFyF][1];

    // Perspective: the largest value's reciprocal normalises all three.
    const Vertex by_row[3] = {h, m, l};
    int32_t p[3];
    for (int i = 0; i < 3; i++) p[i] = static_cast<int32_t>(dmem_u32(by_row[i].at + 12));
    int32_t p_max = p[0];
    for (int i = 1; i < 3; i++) p_max = p[i] > p_max ? p[i] : p_max;
    const int16_t pmax_words[8] = {static_cast<int16_t>(p_max >> 16), static_cast<int16_t>(p_max)};
    load_lanes(s, kTmp, pmax_words);
    vrcph(s, kTmp3, 0, kTmp, 0);
    vrcpl(s, kTmp4, 0, kTmp, 1);
    vrcph(s, kTmp3, 0, kVZero, 0);
    int16_t pi[8] = {}, pf[8] = {};
    for (int i = 0; i < 3; i++) {
        pi[i] = static_cast<int16_t>(p[i] >> 16);
        pf[i] = static_cast<int16_t>(p[i]);
    }
    load_lanes(s, kTmp, pi);
    load_lanes(s, kTmp2, pf);
    mul_16_16(s, kPos, kFy, kTmp, kTmp2, kTmp3, kTmp4, elem(0));
    // The reciprocal is 2^31 / p, so the products are W / 2 in 16.16: doubled, W is a 0.16 fraction
    // that reaches 0xFFFF (just below 1.0) at the largest value.
    int16_t w_fraction[3];
    for (int i = 0; i < 3; i++) {
        const auto half_w = static_cast<int32_t>(pair_word(kPos, kFy, i));
        const int32_t w = half_w <= 0 ? 0 : half_w >= 0x8000 ? 0xFFFF : half_w << 1;
        w_fraction[i] = static_cast<int16_t>(static_cast<uint16_t>(w));
    }

    // Attributes: H in v1x, M and L differences from it.
    enum : int { kAHI = 2, kAHF = 3, kAMI = 4, kAMF = 5, kALI = 6, kALF = 7 };
    // The edge registers are no longer needed past this point, except the slopes, X, D and 1/D.
    int16_t slope_i[8], slope_f[8], x_i[8], x_f[8];
    for (int i = 0; i < 8; i++) {
        slope_i[i] = s.v[kSlopeI][i];
        slope_f[i] = s.v[kSlopeF][i];
        x_i[i] = s.v[kXI][i];
        x_f[i] = s.v[kXF][i];
    }
    const int16_t dxs[8] = {s.v[kDx][0], s.v[kDx][1], s.v[kDx][2]};
    const int16_t dys[8] = {s.v[kDy][0], s.v[kDy][1], s.v[kDy][2]};
    load_attributes(h.at, w_fraction[0], kAHI, kAHF);
    load_attributes(m.at, w_fraction[1], kAMI, kAMF);
    load_attributes(l.at, w_fraction[2], kALI, kALF);
    sub_32(kAMI, kAMF, kAMI, kAMF, kAHI, kAHF);
    sub_32(kALI, kALF, kALI, kALF, kAHI, kAHF);
    enum : int { kQMI = 20, kQMF = 21, kQLI = 22, kQLF = 23 };
    mul_16_16(s, kQMI, kQMF, kAMI, kAMF, kRdI, kRdF, elem(0));
    mul_16_16(s, kQLI, kQLF, kALI, kALF, kRdI, kRdF, elem(0));

    // Eight times each edge delta as 16.16 fractions, broadcast from their lanes.
    enum : int { kE8I = 8, kE8F = 9, kY8I = 10, kY8F = 11 };
    load_lanes(s, kTmp, dxs);
    times_eight_fraction(kTmp, kE8I, kE8F);
    load_lanes(s, kTmp, dys);
    times_eight_fraction(kTmp, kY8I, kY8F);
    // Lanes of the edge deltas: 0 M->L, 1 H->L, 2 H->M.
    enum : int { kDxDxI = 12, kDxDxF = 13, kDyI = 14, kDyF = 15, kP1I = 16, kP1F = 17, kP2I = 18, kP2F = 19 };
    mul_16_16(s, kP1I, kP1F, kQLI, kQLF, kY8I, kY8F, elem(2));
    mul_16_16(s, kP2I, kP2F, kQMI, kQMF, kY8I, kY8F, elem(1));
    sub_32(kDxDxI, kDxDxF, kP1I, kP1F, kP2I, kP2F);
    mul_16_16(s, kP1I, kP1F, kQMI, kQMF, kE8I, kE8F, elem(1));
    mul_16_16(s, kP2I, kP2F, kQLI, kQLF, kE8I, kE8F, elem(2));
    sub_32(kDyI, kDyF, kP1I, kP1F, kP2I, kP2F);

    enum : int { kDeI = 20, kDeF = 21, kSlHI = 22, kSlHF = 23, kStartI = 24, kStartF = 25, kFyAI = 26, kFyAF = 27 };
    for (int i = 0; i < 8; i++) {
        s.v[kSlHI][i] = slope_i[1];
        s.v[kSlHF][i] = slope_f[1];
    }
    mul_16_16(s, kP1I, kP1F, kDxDxI, kDxDxF, kSlHI, kSlHF, 0);
    add_32(kDeI, kDeF, kDyI, kDyF, kP1I, kP1F);
    for (int i = 0; i < 8; i++) {
        s.v[kFyAI][i] = fy_int;
        s.v[kFyAF][i] = fy_frac;
    }
    mul_16_16(s, kP1I, kP1F, kDeI, kDeF, kFyAI, kFyAF, 0);
    sub_32(kStartI, kStartF, kAHI, kAHF, kP1I, kP1F);

    uint32_t words[40];
    const uint16_t header = dmem_u16(ucode_dmem::kTriangleHeader);
    const uint8_t flags = static_cast<uint8_t>(header) | (d < 0 ? kLeftMajor : 0);
    words[0] = (static_cast<uint32_t>(header >> 8) << 24) | (static_cast<uint32_t>(flags) << 16) |
               (static_cast<uint16_t>(l.y) & 0x3FFFu);
    words[1] = ((static_cast<uint16_t>(m.y) & 0x3FFFu) << 16) | (static_cast<uint16_t>(h.y) & 0x3FFFu);
    const auto pack = [](int16_t i, int16_t f) {
        return (static_cast<uint32_t>(static_cast<uint16_t>(i)) << 16) | static_cast<uint16_t>(f);
    };
    for (int e = 0; e < 3; e++) {
        words[2 + 2 * e] = pack(x_i[e], x_f[e]);
        words[3 + 2 * e] = pack(slope_i[e], slope_f[e]);
    }
    // Shade (lanes 0..3) then texture (lanes 4..7), each in the RDP's order of halves.
    for (int block = 0; block < 2; block++) {
        const int b = 4 * block;
        const int rows[8] = {kStartI, kDxDxI, kStartF, kDxDxF, kDeI, kDyI, kDeF, kDyF};
        for (int r = 0; r < 8; r++) {
            const int reg = rows[r];
            words[8 + 16 * block + 2 * r] = pack(s.v[reg][b + 0], s.v[reg][b + 1]);
            words[9 + 16 * block + 2 * r] = pack(s.v[reg][b + 2], s.v[reg][b + 3]);
        }
    }
    stage_rdp_command(rdram, words, 40);
}

}  // namespace zrv::rsp
