/*
 * Translates a single MIPS instruction into generator calls. `run` resolves the instruction's
 * relocation, fills the operands and dispatches: jumps, calls and system instructions are handled
 * in code, the rest through the operation tables. A delay slot is translated twice, once as a copy
 * ahead of the control transfer and once in its own place by the function walk, and the link and
 * skip flags tell the walk which labels keep a path from running both. Errors are printed where
 * they are found and travel up as false.
 */
#include <cstdio>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "recompiler/src/operation_tables.h"
#include "recompiler/src/translate.h"

namespace zrv::recompiler {

namespace {

using M = mips::Mnemonic;
using K = jit::OperandKind;

using mips::kRegRa;
constexpr unsigned kCop0Status = 12;
constexpr unsigned kFpControlStatus = 31;
// Section indices from here up are markers, not sections.
constexpr uint32_t kFirstSectionMarker = 65500;

// The function walk builds its labels with the same format, and a goto binds only if both agree:
// 0x80001234 gives L_80001234.
std::string label_name(uint32_t vram) { return fmt::format("L_{:08X}", vram); }

// The relocation of one instruction as translation sees it.
struct InstructionReloc {
    uint8_t type = kRelocNone;
    uint32_t section = 0;
    uint32_t target_offset = 0;
    // Set only for a reference relocation of a 26-bit, HI16 or LO16 type. Its presence sends a
    // call to the external path instead of a search by address.
    std::optional<uint32_t> symbol_index;
};

// Reduces a relocation to what still matters for this instruction. A result of type `kRelocNone`
// means the instruction's own immediate or target is used as it stands.
InstructionReloc resolve_reloc(const RecompContext& context, const RecompReloc& reloc) {
    InstructionReloc out;
    if (reloc.reference || reloc.target_section == kSectionAbsolute) {
        if (!reloc.reference) return out;
        out.type = reloc.type;
        out.section = reloc.target_section;
        out.target_offset = reloc.target_section_offset;
        if (reloc.type == kRelocMips26 || reloc.type == kRelocMipsHi16 || reloc.type == kRelocMipsLo16) {
            out.symbol_index = reloc.symbol_index;
        }
        // Imports and events have no section whose address could be fixed, so their relocation
        // survives whatever `keep_reference_relocs` says.
        const bool marker_kept = reloc.target_section == kSectionImport || reloc.target_section == kSectionEvent;
        if (!marker_kept && !context.keep_reference_relocs &&
            (reloc.type == kRelocMipsHi16 || reloc.type == kRelocMipsLo16)) {
            // An unknown reference section keeps its relocation: only one known to be fixed in place
            // makes the instruction's own immediate the final address.
            const bool fixed = reloc.target_section == kSectionAbsolute ||
                               (reloc.target_section < context.reference_sections.size() &&
                                !context.reference_sections[reloc.target_section].relocatable);
            if (fixed) {
                out.type = kRelocNone;
                out.symbol_index.reset();
            }
        }
    } else {
        // Within the program's own sections, only a relocatable target needs its relocation; in a
        // fixed one the encoded value is already the final address.
        if (reloc.target_section >= context.sections.size() || !context.sections[reloc.target_section].relocatable) {
            return out;
        }
        out.type = reloc.type;
        out.section = reloc.target_section;
        out.target_offset = reloc.target_section_offset;
    }
    // The remap comes last because the checks above index the context's section lists with the
    // original number.
    if (const auto remapped = context.section_remap.find(uint16_t(out.section)); remapped != context.section_remap.end()) {
        out.section = remapped->second;
    }
    return out;
}

bool is_fd_kind(K k) { return k == K::Fd || k == K::FdDouble || k == K::FdWord || k == K::FdBits; }
bool is_fs_kind(K k) { return k == K::Fs || k == K::FsDouble || k == K::FsWord || k == K::FsBits; }
bool is_ft_kind(K k) { return k == K::Ft || k == K::FtDouble || k == K::FtWord || k == K::FtBits; }

// The translation of one instruction, with the flags it leaves for the walk.
class InstructionTranslation {
public:
    InstructionTranslation(FunctionTranslation& f, size_t index, bool delay_slot_copy, size_t link_counter,
                           size_t reloc_index)
        : f_(f),
          index_(index),
          instruction_(f.instructions[index]),
          vram_(instruction_.vram()),
          delay_slot_copy_(delay_slot_copy),
          link_counter_(link_counter),
          reloc_index_(reloc_index) {}

    bool run(bool after_label, bool& out_link, bool& out_skip);

private:
    // `tail` marks a call that the caller follows with a return, so no after_ goto is wanted.
    // `indent` only affects the layout of the text.
    bool translate_jal(uint32_t target, bool tail, bool indent);
    bool translate_delay_slot();
    void after_goto();
    bool translate_jump(M id);
    bool translate_branch_body(uint32_t target);
    enum class RowResult { NotInTables, Done, Failed };
    RowResult translate_table_row(M id);
    void float_mode_check(K kind);
    void nan_check(K kind);
    bool outside_function(uint32_t target) const;
    bool function_starts_at(uint32_t target) const { return f_.context.functions_by_vram.count(target) != 0; }
    std::string_view name() const { return f_.function.name; }

    FunctionTranslation& f_;
    const size_t index_;
    const mips::Instruction& instruction_;
    const uint32_t vram_;
    const bool delay_slot_copy_;
    const size_t link_counter_;
    // Index of the section's first relocation at or above this instruction's address; it applies
    // here only if the addresses are equal.
    const size_t reloc_index_;
    InstructionReloc reloc_;
    jit::InstructionOperands operands_;
    // Asks the walk to put the after_ label behind the next instruction, the delay slot in its own
    // place.
    bool link_ = false;
    // Asks the walk to jump over the next instruction when control falls through to it.
    bool skip_ = false;
};

// The complement of the range in which the walk places branch labels, also computed in 64 bits so
// that the end can't wrap.
bool InstructionTranslation::outside_function(uint32_t target) const {
    return target < f_.function.vram ||
           uint64_t(target) >= uint64_t(f_.function.vram) + 4 * uint64_t(f_.function.words.size());
}

// Once a call returns, its delay slot has already run as a copy, so control must go past the one
// in place. Without a link there is nothing to come back to and nothing is emitted.
void InstructionTranslation::after_goto() {
    if (link_) f_.generator.emit_goto(fmt::format("after_{}", link_counter_));
}

// Emits the next instruction ahead of the transfer, as the hardware runs it before the jump takes
// effect. A copy doesn't pull in a further slot, which ends the recursion after one level, and a
// transfer that is the function's last instruction has no slot to emit.
bool InstructionTranslation::translate_delay_slot() {
    if (delay_slot_copy_ || index_ + 1 >= f_.instructions.size()) return true;
    size_t reloc_index = reloc_index_;
    const RecompSection* section = f_.function.section_index < f_.context.sections.size()
                                       ? &f_.context.sections[f_.function.section_index]
                                       : nullptr;
    // The cursor may still rest on the branch's own relocation. For a jal at 0x80001000 and a slot
    // at 0x80001004, each with a relocation, it moves on by one; if the branch has none, it
    // already points at the slot's or a later one.
    if (section && reloc_index < section->relocs.size() &&
        section->relocs[reloc_index].address < f_.instructions[index_ + 1].vram()) {
        ++reloc_index;
    }
    // The copy's flags are dropped, since the walk gets them again when it translates the slot in
    // place. The copy is also told to place no after_ label, which would otherwise be defined
    // twice.
    bool link = false, skip = false;
    return translate_instruction(f_, index_ + 1, true, false, link_counter_, reloc_index, link, skip);
}

// Settles what is being called before emitting anything, so an unknown target fails without a
// half-written call. Then come the delay slot, the call and the goto past the slot, in that order.
bool InstructionTranslation::translate_jal(uint32_t target, bool tail, bool indent) {
    jit::Generator& gen = f_.generator;
    const RecompContext& context = f_.context;
    const bool has_reloc = reloc_.type != kRelocNone;

    // A call to an event isn't a call to code: it becomes a trigger with the symbol index as event
    // number.
    if (has_reloc && reloc_.section == kSectionEvent) {
        link_ = !tail;
        if (!translate_delay_slot()) return false;
        gen.emit_trigger_event(reloc_.symbol_index.value_or(0));
        after_goto();
        return true;
    }

    // Holds the chosen call back until the delay slot has been emitted.
    std::function<void()> call;
    if (!reloc_.symbol_index) {
        // Without a symbol the target is looked up by address, in the relocation's section if that
        // is a real index below the markers, otherwise in the caller's own section.
        const uint32_t section = has_reloc && reloc_.section < kFirstSectionMarker ? reloc_.section
                                                                                   : f_.function.section_index;
        size_t function_index = 0;
        switch (resolve_jal_target(context, section, target, function_index)) {
            case JalTarget::Found:
                call = [&gen, &context, function_index] { gen.emit_direct_call(context, function_index); };
                break;
            // The target lies in the section but no known function starts there. It is recorded
            // for the caller of the translation and called by a made-up name: section 3 and
            // 0x80001234 give static_3_80001234. A target called twice is listed twice.
            case JalTarget::InsideSectionNoFunction: {
                const uint16_t own_section = f_.function.section_index;
                if (f_.static_functions && own_section < f_.static_functions->size()) {
                    (*f_.static_functions)[own_section].push_back(target);
                }
                call = [&gen, own_section, target] {
                    gen.emit_named_call(fmt::format("static_{}_{:08X}", own_section, target));
                };
                break;
            }
            // More than one candidate fits, so the choice is left to a lookup by address at run
            // time. The notice is left out when the context asks for lookups anyway.
            case JalTarget::Ambiguous:
                if (!context.calls_by_lookup) {
                    fmt::print("[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                               target, name());
                    std::fflush(stdout);
                }
                call = [&gen, target] { gen.emit_call_by_lookup(target); };
                break;
            case JalTarget::None:
                fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target);
                return false;
        }
    } else {
        if (reloc_.type != kRelocMips26) {
            fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", reloc_.type, name());
            return false;
        }
        const uint32_t symbol = *reloc_.symbol_index;
        // The call can only name a whole symbol, so the relocation must point at its very start.
        // With a symbol at offset 0x100, a target offset of 0x108 would enter 8 bytes in and is
        // refused.
        if (!context.skip_addend_check) {
            const RecompSymbol* referenced = nullptr;
            if (reloc_.section == kSectionImport) {
                // Import symbols are numbered in their own list, apart from the reference symbols.
                if (symbol < context.imports.size()) referenced = &context.imports[symbol].symbol;
            } else if (symbol < context.reference_symbols.size()) {
                referenced = &context.reference_symbols[symbol];
            }
            if (!referenced) {
                fmt::print(stderr, "Function {} calls symbol {}, which does not exist\n", name(), symbol);
                return false;
            }
            if (referenced->section_offset != reloc_.target_offset) {
                fmt::print(stderr, "Function {} uses a MIPS_R_26 addend, which is not supported yet\n", name());
                return false;
            }
        }
        const uint16_t section = uint16_t(reloc_.section);
        const uint32_t offset = reloc_.target_offset;
        call = [&gen, &context, section, symbol, offset] { gen.emit_external_call(context, section, symbol, offset); };
    }

    // Must be set before `after_goto`, which reads it; the walk later receives it through `run`.
    link_ = !tail;
    if (indent) f_.text << "    ";
    if (!translate_delay_slot()) return false;
    call();
    after_goto();
    return true;
}

// Emits the taken side of a branch, between the condition and `end_branch`. A target outside that
// starts a known function becomes a call and a return.
bool InstructionTranslation::translate_branch_body(uint32_t target) {
    if (outside_function(target)) {
        if (function_starts_at(target)) {
            fmt::print("Tail call in {} to 0x{:08X}\n", name(), target);
            std::fflush(stdout);
            if (!translate_jal(target, true, true)) return false;
            f_.generator.emit_return(f_.context, f_.function_index);
            return true;
        }
        // No label is ever placed outside the function: the goto below stays unbound and the
        // generator fails the function at its end.
        fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", name(), target);
    }
    if (!translate_delay_slot()) return false;
    f_.generator.emit_goto(label_name(target));
    after_goto();
    return true;
}

// j, b and jr.
bool InstructionTranslation::translate_jump(M id) {
    jit::Generator& gen = f_.generator;
    if (id == M::j || id == M::b) {
        const uint32_t target = instruction_.target();
        // A jump to itself can never leave, so it gets its own operation and its delay slot isn't
        // emitted.
        if (target == vram_) {
            gen.emit_self_loop();
            return true;
        }
        if (outside_function(target)) {
            if (!function_starts_at(target)) {
                fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", name(), vram_, target);
                return false;
            }
            fmt::print("[Info] Tail call in {} to 0x{:08X}\n", name(), target);
            std::fflush(stdout);
            // Leaving for another function is expressed as a call followed by a return, which for
            // the caller has the same effect as the jump.
            if (!translate_jal(target, true, false)) return false;
            gen.emit_return(f_.context, f_.function_index);
            return true;
        }
        if (!translate_delay_slot()) return false;
        gen.emit_goto(label_name(target));
        after_goto();
        return true;
    }

    // jr
    const unsigned rs = instruction_.rs();
    if (rs == kRegRa) {
        if (!translate_delay_slot()) return false;
        gen.emit_return(f_.context, f_.function_index);
        after_goto();
        return true;
    }
    // A jr that ends a recognized jump table becomes a switch, with case i going to the label of
    // entry i. The delay slot is emitted once before the switch, so it runs whichever case is
    // taken.
    for (const RecompJumpTable& table : f_.jump_tables) {
        if (table.jr_vram != vram_) continue;
        if (!translate_delay_slot()) return false;
        gen.emit_switch(f_.context, table, int(rs));
        for (size_t i = 0; i < table.entries.size(); ++i) gen.emit_case(int(i), label_name(table.entries[i]));
        gen.emit_switch_error(vram_, table.vram);
        gen.emit_switch_close();
        return true;
    }
    // With no table for this jr, the register is taken to hold a function's address: call it, then
    // return.
    fmt::print("[Info] Indirect tail call in {}\n", name());
    std::fflush(stdout);
    if (!translate_delay_slot()) return false;
    gen.emit_call_by_register(int(rs));
    after_goto();
    gen.emit_return(f_.context, f_.function_index);
    return true;
}

// Looks at the register, not at how its value is viewed, so all four views of fd, fs and ft are
// checked. General registers, immediates and the like emit nothing.
void InstructionTranslation::float_mode_check(K kind) {
    if (is_fd_kind(kind)) f_.generator.emit_float_mode_check(operands_.fd);
    else if (is_fs_kind(kind)) f_.generator.emit_float_mode_check(operands_.fs);
    else if (is_ft_kind(kind)) f_.generator.emit_float_mode_check(operands_.ft);
}

// Only single and double views hold a floating-point value. Word and raw 64-bit views may carry
// any bit pattern, so they are passed over.
void InstructionTranslation::nan_check(K kind) {
    switch (kind) {
        case K::Fd: f_.generator.emit_nan_check(operands_.fd, false); break;
        case K::Fs: f_.generator.emit_nan_check(operands_.fs, false); break;
        case K::Ft: f_.generator.emit_nan_check(operands_.ft, false); break;
        case K::FdDouble: f_.generator.emit_nan_check(operands_.fd, true); break;
        case K::FsDouble: f_.generator.emit_nan_check(operands_.fs, true); break;
        case K::FtDouble: f_.generator.emit_nan_check(operands_.ft, true); break;
        default: break;
    }
}

// Looks the instruction up in the four tables in turn. `NotInTables` leaves the error message to
// the caller, while `Failed` means it has already been printed.
InstructionTranslation::RowResult InstructionTranslation::translate_table_row(M id) {
    jit::Generator& gen = f_.generator;
    if (const jit::TwoInputOp* op = find_two_input_op(id)) {
        // The checks go before the operation because its output may be the same register as an
        // input, whose old value would then be gone.
        if (op->check_float_mode) {
            float_mode_check(op->output);
            float_mode_check(op->input0);
            float_mode_check(op->input1);
        }
        if (op->check_nan) {
            nan_check(op->input0);
            nan_check(op->input1);
        }
        gen.emit_binary_op(*op, operands_);
        return RowResult::Done;
    }
    if (const jit::OneInputOp* op = find_one_input_op(id)) {
        if (op->check_float_mode) {
            float_mode_check(op->output);
            float_mode_check(op->input);
        }
        if (op->check_nan) nan_check(op->input);
        gen.emit_unary_op(*op, operands_);
        return RowResult::Done;
    }
    if (const jit::BranchOp* op = find_branch_op(id)) {
        // Opens the conditional block that `end_branch` closes. When taken, the block runs the
        // copied delay slot and leaves; when not taken, an ordinary branch falls through to the
        // slot in its own place.
        gen.emit_branch_condition(*op, operands_);
        const uint32_t target = instruction_.target();
        if (!(op->link ? translate_jal(target, false, false) : translate_branch_body(target))) return RowResult::Failed;
        gen.end_branch();
        // A likely branch runs its delay slot only when taken, so the walk must skip the one in
        // place.
        skip_ = op->likely;
        return RowResult::Done;
    }
    if (const jit::MemoryStoreOp* op = find_store_op(id)) {
        if (op->kind == jit::StoreOpType::StoreDoubleFloat) float_mode_check(op->value);
        gen.emit_store_op(*op, operands_);
        return RowResult::Done;
    }
    return RowResult::NotInTables;
}

// Both outputs start as false and get their values only at the end, so a failure leaves them
// cleared. The relocation has to be resolved before the operands are filled and before any call is
// translated, as both read it.
bool InstructionTranslation::run(bool after_label, bool& out_link, bool& out_skip) {
    jit::Generator& gen = f_.generator;
    const RecompContext& context = f_.context;
    out_link = out_skip = false;

    if (const auto insert = f_.function.text_inserts.find(int32_t(index_)); insert != f_.function.text_inserts.end()) {
        f_.text << "    " << insert->second << "\n";
    }
    M id = instruction_.id();
    std::string shown;
    if (instruction_.is_branch() || id == M::j) shown = instruction_.text(label_name(instruction_.target()));
    else if (id == M::jal) shown = instruction_.text(fmt::format("0x{:08X}", instruction_.target()));
    else shown = instruction_.text();
    f_.text << "    ";
    gen.emit_comment(fmt::format("0x{:08X}: {}", vram_, shown));

    // The lw of a switch yields the address of the table entry, which the switch reads itself.
    if (f_.jump_table_loads.count(vram_)) id = M::addiu;

    const RecompSection* section = f_.function.section_index < context.sections.size()
                                       ? &context.sections[f_.function.section_index]
                                       : nullptr;
    if (section && reloc_index_ < section->relocs.size() && section->relocs[reloc_index_].address == vram_) {
        reloc_ = resolve_reloc(context, section->relocs[reloc_index_]);
    }

    operands_.rd = int32_t(instruction_.rd());
    operands_.rs = int32_t(instruction_.rs());
    operands_.rt = int32_t(instruction_.rt());
    operands_.sa = int32_t(instruction_.sa());
    operands_.fd = int32_t(instruction_.fd());
    operands_.fs = int32_t(instruction_.fs());
    operands_.ft = int32_t(instruction_.ft());
    operands_.fpcs = int32_t(instruction_.fs());
    operands_.imm16 = instruction_.imm16();
    // Tagging needs both a symbol and the caller's request; a relocation within the program's own
    // sections is never tagged.
    operands_.reloc_tagged = reloc_.symbol_index.has_value() && f_.tag_reference_relocs;
    operands_.reloc_type = reloc_.type;
    operands_.reloc_section = reloc_.section;
    operands_.reloc_target_offset = reloc_.target_offset;

    bool handled = true;
    switch (id) {
        case M::j:
        case M::b:
        case M::jr:
            if (!translate_jump(id)) return false;
            break;
        case M::jal:
            if (!translate_jal(instruction_.target(), false, false)) return false;
            break;
        case M::jalr:
            // `after_goto` resumes behind the delay slot of this very function, which matches a
            // return address in ra; a jalr that links through another register is refused.
            if (instruction_.rd() != kRegRa) {
                fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", instruction_.rd());
                return false;
            }
            link_ = true;
            if (!translate_delay_slot()) return false;
            gen.emit_call_by_register(operands_.rs);
            after_goto();
            break;
        case M::div: case M::divu: case M::ddiv: case M::ddivu:
        case M::mult: case M::multu: case M::dmult: case M::dmultu:
            gen.emit_hi_lo_op(id, operands_.rs, operands_.rt);
            break;
        case M::syscall:
            gen.emit_syscall(vram_);
            // Nothing after a syscall is reached by falling through: the function returns at once.
            gen.emit_return(context, f_.function_index);
            break;
        case M::break_:
            gen.emit_break(vram_);
            break;
        case M::nop:
            // Nothing to execute, but the line begun by the indentation above still has to be
            // ended.
            f_.text << "\n";
            break;
        case M::mfc0:
            if (instruction_.rd() != kCop0Status) {
                fmt::print(stderr, "Unhandled cop0 register in mfc0: {}\n", instruction_.rd());
                return false;
            }
            gen.emit_cop0_status_read(operands_.rt);
            break;
        case M::mtc0:
            if (instruction_.rd() != kCop0Status) {
                fmt::print(stderr, "Unhandled cop0 register in mtc0: {}\n", instruction_.rd());
                return false;
            }
            gen.emit_cop0_status_write(operands_.rt);
            break;
        case M::cfc1:
            if (operands_.fpcs != kFpControlStatus) {
                fmt::print(stderr, "Invalid FP control register for cfc1: {}\n", operands_.fpcs);
                return false;
            }
            gen.emit_fp_control_read(operands_.rt);
            break;
        case M::ctc1:
            if (operands_.fpcs != kFpControlStatus) {
                fmt::print(stderr, "Invalid FP control register for ctc1: {}\n", operands_.fpcs);
                return false;
            }
            gen.emit_fp_control_write(operands_.rt);
            break;
        case M::add:
        case M::addu:
            // The add that forms a table's address first gets the table base emitted with its
            // addend register. It then stays unhandled on purpose, so that the ordinary add still
            // follows from the tables.
            for (const RecompJumpTable& table : f_.jump_tables) {
                if (table.addu_vram == vram_) {
                    gen.emit_jump_table_base(table, table.addend_reg);
                    break;
                }
            }
            handled = false;
            break;
        default:
            handled = false;
            break;
    }
    if (!handled) {
        const RowResult row = translate_table_row(id);
        if (row == RowResult::Failed) return false;
        if (row == RowResult::NotInTables) {
            fmt::print(stderr, "Unhandled instruction: {}\n", instruction_.text());
            return false;
        }
    }

    // Placed behind the instruction itself: this is the delay slot in its own place, and a call
    // returning here has already run the copy.
    if (after_label) gen.emit_label(fmt::format("after_{}", link_counter_));
    out_link = link_;
    out_skip = skip_;
    return true;
}

}  // namespace

// Entered both by the function walk and, for a delay slot copy, from within another translation.
// Each entry builds a fresh object, so the copy can't disturb the relocation, operands or flags of
// the branch that asked for it.
bool translate_instruction(FunctionTranslation& translation, size_t index, bool delay_slot_copy, bool after_label,
                           size_t link_counter, size_t reloc_index, bool& out_link, bool& out_skip) {
    InstructionTranslation instruction(translation, index, delay_slot_copy, link_counter, reloc_index);
    return instruction.run(after_label, out_link, out_skip);
}

}  // namespace zrv::recompiler
