/*
 * Turns one function's machine words into generator calls. It decodes the words, gathers the
 * addresses that need a label from branches and jump tables, then walks the instructions in
 * address order and hands each to `translate_instruction`. The link and skip flags which that call
 * leaves concern the instruction after it, so the walk carries them over one step to place the
 * labels around a delay slot. A failed analysis or translation sets badbit on the text stream and
 * returns false.
 */
#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "recompiler/src/translate.h"

namespace zrv::recompiler {

namespace {

// Reverses the four bytes, because the stored words are in the opposite order to the one decoded
// here: 0x11223344 becomes 0x44332211.
uint32_t byteswap32(uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

}  // namespace

bool recompile_mod_function(jit::Generator& generator, const RecompContext& context, size_t function_index,
                            std::ostream& text, StaticFunctionLists* static_functions, bool tag_reference_relocs) {
    return recompile_function_body(generator, context, function_index, text, static_functions, tag_reference_relocs);
}

bool recompile_function_body(jit::Generator& generator, const RecompContext& context, size_t function_index,
                             std::ostream& text, StaticFunctionLists* static_functions, bool tag_reference_relocs) {
    const RecompFunction& function = context.functions.at(function_index);
    generator.emit_function_start(function.name, function_index);
    if (function.no_body) {
        generator.emit_function_end();
        return true;
    }
    // Key -1 is the insert ahead of the first instruction; keys from 0 up are instruction indices,
    // printed as each instruction is translated.
    if (const auto entry = function.text_inserts.find(-1); entry != function.text_inserts.end()) {
        text << "    " << entry->second << "\n";
    }

    // Labels go only to addresses inside the function; a branch anywhere else either is a tail call
    // or leaves its goto unbound, which fails the function in the generator.
    const uint32_t start = function.vram;
    // Held in 64 bits so that a function ending at the top of the address space doesn't wrap: 4
    // words from 0xFFFFFFF0 end at 0x100000000, not at 0.
    const uint64_t end = uint64_t(start) + 4 * uint64_t(function.words.size());
    auto inside = [&](uint32_t vram) { return vram >= start && vram < end; };
    std::vector<mips::Instruction> instructions;
    instructions.reserve(function.words.size());
    std::set<uint32_t> labels;
    for (size_t i = 0; i < function.words.size(); ++i) {
        const mips::Instruction& instruction =
            instructions.emplace_back(byteswap32(function.words[i]), uint32_t(start + 4 * i));
        if ((instruction.is_branch() || instruction.id() == mips::Mnemonic::j) && inside(instruction.target())) {
            labels.insert(instruction.target());
        }
    }

    std::vector<RecompJumpTable> jump_tables;
    if (!find_jump_tables(context, function, instructions, jump_tables)) {
        fmt::print(stderr, "Failed to analyze {}\n", function.name);
        text.setstate(std::ios::badbit);
        return false;
    }
    std::set<uint32_t> jump_table_loads;
    for (const RecompJumpTable& table : jump_tables) {
        jump_table_loads.insert(table.lw_vram);
        labels.insert(table.entries.begin(), table.entries.end());
    }

    FunctionTranslation translation{generator,   context,          function, function_index, jump_tables,
                                    jump_table_loads, instructions, text,     static_functions, tag_reference_relocs};
    const std::vector<RecompReloc>* relocs =
        function.section_index < context.sections.size() ? &context.sections[function.section_index].relocs : nullptr;
    size_t reloc_index = 0, link_counter = 0, skip_counter = 0;
    bool link = false, skip = false;
    for (size_t i = 0; i < instructions.size(); ++i) {
        const uint32_t vram = instructions[i].vram();
        const bool skip_delay_slot = skip;
        // The instruction before was a likely branch whose taken path holds its own copy of this
        // delay slot, so the path that falls through must jump over it. The goto comes before the
        // labels below, so a jump straight to this address still runs the instruction.
        if (skip_delay_slot) generator.emit_goto(fmt::format("skip_{}", skip_counter));
        // Every label at or below this instruction: a jump-table entry between two instructions
        // lands on the next one, and the label after it still lands where it belongs.
        while (!labels.empty() && *labels.begin() <= vram) {
            generator.emit_label(fmt::format("L_{:08X}", *labels.begin()));
            labels.erase(labels.begin());
        }
        // This relies on relocations sorted by address: the cursor only moves forward, past the
        // entries of earlier functions in the section.
        if (relocs) {
            while (reloc_index < relocs->size() && (*relocs)[reloc_index].address < vram) ++reloc_index;
        }
        // Copied first because the call overwrites `link`. The counter moves on only after the
        // delay slot has placed its after_ label, so the goto and the label share one number.
        const bool after_label = link;
        if (!translate_instruction(translation, i, false, after_label, link_counter, reloc_index, link, skip)) {
            fmt::print(stderr, "Error in recompiling {}, clearing output file\n", function.name);
            text.setstate(std::ios::badbit);
            return false;
        }
        if (skip_delay_slot) {
            text << "    ";
            generator.emit_label(fmt::format("skip_{}", skip_counter));
            ++skip_counter;
        }
        if (after_label) ++link_counter;
    }
    generator.emit_function_end();
    return true;
}

}  // namespace zrv::recompiler
