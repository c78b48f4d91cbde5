#pragma once
// Function analysis: a switch in MIPS code is an indexed load from a table of code addresses
// followed by jr through the loaded register. One linear pass traces how each register (and each
// stack slot) got its value, records a table at every such jr, then reads the tables' entries from
// the code image so the jr can become a host dispatch.
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/mips/mips.h"
#include "recompiler/src/recomp_context.h"

namespace zrv::recompiler {

struct RegisterTrace {
    uint32_t upper = 0;        // lui immediate << 16
    uint32_t lower = 0;        // sign-extended immediate added by an addiu
    uint32_t addend_vram = 0;  // the addu that added an index register
    uint8_t addend_reg = 0;    // the register it added
    uint32_t got_offset = 0;   // offset from gp of a load from the global offset table
    bool has_upper = false;
    bool has_lower = false;
    bool has_addend = false;
    bool from_got = false;
    uint32_t loaded_lw_vram = 0;
    uint32_t loaded_addu_vram = 0;
    uint32_t loaded_address = 0;  // the table (for a table reached through the GOT: the lw's offset)
    uint8_t loaded_addend_reg = 0;
    bool loaded_from_table = false;
    bool loaded_from_got_table = false;
};

struct RecompJumpTable {
    uint32_t vram = 0;
    uint8_t addend_reg = 0;
    uint32_t rom = 0;  // offset of the table in the code image
    uint32_t lw_vram = 0;
    uint32_t addu_vram = 0;
    uint32_t jr_vram = 0;
    uint16_t section_index = 0;
    std::optional<uint32_t> got_offset;
    std::vector<uint32_t> entries;  // target vrams
};

// Applies one instruction to the traces; false (with a message on the error output) for a stack
// access that is misaligned or below sp.
bool trace_instruction(const mips::Instruction& instruction, std::vector<RecompJumpTable>& jump_tables,
                       RegisterTrace (&registers)[32], std::vector<RegisterTrace>& stack, bool has_got);

// Finds the function's jump tables, sorted by address, with their entries; false when an access
// fails its checks or a table has no entries.
bool find_jump_tables(const RecompContext& context, const RecompFunction& function,
                      const std::vector<mips::Instruction>& instructions, std::vector<RecompJumpTable>& jump_tables);

}  // namespace zrv::recompiler
