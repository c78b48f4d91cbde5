#pragma once
// The recompiler's model of a body of MIPS code: its sections with their functions and relocations,
// and, for mod code, the mod's dependencies, imports, exports, events, callbacks, replacements and
// hooks. Filled once from a mod symbol file (mod_symbols.h) or by the builder of the hooked base-game
// functions, then only read.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zrv::recompiler {

// 16-bit section indices that stand for something other than a section.
constexpr uint16_t kSectionEvent = 0xFFFC;
constexpr uint16_t kSectionImport = 0xFFFD;
constexpr uint16_t kSectionAbsolute = 0xFFFE;

// ELF MIPS relocation types.
enum RelocType : uint8_t {
    kRelocNone = 0,
    kRelocMips32 = 2,
    kRelocMips26 = 4,
    kRelocMipsHi16 = 5,
    kRelocMipsLo16 = 6,
};

struct RecompReloc {
    uint32_t address = 0;  // vram of the patched instruction
    uint32_t target_section_offset = 0;
    uint32_t symbol_index = 0;
    uint16_t target_section = 0;  // an index or one of the markers
    uint8_t type = kRelocNone;
    bool reference = false;
};

struct RecompSection {
    uint32_t rom = 0;  // offset in the code image
    uint32_t vram = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<size_t> function_indices;
    std::vector<RecompReloc> relocs;
    std::string name;
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
    std::optional<uint32_t> got_address;
};

struct RecompFunction {
    uint32_t vram = 0;
    uint32_t rom = 0;
    std::vector<uint32_t> words;  // as they stand in the code image, read as host-order words
    std::string name;             // the export name; empty when not exported
    uint16_t section_index = 0;
    bool no_body = false;
    std::map<int32_t, std::string> text_inserts;
};

struct RecompSymbol {
    std::string name;
    uint16_t section_index = 0;
    uint32_t section_offset = 0;
    bool is_function = false;
};

struct RecompImport {
    RecompSymbol symbol;
    uint64_t dependency_index = 0;
};

struct RecompDependencyEvent {
    uint64_t dependency_index = 0;
    std::string event_name;
};

// Replacements and hooks keep the file's words as they are; flag bit 0 of a hook: at return.
struct RecompReplacement {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};
struct RecompHook {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};

struct RecompCallback {
    uint64_t function_index = 0;
    uint64_t dependency_event_index = 0;
};

struct RecompContext {
    std::vector<RecompSection> reference_sections;
    std::vector<RecompSymbol> reference_symbols;
    std::unordered_map<std::string, std::pair<uint16_t, size_t>> symbols_by_name;
    bool keep_reference_relocs = false;
    std::vector<RecompSection> sections;
    std::vector<RecompFunction> functions;
    std::unordered_map<uint32_t, std::vector<size_t>> functions_by_vram;
    std::unordered_map<uint16_t, uint16_t> section_remap;
    std::vector<uint8_t> code_bytes;
    bool skip_addend_check = true;
    bool calls_by_lookup = false;
    std::vector<std::string> dependencies;
    std::unordered_map<std::string, size_t> dependencies_by_name;
    std::vector<RecompImport> imports;
    std::vector<RecompDependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, size_t>> dependency_event_maps;
    std::vector<std::unordered_map<std::string, size_t>> import_maps;
    std::vector<RecompReplacement> replacements;
    std::vector<uint32_t> exported_functions;
    std::vector<RecompCallback> callbacks;
    std::vector<RecompSymbol> events;
    std::vector<RecompHook> hooks;

    // False when the name is already a dependency.
    bool add_dependency(const std::string& name);
    // A name already imported from that dependency now names the new import.
    void add_import(const std::string& name, size_t dependency_index);
    // False for a dependency index out of range; an event already known gives its index.
    bool add_dependency_event(const std::string& name, size_t dependency_index, size_t& event_index);
    void add_callback(size_t dependency_event_index, size_t function_index);
    void add_event(const std::string& name);
};

}  // namespace zrv::recompiler
