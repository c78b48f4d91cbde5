/*
 * Maps game addresses to host functions as code sections are loaded. register_overlays stores the
 * section table, init_overlays sorts it and resets the maps, and load_overlays then enters the
 * functions of the sections a transfer covers, where get_function finds them. Section indices in
 * the lookups are positions in the sorted table, while section_addresses is indexed by each
 * entry's own index field, so the two must not be mixed.
 */
#include "runtime/src/overlays.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"

namespace recomp {

namespace {

// Holds pointers only: the table stays with the caller of register_overlays, must outlive its use
// here, and is reordered in place by init_overlays.
struct Registration {
    SectionTableEntry* sections = nullptr;
    uint64_t num_code_sections = 0;
    uint64_t total_sections = 0;
    const int32_t* overlay_table = nullptr;
    uint64_t overlay_table_len = 0;
};

Registration reg;
std::unordered_map<uint32_t, recomp_func_t*> func_map;
std::unordered_map<uint32_t, uint16_t> sections_by_rom;
// Where each section currently sits in game memory. A slot starts at the entry's ram_addr and
// changes when load_overlays places the section elsewhere.
std::vector<int32_t> section_addresses;
std::unordered_map<uint32_t, recomp_func_t*> extra_function_map;

// Patch sections: none in this build, kept with the shape the mod system expects.
std::vector<SectionTableEntry> patch_sections;
std::vector<uint8_t> patch_data;
std::unordered_map<uint32_t, uint16_t> patch_section_map;

constexpr uint16_t kExtraSectionIndex = 0xFFFE;

std::span<SectionTableEntry> sections() { return {reg.sections, reg.num_code_sections}; }

// Matches function starts only, so an offset inside a function's body finds nothing. out may be
// null when only existence matters, and is left untouched on failure.
bool find_entry(const SectionTableEntry& s, uint32_t offset, FuncEntry* out) {
    if (offset >= s.size) return false;
    for (uint64_t i = 0; i < s.num_funcs; i++) {
        if (s.funcs[i].offset == offset) {
            if (out) *out = s.funcs[i];
            return true;
        }
    }
    return false;
}

}  // namespace

void register_overlays(SectionTableEntry* secs, uint64_t num_code, uint64_t total, const int32_t* table,
                       uint64_t table_len) {
    reg = {secs, num_code, total, table, table_len};
}

void init_overlays() {
    func_map.clear();
    sections_by_rom.clear();
    // Sized by the total count, since a code section's index field may lie beyond the number of
    // code sections; slots no code section uses stay 0.
    section_addresses.assign(reg.total_sections, 0);
    auto secs = sections();
    // The binary searches in load_overlays need this order, and the positions stored in
    // sections_by_rom are valid only once it is set.
    std::sort(secs.begin(), secs.end(),
              [](const SectionTableEntry& a, const SectionTableEntry& b) { return a.rom_addr < b.rom_addr; });
    for (size_t i = 0; i < secs.size(); i++) {
        if (secs[i].index < section_addresses.size()) section_addresses[secs[i].index] = static_cast<int32_t>(secs[i].ram_addr);
        sections_by_rom[secs[i].rom_addr] = static_cast<uint16_t>(i);
    }
    // Patch functions are entered here at their fixed addresses, because load_overlays walks only
    // the code sections.
    for (const SectionTableEntry& s : patch_sections) {
        for (uint64_t i = 0; i < s.num_funcs; i++) func_map[s.ram_addr + s.funcs[i].offset] = s.funcs[i].func;
    }
}

void load_overlays(uint32_t rom, int32_t ram, uint32_t size) {
    auto secs = sections();
    if (secs.empty()) return;
    // Summed in 64 bits so that a range near the top of the address space does not wrap.
    const uint64_t range_end = static_cast<uint64_t>(rom) + size;
    auto first = std::lower_bound(secs.begin(), secs.end(), rom,
                                  [](const SectionTableEntry& s, uint32_t r) { return s.rom_addr < r; });
    // Only sections wholly inside the transfer count: one from 0x1000 of size 0x300 leaves out a
    // section at 0x1200 of size 0x180, which ends at 0x1380. The search needs section ends to rise
    // with rom_addr, so sections must not nest.
    auto end = std::partition_point(secs.begin(), secs.end(), [&](const SectionTableEntry& s) {
        return static_cast<uint64_t>(s.rom_addr) + s.size <= range_end;
    });
    // A transfer that lies inside one section puts end before first, hence the < rather than !=.
    for (auto it = first; it < end; ++it) {
        // Keeps the section's distance from the transfer's start: ROM 0x1200, in a transfer from
        // 0x1000 to 0x80200000, lands at 0x80200200.
        const uint32_t load_addr = static_cast<uint32_t>(ram) + (it->rom_addr - rom);
        for (uint64_t i = 0; i < it->num_funcs; i++) func_map[load_addr + it->funcs[i].offset] = it->funcs[i].func;
        if (it->index < section_addresses.size()) section_addresses[it->index] = static_cast<int32_t>(load_addr);
    }
}

void add_loaded_function(int32_t addr, recomp_func_t* func) { func_map[static_cast<uint32_t>(addr)] = func; }

void load_patch_data(uint8_t* rdram, int32_t addr) {
    copy_to_game(rdram, static_cast<uint32_t>(addr), patch_data.data(), patch_data.size());
}

recomp_func_t* get_function(int32_t addr) {
    auto it = func_map.find(static_cast<uint32_t>(addr));
    if (it == func_map.end()) {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", static_cast<uint32_t>(addr));
        // The return below depends on this call ending the program, since the iterator is the end
        // one here.
        n64os::host::exit_now(1);
    }
    return it->second;
}

bool get_section_func_entry(uint16_t section_index, uint32_t offset, FuncEntry* out) {
    if (section_index >= reg.num_code_sections) return false;
    return find_entry(reg.sections[section_index], offset, out);
}

recomp_func_t* get_function_by_section_offset(uint16_t section_index, uint32_t offset) {
    FuncEntry e;
    if (section_index < reg.num_code_sections) {
        return find_entry(reg.sections[section_index], offset, &e) ? e.func : nullptr;
    }
    // Here offset is a whole game address, not a distance from a section start.
    if (section_index == kExtraSectionIndex && offset >= 0x8F000000u && offset <= 0x8FFFFFFFu) {
        auto it = extra_function_map.find(offset);
        return it == extra_function_map.end() ? nullptr : it->second;
    }
    return nullptr;
}

recomp_func_t* get_function_by_rom_vram(uint32_t rom, uint32_t vram) {
    auto it = sections_by_rom.find(rom);
    if (it == sections_by_rom.end()) return nullptr;
    // rom must be exactly a section's start, and vram is measured from the table's ram_addr, not
    // from where the section was loaded. A vram below ram_addr wraps to a huge offset, which the
    // size test in find_entry turns away.
    return get_function_by_section_offset(it->second, vram - reg.sections[it->second].ram_addr);
}

const std::unordered_map<uint32_t, uint16_t>& get_section_index_by_rom() { return sections_by_rom; }

// The index must lie within the registered table.
uint32_t get_section_ram_addr(uint16_t index) { return reg.sections[index].ram_addr; }

std::pair<const void*, uint64_t> get_section_relocs(uint16_t index) {
    if (index >= reg.num_code_sections) return {nullptr, 0};
    return {reg.sections[index].relocs, reg.sections[index].num_relocs};
}

std::span<const int32_t> get_section_addresses() { return section_addresses; }

uint64_t num_code_sections() { return reg.num_code_sections; }

// The 64-bit result keeps -1, for no such section, apart from every 32-bit address.
int64_t get_patch_section_ram_addr(uint16_t index) {
    return index < patch_sections.size() ? static_cast<int64_t>(patch_sections[index].ram_addr) : -1;
}

int64_t get_patch_section_rom_addr(uint16_t index) {
    return index < patch_sections.size() ? static_cast<int64_t>(patch_sections[index].rom_addr) : -1;
}

const FuncEntry* get_patch_section_func(uint16_t index, uint64_t n) {
    if (index >= patch_sections.size() || n >= patch_sections[index].num_funcs) return nullptr;
    return &patch_sections[index].funcs[n];
}

bool get_patch_section_func_entry(uint16_t index, uint32_t offset, FuncEntry* out) {
    if (index >= patch_sections.size()) return false;
    return find_entry(patch_sections[index], offset, out);
}

std::pair<const void*, uint64_t> get_patch_section_relocs(uint16_t index) {
    if (index >= patch_sections.size()) return {nullptr, 0};
    return {patch_sections[index].relocs, patch_sections[index].num_relocs};
}

std::span<const uint8_t> get_patch_data() { return patch_data; }

const std::unordered_map<uint32_t, uint16_t>& get_patch_section_map() { return patch_section_map; }

// Finds the code-section functions that a patch section lists too, matched by host function
// pointer. The value is the patch section and the position inside it; emplace keeps the first such
// place when a function is listed more than once.
std::unordered_map<recomp_func_t*, std::pair<uint16_t, uint64_t>> collect_patched_functions() {
    std::unordered_map<recomp_func_t*, std::pair<uint16_t, uint64_t>> patched;
    std::unordered_map<recomp_func_t*, std::pair<uint16_t, uint64_t>> in_patches;
    for (size_t s = 0; s < patch_sections.size(); s++) {
        for (uint64_t i = 0; i < patch_sections[s].num_funcs; i++) {
            in_patches.emplace(patch_sections[s].funcs[i].func, std::pair{static_cast<uint16_t>(s), i});
        }
    }
    for (const SectionTableEntry& sec : sections()) {
        for (uint64_t i = 0; i < sec.num_funcs; i++) {
            auto it = in_patches.find(sec.funcs[i].func);
            if (it != in_patches.end()) patched.insert(*it);
        }
    }
    return patched;
}

void set_extra_function(uint32_t addr, recomp_func_t* func) { extra_function_map[addr] = func; }

}  // namespace recomp
