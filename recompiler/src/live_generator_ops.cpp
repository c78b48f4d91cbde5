// Memory access, float conversions and multiply/divide of the live generator.
#include <cfenv>
#include <climits>
#include <cmath>

#include "recompiler/src/live_generator_state.h"

namespace zrv::recompiler::jit {

using x64::Alu;
using x64::at;
using x64::Cond;
using x64::Reg;
using x64::Shift;
using x64::Width;

namespace {

// Indexed by the two-bit mode: 0 nearest, 1 toward zero, 2 up, 3 down. mips_rounding_mode is the
// inverse mapping, so the two must change together.
constexpr int kRoundingModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

// Conversions done by the C library, called from generated code with the value in xmm0.
int64_t word_from_float(float v) { return lrintf(v); }
// The rint family rounds by the host's current mode, so these conversions follow what
// set_mips_rounding_mode installed: 2.5 becomes 2 in nearest mode and 3 in upward mode.
int64_t word_from_double(double v) { return lrint(v); }
int64_t long_from_float(float v) { return llrintf(v); }
int64_t long_from_double(double v) { return llrint(v); }
// round.w and round.l round to the nearest integer and halfway cases to the even one, whatever the
// rounding mode. Out of range (and NaN) they give the host's invalid-conversion value, as the
// truncating conversions do.
double nearest_even(double v) {
    // std::round ignores the rounding mode but sends halfway cases away from zero, so only those
    // need the correction below.
    const double r = std::round(v);
    // Halving first moves a tie off the halfway point: 2.5 gives round(1.25) = 1, hence 2, and 3.5
    // gives round(1.75) = 2, hence 4. For NaN and infinity the comparison is false, and r passes
    // through unchanged.
    return std::fabs(v - std::trunc(v)) == 0.5 ? 2.0 * std::round(v / 2.0) : r;
}
// NaN fails both comparisons and takes the invalid branch. The upper bound is exclusive because
// 2147483648 itself does not fit in a signed word.
int64_t word_or_invalid(double r) { return r >= -2147483648.0 && r < 2147483648.0 ? int32_t(r) : INT32_MIN; }
int64_t long_or_invalid(double r) {
    // The bound is written as 2^63 with a strict comparison because INT64_MAX has no exact double
    // representation.
    return r >= -9223372036854775808.0 && r < 9223372036854775808.0 ? int64_t(r) : INT64_MIN;
}
// Widening a float to double is exact, so one tie test serves both source types.
int64_t round_word_from_float(float v) { return word_or_invalid(nearest_even(v)); }
int64_t round_word_from_double(double v) { return word_or_invalid(nearest_even(v)); }
int64_t round_long_from_float(float v) { return long_or_invalid(nearest_even(v)); }
int64_t round_long_from_double(double v) { return long_or_invalid(nearest_even(v)); }
// The ceil and floor routines fix their direction themselves, independent of the rounding mode:
// -1.5 becomes -1 with ceil and -2 with floor.
int64_t ceil_word_from_float(float v) { return int32_t(ceilf(v)); }
int64_t ceil_word_from_double(double v) { return int32_t(ceil(v)); }
int64_t ceil_long_from_float(float v) { return int64_t(ceilf(v)); }
int64_t ceil_long_from_double(double v) { return int64_t(ceil(v)); }
int64_t floor_word_from_float(float v) { return int32_t(floorf(v)); }
int64_t floor_word_from_double(double v) { return int32_t(floor(v)); }
int64_t floor_long_from_float(float v) { return int64_t(floorf(v)); }
int64_t floor_long_from_double(double v) { return int64_t(floor(v)); }

// Ties an operation to the host routine that performs it. from_double must agree with the
// routine's parameter type, since it decides how the source is loaded into xmm0.
struct LibraryConversion {
    UnaryOpType type;
    bool from_double;
    bool to_long;
    const void* routine;
};

// Searched by emit_float_unary for operations its switch does not emit inline. Each routine
// returns int64_t, even for word results, so a single call sequence that reads rax fits all the
// rows.
const LibraryConversion kLibraryConversions[] = {
    {UnaryOpType::WordFromFloat, false, false, reinterpret_cast<const void*>(&word_from_float)},
    {UnaryOpType::WordFromDouble, true, false, reinterpret_cast<const void*>(&word_from_double)},
    {UnaryOpType::LongFromFloat, false, true, reinterpret_cast<const void*>(&long_from_float)},
    {UnaryOpType::LongFromDouble, true, true, reinterpret_cast<const void*>(&long_from_double)},
    {UnaryOpType::RoundWordFromFloat, false, false, reinterpret_cast<const void*>(&round_word_from_float)},
    {UnaryOpType::RoundWordFromDouble, true, false, reinterpret_cast<const void*>(&round_word_from_double)},
    {UnaryOpType::RoundLongFromFloat, false, true, reinterpret_cast<const void*>(&round_long_from_float)},
    {UnaryOpType::RoundLongFromDouble, true, true, reinterpret_cast<const void*>(&round_long_from_double)},
    {UnaryOpType::CeilWordFromFloat, false, false, reinterpret_cast<const void*>(&ceil_word_from_float)},
    {UnaryOpType::CeilWordFromDouble, true, false, reinterpret_cast<const void*>(&ceil_word_from_double)},
    {UnaryOpType::CeilLongFromFloat, false, true, reinterpret_cast<const void*>(&ceil_long_from_float)},
    {UnaryOpType::CeilLongFromDouble, true, true, reinterpret_cast<const void*>(&ceil_long_from_double)},
    {UnaryOpType::FloorWordFromFloat, false, false, reinterpret_cast<const void*>(&floor_word_from_float)},
    {UnaryOpType::FloorWordFromDouble, true, false, reinterpret_cast<const void*>(&floor_word_from_double)},
    {UnaryOpType::FloorLongFromFloat, false, true, reinterpret_cast<const void*>(&floor_long_from_float)},
    {UnaryOpType::FloorLongFromDouble, true, true, reinterpret_cast<const void*>(&floor_long_from_double)},
};

// Context location of float register n, eight bytes per register: slot(2) is at offset 272.
x64::Mem slot(int n) { return at(kCtxReg, 256 + 8 * n); }

// rdx = (r9 and not r8) or (rdx and r8): the bytes under the mask come from the new value.
void merge_under_mask(x64::Emitter& e) {
    // The mask is inverted in a copy because r8 is still needed for the new value. With r8 =
    // 0xFFFFFF00, rdx = 0x22334400 and r9 = 0xAABBCCDD, the low words merge to 0x223344DD. r9 and
    // r10 are overwritten.
    e.mov(Reg::r10, Reg::r8);
    e.not_(Reg::r10);
    e.alu(Alu::And, Reg::r9, Reg::r10);
    e.alu(Alu::And, Reg::rdx, Reg::r8);
    e.alu(Alu::Or, Reg::rdx, Reg::r9);
}

// rcx = the shift of an unaligned access at the address in rax (8 × k, or 8 × (W − 1 − k) for the
// right forms), and rax = the aligned address.
void unaligned_shift(x64::Emitter& e, int unit, bool right) {
    // The offset must be copied before rax is aligned. The count goes to rcx because x86 variable
    // shifts take it from cl. For address 0x1001 and unit 4, the left form gives shift 8, the
    // right form gives 16, and rax becomes 0x1000.
    e.mov(Reg::rcx, Reg::rax);
    e.alu_imm(Alu::And, Reg::rcx, unit - 1);
    // For k below a power of two W, k xor (W - 1) equals W - 1 - k, so no subtraction is needed.
    if (right) e.alu_imm(Alu::Xor, Reg::rcx, unit - 1);
    e.shift(Shift::Left, Reg::rcx, 3);
    e.alu_imm(Alu::And, Reg::rax, -unit);
}

}  // namespace

// Reads the host mode back as the two-bit value. Nearest, and a mode the host cannot determine,
// both give 0.
uint32_t mips_rounding_mode() {
    switch (std::fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}

// Masking keeps the table index in range, so higher bits of the value are ignored: 7 selects entry
// 3, downward.
void set_mips_rounding_mode(uint64_t value) { std::fesetround(kRoundingModes[value & 3]); }

// Expects the guest address in rax, builds the result in rdx and hands it to store_output. Guest
// memory holds each 32-bit word in host byte order, which is why smaller accesses adjust the
// address and 64-bit ones swap their halves.
void LiveGeneratorState::emit_load(x64::Emitter& e, BinaryOpType type, OperandKind output,
                                   const InstructionOperands& o) {
    // This operand names registers, not a fixed address, so code emitted later that changes rax
    // also moves the access.
    const x64::Mem memory = x64::at_indexed(kMemReg, Reg::rax);
    switch (type) {
        case BinaryOpType::LoadDouble:
            e.load(Reg::rdx, memory, Width::B64, false);
            // The high word lies at the lower address, so a 64-bit host load puts it in the low
            // half. Words 0x11111111 and 0x22222222 load as 0x2222222211111111, and the rotation
            // restores 0x1111111122222222.
            e.shift(Shift::RotateLeft, Reg::rdx, 32);
            break;
        case BinaryOpType::LoadWord: e.load(Reg::rdx, memory, Width::B32, true); break;
        case BinaryOpType::LoadWordUnsigned: e.load(Reg::rdx, memory, Width::B32, false); break;
        case BinaryOpType::LoadHalf:
        case BinaryOpType::LoadHalfUnsigned:
            // Halfwords are swapped within their word: guest offset 0 is at host offset 2, and the
            // reverse.
            e.alu_imm(Alu::Xor, Reg::rax, 2);
            e.load(Reg::rdx, memory, Width::B16, type == BinaryOpType::LoadHalf);
            break;
        case BinaryOpType::LoadByte:
        case BinaryOpType::LoadByteUnsigned:
            // Bytes run backwards within their word: guest offset 0 is at host offset 3, offset 1
            // at 2.
            e.alu_imm(Alu::Xor, Reg::rax, 3);
            e.load(Reg::rdx, memory, Width::B8, type == BinaryOpType::LoadByte);
            break;
        case BinaryOpType::LoadWordLeft:
        case BinaryOpType::LoadWordRight: {
            const bool right = type == BinaryOpType::LoadWordRight;
            unaligned_shift(e, 4, right);
            e.load(Reg::rdx, memory, Width::B32, true);
            e.mov_imm(Reg::r8, 0xFFFFFFFFu);
            if (right) {
                // This shift is 64 bits wide and can bring copies of the sign into the low word,
                // but the mask, shifted on 32 bits, removes them.
                e.shift_by_cl(Shift::RightLogical, Reg::rdx);
                e.shift_by_cl(Shift::RightLogical, Reg::r8, false);
            } else {
                // With word 0x11223344 at offset 1, the shift by 8 gives 0x22334400 and the mask
                // 0xFFFFFF00, so the register's lowest byte survives.
                e.shift_by_cl(Shift::Left, Reg::rdx, false);
                e.sign_extend32(Reg::rdx, Reg::rdx);
                e.shift_by_cl(Shift::Left, Reg::r8, false);
            }
            // Extending the mask decides the upper half of the register. If bit 31 is set, the new
            // sign extension replaces it; if a right form shifted that bit out, the old upper half
            // stays.
            e.sign_extend32(Reg::r8, Reg::r8);
            // The destination is also a source here: its old value supplies the bytes outside the
            // mask.
            load_operand(e, output, o, Reg::r9, Reg::r11);
            merge_under_mask(e);
            break;
        }
        case BinaryOpType::LoadDoubleLeft:
        case BinaryOpType::LoadDoubleRight: {
            const bool right = type == BinaryOpType::LoadDoubleRight;
            unaligned_shift(e, 8, right);
            e.load(Reg::rdx, memory, Width::B64, false);
            // The halves must be in register order before shifting, or bytes would cross between
            // the wrong words.
            e.shift(Shift::RotateLeft, Reg::rdx, 32);
            e.mov_imm(Reg::r8, ~uint64_t(0));
            const Shift direction = right ? Shift::RightLogical : Shift::Left;
            e.shift_by_cl(direction, Reg::rdx);
            e.shift_by_cl(direction, Reg::r8);
            load_operand(e, output, o, Reg::r9, Reg::r11);
            merge_under_mask(e);
            break;
        }
        // Other types leave without store_output, so no destination is written.
        default: return;
    }
    store_output(e, output, o, Reg::rdx, Reg::r11);
}

// Expects the guest address in rax and the value in rdx. Both may be changed by the emitted code,
// so neither can be relied on afterwards.
void LiveGeneratorState::emit_store(x64::Emitter& e, StoreOpType type) {
    const x64::Mem memory = x64::at_indexed(kMemReg, Reg::rax);
    switch (type) {
        case StoreOpType::StoreDouble:
        case StoreOpType::StoreDoubleFloat:
            e.shift(Shift::RotateLeft, Reg::rdx, 32);
            e.store(memory, Reg::rdx, Width::B64);
            break;
        case StoreOpType::StoreWord:
        case StoreOpType::StoreWordFloat: e.store(memory, Reg::rdx, Width::B32); break;
        case StoreOpType::StoreHalf:
            e.alu_imm(Alu::Xor, Reg::rax, 2);
            e.store(memory, Reg::rdx, Width::B16);
            break;
        case StoreOpType::StoreByte:
            e.alu_imm(Alu::Xor, Reg::rax, 3);
            e.store(memory, Reg::rdx, Width::B8);
            break;
        case StoreOpType::StoreWordLeft:
        case StoreOpType::StoreWordRight: {
            const bool right = type == StoreOpType::StoreWordRight;
            unaligned_shift(e, 4, right);
            e.mov_imm(Reg::r8, 0xFFFFFFFFu);
            const Shift direction = right ? Shift::Left : Shift::RightLogical;
            // The 32-bit form keeps the register's upper half from sliding into the stored word.
            e.shift_by_cl(direction, Reg::rdx, false);
            e.shift_by_cl(direction, Reg::r8, false);
            // A partial store rewrites the whole aligned word, so the current contents are read
            // first. Storing 0xAABBCCDD with the left form at offset 1 over 0x11223344 leaves
            // 0x11AABBCC.
            e.load(Reg::r9, memory, Width::B32, false);
            merge_under_mask(e);
            e.store(memory, Reg::rdx, Width::B32);
            break;
        }
        case StoreOpType::StoreDoubleLeft:
        case StoreOpType::StoreDoubleRight: {
            const bool right = type == StoreOpType::StoreDoubleRight;
            unaligned_shift(e, 8, right);
            e.mov_imm(Reg::r8, ~uint64_t(0));
            const Shift direction = right ? Shift::Left : Shift::RightLogical;
            e.shift_by_cl(direction, Reg::rdx);
            e.shift_by_cl(direction, Reg::r8);
            e.load(Reg::r9, memory, Width::B64, false);
            // Memory is brought into register order for the merge, and the merged value is swapped
            // back before it is written.
            e.shift(Shift::RotateLeft, Reg::r9, 32);
            merge_under_mask(e);
            e.shift(Shift::RotateLeft, Reg::rdx, 32);
            e.store(memory, Reg::rdx, Width::B64);
            break;
        }
    }
}

// Returns true once code for the operation has been emitted, and false, with nothing emitted, if
// neither the switch nor the conversion table knows it.
bool LiveGeneratorState::emit_float_unary(x64::Emitter& e, const OneInputOp& op, const InstructionOperands& o) {
    const x64::Xmm v = x64::Xmm::xmm0;
    const int fd = o.fd, fs = o.fs;
    switch (op.operation) {
        case UnaryOpType::NegFloat: case UnaryOpType::AbsFloat: case UnaryOpType::SqrtFloat:
        case UnaryOpType::NegDouble: case UnaryOpType::AbsDouble: case UnaryOpType::SqrtDouble: {
            const bool dbl = op.operation == UnaryOpType::NegDouble || op.operation == UnaryOpType::AbsDouble ||
                             op.operation == UnaryOpType::SqrtDouble;
            e.load_float(v, slot(fs), dbl);
            if (op.operation == UnaryOpType::NegFloat || op.operation == UnaryOpType::NegDouble) {
                // Working on the sign bit turns 0.0 into -0.0, which subtracting from zero would
                // not do.
                e.flip_sign(v, Reg::rax, dbl);
            } else if (op.operation == UnaryOpType::AbsFloat || op.operation == UnaryOpType::AbsDouble) {
                e.clear_sign(v, Reg::rax, dbl);
            } else {
                e.float_op(x64::FloatOp::Sqrt, v, v, dbl);
            }
            e.store_float(slot(fd), v, dbl);
            return true;
        }
        case UnaryOpType::FloatFromWord:
        case UnaryOpType::DoubleFromWord:
            e.load(Reg::rax, float_word(e, fs, Reg::r11), Width::B32, true);
            // A word always fits a double exactly, but a float may have to round: 16777217 needs
            // 25 significant bits.
            e.int_to_float(v, Reg::rax, false, op.operation == UnaryOpType::DoubleFromWord);
            e.store_float(slot(fd), v, op.operation == UnaryOpType::DoubleFromWord);
            return true;
        case UnaryOpType::FloatFromLong:
        case UnaryOpType::DoubleFromLong:
            e.load(Reg::rax, slot(fs), Width::B64, false);
            e.int_to_float(v, Reg::rax, true, op.operation == UnaryOpType::DoubleFromLong);
            e.store_float(slot(fd), v, op.operation == UnaryOpType::DoubleFromLong);
            return true;
        case UnaryOpType::DoubleFromFloat:
        case UnaryOpType::FloatFromDouble: {
            const bool to_double = op.operation == UnaryOpType::DoubleFromFloat;
            // The load uses the source's width, the opposite of the destination's.
            e.load_float(v, slot(fs), !to_double);
            e.float_to_float(v, v, to_double);
            e.store_float(slot(fd), v, to_double);
            return true;
        }
        case UnaryOpType::TruncWordFromFloat: case UnaryOpType::TruncWordFromDouble:
        case UnaryOpType::TruncLongFromFloat: case UnaryOpType::TruncLongFromDouble: {
            const bool from_double =
                op.operation == UnaryOpType::TruncWordFromDouble || op.operation == UnaryOpType::TruncLongFromDouble;
            const bool to_long =
                op.operation == UnaryOpType::TruncLongFromFloat || op.operation == UnaryOpType::TruncLongFromDouble;
            e.load_float(v, slot(fs), from_double);
            // Truncation ignores the rounding mode, so -1.7 becomes -1 and no library routine is
            // needed.
            e.float_to_int(Reg::rax, v, to_long, from_double);
            store_output(e, op.output, o, Reg::rax, Reg::r11);
            return true;
        }
        default:
            break;
    }
    // The search runs while generating; the emitted code contains only the call to the routine
    // found.
    for (const LibraryConversion& c : kLibraryConversions) {
        if (c.type != op.operation) continue;
        e.load_float(v, slot(fs), c.from_double);
        e.call(c.routine);
        store_output(e, op.output, o, Reg::rax, Reg::r11);
        return true;
    }
    return false;
}

// Emits a multiply or divide of rs and rt with results in kLoReg and kHiReg. rs goes to rax
// because x86 multiply and divide use it implicitly; rdx receives the high product or the
// remainder.
void LiveGeneratorState::emit_hi_lo(x64::Emitter& e, mips::Mnemonic mnemonic, int rs, int rt) {
    using M = mips::Mnemonic;
    load_gpr(e, Reg::rax, rs);
    load_gpr(e, Reg::rcx, rt);
    const x64::Label done = e.new_label();
    switch (mnemonic) {
        case M::mult:
        case M::multu:
            if (mnemonic == M::mult) {
                e.sign_extend32(Reg::rax, Reg::rax);
                e.sign_extend32(Reg::rcx, Reg::rcx);
            } else {
                e.zero_extend32(Reg::rax, Reg::rax);
                e.zero_extend32(Reg::rcx, Reg::rcx);
            }
            // Both products fit in 64 bits.
            e.multiply(Reg::rcx, mnemonic == M::mult);
            // The low half must be taken before the shift discards it. For multu, 0xFFFFFFFF times
            // 2 is 0x1FFFFFFFE: LO becomes 0xFFFFFFFE sign-extended and HI becomes 1.
            e.sign_extend32(kLoReg, Reg::rax);
            e.shift(Shift::RightLogical, Reg::rax, 32);
            e.sign_extend32(kHiReg, Reg::rax);
            break;
        case M::dmult:
        case M::dmultu:
            e.multiply(Reg::rcx, mnemonic == M::dmult);
            e.mov(kLoReg, Reg::rax);
            e.mov(kHiReg, Reg::rdx);
            break;
        case M::div:
        case M::ddiv: {
            if (mnemonic == M::div) {
                e.sign_extend32(Reg::rax, Reg::rax);
                e.sign_extend32(Reg::rcx, Reg::rcx);
            }
            const x64::Label by_zero = e.new_label(), divide = e.new_label();
            e.cmp_imm(Reg::rcx, 0);
            // An x86 divide by zero raises a host exception, so this case branches around the
            // instruction.
            e.jump_if_to(Cond::Equal, by_zero);
            if (mnemonic == M::ddiv) {
                // The most negative value divided by -1 gives itself: divide by 1 instead.
                e.cmp_imm(Reg::rcx, -1);
                e.jump_if_to(Cond::NotEqual, divide);
                // x86 cannot compare with a 64-bit immediate, so the constant goes through rdx,
                // which is free until the divide. Without this case the quotient 2^63 would
                // overflow and fault; dividing by 1 also gives the right remainder, 0.
                e.mov_imm(Reg::rdx, uint64_t(INT64_MIN));
                e.cmp(Reg::rax, Reg::rdx);
                e.jump_if_to(Cond::NotEqual, divide);
                e.mov_imm(Reg::rcx, 1);
            }
            // 32-bit operands are divided on 64 bits, which cannot overflow.
            e.bind(divide);
            e.divide(Reg::rcx, true);
            if (mnemonic == M::div) {
                // For -2147483648 divided by -1 the 64-bit quotient is 2147483648, and keeping its
                // low word sign-extended wraps it back to -2147483648.
                e.sign_extend32(kLoReg, Reg::rax);
                e.sign_extend32(kHiReg, Reg::rdx);
            } else {
                e.mov(kLoReg, Reg::rax);
                e.mov(kHiReg, Reg::rdx);
            }
            e.jump_to(done);
            e.bind(by_zero);
            // Division by zero leaves the dividend in HI, and LO depends on its sign: 5 / 0 gives
            // LO = -1 and HI = 5, while -5 / 0 gives LO = 1 and HI = -5.
            e.mov(kHiReg, Reg::rax);
            e.mov_imm(kLoReg, ~uint64_t(0));
            e.cmp_imm(Reg::rax, 0);
            e.jump_if_to(Cond::GreaterEq, done);
            e.mov_imm(kLoReg, 1);
            break;
        }
        case M::divu:
        case M::ddivu: {
            const bool wide = mnemonic == M::ddivu;
            if (!wide) {
                // Clearing the upper halves makes the 64-bit divide treat both operands as
                // unsigned words.
                e.zero_extend32(Reg::rax, Reg::rax);
                e.zero_extend32(Reg::rcx, Reg::rcx);
            }
            const x64::Label by_zero = e.new_label();
            e.cmp_imm(Reg::rcx, 0);
            e.jump_if_to(Cond::Equal, by_zero);
            e.divide(Reg::rcx, false);
            if (wide) {
                e.mov(kLoReg, Reg::rax);
                e.mov(kHiReg, Reg::rdx);
            } else {
                // Even unsigned word results are kept sign-extended: 0xFFFFFFFF divided by 1
                // leaves LO with all 64 bits set.
                e.sign_extend32(kLoReg, Reg::rax);
                e.sign_extend32(kHiReg, Reg::rdx);
            }
            e.jump_to(done);
            e.bind(by_zero);
            // The narrow dividend was zero-extended above, so it has to be sign-extended again for
            // HI.
            if (wide) e.mov(kHiReg, Reg::rax);
            else e.sign_extend32(kHiReg, Reg::rax);
            // The unsigned forms give all ones whatever the dividend, so no sign test follows.
            e.mov_imm(kLoReg, ~uint64_t(0));
            break;
        }
        default:
            break;
    }
    // Both divide paths meet here; the multiplies simply fall through to it.
    e.bind(done);
}

}  // namespace zrv::recompiler::jit
