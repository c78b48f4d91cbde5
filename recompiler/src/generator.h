#pragma once
// The back end that instruction translation drives: one operation per emitted construct, and the
// vocabulary of the operation tables (operand kinds, input transforms, table rows). The translation
// knows no machine code; a generator turns these calls into code (or, in tests, into a record).
#include <cstdint>
#include <string>

#include "kit/mips/mips.h"
#include "recompiler/src/jump_tables.h"
#include "recompiler/src/recomp_context.h"

namespace zrv::recompiler::jit {

// What the translation knows of one instruction, handed to the table operations.
struct InstructionOperands {
    int32_t rd = 0;
    int32_t rs = 0;
    int32_t rt = 0;
    int32_t sa = 0;
    int32_t fd = 0;
    int32_t fs = 0;
    int32_t ft = 0;
    int32_t fpcs = 0;  // the fs field read as a floating-point control register
    uint16_t imm16 = 0;
    bool reloc_tagged = false;  // the relocation names a symbol of another body of code
    uint8_t reloc_type = kRelocNone;
    uint32_t reloc_section = 0;
    uint32_t reloc_target_offset = 0;
};

enum class OperandKind : uint8_t {
    Rd, Rs, Rt,
    Fd, Fs, Ft,                    // single-precision value
    FdDouble, FsDouble, FtDouble,  // double-precision value
    FdWord, FsWord, FtWord,        // the 32-bit word, as mtc1, mfc1 and word conversions see it
    FdBits, FsBits, FtBits,        // all 64 bits, as dmtc1, dmfc1, ldc1 and sdc1 see them
    ImmU16, ImmS16,
    Sa, Sa32,                      // shift amount, shift amount + 32
    FpCond, Hi, Lo, Zero,
};

enum class OperandTransform : uint8_t { None, ZeroExtend32, Signed64, Unsigned64, Mask5, Mask6 };

enum class BinaryOpType : uint8_t {
    Add32, Sub32, Add64, Sub64, And64, Or64, Nor64, Xor64,
    Sll32, Sll64, Srl32, Srl64, Sra32, Sra64,
    Equal, NotEqual, Less, LessEq, Greater, GreaterEq,
    AddFloat, SubFloat, MulFloat, DivFloat, AddDouble, SubDouble, MulDouble, DivDouble,
    EqualFloat, LessFloat, LessEqFloat, EqualDouble, LessDouble, LessEqDouble, False,
    LoadDouble, LoadWord, LoadWordUnsigned, LoadHalf, LoadHalfUnsigned, LoadByte, LoadByteUnsigned,
    LoadWordLeft, LoadWordRight, LoadDoubleLeft, LoadDoubleRight,
};

enum class UnaryOpType : uint8_t {
    Move, SignExtendWord, LoadUpper,
    NegFloat, AbsFloat, SqrtFloat, NegDouble, AbsDouble, SqrtDouble,
    FloatFromWord, DoubleFromWord, DoubleFromFloat, FloatFromDouble, DoubleFromLong, FloatFromLong,
    WordFromFloat, WordFromDouble, LongFromFloat, LongFromDouble,
    TruncWordFromFloat, TruncWordFromDouble, TruncLongFromFloat, TruncLongFromDouble,
    RoundWordFromFloat, RoundWordFromDouble, RoundLongFromFloat, RoundLongFromDouble,
    CeilWordFromFloat, CeilWordFromDouble, CeilLongFromFloat, CeilLongFromDouble,
    FloorWordFromFloat, FloorWordFromDouble, FloorLongFromFloat, FloorLongFromDouble,
};

enum class StoreOpType : uint8_t {
    StoreDouble, StoreDoubleLeft, StoreDoubleRight, StoreWord, StoreWordLeft, StoreWordRight, StoreHalf,
    StoreByte, StoreDoubleFloat, StoreWordFloat,
};

struct TwoInputOp {
    BinaryOpType operation;
    OperandKind output;
    OperandTransform transform0;
    OperandTransform transform1;
    OperandKind input0;
    OperandKind input1;
    bool check_float_mode;
    bool check_nan;
};

struct OneInputOp {
    UnaryOpType operation;
    OperandKind output;
    OperandKind input;
    bool check_float_mode;
    bool check_nan;
};

struct BranchOp {
    BinaryOpType comparison;  // Equal .. GreaterEq
    OperandTransform transform0;
    OperandTransform transform1;
    OperandKind input0;
    OperandKind input1;
    bool link;
    bool likely;
};

struct MemoryStoreOp {
    StoreOpType kind;
    OperandKind value;  // the address is always rs + sign-extended imm16
};

// The back end. Operations are declared in their slot order.
class Generator {
public:
    virtual ~Generator() = default;
    virtual void emit_binary_op(const TwoInputOp& op, const InstructionOperands& operands) = 0;
    virtual void emit_unary_op(const OneInputOp& op, const InstructionOperands& operands) = 0;
    virtual void emit_store_op(const MemoryStoreOp& op, const InstructionOperands& operands) = 0;
    virtual void emit_function_start(const std::string& function_name, size_t function_index) = 0;
    virtual void emit_function_end() = 0;
    virtual void emit_call_by_lookup(uint32_t target_vram) = 0;
    virtual void emit_call_by_register(int reg) = 0;
    // section_index is the import marker for a call to an imported function.
    virtual void emit_external_call(const RecompContext& context, uint16_t section_index, size_t symbol_index,
                                    uint32_t target_section_offset) = 0;
    virtual void emit_direct_call(const RecompContext& context, size_t function_index) = 0;
    virtual void emit_named_call(const std::string& function_name) = 0;
    virtual void emit_goto(const std::string& label) = 0;
    virtual void emit_label(const std::string& label) = 0;
    virtual void emit_jump_table_base(const RecompJumpTable& table, uint8_t addend_reg) = 0;
    virtual void emit_branch_condition(const BranchOp& op, const InstructionOperands& operands) = 0;
    virtual void end_branch() = 0;
    virtual void emit_switch(const RecompContext& context, const RecompJumpTable& table, int reg) = 0;
    virtual void emit_case(int case_index, const std::string& target_label) = 0;
    virtual void emit_switch_error(uint32_t instruction_vram, uint32_t jump_table_vram) = 0;
    virtual void emit_switch_close() = 0;
    virtual void emit_return(const RecompContext& context, size_t function_index) = 0;
    virtual void emit_float_mode_check(int fpr) = 0;
    virtual void emit_nan_check(int fpr, bool is_double) = 0;
    virtual void emit_cop0_status_read(int reg) = 0;
    virtual void emit_cop0_status_write(int reg) = 0;
    virtual void emit_fp_control_read(int reg) = 0;
    virtual void emit_fp_control_write(int reg) = 0;
    virtual void emit_hi_lo_op(mips::Mnemonic mnemonic, int rs, int rt) = 0;
    virtual void emit_syscall(uint32_t instruction_vram) = 0;
    virtual void emit_break(uint32_t instruction_vram) = 0;
    virtual void emit_self_loop() = 0;
    virtual void emit_trigger_event(uint32_t event_index) = 0;
    virtual void emit_comment(const std::string& comment) = 0;
};

}  // namespace zrv::recompiler::jit
