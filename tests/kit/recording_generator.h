/*
 * Turns the generator calls made by a translation into plain text, so the result can be checked
 * without producing or running code. The overrides format their arguments through shared helpers
 * that spell operands, relocations and operation names, and append the line in call order. Calls
 * are not checked against earlier ones, so branches, switches and functions appear just as the
 * caller opened and closed them. The spelling is what gets compared, so a changed format changes
 * the expected text.
 */
#pragma once
// A generator that writes down every operation it is given, one line each, so tests can compare the
// exact sequence a translation produces. Comments go to their own list.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "recompiler/src/generator.h"

namespace zrv::test {

class RecordingGenerator : public recompiler::jit::Generator {
public:
    using Operands = recompiler::jit::InstructionOperands;
    using K = recompiler::jit::OperandKind;

    // Nothing in the class clears these lists, so an instance used for several functions holds
    // their lines one after another.
    std::vector<std::string> ops;
    std::vector<std::string> comments;

    // The output comes first, then both inputs. Add32 with output Rd, inputs Rs and Rt, and rd=2,
    // rs=4, rt=5 gives "binary Add32 r2<-r4,r5", with the relocation at the end if there is one.
    void emit_binary_op(const recompiler::jit::TwoInputOp& op, const Operands& o) override {
        add(fmt::format("binary {} {}<-{},{}{}", binary_name(op.operation), operand(op.output, o),
                        operand(op.input0, o), operand(op.input1, o), reloc(o)));
    }
    void emit_unary_op(const recompiler::jit::OneInputOp& op, const Operands& o) override {
        add(fmt::format("unary {} {}<-{}{}", unary_name(op.operation), operand(op.output, o), operand(op.input, o),
                        reloc(o)));
    }
    // The address is always base register rs plus the immediate read as signed, with its sign
    // written out. With rs=29 and imm16=0xFFFC, a StoreWord of r5 reads "store StoreWord
    // r5->[r29-4]"; a zero offset reads "+0".
    void emit_store_op(const recompiler::jit::MemoryStoreOp& op, const Operands& o) override {
        add(fmt::format("store {} {}->[r{}{:+}]{}", store_name(op.kind), operand(op.value, o), o.rs, int16_t(o.imm16),
                        reloc(o)));
    }
    void emit_function_start(const std::string& name, size_t index) override {
        add(fmt::format("start {} {}", name, index));
    }
    void emit_function_end() override { add("end"); }
    void emit_call_by_lookup(uint32_t vram) override { add(fmt::format("call_lookup 0x{:08X}", vram)); }
    void emit_call_by_register(int reg) override { add(fmt::format("call_register r{}", reg)); }
    void emit_external_call(const recompiler::RecompContext&, uint16_t section, size_t symbol,
                            uint32_t offset) override {
        add(fmt::format("call_external section={:#x} symbol={} offset={:#x}", section, symbol, offset));
    }
    // Only the index is written and the context is ignored, so expected text depends on the
    // function's position, not its name.
    void emit_direct_call(const recompiler::RecompContext&, size_t index) override {
        add(fmt::format("call_direct {}", index));
    }
    void emit_named_call(const std::string& name) override { add("call_named " + name); }
    void emit_goto(const std::string& label) override { add("goto " + label); }
    void emit_label(const std::string& label) override { add("label " + label); }
    void emit_jump_table_base(const recompiler::RecompJumpTable& table, uint8_t addend_reg) override {
        add(fmt::format("jump_table_base 0x{:08X} r{}", table.vram, addend_reg));
    }
    // Unlike the binary, unary and store lines, this one leaves out any relocation the operands
    // carry. A likely branch differs from a plain one only by the suffix.
    void emit_branch_condition(const recompiler::jit::BranchOp& op, const Operands& o) override {
        add(fmt::format("branch {} {},{}{}", binary_name(op.comparison), operand(op.input0, o), operand(op.input1, o),
                        op.likely ? " likely" : ""));
    }
    void end_branch() override { add("end_branch"); }
    // Written with the table's address in the same form as the jump_table_base line, so the two
    // can be matched. The table's entries are not listed here; they show up through the emit_case
    // calls.
    void emit_switch(const recompiler::RecompContext&, const recompiler::RecompJumpTable& table, int reg) override {
        add(fmt::format("switch 0x{:08X} r{}", table.vram, reg));
    }
    void emit_case(int index, const std::string& label) override { add(fmt::format("case {} {}", index, label)); }
    void emit_switch_error(uint32_t vram, uint32_t table_vram) override {
        add(fmt::format("switch_error 0x{:08X} 0x{:08X}", vram, table_vram));
    }
    void emit_switch_close() override { add("switch_close"); }
    void emit_return(const recompiler::RecompContext&, size_t index) override { add(fmt::format("return {}", index)); }
    void emit_float_mode_check(int fpr) override { add(fmt::format("float_mode f{}", fpr)); }
    void emit_nan_check(int fpr, bool is_double) override {
        add(fmt::format("nan_check f{}{}", fpr, is_double ? "d" : ""));
    }
    void emit_cop0_status_read(int reg) override { add(fmt::format("cop0_status_read r{}", reg)); }
    void emit_cop0_status_write(int reg) override { add(fmt::format("cop0_status_write r{}", reg)); }
    void emit_fp_control_read(int reg) override { add(fmt::format("fp_control_read r{}", reg)); }
    void emit_fp_control_write(int reg) override { add(fmt::format("fp_control_write r{}", reg)); }
    void emit_hi_lo_op(mips::Mnemonic id, int rs, int rt) override {
        add(fmt::format("hi_lo {} r{},r{}", mips::mnemonic_name(id), rs, rt));
    }
    void emit_syscall(uint32_t vram) override { add(fmt::format("syscall 0x{:08X}", vram)); }
    void emit_break(uint32_t vram) override { add(fmt::format("break 0x{:08X}", vram)); }
    void emit_self_loop() override { add("self_loop"); }
    void emit_trigger_event(uint32_t index) override { add(fmt::format("trigger_event {}", index)); }
    // Kept out of ops so that rewording a comment cannot upset a comparison of operations.
    void emit_comment(const std::string& text) override { comments.push_back(text); }

private:
    void add(std::string line) { ops.push_back(std::move(line)); }

    // The suffix tells apart different views of one float register: with fd=4, Fd gives "f4",
    // FdDouble "f4d", FdWord "f4w" and FdBits "f4b". The immediate kinds differ too: 0xFFFF is
    // "0xffff" as ImmU16 but "-1" as ImmS16.
    static std::string operand(K kind, const Operands& o) {
        switch (kind) {
            case K::Rd: return fmt::format("r{}", o.rd);
            case K::Rs: return fmt::format("r{}", o.rs);
            case K::Rt: return fmt::format("r{}", o.rt);
            case K::Fd: return fmt::format("f{}", o.fd);
            case K::Fs: return fmt::format("f{}", o.fs);
            case K::Ft: return fmt::format("f{}", o.ft);
            case K::FdDouble: return fmt::format("f{}d", o.fd);
            case K::FsDouble: return fmt::format("f{}d", o.fs);
            case K::FtDouble: return fmt::format("f{}d", o.ft);
            case K::FdWord: return fmt::format("f{}w", o.fd);
            case K::FsWord: return fmt::format("f{}w", o.fs);
            case K::FtWord: return fmt::format("f{}w", o.ft);
            case K::FdBits: return fmt::format("f{}b", o.fd);
            case K::FsBits: return fmt::format("f{}b", o.fs);
            case K::FtBits: return fmt::format("f{}b", o.ft);
            case K::ImmU16: return fmt::format("{:#x}", o.imm16);
            case K::ImmS16: return fmt::format("{}", int16_t(o.imm16));
            case K::Sa: return fmt::format("sa{}", o.sa);
            // The real shift amount is written, not the encoded field: sa=4 gives "sa36".
            case K::Sa32: return fmt::format("sa{}", o.sa + 32);
            case K::FpCond: return "cond";
            case K::Hi: return "hi";
            case K::Lo: return "lo";
            case K::Zero: return "0";
        }
        // The switch has no default, so compilers that warn about unhandled enumerators can point
        // out a new operand kind; until it gets a case, it prints as this mark.
        return "?";
    }

    // Type 0 means no relocation and adds nothing to the line. Otherwise type, section and target
    // offset follow: type 5, section 2, offset 0x10 gives " reloc=5@0x2+0x10".
    static std::string reloc(const Operands& o) {
        if (o.reloc_type == 0) return "";
        return fmt::format(" reloc={}@{:#x}+{:#x}{}", o.reloc_type, o.reloc_section, o.reloc_target_offset,
                           o.reloc_tagged ? " tagged" : "");
    }

    // The enumerator's value is the index into the list, so the names must stand in the enum's
    // order.
    static const char* binary_name(recompiler::jit::BinaryOpType t) {
        static const char* const kNames[] = {
            "Add32", "Sub32", "Add64", "Sub64", "And64", "Or64", "Nor64", "Xor64", "Sll32", "Sll64", "Srl32",
            "Srl64", "Sra32", "Sra64", "Equal", "NotEqual", "Less", "LessEq", "Greater", "GreaterEq", "AddFloat",
            "SubFloat", "MulFloat", "DivFloat", "AddDouble", "SubDouble", "MulDouble", "DivDouble", "EqualFloat",
            "LessFloat", "LessEqFloat", "EqualDouble", "LessDouble", "LessEqDouble", "False", "LoadDouble",
            "LoadWord", "LoadWordUnsigned", "LoadHalf", "LoadHalfUnsigned", "LoadByte", "LoadByteUnsigned",
            "LoadWordLeft", "LoadWordRight", "LoadDoubleLeft", "LoadDoubleRight"};
        // Stops the build when the list's length no longer fits the last enumerator. It checks the
        // count only: two swapped names would still compile and mislabel operations. An enumerator
        // added after the last one also means changing the one named here.
        static_assert(std::size(kNames) == size_t(recompiler::jit::BinaryOpType::LoadDoubleRight) + 1);
        return kNames[size_t(t)];
    }
    static const char* unary_name(recompiler::jit::UnaryOpType t) {
        static const char* const kNames[] = {
            "Move", "SignExtendWord", "LoadUpper", "NegFloat", "AbsFloat", "SqrtFloat", "NegDouble", "AbsDouble",
            "SqrtDouble", "FloatFromWord", "DoubleFromWord", "DoubleFromFloat", "FloatFromDouble", "DoubleFromLong",
            "FloatFromLong", "WordFromFloat", "WordFromDouble", "LongFromFloat", "LongFromDouble",
            "TruncWordFromFloat", "TruncWordFromDouble", "TruncLongFromFloat", "TruncLongFromDouble",
            "RoundWordFromFloat", "RoundWordFromDouble", "RoundLongFromFloat", "RoundLongFromDouble",
            "CeilWordFromFloat", "CeilWordFromDouble", "CeilLongFromFloat", "CeilLongFromDouble",
            "FloorWordFromFloat", "FloorWordFromDouble", "FloorLongFromFloat", "FloorLongFromDouble"};
        // Same length check as for the binary names; the order must again be kept by hand.
        static_assert(std::size(kNames) == size_t(recompiler::jit::UnaryOpType::FloorLongFromDouble) + 1);
        return kNames[size_t(t)];
    }
    // Left and right partial stores and the float stores have names of their own, so a wrong
    // choice of store shows in the text even when register and address agree.
    static const char* store_name(recompiler::jit::StoreOpType t) {
        static const char* const kNames[] = {"StoreDouble",    "StoreDoubleLeft", "StoreDoubleRight", "StoreWord",
                                             "StoreWordLeft",  "StoreWordRight",  "StoreHalf",        "StoreByte",
                                             "StoreDoubleFloat", "StoreWordFloat"};
        static_assert(std::size(kNames) == size_t(recompiler::jit::StoreOpType::StoreWordFloat) + 1);
        return kNames[size_t(t)];
    }
};

}  // namespace zrv::test
