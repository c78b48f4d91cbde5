// The vector unit's instructions, lane by lane.
#include "recomp/rsp/vector_unit.h"

#include <algorithm>

#include "runtime/src/rsp.h"

namespace zrv::rsp::vu {

namespace {

constexpr int kLanes = 8;

int16_t sat16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
uint16_t u16(int16_t v) { return static_cast<uint16_t>(v); }
// A lane read as unsigned (0..65535) for arithmetic. The mask on the widened value, rather than a
// conversion to uint16_t and then to a wider type, keeps GCC 12's vectoriser from taking the lane as
// signed: from such a chain it turned VMUDL's unsigned high product into a signed one at -O3
// (lane -1 x -1 read 0 instead of 0xFFFE), and its widening adds and subtracts look through the
// same chain.
int32_t unsigned_lane(int16_t v) { return v & 0xFFFF; }

bool vco_carry(const RspState& s, int lane) { return (s.vco >> lane) & 1; }
bool vco_ne(const RspState& s, int lane) { return (s.vco >> (lane + 8)) & 1; }

// vt with the element selection applied, taken before vd is written (vd may be vt).
struct Operands {
    int16_t vs[kLanes];
    int16_t vt[kLanes];
};

// With e = 8 each lane of vt is lane 0, so if vd were vt, writing lane 0 in place would change the
// operand of lanes 1 to 7.
Operands operands(const RspState& s, int vs, int vt, int e) {
    Operands o{};
    for (int i = 0; i < kLanes; i++) {
        o.vs[i] = s.v[vs][i];
        o.vt[i] = s.v[vt][element_lane(static_cast<uint32_t>(e), static_cast<uint32_t>(i))];
    }
    return o;
}

// Read-outs of the accumulator after a multiply.
int16_t clamp_signed(int64_t acc) { return sat16(acc >> 16); }
// The threshold is the signed maximum, not 0xFFFF: 0x7FFF passes through, while 0x8000 already
// becomes 0xFFFF.
uint16_t clamp_unsigned(int64_t acc) {
    const int64_t v = acc >> 16;
    if (v < 0) return 0;
    if (v > 0x7FFF) return 0xFFFF;
    return static_cast<uint16_t>(v);
}
// The low part, or the end it overflowed towards when the upper 32 bits do not fit 16.
uint16_t clamp_low(int64_t acc) {
    // An accumulator of 0x12345 has upper part 1, which fits, and returns 0x2345; 0x80000000 has
    // upper part 32768 and returns 0xFFFF.
    const int64_t v = acc >> 16;
    if (v < -32768) return 0;
    if (v > 32767) return 0xFFFF;
    return static_cast<uint16_t>(acc);
}

enum class ReadOut { kSigned, kUnsigned, kLow };

// Shared body of the multiplies: `product` places one lane's product at its weight in the
// accumulator, `accumulate` keeps the earlier sum, and `read_out` picks how vd is cut from the
// result.
template <typename Product>
void multiply(RspState& s, int vd, int vs, int vt, int e, bool accumulate, ReadOut read_out, Product product) {
    const Operands o = operands(s, vs, vt, e);
    for (int i = 0; i < kLanes; i++) {
        const uint32_t lane = static_cast<uint32_t>(i);
        const int64_t acc = (accumulate ? acc_get(s, lane) : 0) + product(o.vs[i], o.vt[i]);
        acc_set(s, lane, acc);
        // Read back rather than reusing `acc`, because storing wraps the sum to 48 bits. One past
        // 0x7FFFFFFFFFFF comes back as the most negative value and clamps to -32768, not 32767.
        const int64_t wrapped = acc_get(s, lane);
        switch (read_out) {
        case ReadOut::kSigned: s.v[vd][i] = clamp_signed(wrapped); break;
        case ReadOut::kUnsigned: s.v[vd][i] = static_cast<int16_t>(clamp_unsigned(wrapped)); break;
        case ReadOut::kLow: s.v[vd][i] = static_cast<int16_t>(clamp_low(wrapped)); break;
        }
    }
}

// Doubling lines up the product of two 1.15 fractions: 0x4000 x 0x4000 (0.5 x 0.5) gives
// 0x20000000, whose upper part is 0x2000, or 0.25. The 64-bit type holds -32768 squared and
// doubled, which overflows 32 bits.
int64_t frac_product(int16_t a, int16_t b) { return int64_t{a} * b * 2; }
// This and the next three are the partial products of two 16.16 numbers: fraction by fraction
// keeps its upper half, the mixed ones count in full, and integer by integer moves up 16 bits.
// Fraction halves are read unsigned, integer halves signed.
int64_t low_product(int16_t a, int16_t b) { return (int64_t{unsigned_lane(a)} * unsigned_lane(b)) >> 16; }
int64_t mid_product(int16_t a, int16_t b) { return int64_t{a} * unsigned_lane(b); }
int64_t low_mid_product(int16_t a, int16_t b) { return int64_t{unsigned_lane(a)} * b; }
int64_t high_product(int16_t a, int16_t b) { return (int64_t{a} * b) * 65536; }

void set_acc_low(RspState& s, int lane, int32_t value) { s.acc_low[lane] = static_cast<uint16_t>(value); }

enum class Compare { kLt, kEq, kNe, kGe };

// Picks a or b per lane and records the choice in vcc. The vco bits of an earlier VSUBC on the low
// halves settle ties: for 0x00010000 against 0x00010001 the low step sets carry and not-equal, so
// the equal high halves still count as less.
void compare(RspState& s, int vd, int vs, int vt, int e, Compare kind) {
    const Operands o = operands(s, vs, vt, e);
    uint16_t vcc = 0;
    for (int i = 0; i < kLanes; i++) {
        const int16_t a = o.vs[i];
        const int16_t b = o.vt[i];
        const bool both = vco_ne(s, i) && vco_carry(s, i);
        bool flag = false;
        switch (kind) {
        case Compare::kLt: flag = a < b || (a == b && both); break;
        case Compare::kEq: flag = a == b && !vco_ne(s, i); break;
        case Compare::kNe: flag = a != b || vco_ne(s, i); break;
        case Compare::kGe: flag = a > b || (a == b && !both); break;
        }
        if (flag) vcc |= static_cast<uint16_t>(1u << i);
        const int16_t r = flag ? a : b;
        s.v[vd][i] = r;
        set_acc_low(s, i, r);
    }
    // Written after the loop, which leaves the upper half of vcc clear and uses up the vco flags.
    s.vcc = vcc;
    s.vco = 0;
}

// Returns 32 for zero; the bound on n also prevents a shift by 32, which is undefined.
uint32_t leading_zeros(uint32_t v) {
    uint32_t n = 0;
    while (n < 32 && !(v & (0x80000000u >> n))) n++;
    return n;
}

// The magnitude the divide unit works on: the two's complement of a negative input, except that
// inputs of -32768 and below take the one's complement.
uint32_t divide_magnitude(int32_t input) {
    // The mask is -1 for a negative input and 0 otherwise. So -5 becomes 4 and then 5, while
    // -40000 stops at 39999; the most negative input becomes 0x7FFFFFFF without overflow.
    const int32_t mask = input >> 31;
    int32_t data = input ^ mask;
    if (input > -32768) data -= mask;
    return static_cast<uint32_t>(data);
}

// The divides compute a single lane, yet all eight selected lanes of vt land in acc_low.
void write_acc_low_from_vt(RspState& s, int vt, int e) {
    for (int i = 0; i < kLanes; i++) {
        set_acc_low(s, i, s.v[vt][element_lane(static_cast<uint32_t>(e), static_cast<uint32_t>(i))]);
    }
}

using DivideFunction = int32_t (*)(int32_t);

// Divides one lane, with the high half left by divide_high if one is pending and wanted, else with
// the lane sign-extended. Either way the pending mark is cleared, so a stale high half cannot
// reach a later divide.
void divide_low(RspState& s, int vd, int de, int vt, int e, bool take_double, DivideFunction f) {
    const int16_t in = s.v[vt][e & 7];
    // A high half of 1 and a low lane of 0x8000 make 0x00018000. Without the unsigned read, sign
    // extension would fill the high half with ones.
    const int32_t input = (take_double && s.div_double) ? static_cast<int32_t>(static_cast<uint32_t>(s.div_in) | u16(in))
                                                        : int32_t{in};
    // Must run before vd is written, since vd may be vt.
    write_acc_low_from_vt(s, vt, e);
    s.div_out = f(input);
    s.div_double = false;
    s.v[vd][de & 7] = static_cast<int16_t>(s.div_out);
}

// Passes halves both ways: it stores the next input's high half and returns the high half of the
// previous result. A full 32-bit divide is therefore high, low, then high again to fetch the upper
// result.
void divide_high(RspState& s, int vd, int de, int vt, int e) {
    write_acc_low_from_vt(s, vt, e);
    s.div_in = static_cast<int32_t>(static_cast<uint32_t>(u16(s.v[vt][e & 7])) << 16);
    s.div_double = true;
    s.v[vd][de & 7] = static_cast<int16_t>(static_cast<uint32_t>(s.div_out) >> 16);
}

}  // namespace

// Maps a lane to the vt lane it reads: 0 and 1 keep the lane, 2 and 3 pick one of each pair, 4 to
// 7 one of each four, and 8 to 15 one lane for all. For example, e = 3 sends lane 4 to 5, and e =
// 6 sends lane 5 to 6.
uint32_t element_lane(uint32_t e, uint32_t lane) {
    e &= 15;
    if (e < 2) return lane;
    if (e < 4) return (lane & ~1u) + (e - 2);
    if (e < 8) return (lane & ~3u) + (e - 4);
    return e - 8;
}

int64_t acc_get(const RspState& s, uint32_t lane) {
    const uint64_t raw = (uint64_t{s.acc_high[lane]} << 32) | (uint64_t{s.acc_mid[lane]} << 16) | s.acc_low[lane];
    // Moving bit 47 up to bit 63 and shifting back arithmetically extends the sign of the 48-bit
    // value.
    return static_cast<int64_t>(raw << 16) >> 16;
}

// Bits 48 and up are dropped, which is where a sum wraps.
void acc_set(RspState& s, uint32_t lane, int64_t value) {
    const uint64_t raw = static_cast<uint64_t>(value);
    s.acc_high[lane] = static_cast<uint16_t>(raw >> 32);
    s.acc_mid[lane] = static_cast<uint16_t>(raw >> 16);
    s.acc_low[lane] = static_cast<uint16_t>(raw);
}

// The 0x8000 rounds to nearest, being half a unit of the part read out. -32768 x -32768 reaches
// 0x80008000, whose upper part 0x8000 saturates to 0x7FFF.
void vmulf(RspState& s, int vd, int vs, int vt, int e) {
    multiply(s, vd, vs, vt, e, false, ReadOut::kSigned, [](int16_t a, int16_t b) { return frac_product(a, b) + 0x8000; });
}
void vmulu(RspState& s, int vd, int vs, int vt, int e) {
    multiply(s, vd, vs, vt, e, false, ReadOut::kUnsigned, [](int16_t a, int16_t b) { return frac_product(a, b) + 0x8000; });
}
// The accumulating fraction forms add no rounding term; the one from the starting VMULF or VMULU
// serves the whole sum.
void vmacf(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, true, ReadOut::kSigned, frac_product); }
void vmacu(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, true, ReadOut::kUnsigned, frac_product); }
void vmudl(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, false, ReadOut::kLow, low_product); }
void vmudm(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, false, ReadOut::kSigned, mid_product); }
void vmudn(RspState& s, int vd, int vs, int vt, int e) {
    multiply(s, vd, vs, vt, e, false, ReadOut::kLow, low_mid_product);
}
void vmudh(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, false, ReadOut::kSigned, high_product); }
// VMUDL, VMADM, VMADN and VMADH in a row sum a 16.16 product; the first must be a non-accumulating
// form to discard the old sum. For 1.5 x 2.0, VMADN adds 0x8000 x 2 = 0x10000 and VMADH adds
// 0x20000, giving 0x30000, or 3.0.
void vmadl(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, true, ReadOut::kLow, low_product); }
void vmadm(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, true, ReadOut::kSigned, mid_product); }
void vmadn(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, true, ReadOut::kLow, low_mid_product); }
void vmadh(RspState& s, int vd, int vs, int vt, int e) { multiply(s, vd, vs, vt, e, true, ReadOut::kSigned, high_product); }

// Adds the high halves after VADDC, taking its carry. The accumulator keeps the wrapped sum while
// vd saturates: 0x7FFF + 1 leaves 0x8000 in acc_low and 0x7FFF in vd.
void vadd(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    for (int i = 0; i < kLanes; i++) {
        const int32_t r = o.vs[i] + o.vt[i] + (vco_carry(s, i) ? 1 : 0);
        set_acc_low(s, i, r);
        s.v[vd][i] = sat16(r);
    }
    // The carry serves one addition; left set, it would leak into the next VADD or VSUB.
    s.vco = 0;
}

// Here the carry bit is a borrow, as VSUBC leaves it for the high halves.
void vsub(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    for (int i = 0; i < kLanes; i++) {
        const int32_t r = o.vs[i] - o.vt[i] - (vco_carry(s, i) ? 1 : 0);
        set_acc_low(s, i, r);
        s.v[vd][i] = sat16(r);
    }
    s.vco = 0;
}

// Low halves wrap instead of saturating: 0xFFFF + 1 gives 0 with the carry set. The not-equal bits
// end clear.
void vaddc(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    uint16_t vco = 0;
    for (int i = 0; i < kLanes; i++) {
        const int32_t r = unsigned_lane(o.vs[i]) + unsigned_lane(o.vt[i]);
        if (r > 0xFFFF) vco |= static_cast<uint16_t>(1u << i);
        set_acc_low(s, i, r);
        s.v[vd][i] = static_cast<int16_t>(r);
    }
    s.vco = vco;
}

// Leaves both a borrow and a not-equal bit, so a compare of the high halves can follow as well as
// VSUB. 3 - 5 gives 0xFFFE and sets both bits.
void vsubc(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    uint16_t vco = 0;
    for (int i = 0; i < kLanes; i++) {
        const int32_t r = unsigned_lane(o.vs[i]) - unsigned_lane(o.vt[i]);
        if (r < 0) vco |= static_cast<uint16_t>(1u << i);
        if (r != 0) vco |= static_cast<uint16_t>(0x100u << i);
        set_acc_low(s, i, r);
        s.v[vd][i] = static_cast<int16_t>(r);
    }
    s.vco = vco;
}

// Gives vt the sign of vs, and zero where vs is zero. Negating -32768 yields 32768, which
// saturates to 32767 in vd but stays 0x8000 in acc_low.
void vabs(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    for (int i = 0; i < kLanes; i++) {
        const int32_t t = o.vt[i];
        const int32_t r = o.vs[i] < 0 ? -t : (o.vs[i] == 0 ? 0 : t);
        set_acc_low(s, i, r);
        s.v[vd][i] = sat16(r);
    }
}

void vnor(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    for (int i = 0; i < kLanes; i++) {
        const int16_t r = static_cast<int16_t>(~(u16(o.vs[i]) | u16(o.vt[i])));
        set_acc_low(s, i, r);
        s.v[vd][i] = r;
    }
}

void vlt(RspState& s, int vd, int vs, int vt, int e) { compare(s, vd, vs, vt, e, Compare::kLt); }
void veq(RspState& s, int vd, int vs, int vt, int e) { compare(s, vd, vs, vt, e, Compare::kEq); }
void vne(RspState& s, int vd, int vs, int vt, int e) { compare(s, vd, vs, vt, e, Compare::kNe); }
void vge(RspState& s, int vd, int vs, int vt, int e) { compare(s, vd, vs, vt, e, Compare::kGe); }

// Selects by the low half of vcc, as a compare or clip left it, and leaves vcc itself unchanged.
void vmrg(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    for (int i = 0; i < kLanes; i++) {
        const int16_t r = ((s.vcc >> i) & 1) ? o.vs[i] : o.vt[i];
        set_acc_low(s, i, r);
        s.v[vd][i] = r;
    }
    s.vco = 0;
}

// Clips vs to the range -vt..vt, on signed values or on the high halves of 32-bit ones, and leaves
// flags for VCL to finish the low halves. With b = 3, a = -5 has sum -2 and gives -3; with b = 4,
// a = 10 gives 4 and a = 2 stays.
void vch(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    uint16_t vco = 0;
    uint16_t vcc = 0;
    uint8_t vce = 0;
    for (int i = 0; i < kLanes; i++) {
        const int32_t a = o.vs[i];
        const int32_t b = o.vt[i];
        const bool sign = (a ^ b) < 0;
        bool le, ge, ne, ce = false;
        int32_t r;
        if (sign) {
            const int32_t sum = a + b;
            ge = b < 0;
            le = sum <= 0;
            // A high sum of -1 can still reach zero or more once the low halves carry, so it is
            // marked in vce and not counted as not-equal.
            ce = sum == -1;
            ne = sum != 0 && sum != -1;
            r = le ? -b : a;
        } else {
            const int32_t diff = a - b;
            le = b < 0;
            ge = diff >= 0;
            ne = diff != 0;
            r = ge ? b : a;
        }
        if (sign) vco |= static_cast<uint16_t>(1u << i);
        if (ne) vco |= static_cast<uint16_t>(0x100u << i);
        if (le) vcc |= static_cast<uint16_t>(1u << i);
        if (ge) vcc |= static_cast<uint16_t>(0x100u << i);
        if (ce) vce |= static_cast<uint8_t>(1u << i);
        set_acc_low(s, i, r);
        s.v[vd][i] = static_cast<int16_t>(r);
    }
    s.vco = vco;
    s.vcc = vcc;
    s.vce = vce;
}

// Finishes the clip on the low halves, so it must follow the VCH whose vco, vcc and vce it reads.
// Where the high halves differed, not-equal is set and their verdict in vcc stands; otherwise the
// unsigned low halves decide.
void vcl(RspState& s, int vd, int vs, int vt, int e) {
    const Operands o = operands(s, vs, vt, e);
    uint16_t vcc = s.vcc;
    for (int i = 0; i < kLanes; i++) {
        const uint32_t a = static_cast<uint32_t>(unsigned_lane(o.vs[i]));
        const uint32_t b = static_cast<uint32_t>(unsigned_lane(o.vt[i]));
        bool le = (vcc >> i) & 1;
        bool ge = (vcc >> (i + 8)) & 1;
        int32_t r;
        if (vco_carry(s, i)) {
            if (!vco_ne(s, i)) {
                const uint32_t sum = a + b;
                const bool carry = sum > 0xFFFF;
                const bool zero = (sum & 0xFFFF) == 0;
                // The test is whether the full 32-bit sum is zero or less. After a high sum of -1
                // that holds without a carry or at exactly 0x10000; after a high sum of 0 it needs
                // both low halves to be zero.
                le = ((s.vce >> i) & 1) ? (zero || !carry) : (zero && !carry);
            }
            r = le ? -static_cast<int32_t>(b) : static_cast<int32_t>(a);
        } else {
            if (!vco_ne(s, i)) ge = a >= b;
            r = ge ? static_cast<int32_t>(b) : static_cast<int32_t>(a);
        }
        // Replaces this lane's two bits alone, so later lanes still see what VCH left for them.
        vcc = static_cast<uint16_t>((vcc & ~(0x101u << i)) | (le ? 1u << i : 0) | (ge ? 0x100u << i : 0));
        set_acc_low(s, i, r);
        s.v[vd][i] = static_cast<int16_t>(r);
    }
    s.vcc = vcc;
    s.vco = 0;
    s.vce = 0;
}

// Reads one 16-bit part of the accumulator without clamping; an element other than 8, 9 or 10
// yields zeros.
void vsar(RspState& s, int vd, int e) {
    for (int i = 0; i < kLanes; i++) {
        uint16_t part = 0;
        if (e == 8) part = s.acc_high[i];
        if (e == 9) part = s.acc_mid[i];
        if (e == 10) part = s.acc_low[i];
        s.v[vd][i] = static_cast<int16_t>(part);
    }
}

int32_t reciprocal(int32_t input) {
    // Zero has no leading one to normalise on, and 31 - shift would wrap below, so it must leave
    // here.
    if (input == 0) return 0x7FFFFFFF;
    if (input == -32768) return static_cast<int32_t>(0xFFFF0000u);
    const int32_t mask = input >> 31;
    const uint32_t data = divide_magnitude(input);
    const uint32_t shift = leading_zeros(data);
    // Takes the nine bits under the leading one as the table index. Input 3 has 30 leading zeros,
    // becomes 0xC0000000 and gives index 256, with a final right shift of 1.
    const uint32_t index = ((uint64_t{data} << shift) & 0x7FC00000u) >> 22;
    const uint32_t result = ((0x10000u | recomp::rsp_reciprocal_table[index]) << 14) >> (31 - shift);
    // A negative result is the one's complement of the positive one, so it is one below the plain
    // negation.
    return static_cast<int32_t>(result) ^ mask;
}

int32_t inverse_sqrt(int32_t input) {
    if (input == 0) return 0x7FFFFFFF;
    if (input == -32768) return static_cast<int32_t>(0xFFFF0000u);
    const int32_t mask = input >> 31;
    const uint32_t data = divide_magnitude(input);
    const uint32_t shift = leading_zeros(data);
    // Eight bits of mantissa and the parity of the exponent: the table holds both square-root halves.
    uint32_t index = ((uint64_t{data} << shift) & 0x7FC00000u) >> 22;
    // The lowest mantissa bit gives way to the parity of the shift. Inputs 1 and 4 (shifts 31 and
    // 29) both use entry 1, and the final right shift of 0 or 1 makes the second result half the
    // first.
    index = (((index | 0x200u) & 0x3FEu) | (shift & 1u)) & 0x1FFu;
    const uint32_t result = ((0x10000u | recomp::rsp_inverse_sqrt_table[index]) << 14) >> ((31 - shift) >> 1);
    return static_cast<int32_t>(result) ^ mask;
}

void vrcp(RspState& s, int vd, int de, int vt, int e) { divide_low(s, vd, de, vt, e, false, reciprocal); }
void vrcpl(RspState& s, int vd, int de, int vt, int e) { divide_low(s, vd, de, vt, e, true, reciprocal); }
void vrcph(RspState& s, int vd, int de, int vt, int e) { divide_high(s, vd, de, vt, e); }
void vrsq(RspState& s, int vd, int de, int vt, int e) { divide_low(s, vd, de, vt, e, false, inverse_sqrt); }
void vrsql(RspState& s, int vd, int de, int vt, int e) { divide_low(s, vd, de, vt, e, true, inverse_sqrt); }
// Same as VRCPH, since the high step just moves halves; the low instruction between them chooses
// the function.
void vrsqh(RspState& s, int vd, int de, int vt, int e) { divide_high(s, vd, de, vt, e); }

}  // namespace zrv::rsp::vu
