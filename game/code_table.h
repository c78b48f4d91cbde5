#pragma once
// The game's code-section table: one section (cartridge 0x1000, game address 0x80000400) holding every
// translated function and every runtime replacement of a console-library function, by game address.
// Each module keeps one plain list of its functions (no self-registering objects: the linker drops them
// from static libraries); code_table.cpp names every module's list once and builds the section.
#include <cstdint>
#include <span>

#include "common/cpu_context.h"
#include "runtime/src/overlays.h"

namespace zrv::game {

// MIPS size of an entry: the size the function has in the game, or one of these.
constexpr uint32_t kReplacement = 0;        // a runtime replacement of a console-library function
constexpr uint32_t kSizeToNext = 0xFFFFFFFFu;  // the distance to the next function's start

struct GameFunction {
    uint32_t addr;
    recomp::recomp_func_t* func;
    uint32_t mips_size = kSizeToNext;
};

constexpr uint32_t kCodeRomAddr = 0x1000;
constexpr uint32_t kCodeRamAddr = 0x80000400u;
constexpr uint32_t kCodeSize = 0x7C2B0;

// The section, built once from every module's list (sorted by address; a later duplicate address
// is a build fault and reported).
recomp::SectionTableEntry* code_section();
// Registers the section and the one-entry overlay index table with the runtime.
void register_code_table();

}  // namespace zrv::game
