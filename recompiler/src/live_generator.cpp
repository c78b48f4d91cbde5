// The operations of the live generator. Conventions of the generated code: r12 holds the game
// memory base + 0x80000000 (the sign-extended low 32 bits of a MIPS address index it), r13 the context,
// r14 the float condition flag, r15 hi and rbx lo, for the whole function; rax, rcx, rdx and
// r8..r11 are scratch. MIPS registers live in the context and are reached as memory operands.
#include "recompiler/src/live_generator.h"

#include <optional>

#include <fmt/format.h>

#include "recompiler/src/live_generator_state.h"

namespace zrv::recompiler::jit {

using x64::at;
using x64::Cond;
using x64::Mem;
using x64::Reg;
using x64::Width;

namespace {

// The thirty-two 8-byte general registers fill the first 256 bytes of the context, so the float
// registers begin there.
constexpr size_t kFprOffset = 256;
constexpr size_t kOddPointerOffset = 528;
// Section indexes from here up are markers, not rows of a section address table, and
// relocated_address refuses them.
constexpr uint16_t kFirstMarker = 0xFFFC;

Mem gpr_mem(int n) { return at(kCtxReg, 8 * n); }
Mem fpr_mem(int n) { return at(kCtxReg, int32_t(kFprOffset) + 8 * n); }

bool is_gpr(OperandKind k) { return k == OperandKind::Rd || k == OperandKind::Rs || k == OperandKind::Rt; }
bool is_float_word(OperandKind k) {
    return k == OperandKind::FdWord || k == OperandKind::FsWord || k == OperandKind::FtWord;
}

// Maps an operand kind to the register number in the matching instruction field. Kinds that name
// no register also give 0, so callers must test the kind before they take a 0 for r0.
int register_of(OperandKind k, const InstructionOperands& o) {
    switch (k) {
        case OperandKind::Rd: return o.rd;
        case OperandKind::Rs: return o.rs;
        case OperandKind::Rt: return o.rt;
        case OperandKind::Fd: case OperandKind::FdDouble: case OperandKind::FdWord: case OperandKind::FdBits: return o.fd;
        case OperandKind::Fs: case OperandKind::FsDouble: case OperandKind::FsWord: case OperandKind::FsBits: return o.fs;
        case OperandKind::Ft: case OperandKind::FtDouble: case OperandKind::FtWord: case OperandKind::FtBits: return o.ft;
        default: return 0;
    }
}

bool is_float_single(OperandKind k) { return k == OperandKind::Fd || k == OperandKind::Fs || k == OperandKind::Ft; }

// Relies on the enum placing the loads, and nothing else, from LoadDouble on.
bool is_load(BinaryOpType t) { return t >= BinaryOpType::LoadDouble; }

}  // namespace

// The function count is fixed here: entry_labels has one empty place for each function, which
// emit_function_start fills and finish reads to bind direct calls.
LiveGenerator::LiveGenerator(size_t function_count, const LiveGeneratorSettings& settings)
    : emitter_(std::make_unique<x64::Emitter>()), settings_(settings), state_(std::make_unique<LiveGeneratorState>()) {
    state_->entry_labels.resize(function_count);
}

LiveGenerator::~LiveGenerator() = default;

// ---- operand access --------------------------------------------------------------------------

void LiveGeneratorState::load_gpr(x64::Emitter& e, Reg dst, int n) {
    // r0 reads as zero whatever its slot holds. The 32-bit xor clears all 64 bits but changes the
    // flags, so this load must not stand between a cmp and the jump or set that uses it.
    if (n == 0) e.alu(x64::Alu::Xor, dst, dst, false);
    else e.load(dst, gpr_mem(n), Width::B64, false);
}

void LiveGeneratorState::store_gpr(x64::Emitter& e, int n, Reg src) {
    // Writes to r0 are dropped, which keeps its slot unchanged.
    if (n != 0) e.store(gpr_mem(n), src, Width::B64);
}

// Gives the memory operand of a 32-bit float register. An even one is the low word of its own
// slot; an odd one goes through a pointer kept in the context, so n = 5 gives pointer + 32. The
// result may be based on scratch, which must then stay untouched until the access.
Mem LiveGeneratorState::float_word(x64::Emitter& e, int n, Reg scratch) {
    if ((n & 1) == 0) return fpr_mem(n);
    e.load(scratch, at(kCtxReg, int32_t(kOddPointerOffset)), Width::B64, false);
    return at(scratch, 8 * (n - 1));
}

// Emits code that puts the operand into dst, and returns false for an unknown kind. scratch is
// overwritten only for an odd float word. No transform is applied, so callers must deal with those
// themselves.
bool LiveGeneratorState::load_operand(x64::Emitter& e, OperandKind kind, const InstructionOperands& o, Reg dst,
                                      Reg scratch) {
    switch (kind) {
        case OperandKind::Rd: case OperandKind::Rs: case OperandKind::Rt: load_gpr(e, dst, register_of(kind, o)); return true;
        case OperandKind::Fd: case OperandKind::Fs: case OperandKind::Ft:
        case OperandKind::FdDouble: case OperandKind::FsDouble: case OperandKind::FtDouble:
        case OperandKind::FdBits: case OperandKind::FsBits: case OperandKind::FtBits:
            e.load(dst, fpr_mem(register_of(kind, o)), Width::B64, false);
            return true;
        case OperandKind::FdWord: case OperandKind::FsWord: case OperandKind::FtWord:
            e.load(dst, float_word(e, register_of(kind, o), scratch), Width::B32, true);
            return true;
        case OperandKind::ImmU16: e.mov_imm(dst, o.imm16); return true;
        case OperandKind::ImmS16: e.mov_imm(dst, uint64_t(int64_t(int16_t(o.imm16)))); return true;
        case OperandKind::Sa: e.mov_imm(dst, uint64_t(o.sa)); return true;
        // Covers shift amounts from 32 to 63, which do not fit the 5-bit field: sa = 3 shifts by
        // 35.
        case OperandKind::Sa32: e.mov_imm(dst, uint64_t(o.sa + 32)); return true;
        case OperandKind::FpCond: e.mov(dst, kCondReg); return true;
        case OperandKind::Hi: e.mov(dst, kHiReg); return true;
        case OperandKind::Lo: e.mov(dst, kLoReg); return true;
        case OperandKind::Zero: e.alu(x64::Alu::Xor, dst, dst, false); return true;
    }
    return false;
}

// Counterpart of load_operand. src must differ from scratch, because float_word may load a pointer
// into scratch before src is stored.
void LiveGeneratorState::store_output(x64::Emitter& e, OperandKind kind, const InstructionOperands& o, Reg src,
                                      Reg scratch) {
    switch (kind) {
        case OperandKind::Rd: case OperandKind::Rs: case OperandKind::Rt: store_gpr(e, register_of(kind, o), src); break;
        case OperandKind::FdWord: case OperandKind::FsWord: case OperandKind::FtWord:
            e.store(float_word(e, register_of(kind, o), scratch), src, Width::B32);
            break;
        case OperandKind::Hi: e.mov(kHiReg, src); break;
        case OperandKind::Lo: e.mov(kLoReg, src); break;
        case OperandKind::FpCond: e.mov(kCondReg, src); break;
        case OperandKind::ImmU16: case OperandKind::ImmS16: case OperandKind::Sa: case OperandKind::Sa32:
        case OperandKind::Zero:
            break;
        default: e.store(fpr_mem(register_of(kind, o)), src, Width::B64); break;
    }
}

// S: the run-time address of the relocation's section plus its target offset, into `dst`.
bool LiveGeneratorState::relocated_address(x64::Emitter& e, const LiveGeneratorSettings& s,
                                           const InstructionOperands& o, Reg dst, Reg scratch) {
    if (o.reloc_section >= kFirstMarker) return false;
    const int32_t* table = o.reloc_tagged ? s.reference_section_addresses : s.local_section_addresses;
    if (!table) return false;
    // The code holds the address of the table entry, not its present value, so a section that gets
    // another address later needs no new code.
    e.mov_imm(dst, reinterpret_cast<uint64_t>(table + o.reloc_section));
    e.load(dst, at(dst), Width::B32, true);
    if (o.reloc_target_offset != 0) {
        e.mov_imm(scratch, o.reloc_target_offset);
        e.alu(x64::Alu::Add, dst, scratch);
    }
    return true;
}

// The low half of S sign-extended, as the immediate of a LO16 instruction.
bool LiveGeneratorState::relocated_low(x64::Emitter& e, const LiveGeneratorSettings& s, const InstructionOperands& o,
                                       Reg dst, Reg scratch) {
    if (!relocated_address(e, s, o, dst, scratch)) return false;
    // Moving the low 16 bits to the top and back copies bit 15 upwards: S = 0x80128004 gives
    // -0x7FFC.
    e.shift(x64::Shift::Left, dst, 48);
    e.shift(x64::Shift::RightArithmetic, dst, 48);
    return true;
}

// kMemReg already includes 0x80000000, so the index must be negative for addresses from 0x80000000
// up: 0x80001000 becomes -0x7FFFF000 and lands at the memory base + 0x1000. Upper bits left over
// from a 64-bit address sum are discarded too.
void LiveGeneratorState::game_address(x64::Emitter& e, Reg address) { e.sign_extend32(address, address); }

void LiveGeneratorState::pass_context_arguments(x64::Emitter& e) {
    // Takes back the 0x80000000 that emit_function_start added, since called functions get the
    // plain memory base. The first two argument registers are overwritten, so a value held there
    // must be moved away first.
    e.lea(x64::argument_register(0), at(kMemReg, int32_t(INT32_MIN)));
    e.mov(x64::argument_register(1), kCtxReg);
}

// ---- table operations ------------------------------------------------------------------------

void LiveGenerator::emit_binary_op(const TwoInputOp& op, const InstructionOperands& o) {
    // Emits one table-driven instruction with two inputs. An unsupported combination only sets
    // failed_, which makes finish deliver nothing; the caller gets no other signal. Floating-point
    // operations leave first, then the integer ones follow, with loads going through emit_load.
    x64::Emitter& e = *emitter_;
    LiveGeneratorState& s = *state_;
    // A result for r0 is dropped before any code is emitted, so a load into r0 does not touch
    // memory.
    if (is_gpr(op.output) && register_of(op.output, o) == 0) return;
    // Masks are accepted on the second input alone, because x86 shifts already take cl modulo 32
    // or 64 by operand size. ZeroExtend32 is accepted on the first alone, where Srl32 ignores the
    // upper half by shifting in 32 bits.
    const bool bad_transform0 = op.transform0 == OperandTransform::Mask5 || op.transform0 == OperandTransform::Mask6;
    const bool bad_transform1 = op.transform1 == OperandTransform::ZeroExtend32;
    if (is_float_word(op.input0) || is_float_word(op.input1) ||
        (is_float_word(op.output) && op.operation != BinaryOpType::LoadWord) || bad_transform0 || bad_transform1) {
        failed_ = true;
        return;
    }
    const bool relocated = o.reloc_type != kRelocNone;
    if (relocated) {
        // A relocated instruction can be served only if its immediate is the low half of an
        // address, used in an addition or as a load offset. relocated_low then takes the place of
        // the immediate.
        const bool accepted = o.reloc_type == kRelocMipsLo16 &&
                              (op.input1 == OperandKind::ImmS16 || op.input1 == OperandKind::ImmU16) &&
                              (op.operation == BinaryOpType::Add32 || op.operation == BinaryOpType::Add64 ||
                               is_load(op.operation));
        if (!accepted) {
            failed_ = true;
            return;
        }
    }

    const BinaryOpType t = op.operation;
    // Floating point: values in xmm0 and xmm1.
    const bool single = t == BinaryOpType::AddFloat || t == BinaryOpType::SubFloat || t == BinaryOpType::MulFloat ||
                        t == BinaryOpType::DivFloat || t == BinaryOpType::EqualFloat || t == BinaryOpType::LessFloat ||
                        t == BinaryOpType::LessEqFloat;
    const bool dbl = t == BinaryOpType::AddDouble || t == BinaryOpType::SubDouble || t == BinaryOpType::MulDouble ||
                     t == BinaryOpType::DivDouble || t == BinaryOpType::EqualDouble || t == BinaryOpType::LessDouble ||
                     t == BinaryOpType::LessEqDouble;
    if (single || dbl) {
        e.load_float(x64::Xmm::xmm0, fpr_mem(register_of(op.input0, o)), dbl);
        e.load_float(x64::Xmm::xmm1, fpr_mem(register_of(op.input1, o)), dbl);
        x64::FloatOp fop = x64::FloatOp::Add;
        switch (t) {
            case BinaryOpType::EqualFloat: case BinaryOpType::EqualDouble:
            case BinaryOpType::LessFloat: case BinaryOpType::LessDouble:
            case BinaryOpType::LessEqFloat: case BinaryOpType::LessEqDouble: {
                const bool equal = t == BinaryOpType::EqualFloat || t == BinaryOpType::EqualDouble;
                const bool less = t == BinaryOpType::LessFloat || t == BinaryOpType::LessDouble;
                // A compare with a NaN sets the zero, parity and carry flags, so Equal, Below and
                // BelowEq would all read as true. The second set_if catches this: with a NaN rax
                // and rcx are both 1, the xor makes rcx 0, and the and gives 0. Both set_if calls
                // must come before the xor, which changes the flags.
                e.compare_float(x64::Xmm::xmm0, x64::Xmm::xmm1, dbl);
                e.set_if(equal ? Cond::Equal : less ? Cond::Below : Cond::BelowEq, Reg::rax);
                e.set_if(Cond::Unordered, Reg::rcx);
                e.alu_imm(x64::Alu::Xor, Reg::rcx, 1);
                e.alu(x64::Alu::And, Reg::rax, Reg::rcx);
                s.store_output(e, op.output, o, Reg::rax, Reg::r11);
                return;
            }
            case BinaryOpType::SubFloat: case BinaryOpType::SubDouble: fop = x64::FloatOp::Sub; break;
            case BinaryOpType::MulFloat: case BinaryOpType::MulDouble: fop = x64::FloatOp::Mul; break;
            case BinaryOpType::DivFloat: case BinaryOpType::DivDouble: fop = x64::FloatOp::Div; break;
            default: break;
        }
        e.float_op(fop, x64::Xmm::xmm0, x64::Xmm::xmm1, dbl);
        e.store_float(fpr_mem(register_of(op.output, o)), x64::Xmm::xmm0, dbl);
        return;
    }
    if (t == BinaryOpType::False) {
        e.alu(x64::Alu::Xor, Reg::rax, Reg::rax, false);
        s.store_output(e, op.output, o, Reg::rax, Reg::r11);
        return;
    }

    // Integer: a in rax, b in rcx (shift counts must be in cl).
    s.load_operand(e, op.input0, o, Reg::rax, Reg::r11);
    if (relocated) {
        if (!s.relocated_low(e, settings_, o, Reg::rcx, Reg::r11)) {
            failed_ = true;
            return;
        }
    } else {
        s.load_operand(e, op.input1, o, Reg::rcx, Reg::r11);
    }
    const bool signed_compare = op.transform0 == OperandTransform::Signed64;
    switch (t) {
        // 32-bit results are sign-extended to 64 bits, as MIPS registers hold them: 0x7FFFFFFF + 1
        // gives 0xFFFFFFFF80000000.
        case BinaryOpType::Add32: e.alu(x64::Alu::Add, Reg::rax, Reg::rcx, false); e.sign_extend32(Reg::rax, Reg::rax); break;
        case BinaryOpType::Sub32: e.alu(x64::Alu::Sub, Reg::rax, Reg::rcx, false); e.sign_extend32(Reg::rax, Reg::rax); break;
        case BinaryOpType::Add64: e.alu(x64::Alu::Add, Reg::rax, Reg::rcx); break;
        case BinaryOpType::Sub64: e.alu(x64::Alu::Sub, Reg::rax, Reg::rcx); break;
        case BinaryOpType::And64: e.alu(x64::Alu::And, Reg::rax, Reg::rcx); break;
        case BinaryOpType::Or64: e.alu(x64::Alu::Or, Reg::rax, Reg::rcx); break;
        case BinaryOpType::Xor64: e.alu(x64::Alu::Xor, Reg::rax, Reg::rcx); break;
        case BinaryOpType::Nor64: e.alu(x64::Alu::Or, Reg::rax, Reg::rcx); e.not_(Reg::rax); break;
        case BinaryOpType::Sll32:
            e.shift_by_cl(x64::Shift::Left, Reg::rax, false);
            e.sign_extend32(Reg::rax, Reg::rax);
            break;
        case BinaryOpType::Srl32:
            e.shift_by_cl(x64::Shift::RightLogical, Reg::rax, false);
            e.sign_extend32(Reg::rax, Reg::rax);
            break;
        case BinaryOpType::Sra32:
            // The whole 64-bit value shifts, as the console does with a value that is not a
            // sign-extended word.
            e.alu_imm(x64::Alu::And, Reg::rcx, 31);
            // A 64-bit shift uses six bits of cl, so the count had to be cut to five first: 33
            // must shift by 1.
            e.shift_by_cl(x64::Shift::RightArithmetic, Reg::rax);
            e.sign_extend32(Reg::rax, Reg::rax);
            break;
        case BinaryOpType::Sll64: e.shift_by_cl(x64::Shift::Left, Reg::rax); break;
        case BinaryOpType::Srl64: e.shift_by_cl(x64::Shift::RightLogical, Reg::rax); break;
        case BinaryOpType::Sra64: e.shift_by_cl(x64::Shift::RightArithmetic, Reg::rax); break;
        case BinaryOpType::Equal: case BinaryOpType::NotEqual: case BinaryOpType::Less: case BinaryOpType::LessEq:
        case BinaryOpType::Greater: case BinaryOpType::GreaterEq: {
            // The flags of the cmp must reach set_if; choosing c happens in the generator and
            // emits nothing between them. For -1 and 1, Cond::Less holds but Cond::Below does not,
            // because unsigned -1 is the largest value.
            e.cmp(Reg::rax, Reg::rcx);
            Cond c = Cond::Equal;
            switch (t) {
                case BinaryOpType::NotEqual: c = Cond::NotEqual; break;
                case BinaryOpType::Less: c = signed_compare ? Cond::Less : Cond::Below; break;
                case BinaryOpType::LessEq: c = signed_compare ? Cond::LessEq : Cond::BelowEq; break;
                case BinaryOpType::Greater: c = signed_compare ? Cond::Greater : Cond::Above; break;
                case BinaryOpType::GreaterEq: c = signed_compare ? Cond::GreaterEq : Cond::AboveEq; break;
                default: break;
            }
            e.set_if(c, Reg::rax);
            break;
        }
        default:
            if (!is_load(t)) {
                failed_ = true;
                return;
            }
            // The address is a 64-bit sum, which game_address cuts to its low 32 bits. emit_load
            // gets it in rax and is handed the output operand, so store_output is bypassed.
            e.alu(x64::Alu::Add, Reg::rax, Reg::rcx);
            s.game_address(e, Reg::rax);
            s.emit_load(e, t, op.output, o);
            return;
    }
    s.store_output(e, op.output, o, Reg::rax, Reg::r11);
}

// One-input counterpart of emit_binary_op, with the same treatment of r0 and of unsupported input.
// Operations not listed in the switch go to emit_float_unary, whose false result marks the body as
// failed.
void LiveGenerator::emit_unary_op(const OneInputOp& op, const InstructionOperands& o) {
    x64::Emitter& e = *emitter_;
    LiveGeneratorState& s = *state_;
    if (is_gpr(op.output) && register_of(op.output, o) == 0) return;
    if (is_float_word(op.output) && is_float_word(op.input)) {
        failed_ = true;
        return;
    }
    const bool relocated = o.reloc_type != kRelocNone;
    // Only a lui that loads the upper half of an address can be relocated here.
    if (relocated && !(op.operation == UnaryOpType::LoadUpper && o.reloc_type == kRelocMipsHi16 &&
                       op.input == OperandKind::ImmU16)) {
        failed_ = true;
        return;
    }
    switch (op.operation) {
        case UnaryOpType::Move:
            // mov.s copies the single only: with FR clear the upper half of an even slot is the odd
            // register above it, which must keep its value.
            if (is_float_single(op.output)) {
                e.load(Reg::rax, fpr_mem(register_of(op.input, o)), Width::B32, false);
                e.store(fpr_mem(register_of(op.output, o)), Reg::rax, Width::B32);
                return;
            }
            s.load_operand(e, op.input, o, Reg::rax, Reg::r11);
            s.store_output(e, op.output, o, Reg::rax, Reg::r11);
            return;
        case UnaryOpType::SignExtendWord:
            s.load_operand(e, op.input, o, Reg::rax, Reg::r11);
            e.sign_extend32(Reg::rax, Reg::rax);
            s.store_output(e, op.output, o, Reg::rax, Reg::r11);
            return;
        case UnaryOpType::LoadUpper:
            if (relocated) {
                if (!s.relocated_address(e, settings_, o, Reg::rax, Reg::r11)) {
                    failed_ = true;
                    return;
                }
                // The low half added later is signed, so it is subtracted from S rather than
                // masked off. For S = 0x80128004 it is -0x7FFC, the result is 0x80130000, and
                // adding the low half gives S again.
                e.mov(Reg::rcx, Reg::rax);
                e.shift(x64::Shift::Left, Reg::rcx, 48);
                e.shift(x64::Shift::RightArithmetic, Reg::rcx, 48);
                e.alu(x64::Alu::Sub, Reg::rax, Reg::rcx);
            } else {
                // The shifted value passes through int32_t to be sign-extended: 0x8010 gives
                // 0xFFFFFFFF80100000.
                e.mov_imm(Reg::rax, uint64_t(int64_t(int32_t(uint32_t(o.imm16) << 16))));
            }
            s.store_output(e, op.output, o, Reg::rax, Reg::r11);
            return;
        default:
            if (!s.emit_float_unary(e, op, o)) failed_ = true;
            return;
    }
}

// Builds the address in rax and the value in rdx, where emit_store expects them, as it is told
// only the kind of store.
void LiveGenerator::emit_store_op(const MemoryStoreOp& op, const InstructionOperands& o) {
    x64::Emitter& e = *emitter_;
    LiveGeneratorState& s = *state_;
    // The address reads rs from its slot, r0 included.
    e.load(Reg::rax, gpr_mem(o.rs), Width::B64, false);
    if (o.reloc_type != kRelocNone) {
        if (o.reloc_type != kRelocMipsLo16 || !s.relocated_low(e, settings_, o, Reg::rcx, Reg::r11)) {
            failed_ = true;
            return;
        }
    } else {
        e.mov_imm(Reg::rcx, uint64_t(int64_t(int16_t(o.imm16))));
    }
    e.alu(x64::Alu::Add, Reg::rax, Reg::rcx);
    s.game_address(e, Reg::rax);
    s.load_operand(e, op.value, o, Reg::rdx, Reg::r11);
    s.emit_store(e, op.kind);
}

// ---- functions, labels and branches ----------------------------------------------------------

void LiveGenerator::emit_function_start(const std::string& function_name, size_t function_index) {
    // Opens a function: places its entry label, saves registers and loads the fixed registers for
    // memory and context. Operations that use those registers must come after it.
    x64::Emitter& e = *emitter_;
    LiveGeneratorState& s = *state_;
    s.function_name = function_name;
    const x64::Label entry = e.new_label();
    e.bind(entry);
    if (function_index < s.entry_labels.size()) s.entry_labels[function_index] = entry;
    else failed_ = true;
    // rbx and r12 to r15 are callee-saved in the common x64 calling conventions, so their values
    // last across calls to host functions. For the same reason the caller's values must be saved
    // before the moves that follow.
    e.enter(kSavedRegs);
    e.mov(kMemReg, x64::argument_register(0));
    e.mov(kCtxReg, x64::argument_register(1));
    // The constant goes through rax because 0x80000000 as a 32-bit immediate would be
    // sign-extended to a negative number.
    e.mov_imm(Reg::rax, 0x80000000u);
    e.alu(x64::Alu::Add, kMemReg, Reg::rax);
    // The hook runs after the fixed registers are set, since pass_context_arguments derives its
    // arguments from them.
    if (const auto hook = settings_.entry_hooks.find(function_index); hook != settings_.entry_hooks.end()) {
        s.pass_context_arguments(e);
        e.mov_imm(x64::argument_register(2), hook->second);
        e.call(reinterpret_cast<const void*>(settings_.run_hook));
    }
}

// Closes the function's scope of label names. A goto whose label never came fails the body. Switch
// label names become label objects now, while the names still exist; finish later turns those into
// host addresses.
void LiveGenerator::emit_function_end() {
    LiveGeneratorState& s = *state_;
    if (!s.pending_gotos.empty()) failed_ = true;
    for (const LiveGeneratorState::PendingSwitch& sw : s.pending_switches) {
        LiveGeneratorState::QueuedTable queued{{}, sw.table};
        for (const std::string& name : sw.label_names) {
            const auto found = s.labels.find(name);
            if (found == s.labels.end()) {
                failed_ = true;
                break;
            }
            queued.labels.push_back(found->second);
        }
        s.queued_tables.push_back(std::move(queued));
    }
    s.labels.clear();
    s.pending_gotos.clear();
    s.pending_switches.clear();
}

// A label already placed, as at the top of a loop, is jumped to directly. A forward jump is kept
// under its name until emit_label binds it.
void LiveGenerator::emit_goto(const std::string& label) {
    LiveGeneratorState& s = *state_;
    if (const auto found = s.labels.find(label); found != s.labels.end()) {
        emitter_->jump_to(found->second);
    } else {
        s.pending_gotos[label].push_back(emitter_->jump());
    }
}

// Binds the jumps that waited for this label and removes their entry, so that whatever is left at
// emit_function_end is a goto without a label.
void LiveGenerator::emit_label(const std::string& label) {
    LiveGeneratorState& s = *state_;
    const x64::Label placed = emitter_->new_label();
    emitter_->bind(placed);
    if (const auto pending = s.pending_gotos.find(label); pending != s.pending_gotos.end()) {
        for (x64::Jump jump : pending->second) emitter_->bind_jump(jump, placed);
        s.pending_gotos.erase(pending);
    }
    s.labels.emplace(label, placed);
}

// Nothing to emit, because emit_switch works out the table's address itself.
void LiveGenerator::emit_jump_table_base(const RecompJumpTable&, uint8_t) {}

// Opens a conditional block whose body is the code emitted until end_branch. One branch can be
// open at a time; a second one before end_branch fails the body.
void LiveGenerator::emit_branch_condition(const BranchOp& op, const InstructionOperands& o) {
    x64::Emitter& e = *emitter_;
    LiveGeneratorState& s = *state_;
    const bool comparison = op.comparison >= BinaryOpType::Equal && op.comparison <= BinaryOpType::GreaterEq;
    if (s.open_branch || (op.transform0 != OperandTransform::None && op.transform0 != OperandTransform::Signed64) ||
        op.transform1 != OperandTransform::None || is_float_word(op.input0) || is_float_word(op.input1) ||
        !comparison || o.reloc_type != kRelocNone) {
        failed_ = true;
        return;
    }
    s.load_operand(e, op.input0, o, Reg::rax, Reg::r11);
    s.load_operand(e, op.input1, o, Reg::rcx, Reg::r11);
    e.cmp(Reg::rax, Reg::rcx);
    const bool sgn = op.transform0 == OperandTransform::Signed64;
    // Jump over the branch's block when the comparison fails.
    Cond skip = Cond::NotEqual;
    // The conditions are inverted because the jump skips the body: a signed Less skips on
    // GreaterEq. Equal keeps the initial NotEqual.
    switch (op.comparison) {
        case BinaryOpType::NotEqual: skip = Cond::Equal; break;
        case BinaryOpType::Less: skip = sgn ? Cond::GreaterEq : Cond::AboveEq; break;
        case BinaryOpType::LessEq: skip = sgn ? Cond::Greater : Cond::Above; break;
        case BinaryOpType::Greater: skip = sgn ? Cond::LessEq : Cond::BelowEq; break;
        case BinaryOpType::GreaterEq: skip = sgn ? Cond::Less : Cond::Below; break;
        default: break;
    }
    s.open_branch = e.jump_if(skip);
}

// Binds the skip jump just past the body and clears open_branch, so that the next branch is
// accepted.
void LiveGenerator::end_branch() {
    LiveGeneratorState& s = *state_;
    if (!s.open_branch) {
        failed_ = true;
        return;
    }
    const x64::Label after = emitter_->new_label();
    emitter_->bind(after);
    emitter_->bind_jump(*s.open_branch, after);
    s.open_branch.reset();
}

// Emits an indirect jump through an array of host addresses. reg must hold the address of a table
// entry, not the entry's value, since subtracting the table's address has to give a byte offset.
// The array is allocated here, matched with labels in emit_function_end and filled in finish.
void LiveGenerator::emit_switch(const RecompContext& context, const RecompJumpTable& table, int reg) {
    x64::Emitter& e = *emitter_;
    LiveGeneratorState& s = *state_;
    LiveGeneratorState::PendingSwitch pending;
    // The names must match those passed to emit_label for the same addresses; 0x80001234 gives
    // L_80001234.
    for (uint32_t entry : table.entries) pending.label_names.push_back(fmt::format("L_{:08X}", entry));
    auto dispatch = std::make_unique<uint64_t[]>(table.entries.size());
    // The raw pointer stays valid when the owner moves into dispatch_tables, since the array
    // itself does not move.
    pending.table = dispatch.get();
    s.dispatch_tables.push_back(std::move(dispatch));
    s.pending_switches.push_back(std::move(pending));

    s.load_gpr(e, Reg::rax, reg);
    const RecompSection* section =
        table.section_index < context.sections.size() ? &context.sections[table.section_index] : nullptr;
    // The address of a table in a relocatable section is known only at run time, so it is built
    // from the section's current address and the table's offset in the section.
    if (section && section->relocatable) {
        size_t index = table.section_index;
        // An empty remap leaves the index as it is; otherwise the section must have an entry
        // there.
        if (!settings_.section_remap.empty()) {
            if (index >= settings_.section_remap.size() || !settings_.local_section_addresses) {
                failed_ = true;
                return;
            }
            index = uint16_t(settings_.section_remap[index]);
        }
        if (!settings_.local_section_addresses) {
            failed_ = true;
            return;
        }
        e.mov_imm(Reg::rcx, reinterpret_cast<uint64_t>(settings_.local_section_addresses + index));
        e.load(Reg::rcx, at(Reg::rcx), Width::B32, true);
        if (table.vram != section->vram) {
            e.mov_imm(Reg::rdx, uint64_t(int64_t(table.vram) - int64_t(section->vram)));
            e.alu(x64::Alu::Add, Reg::rcx, Reg::rdx);
        }
    } else {
        // Sign-extended like the register value, or the difference would be wrong for addresses
        // from 0x80000000 up.
        e.mov_imm(Reg::rcx, uint64_t(int64_t(int32_t(table.vram))));
    }
    e.alu(x64::Alu::Sub, Reg::rax, Reg::rcx);
    // The entry's index, its offset rotated right by two (left by 62): an offset that is not a multiple of 4 (which
    // the console would stop on with an address error) keeps its low bits at the top, so the one bound
    // check below refuses it together with an offset past the table.
    e.shift(x64::Shift::RotateLeft, Reg::rax, 62);
    // With five entries, offset 12 gives index 3 and passes. Offset 6 becomes 0x8000000000000001
    // and offset -4 becomes 0x3FFFFFFFFFFFFFFF, both far above 5.
    e.mov_imm(Reg::rcx, uint64_t(table.entries.size()));
    e.cmp(Reg::rax, Reg::rcx);
    // The jump has no target yet; finish binds it to a stub that passes the recorded name and
    // addresses to switch_error.
    s.switch_errors.push_back({table.jr_vram, table.vram, e.jump_if(Cond::AboveEq), s.function_name});
    // Each 4-byte MIPS entry becomes an 8-byte host address.
    e.shift(x64::Shift::Left, Reg::rax, 3);
    // The code holds the array's address, so the array must live as long as the code. Index 3
    // reads the host address at byte 24.
    e.mov_imm(Reg::rcx, reinterpret_cast<uint64_t>(s.dispatch_tables.back().get()));
    e.jump_indirect(x64::at_indexed(Reg::rcx, Reg::rax));
}

// The dispatch array leads straight to the case labels and finish emits the error path, so these
// three have nothing to add.
void LiveGenerator::emit_case(int, const std::string&) {}
void LiveGenerator::emit_switch_error(uint32_t, uint32_t) {}
void LiveGenerator::emit_switch_close() {}

// The return hook runs before leave, while the fixed registers still hold the memory base and the
// context.
void LiveGenerator::emit_return(const RecompContext&, size_t function_index) {
    x64::Emitter& e = *emitter_;
    if (const auto hook = settings_.return_hooks.find(function_index); hook != settings_.return_hooks.end()) {
        state_->pass_context_arguments(e);
        e.mov_imm(x64::argument_register(2), hook->second);
        e.call(reinterpret_cast<const void*>(settings_.run_hook));
    }
    e.leave();
}

void LiveGenerator::emit_float_mode_check(int) {}
void LiveGenerator::emit_nan_check(int, bool) {}
void LiveGenerator::emit_comment(const std::string&) {}

// ---- calls -----------------------------------------------------------------------------------

void LiveGenerator::emit_call_by_lookup(uint32_t target_vram) {
    x64::Emitter& e = *emitter_;
    e.mov_imm(x64::argument_register(0), uint64_t(int64_t(int32_t(target_vram))));
    e.call(reinterpret_cast<const void*>(settings_.get_function));
    // The host function's address moves to r11, which is not an argument register, so that
    // pass_context_arguments leaves it alone.
    e.mov(Reg::r11, Reg::rax);
    state_->pass_context_arguments(e);
    e.call_register(Reg::r11);
}

// Works as emit_call_by_lookup, but with the address taken from a register at run time. Only its
// low 32 bits count, sign-extended to the form that get_function receives there too.
void LiveGenerator::emit_call_by_register(int reg) {
    x64::Emitter& e = *emitter_;
    state_->load_gpr(e, x64::argument_register(0), reg);
    e.sign_extend32(x64::argument_register(0), x64::argument_register(0));
    e.call(reinterpret_cast<const void*>(settings_.get_function));
    e.mov(Reg::r11, Reg::rax);
    state_->pass_context_arguments(e);
    e.call_register(Reg::r11);
}

void LiveGenerator::emit_external_call(const RecompContext&, uint16_t section_index, size_t symbol_index,
                                       uint32_t target_section_offset) {
    // The target is not known yet, so the call gets a placeholder and its site is recorded.
    // set_import or set_reference_symbol must patch it before the code runs.
    x64::Emitter& e = *emitter_;
    state_->pass_context_arguments(e);
    if (section_index == kSectionImport) {
        state_->import_sites.emplace(symbol_index, e.call_patchable(uint64_t(-1)));
    } else {
        // The target offset goes in the upper half and the section in the lower: offset 0x40 in
        // section 3 gives 0x0000004000000003.
        const uint64_t key = uint64_t(target_section_offset) << 32 | section_index;
        state_->reference_sites.emplace_back(key, e.call_patchable(uint64_t(-2)));
    }
}

// The callee's entry may not be placed yet, so the call is left open and finish binds it to the
// entry label.
void LiveGenerator::emit_direct_call(const RecompContext&, size_t function_index) {
    state_->pass_context_arguments(*emitter_);
    state_->direct_calls.emplace_back(function_index, emitter_->call_later());
}

void LiveGenerator::emit_named_call(const std::string&) { failed_ = true; }

// ---- the rest --------------------------------------------------------------------------------

void LiveGenerator::emit_cop0_status_read(int reg) {
    // The result could not be stored in r0, so the host call is left out as well.
    if (reg == 0) return;
    x64::Emitter& e = *emitter_;
    e.mov(x64::argument_register(0), kCtxReg);
    e.call(reinterpret_cast<const void*>(settings_.cop0_status_read));
    e.sign_extend32(Reg::rax, Reg::rax);
    state_->store_gpr(e, reg, Reg::rax);
}

void LiveGenerator::emit_cop0_status_write(int reg) {
    x64::Emitter& e = *emitter_;
    state_->load_gpr(e, x64::argument_register(1), reg);
    e.mov(x64::argument_register(0), kCtxReg);
    e.call(reinterpret_cast<const void*>(settings_.cop0_status_write));
}

// The value comes from mips_rounding_mode and not from the context, so no argument is passed.
void LiveGenerator::emit_fp_control_read(int reg) {
    if (reg == 0) return;
    x64::Emitter& e = *emitter_;
    e.call(reinterpret_cast<const void*>(&mips_rounding_mode));
    e.zero_extend32(Reg::rax, Reg::rax);
    state_->store_gpr(e, reg, Reg::rax);
}

void LiveGenerator::emit_fp_control_write(int reg) {
    x64::Emitter& e = *emitter_;
    state_->load_gpr(e, x64::argument_register(0), reg);
    e.call(reinterpret_cast<const void*>(&set_mips_rounding_mode));
}

void LiveGenerator::emit_hi_lo_op(mips::Mnemonic mnemonic, int rs, int rt) {
    state_->emit_hi_lo(*emitter_, mnemonic, rs, rt);
}

void LiveGenerator::emit_syscall(uint32_t instruction_vram) {
    // Without a handler a system call cannot be served: the body fails rather than call nothing.
    if (!settings_.syscall_handler) {
        failed_ = true;
        return;
    }
    x64::Emitter& e = *emitter_;
    state_->pass_context_arguments(e);
    e.mov_imm(x64::argument_register(2), instruction_vram);
    e.call(reinterpret_cast<const void*>(settings_.syscall_handler));
}

void LiveGenerator::emit_break(uint32_t instruction_vram) {
    emitter_->mov_imm(x64::argument_register(0), instruction_vram);
    emitter_->call(reinterpret_cast<const void*>(settings_.do_break));
}

// A jump to itself becomes a call of idle_loop with the plain memory base; no host loop is emitted
// here.
void LiveGenerator::emit_self_loop() {
    emitter_->lea(x64::argument_register(0), at(kMemReg, int32_t(INT32_MIN)));
    emitter_->call(reinterpret_cast<const void*>(settings_.idle_loop));
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) {
    x64::Emitter& e = *emitter_;
    state_->pass_context_arguments(e);
    // event_index is relative to this body's base: base 100 and index 2 trigger event 102.
    e.mov_imm(x64::argument_register(2), uint64_t(settings_.base_event_index) + event_index);
    e.call(reinterpret_cast<const void*>(settings_.trigger_event));
}

}  // namespace zrv::recompiler::jit
