/*
 * Turns address and function pairs into a one-section code table, then registers, initialises and
 * loads it in that order. The section and its entries are file-level variables because the runtime
 * receives pointers to them, which must outlive the call.
 */
#include "tests/kit/test_code_table.h"

#include <algorithm>
#include <vector>

#include "runtime/src/overlays.h"

namespace zrv::test {

namespace {
std::vector<recomp::FuncEntry> funcs;
recomp::SectionTableEntry section;
const int32_t overlay_table[1] = {-1};
}  // namespace

void install_test_functions(std::initializer_list<TestFunction> functions) {
    install_test_functions(std::span<const TestFunction>(functions.begin(), functions.size()));
}

void install_test_functions(std::span<const TestFunction> functions) {
    std::vector<TestFunction> sorted(functions.begin(), functions.end());
    std::sort(sorted.begin(), sorted.end(), [](const TestFunction& a, const TestFunction& b) { return a.addr < b.addr; });
    const uint32_t base = sorted.empty() ? 0x80000400u : sorted.front().addr;
    // Each function counts as 4 bytes: functions at 0x80000400 and 0x80000410 give a section of
    // 0x14 bytes, with entries at offsets 0 and 0x10.
    const uint32_t end = sorted.empty() ? base : sorted.back().addr + 4;
    funcs.clear();
    for (const TestFunction& f : sorted) funcs.push_back({f.func, f.addr - base, 4});
    // Place the section in the cartridge so that it loads at its own addresses.
    section = {0x1000 + (base - 0x80000400u), base, end - base, funcs.data(), funcs.size(), nullptr, 0, 0};
    recomp::register_overlays(&section, 1, 1, overlay_table, 1);
    recomp::init_overlays();
    recomp::load_overlays(section.rom_addr, static_cast<int32_t>(base), section.size);
}

}  // namespace zrv::test
