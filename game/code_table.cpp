/*
 * Gathers every module's function list into one table ordered by game address and hands it to the
 * runtime as a single code section. code_section builds the table on its first call and
 * register_code_table goes through it, so the section is filled before the runtime sees it.
 */
#include "game/code_table.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/module_lists.h"

namespace zrv::game {

namespace {

std::vector<recomp::FuncEntry> entries;
recomp::SectionTableEntry section;
const int32_t overlay_index_table[1] = {-1};

void build() {
    std::vector<GameFunction> all;
    for (auto list : all_module_lists()) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end(), [](const GameFunction& a, const GameFunction& b) { return a.addr < b.addr; });
    entries.clear();
    for (size_t i = 0; i < all.size(); i++) {
        if (i > 0 && all[i].addr == all[i - 1].addr) {
            std::fprintf(stderr, "[main] funcao duplicada na tabela de codigo: 0x%08X\n", all[i].addr);
            continue;
        }
        uint32_t size = all[i].mips_size;
        if (size == kSizeToNext) {
            const uint32_t next = i + 1 < all.size() ? all[i + 1].addr : kCodeRamAddr + kCodeSize;
            size = next - all[i].addr;
        }
        // Stored as an offset: a function at 0x80000500 becomes 0x100.
        entries.push_back({all[i].func, all[i].addr - kCodeRamAddr, size});
    }
    // The section points into entries, so the vector must not change after this.
    section = {kCodeRomAddr, kCodeRamAddr, kCodeSize, entries.data(), entries.size(), nullptr, 0, 0};
}

}  // namespace

recomp::SectionTableEntry* code_section() {
    if (section.funcs == nullptr) build();
    return &section;
}

void register_code_table() { recomp::register_overlays(code_section(), 1, 1, overlay_index_table, 1); }

}  // namespace zrv::game
