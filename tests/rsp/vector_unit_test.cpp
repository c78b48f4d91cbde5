/*
 * Checks the RSP vector unit against worked values: multiplies, adds, compares, clip tests and the
 * divide unit. For the multiplies, check_lanes loads operands and a starting accumulator into a
 * fresh RspState, runs one instruction, then compares both the destination lane and the whole
 * accumulator. Where state passes from one instruction to the next, as with VCO, VCC and the
 * divide unit's input and output, a test makes its calls on one shared RspState, so their order is
 * part of what is tested. Divide results are compared with reference, a second implementation over
 * the same tables.
 */
#include "recomp/rsp/vector_unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recomp/rsp/rsp_state.h"
#include "runtime/src/rsp.h"

using namespace zrv::rsp;
using namespace zrv::rsp::vu;

namespace {

// Register numbers. They leave register 0 unwritten, so it stays zero and later calls can pass it
// as a zero operand.
constexpr int kS = 1, kT = 2, kD = 3;
using Op = void (*)(RspState&, int, int, int, int);

struct LaneCase {
    int16_t s, t;
    uint16_t result;
    // The accumulator after the instruction, as a signed value rather than a raw 48-bit pattern.
    int64_t acc;
};

// Runs `op` on up to eight cases at once, one per lane, from the accumulator `acc_before`.
void check_lanes(Op op, const std::vector<LaneCase>& cases, int64_t acc_before = 0) {
    // Lanes past the end of the list stay zero and are not compared.
    RspState st{};
    for (size_t i = 0; i < cases.size(); i++) {
        st.v[kS][i] = cases[i].s;
        st.v[kT][i] = cases[i].t;
        acc_set(st, static_cast<uint32_t>(i), acc_before);
    }
    op(st, kD, kS, kT, 0);
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(testing::Message() << "lane " << i << ": " << cases[i].s << ", " << cases[i].t);
        EXPECT_EQ(static_cast<uint16_t>(st.v[kD][i]), cases[i].result);
        EXPECT_EQ(acc_get(st, static_cast<uint32_t>(i)), cases[i].acc);
    }
}

class VectorUnit : public testing::Test {
protected:
    // gtest runs this before each test body, so the tables are set up before reference or the
    // divide instructions read them.
    void SetUp() override { recomp::rsp_constants_init(); }
};

}  // namespace

TEST_F(VectorUnit, ElementFieldSelectsTheLanesOfVt) {
    const uint32_t expected[][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},
        {2, 2, 2, 2, 6, 6, 6, 6}, {5, 5, 5, 5, 5, 5, 5, 5},
    };
    // Field 2 repeats the even lane of each pair and 3 the odd one. Field 6 repeats lane 2 within
    // each half, giving 2 and 6, and 13 broadcasts lane 13 - 8 = 5.
    const uint32_t fields[] = {0, 2, 3, 6, 13};
    for (int k = 0; k < 5; k++) {
        for (uint32_t lane = 0; lane < 8; lane++) EXPECT_EQ(element_lane(fields[k], lane), expected[k][lane]);
    }
}

TEST_F(VectorUnit, FractionalMultipliesRoundAndClampAtBothEnds) {
    // The accumulator gets 2 * s * t + 0x8000 and the result is its value shifted right by 16,
    // then clamped. For 0x4000 squared that is 0x20000000 + 0x8000, which reads as 0x2000.
    check_lanes(vmulf, {
                           {0x4000, 0x4000, 0x2000, 0x20008000},
                           {-32768, -32768, 0x7FFF, 0x80008000},  // the one product past +1
                           {-32768, 32767, 0x8001, -0x7FFE8000},
                           {1, 1, 0x0000, 0x8002},
                           {0x7FFF, 0x7FFF, 0x7FFE, 0x7FFE8002},
                           {-2, 0x4000, 0xFFFF, -0x8000},
                       });
    check_lanes(vmulu, {
                           {-32768, 32767, 0x0000, -0x7FFE8000},  // negative reads as 0
                           {-32768, -32768, 0xFFFF, 0x80008000},  // past 0x7FFF reads as 0xFFFF
                           {0x7FFF, 0x7FFF, 0x7FFE, 0x7FFE8002},
                       });
    // VMACF adds without rounding; the sum clamps when it passes either end.
    check_lanes(vmacf, {
                           {0x4000, 0x4000, 0x4000, 0x40008000},
                           {0x7FFF, 0x7FFF, 0x7FFF, int64_t{0x20008000} + 0x7FFE0002},
                           {-32768, 32767, 0xA001, int64_t{0x20008000} - 0x7FFF0000},
                       },
                0x20008000);
    // Two products of -0x7FFF0000 add up to -0xFFFE0000. The accumulator keeps that sum in full;
    // only the value read out is clamped, to 0x8000.
    check_lanes(vmacf, {{-32768, 32767, 0x8000, -int64_t{0xFFFE0000}}}, -int64_t{0x7FFF0000});
    check_lanes(vmacu, {{-32768, 32767, 0x0000, 0x20008000 - 0x7FFF0000}, {0x4000, 0x4000, 0x4000, 0x40008000}},
                0x20008000);
}

TEST_F(VectorUnit, PartialProductsAndTheirReadOuts) {
    // Both operands are unsigned here and only the upper half of the product is kept: 0xFFFF *
    // 0xFFFF = 0xFFFE0001 leaves 0xFFFE.
    check_lanes(vmudl, {{-1, -1, 0xFFFE, 0xFFFE}, {-32768, -32768, 0x4000, 0x4000}});
    check_lanes(vmudm, {
                           {-1, -1, 0xFFFF, -65535},       // signed x unsigned
                           {0x7FFF, -1, 0x7FFE, 0x7FFE8001},
                           {-32768, -1, 0x8000, -0x7FFF8000},
                       });
    check_lanes(vmudn, {
                           {-1, -1, 0x0001, -65535},  // unsigned x signed, the low half read out
                           {-1, 0x7FFF, 0x8001, 0x7FFE8001},
                       });
    // The product enters the accumulator 16 bits up, so the result is the product itself, clamped:
    // 0x100 * 0x100 = 0x10000 does not fit and reads as 0x7FFF, while 3 * -5 reads as 0xFFF1.
    check_lanes(vmudh, {
                           {0x100, 0x100, 0x7FFF, int64_t{0x10000} << 16},
                           {-0x100, 0x100, 0x8000, -(int64_t{0x10000} << 16)},
                           {3, -5, 0xFFF1, -15 * 65536},
                       });
    // The low read-out of VMADN and VMADL: 0xFFFF or 0 when the upper 32 bits leave the 16-bit range.
    check_lanes(vmadn, {{0, 0, 0xFFFF, int64_t{0x10000} << 16}}, int64_t{0x10000} << 16);
    check_lanes(vmadn, {{0, 0, 0x0000, -(int64_t{0x10000} << 16)}}, -(int64_t{0x10000} << 16));
    // The upper part is 15, which fits in 16 bits, so the low half comes out unchanged.
    check_lanes(vmadn, {{0x1234, 1, 0x1234, (15 << 16) + 0x1234}}, 15 << 16);
    check_lanes(vmadl, {{-1, -1, 0xFFFE, 0x10000 + 0xFFFE}}, 0x10000);
    // The sum is 0x8000FFFD. Its upper part, 0x8000, is just past the signed 16-bit range, so the
    // low read-out becomes 0xFFFF instead of 0xFFFD.
    check_lanes(vmadl, {{-1, -1, 0xFFFF, int64_t{0x7FFFFFFF} + 0xFFFE}}, 0x7FFFFFFF);
    // 0x10000 - 65535 leaves 1, which lies wholly in the low part, so the middle part reads as 0.
    check_lanes(vmadm, {{-1, -1, 0x0000, 0x10000 - 65535}}, 0x10000);
    check_lanes(vmadh, {{2, 3, 0x0007, (6 << 16) + 0x10000}}, 0x10000);
}

TEST_F(VectorUnit, AccumulatorCarriesBetweenItsParts) {
    RspState st{};
    st.v[kS][0] = -1;  // 0xFFFF
    st.v[kT][0] = 1;
    vmudn(st, kD, kS, kT, 0);          // acc = 0xFFFF
    st.v[kS][0] = 1;
    vmadn(st, kD, kS, kT, 0);          // + 1 carries into the middle part
    EXPECT_EQ(st.acc_low[0], 0);
    EXPECT_EQ(st.acc_mid[0], 1);
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][0]), 0);
    // Register 0 holds zeros, so this adds nothing and just reads the middle part, where the carry
    // went.
    vmadh(st, kD, 0, 0, 0);
    EXPECT_EQ(st.v[kD][0], 1);
    // The accumulator wraps at 48 bits.
    acc_set(st, 1, (int64_t{1} << 47) - 1);
    st.v[kS][1] = 1;
    st.v[kT][1] = -1;
    vmudn(st, kD, kS, kT, 0);
    st.v[kS][1] = 1;
    st.v[kT][1] = 1;
    // Replaces what VMUDN left in lane 1 with the largest positive 48-bit value.
    acc_set(st, 1, (int64_t{1} << 47) - 1);
    // Adding a zero product must leave that value as it is, with no wrap.
    vmadl(st, kD, 0, 0, 0);
    EXPECT_EQ(acc_get(st, 1), (int64_t{1} << 47) - 1);
    // One more sets bit 47, the sign bit, so the value reads back as the most negative one.
    acc_set(st, 1, acc_get(st, 1) + 1);
    EXPECT_EQ(acc_get(st, 1), -(int64_t{1} << 47));
}

TEST_F(VectorUnit, AddsSubtractsAndTheCarryRegister) {
    RspState st{};
    const int16_t a[8] = {32767, -32768, 1, 5, -1, -32768, 0, 5};
    const int16_t b[8] = {1, -1, 2, 3, 1, -32768, 1, 5};
    for (int i = 0; i < 8; i++) {
        st.v[kS][i] = a[i];
        st.v[kT][i] = b[i];
    }
    // VADDC adds as unsigned and wraps. Lane 0, 0x7FFF + 1, overflows as a signed sum but has no
    // carry out of 16 bits, so its VCO bit stays clear.
    vaddc(st, kD, kS, kT, 0);
    const uint16_t sums[8] = {0x8000, 0x7FFF, 3, 8, 0, 0, 1, 10};
    for (int i = 0; i < 8; i++) EXPECT_EQ(static_cast<uint16_t>(st.v[kD][i]), sums[i]) << i;
    EXPECT_EQ(st.vco, 0x0032) << "carries of lanes 1, 4 and 5, no not-equal bits";

    // VADD takes those carries in, saturates, and clears VCO.
    vadd(st, kD, kS, kT, 0);
    // Lane 4 is -1 + 1 plus its carry, giving 1. Lane 1 is -32768 - 1 + 1, which is back in range
    // before saturation, so the carry has to go in before the clamp.
    const int16_t sat_sums[8] = {32767, -32768, 3, 8, 1, -32768, 1, 10};
    for (int i = 0; i < 8; i++) EXPECT_EQ(st.v[kD][i], sat_sums[i]) << i;
    EXPECT_EQ(st.acc_low[0], 0x8000) << "the accumulator keeps the wrapped sum";
    EXPECT_EQ(st.vco, 0);

    // The operands are still in place because results go to kD. VSUBC puts borrows in the low byte
    // of VCO and not-equal bits in the high byte.
    vsubc(st, kD, kS, kT, 0);
    const uint16_t diffs[8] = {0x7FFE, 0x8001, 0xFFFF, 2, 0xFFFE, 0, 0xFFFF, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(static_cast<uint16_t>(st.v[kD][i]), diffs[i]) << i;
    EXPECT_EQ(st.vco, 0x5F00 | 0x0046) << "borrow in lanes 1, 2 and 6; not-equal except lanes 5 and 7";

    // Needs the VCO that VSUBC just left: lane 2 is 1 - 2 - 1 = -2, and would be -1 without the
    // borrow.
    vsub(st, kD, kS, kT, 0);  // the borrows come off
    const int16_t sat_diffs[8] = {32766, -32768, -2, 2, -2, 0, -2, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(st.v[kD][i], sat_diffs[i]) << i;
    EXPECT_EQ(st.vco, 0);
}

TEST_F(VectorUnit, ComparesSetVccAndMergePicksUnderIt) {
    RspState st{};
    const int16_t a[8] = {1, 2, 3, 3, -5, 7, 0, -1};
    const int16_t b[8] = {2, 1, 3, 3, -4, 7, 0, 1};
    for (int i = 0; i < 8; i++) {
        st.v[kS][i] = a[i];
        st.v[kT][i] = b[i];
    }
    st.vco = 0x0808;  // lane 3: carry and not-equal, as a VSUBC of a lower half would leave
    vlt(st, kD, kS, kT, 0);
    EXPECT_EQ(st.vcc, 0x0099) << "lanes 0, 3 (equal, with both VCO bits), 4 and 7";
    EXPECT_EQ(st.v[kD][1], 1);
    EXPECT_EQ(st.vco, 0);
    // VLT cleared VCO, so the bits are set again. With them the equal lane 3 counts as less, and
    // VGE gives the exact complement of VLT: 0x99 and 0x66.
    st.vco = 0x0808;
    vge(st, kD, kS, kT, 0);
    EXPECT_EQ(st.vcc, 0x0066);
    // Lane 3 compares equal here, which depends on VGE having cleared the not-equal bit set above.
    vne(st, kD, kS, kT, 0);
    EXPECT_EQ(st.vcc, 0x0093);
    veq(st, kD, kS, kT, 0);
    EXPECT_EQ(st.vcc, 0x006C);
    // VMRG reads the VCC that VEQ left, 0x6C: lanes 2, 3, 5 and 6 come from vs and the others from
    // vt.
    vmrg(st, kD, kS, kT, 0);
    const int16_t merged[8] = {2, 1, 3, 3, -4, 7, 0, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(st.v[kD][i], i == 2 || i == 3 || i == 5 || i == 6 ? a[i] : merged[i]);
}

TEST_F(VectorUnit, ClipComparesOf32BitValuesAgainstPlusAndMinusW) {
    struct Case {
        int32_t x, w;
    };
    // Values on the limits and one step either side. 0x2FFFF against 0x30000 has the larger low
    // half but the smaller high half, so a compare of low halves alone would get it wrong.
    const Case cases[] = {
        {0x10000, 0x10000}, {-0x10000, 0x10000}, {0x8000, 0x10000},  {0x10001, 0x10000},
        {-0x10001, 0x10000}, {-0xFFFF, 0x10000}, {0x2FFFF, 0x30000}, {-0x30000, 0x30000},
    };
    RspState st{};
    const int kXi = 4, kXf = 5, kWi = 6, kWf = 7;
    for (int i = 0; i < 8; i++) {
        // The shift rounds down and the low half is a plain bit pattern: -0xFFFF splits into -1
        // and 0x0001, since -0x10000 + 1 = -0xFFFF.
        st.v[kXi][i] = static_cast<int16_t>(cases[i].x >> 16);
        st.v[kXf][i] = static_cast<int16_t>(cases[i].x);
        st.v[kWi][i] = static_cast<int16_t>(cases[i].w >> 16);
        st.v[kWf][i] = static_cast<int16_t>(cases[i].w);
    }
    // High halves go first: VCH leaves its partial outcome in the flags, and VCL needs it to
    // settle the full 32-bit compare and then clears VCO and VCE.
    vch(st, kD, kXi, kWi, 0);
    vcl(st, kD, kXf, kWf, 0);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ((st.vcc >> i) & 1, cases[i].x <= -cases[i].w ? 1 : 0) << "x <= -w";
        EXPECT_EQ((st.vcc >> (8 + i)) & 1, cases[i].x >= cases[i].w ? 1 : 0) << "x >= w";
    }
    EXPECT_EQ(st.vco, 0);
    EXPECT_EQ(st.vce, 0);
}

namespace {

// The divide unit's documented rule, written out again over the runtime's tables.
int32_t reference(int32_t input, bool square_root) {
    if (input == 0) return 0x7FFFFFFF;
    if (input == -32768) return static_cast<int32_t>(0xFFFF0000u);
    const bool negative = input < 0;
    uint32_t magnitude = static_cast<uint32_t>(negative ? ~input : input);
    // Negative inputs above -32768 are negated in full, while those below it get the one's
    // complement alone. Either way the magnitude is nonzero, so the search for its top bit ends.
    if (negative && input > -32768) magnitude += 1;
    int shift = 0;
    while (!(magnitude & (0x80000000u >> shift))) shift++;
    // Moves the top set bit to bit 31, then keeps the nine bits below it as the table index.
    const uint32_t mantissa = static_cast<uint32_t>((uint64_t{magnitude} << shift) >> 22) & 0x1FF;
    uint32_t result;
    if (square_root) {
        // The lowest index bit gives way to the parity of the shift, because halving an odd
        // exponent leaves a factor of sqrt(2) that the table entry has to cover.
        const uint32_t index = (mantissa & 0x1FE) | static_cast<uint32_t>(shift & 1);
        result = ((0x10000u | recomp::rsp_inverse_sqrt_table[index]) << 14) >> ((31 - shift) / 2);
    } else {
        result = ((0x10000u | recomp::rsp_reciprocal_table[mantissa]) << 14) >> (31 - shift);
    }
    return static_cast<int32_t>(negative ? ~result : result);
}

}  // namespace

TEST_F(VectorUnit, ReciprocalsFollowTheTables) {
    // For input 1 the shift is 31, so nothing is shifted out and the result is 0x1FFFF << 14. For
    // -1 it is the complement of that.
    EXPECT_EQ(reciprocal(1), 0x7FFFC000);
    EXPECT_EQ(reciprocal(-1), static_cast<int32_t>(0x80003FFFu));
    for (int32_t input : {0, 1, 0x7FFF, -1, -32768, 3, 0x12345, 0x7FFFFFFF, -0x12345, 0x40000000, -0x40000000, 100}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(reciprocal(input), reference(input, false));
        EXPECT_EQ(inverse_sqrt(input), reference(input, true));
    }
    // The results approximate 2^31 / x and 2^31 / sqrt(x).
    EXPECT_NEAR(reciprocal(1000), 2147483648.0 / 1000, 2147483648.0 / 1000 / 4096);
    // The tolerance is wider than for the reciprocal: 10000 has mantissa bits 0x071, but its shift
    // of 18 is even, so the lookup uses 0x070.
    EXPECT_NEAR(inverse_sqrt(10000), 2147483648.0 / 100, 2147483648.0 / 100 / 512);
}

TEST_F(VectorUnit, DivideInstructionsTakeSingleAndDoubleInputs) {
    RspState st{};
    st.v[kT][2] = 0x0001;
    st.v[kT][5] = 0x2345;
    st.v[kT][7] = -32768;
    // Single precision: a 16-bit input, the low half of the result to vd's lane.
    vrcp(st, kD, 1, kT, 7);
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][1]), 0x0000);
    // Reads the high half of the previous result, and at the same time loads a zero high half from
    // register 0.
    vrcph(st, kD, 0, 0, 0);
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][0]), 0xFFFF) << "-32768 gives 0xFFFF0000";
    // Double precision: VRCPH loads the high half, VRCPL the low half and computes, VRCPH reads out.
    vrcph(st, kD, 0, kT, 2);
    vrcpl(st, kD, 4, kT, 5);
    vrcph(st, kD, 3, 0, 0);
    const int32_t r = reference(0x12345, false);
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][4]), static_cast<uint16_t>(r));
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][3]), static_cast<uint16_t>(r >> 16));
    // The double input is used once: the next VRSQL takes its 16-bit input alone.
    vrsql(st, kD, 6, kT, 5);
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][6]), static_cast<uint16_t>(reference(0x2345, true)));
    vrsqh(st, kD, 0, kT, 2);
    vrsql(st, kD, 6, kT, 5);
    vrsqh(st, kD, 7, 0, 0);
    const int32_t q = reference(0x12345, true);
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][6]), static_cast<uint16_t>(q));
    EXPECT_EQ(static_cast<uint16_t>(st.v[kD][7]), static_cast<uint16_t>(q >> 16));
    vrsq(st, kD, 2, kT, 2);
    EXPECT_EQ(st.div_out, reference(1, true));
    // Field 2 maps lane 3 to lane 2 of vt, which holds 1; lane 3 of vt itself is 0.
    EXPECT_EQ(st.acc_low[3], 0x0001) << "the accumulator's low part takes vt";
}
