#pragma once
// A mod's code, whatever produced it: a native library shipped with the mod (".offline.zrm") or MIPS
// code recompiled while the mods load. The loader drives both through ModCodeHandle.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/cpu_context.h"
#include "recompiler/src/live_generator.h"
#include "recompiler/src/recomp_context.h"
#include "runtime/src/mods/manifest.h"
#include "runtime/src/mods/mod_errors.h"

namespace recomp::mods {

// A host function with the translated-function signature. std::get on an empty one throws
// std::bad_variant_access.
using GenericFunction = std::variant<std::monostate, recomp_func_t*>;

// What the runtime hands every code handle.
struct ModCodeHandleInputs {
    uint32_t base_event_index = 0;
    void (*recomp_trigger_event)(uint8_t* rdram, CpuContext* ctx, uint32_t event) = nullptr;
    recomp_func_t* (*get_function)(int32_t vram) = nullptr;
    void (*cop0_status_write)(CpuContext* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(CpuContext* ctx) = nullptr;
    void (*switch_error)(const char* function, uint32_t vram, uint32_t table_vram) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    const int32_t* section_address_table = nullptr;  // the runtime's: one per base-game code section
};
// The runtime's own functions and section table, with the mod's first event.
ModCodeHandleInputs runtime_code_handle_inputs(uint32_t base_event_index);

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool is_valid() = 0;
    virtual int32_t get_api_version() = 0;
    virtual void set_imported_function(size_t import_index, GenericFunction function) = 0;
    virtual CodeModLoadError set_reference_symbols(const zrv::recompiler::RecompContext& context,
                                                   std::string& details) = 0;
    virtual uint32_t get_base_event_index() = 0;
    virtual void set_section_address(size_t section, uint32_t address) = 0;
    virtual GenericFunction get_mod_function(size_t function_index) = 0;
};

// A native library; unloaded when destroyed. Natively (outside Windows) no library ever loads.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::filesystem::path& path);
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool is_loaded() const { return module_ != nullptr; }
    int32_t api_version() const { return api_version_; }
    // The address of an export, or null.
    void* symbol(const char* name) const;

private:
    void* module_ = nullptr;
    int32_t api_version_ = -1;  // -1: no "recomp_api_version" export
};

// The library at the absolute form of the path, searched for its own dependencies in its folder.
DynamicLibrary open_dynamic_library(const std::filesystem::path& path);

// 0 for version 1; 22 for a library without a version (text left empty); 23 with the version in text.
CodeModLoadError validate_api_version(int32_t api_version, std::string& text);

// Code translated ahead of time into a native library: its exports by the mod's function names, and
// variables through which the library reaches the runtime.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& path, const zrv::recompiler::RecompContext& context,
                             const ModCodeHandleInputs& inputs);
    bool is_valid() override { return library_.is_loaded() && valid_; }
    int32_t get_api_version() override { return library_.api_version(); }
    void set_imported_function(size_t import_index, GenericFunction function) override;
    CodeModLoadError set_reference_symbols(const zrv::recompiler::RecompContext& context,
                                           std::string& details) override;
    uint32_t get_base_event_index() override { return *base_event_index_; }
    void set_section_address(size_t section, uint32_t address) override { section_addresses_[section] = address; }
    GenericFunction get_mod_function(size_t function_index) override { return functions_[function_index]; }

private:
    bool valid_ = false;
    DynamicLibrary library_;
    std::vector<recomp_func_t*> functions_;
    recomp_func_t** imported_funcs_ = nullptr;
    recomp_func_t** reference_symbol_funcs_ = nullptr;
    uint32_t* base_event_index_ = nullptr;
    void** recomp_trigger_event_ = nullptr;
    void** get_function_ = nullptr;
    void** cop0_status_write_ = nullptr;
    void** cop0_status_read_ = nullptr;
    void** switch_error_ = nullptr;
    void** do_break_ = nullptr;
    const int32_t** reference_section_addresses_ = nullptr;
    uint32_t* section_addresses_ = nullptr;
};

// Code recompiled from the context's MIPS functions when the handle is made. Regenerated base-game
// functions use the runtime's section table as their own (use_runtime_section_table).
class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    LiveRecompilerCodeHandle(const zrv::recompiler::RecompContext& context, const ModCodeHandleInputs& inputs,
                             std::unordered_map<size_t, size_t> entry_hooks,
                             std::unordered_map<size_t, size_t> return_hooks, std::vector<uint64_t> section_remap,
                             bool use_runtime_section_table);
    bool is_valid() override { return valid_; }
    int32_t get_api_version() override { return 1; }
    void set_imported_function(size_t import_index, GenericFunction function) override;
    CodeModLoadError set_reference_symbols(const zrv::recompiler::RecompContext& context,
                                           std::string& details) override;
    uint32_t get_base_event_index() override { return base_event_index_; }
    // Ignored on a handle that uses the runtime's table: that table belongs to the runtime.
    void set_section_address(size_t section, uint32_t address) override;
    GenericFunction get_mod_function(size_t function_index) override;

private:
    uint32_t base_event_index_ = 0;
    std::unique_ptr<zrv::recompiler::jit::LiveRecompiledCode> code_;
    bool valid_ = false;
    std::unique_ptr<int32_t[]> own_section_addresses_;
    size_t own_section_count_ = 0;
};

struct ModHandle;
// One entry of the manifest's "native_libraries": the library beside the mod, and its exports.
CodeModLoadError load_native_library(ModHandle& mod, const NativeLibraryManifest& entry, std::string& details);

// "section: 0x<rom> func: 0x<8 digits>", the text of a missing replaced or hooked base function.
std::string base_function_text(uint32_t section_rom, uint32_t function_vram);

}  // namespace recomp::mods
