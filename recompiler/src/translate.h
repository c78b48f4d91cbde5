#pragma once
// Instruction translation: one function of a RecompContext becomes a sequence of generator
// operations. Jumps, calls, returns, switches, coprocessor moves and system calls follow special
// rules; every other instruction is a row of the operation tables.
#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

#include "kit/mips/mips.h"
#include "recompiler/src/generator.h"
#include "recompiler/src/jump_tables.h"
#include "recompiler/src/recomp_context.h"

namespace zrv::recompiler {

// One vram list per section, filled with the targets of jal into a section where no function starts.
using StaticFunctionLists = std::vector<std::vector<uint32_t>>;

// Translates function `function_index` through `generator`. `text` receives the per-instruction
// comments and is put in its bad state when the function fails. `static_functions` may be null.
bool recompile_mod_function(jit::Generator& generator, const RecompContext& context, size_t function_index,
                            std::ostream& text, StaticFunctionLists* static_functions, bool tag_reference_relocs);
bool recompile_function_body(jit::Generator& generator, const RecompContext& context, size_t function_index,
                             std::ostream& text, StaticFunctionLists* static_functions, bool tag_reference_relocs);

// What one function's translation shares between its instructions.
struct FunctionTranslation {
    jit::Generator& generator;
    const RecompContext& context;
    const RecompFunction& function;
    size_t function_index;
    const std::vector<RecompJumpTable>& jump_tables;
    const std::set<uint32_t>& jump_table_loads;  // vrams of the lw that reads a table entry
    const std::vector<mips::Instruction>& instructions;
    std::ostream& text;
    StaticFunctionLists* static_functions;
    bool tag_reference_relocs;
};

// Translates instruction `index`. A delay-slot copy translates no delay slot of its own; `after_label`
// asks for the after_N label of the linking instruction before it. `reloc_index` is the cursor into
// the section's relocations. Reports whether the instruction links (out_link) and whether it is a
// likely branch whose delay slot must be skipped on the fall-through path (out_skip).
bool translate_instruction(FunctionTranslation& translation, size_t index, bool delay_slot_copy, bool after_label,
                           size_t link_counter, size_t reloc_index, bool& out_link, bool& out_skip);

enum class JalTarget { None = 0, Found = 1, InsideSectionNoFunction = 2, Ambiguous = 3 };

// The function a jal to `target` calls when looked up in `section_index`.
JalTarget resolve_jal_target(const RecompContext& context, uint32_t section_index, uint32_t target,
                             size_t& function_index);

}  // namespace zrv::recompiler
