/*
 * Traces register values through a function's instructions in the given order and turns each
 * traced jr into a jump table with its entries. trace_instruction updates the register traces and
 * a growing list of stack-slot traces, both owned by find_jump_tables, and appends a table when it
 * meets a suitable jr. Addresses of GOT tables are completed only after that pass. The tables are
 * then sorted, because reading the entries of one uses the start of the next as its limit.
 */
#include "recompiler/src/jump_tables.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

namespace zrv::recompiler {

namespace {

using M = mips::Mnemonic;
using mips::kRegGp;
using mips::kRegSp;
using mips::kRegRa;

// A copy of whichever of two traces stands for `rs` or `rt` being zero; cleared when neither is.
RegisterTrace trace_of_move(const RegisterTrace (&registers)[32], unsigned rs, unsigned rt) {
    if (rs == 0) return registers[rt];
    if (rt == 0) return registers[rs];
    return {};
}

// The stack slot of an sp-relative access, or none (with its message) when the offset is not one
// of a 4-byte slot at or above sp.
std::optional<size_t> stack_slot(const mips::Instruction& instruction, std::vector<RegisterTrace>& stack,
                                 const char* alignment_message, const char* negative_message) {
    const uint16_t offset = instruction.imm16();
    if (offset % 4 != 0) {
        fmt::print(stderr, fmt::runtime(alignment_message), int16_t(offset));
        return std::nullopt;
    }
    // Bit 15 is the sign of the 16-bit offset, so 0xFFFC, which is -4, is refused here, while
    // 0x0010 gives slot 4.
    if (offset & 0x8000) {
        fmt::print(stderr, fmt::runtime(negative_message), int16_t(offset));
        return std::nullopt;
    }
    const size_t slot = offset / 4;
    if (stack.size() <= slot) stack.resize(slot + 1);
    return slot;
}

void trace_load_word(const mips::Instruction& instruction, RegisterTrace (&registers)[32],
                     bool has_got) {
    // The base is copied because rs and rt may be the same register, as in lw t0, 0(t0), and out
    // is cleared before base is used.
    const RegisterTrace base = registers[instruction.rs()];
    RegisterTrace& out = registers[instruction.rt()];
    const uint16_t offset = instruction.imm16();
    out = {};
    if (base.has_upper && base.has_addend) {
        // The low half may come from an earlier addiu or from this lw, but not from both. For lui
        // 0x8011, an addu and an lw with offset 0x8010, the sum is 0x80110000 - 0x7FF0 =
        // 0x80108010.
        if (offset != 0 && base.has_lower) return;
        out.loaded_address = base.upper + (offset != 0 ? uint32_t(int32_t(int16_t(offset))) : base.lower);
        out.loaded_lw_vram = instruction.vram();
        out.loaded_addu_vram = base.addend_vram;
        out.loaded_addend_reg = base.addend_reg;
        out.loaded_from_table = true;
    } else if (base.from_got && base.has_addend) {
        // Only the offset is known for now; find_jump_tables adds the GOT entry and the section
        // address once the pass is over.
        out.loaded_address = offset;
        out.loaded_lw_vram = instruction.vram();
        out.loaded_addu_vram = base.addend_vram;
        out.loaded_addend_reg = base.addend_reg;
        out.got_offset = base.got_offset;
        out.loaded_from_got_table = true;
    } else if (has_got && instruction.rs() == kRegGp) {
        // A load through gp counts as a GOT entry only in a section that has a GOT; got_offset
        // records which entry it was.
        out.from_got = true;
        out.got_offset = offset;
    }
}

void trace_addu(const mips::Instruction& instruction, RegisterTrace (&registers)[32]) {
    const unsigned rs = instruction.rs(), rt = instruction.rt();
    const RegisterTrace a = registers[rs], b = registers[rt];
    RegisterTrace& out = registers[instruction.rd()];
    auto with_addend = [&](const RegisterTrace& base, unsigned other) {
        RegisterTrace t = base;
        t.addend_vram = instruction.vram();
        t.addend_reg = uint8_t(other);
        t.has_addend = true;
        return t;
    };
    // Exactly one side came from the GOT, so the other register is taken as the index and recorded
    // as the addend.
    if (a.from_got != b.from_got) {
        out = a.from_got ? with_addend(a, rt) : with_addend(b, rs);
    } else if ((rs == kRegGp || rt == kRegGp) && a.loaded_from_got_table != b.loaded_from_got_table) {
        // Adding gp to a value loaded from a GOT table keeps the trace unchanged, so that the
        // following jr still finds the table.
        out = a.loaded_from_got_table ? a : b;
    } else if (a.has_upper == b.has_upper) {
        // Both or neither have an upper half, so base and index cannot be told apart; only a move
        // through r0 keeps a trace.
        out = trace_of_move(registers, rs, rt);
    } else {
        out = a.has_upper ? with_addend(a, rt) : with_addend(b, rs);
    }
}

// The big-endian word at `vram` of the function's image, when the code image holds it.
std::optional<uint32_t> read_function_word(const RecompContext& context, const RecompFunction& function,
                                           uint64_t vram) {
    // Signed arithmetic lets an address below the function still give a usable offset, and a
    // negative one is refused. With the function at 0x80001000 and rom 0x2000, vram 0x80001010
    // reads at 0x2010.
    const int64_t offset = int64_t(vram) - int64_t(function.vram) + int64_t(function.rom);
    if (offset < 0 || uint64_t(offset) + 4 > context.code_bytes.size()) return std::nullopt;
    const uint8_t* p = context.code_bytes.data() + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

bool trace_instruction(const mips::Instruction& instruction, std::vector<RecompJumpTable>& jump_tables,
                       RegisterTrace (&registers)[32], std::vector<RegisterTrace>& stack, bool has_got) {
    const unsigned rs = instruction.rs(), rt = instruction.rt(), rd = instruction.rd();
    switch (instruction.id()) {
        case M::addiu: {
            const RegisterTrace source = registers[rs];
            RegisterTrace& out = registers[rt];
            out = source;
            // A trace has room for one low half, so a second addiu drops it instead of adding up.
            if (out.has_lower) {
                out = {};
            } else {
                out.lower = uint32_t(int32_t(int16_t(instruction.imm16())));
                out.has_lower = true;
            }
            break;
        }
        case M::lui:
            registers[rt] = {};
            registers[rt].upper = uint32_t(instruction.imm16()) << 16;
            registers[rt].has_upper = true;
            break;
        case M::lw:
            if (rs == kRegSp) {
                const auto slot = stack_slot(instruction, stack, "Invalid alignment on offset for lw from stack: {}\n",
                                             "Negative offset for lw from stack: {}\n");
                if (!slot) return false;
                registers[rt] = stack[*slot];
            } else {
                trace_load_word(instruction, registers, has_got);
            }
            break;
        case M::sw:
            if (rs == kRegSp) {
                const auto slot = stack_slot(instruction, stack, "Invalid alignment on offset for sw to stack: {}\n",
                                             "Negative offset for sw to stack: {}\n");
                if (!slot) return false;
                stack[*slot] = registers[rt];
            }
            break;
        case M::jr:
            // A jr through ra is a return. Any other jr whose register has no table trace is
            // passed over without a table or an error.
            if (rs != kRegRa) {
                const RegisterTrace& t = registers[rs];
                if (t.loaded_from_table || t.loaded_from_got_table) {
                    RecompJumpTable table;
                    table.vram = t.loaded_address;
                    table.addend_reg = t.loaded_addend_reg;
                    table.lw_vram = t.loaded_lw_vram;
                    table.addu_vram = t.loaded_addu_vram;
                    table.jr_vram = instruction.vram();
                    if (!t.loaded_from_table) table.got_offset = t.got_offset;
                    jump_tables.push_back(std::move(table));
                }
            }
            break;
        case M::addu:
            trace_addu(instruction, registers);
            break;
        case M::or_:
        case M::daddu:
            registers[rd] = trace_of_move(registers, rs, rt);
            break;
        default:
            // The result of an instruction not modelled above is unknown, so the old trace must
            // not reach a later jr.
            if (instruction.writes_rd()) registers[rd] = {};
            if (instruction.writes_rt()) registers[rt] = {};
            break;
    }
    return true;
}

bool find_jump_tables(const RecompContext& context, const RecompFunction& function,
                      const std::vector<mips::Instruction>& instructions, std::vector<RecompJumpTable>& jump_tables) {
    const RecompSection* section =
        function.section_index < context.sections.size() ? &context.sections[function.section_index] : nullptr;
    const std::optional<uint32_t> got_address = section ? section->got_address : std::nullopt;

    RegisterTrace registers[32] = {};
    std::vector<RegisterTrace> stack;
    for (const mips::Instruction& instruction : instructions) {
        if (!trace_instruction(instruction, jump_tables, registers, stack, got_address.has_value())) return false;
    }

    if (got_address) {
        for (RecompJumpTable& table : jump_tables) {
            if (!table.got_offset) continue;
            const auto entry = read_function_word(context, function, uint64_t(*got_address) + *table.got_offset);
            if (!entry) {
                fmt::print(stderr, "GOT entry at offset 0x{:X} for the jump table at 0x{:08X} lies outside the code\n",
                           *table.got_offset, table.jr_vram);
                return false;
            }
            // Until here table.vram held the lw's offset. GOT entry 0x1200, offset 0x10 and
            // section address 0x80400000 give 0x80401210.
            table.vram += *entry + section->vram;
        }
    }

    std::stable_sort(jump_tables.begin(), jump_tables.end(),
                     [](const RecompJumpTable& a, const RecompJumpTable& b) { return a.vram < b.vram; });

    // The sum is 64-bit so that a function near the top of the address space does not wrap.
    const uint64_t function_end = uint64_t(function.vram) + 4 * uint64_t(function.words.size());
    for (size_t i = 0; i < jump_tables.size(); ++i) {
        RecompJumpTable& table = jump_tables[i];
        const uint64_t end = i + 1 < jump_tables.size() ? jump_tables[i + 1].vram : 0xFFFFFFFFull;
        table.rom = table.vram + function.rom - function.vram;
        table.section_index = function.section_index;
        for (uint64_t a = table.vram; a < end; a += 4) {
            auto entry = read_function_word(context, function, a);
            if (!entry) break;
            // Entries of a GOT table are taken as relative to the GOT's address, so they must be
            // made absolute before the range test.
            if (got_address && table.got_offset) *entry += *got_address;
            // The length of a table is not known from the trace, so the first word that is not an
            // address inside the function ends it.
            if (*entry < function.vram || *entry >= function_end) break;
            table.entries.push_back(*entry);
        }
        if (table.entries.empty()) {
            fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.vram,
                       table.jr_vram);
            std::fflush(stdout);
            return false;
        }
    }
    return true;
}

}  // namespace zrv::recompiler
