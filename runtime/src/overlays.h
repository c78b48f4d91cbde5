#pragma once
// The code-section table and the lookup from a game address to its host function.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>

#include "common/cpu_context.h"

namespace recomp {

struct FuncEntry {
    recomp_func_t* func;
    uint32_t offset;    // from the section start
    uint32_t rom_size;  // MIPS bytes; 0 for a runtime replacement of a console-library function
};

struct SectionTableEntry {
    uint32_t rom_addr;
    uint32_t ram_addr;
    uint32_t size;
    FuncEntry* funcs;
    uint64_t num_funcs;
    void* relocs;  // relocation records, owned by the mod system's format
    uint64_t num_relocs;
    uint64_t index;  // slot in section_addresses
};

// Registration and loading.
void register_overlays(SectionTableEntry* sections, uint64_t num_code_sections, uint64_t total_sections,
                       const int32_t* overlay_table, uint64_t overlay_table_len);
void init_overlays();
void load_overlays(uint32_t rom, int32_t ram, uint32_t size);
void add_loaded_function(int32_t addr, recomp_func_t* func);
void load_patch_data(uint8_t* rdram, int32_t addr);

// Lookups. get_function is fatal for an address that is not a function start.
recomp_func_t* get_function(int32_t addr);
bool get_section_func_entry(uint16_t section_index, uint32_t offset, FuncEntry* out);
recomp_func_t* get_function_by_section_offset(uint16_t section_index, uint32_t offset);
recomp_func_t* get_function_by_rom_vram(uint32_t rom, uint32_t vram);
const std::unordered_map<uint32_t, uint16_t>& get_section_index_by_rom();
uint32_t get_section_ram_addr(uint16_t index);
std::pair<const void*, uint64_t> get_section_relocs(uint16_t index);
std::span<const int32_t> get_section_addresses();
uint64_t num_code_sections();

// Patch sections (empty in this build; the mod system's interface).
int64_t get_patch_section_ram_addr(uint16_t index);
int64_t get_patch_section_rom_addr(uint16_t index);
const FuncEntry* get_patch_section_func(uint16_t index, uint64_t n);
bool get_patch_section_func_entry(uint16_t index, uint32_t offset, FuncEntry* out);
std::pair<const void*, uint64_t> get_patch_section_relocs(uint16_t index);
std::span<const uint8_t> get_patch_data();
const std::unordered_map<uint32_t, uint16_t>& get_patch_section_map();
std::unordered_map<recomp_func_t*, std::pair<uint16_t, uint64_t>> collect_patched_functions();

// The address-0xFFFE section: functions entered by game address (0x8F000000..0x8FFFFFFF).
void set_extra_function(uint32_t addr, recomp_func_t* func);

}  // namespace recomp
