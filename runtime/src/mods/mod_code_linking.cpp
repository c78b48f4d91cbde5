// The per-mod code steps of load_mods: placing a code mod's sections in game memory, making its code
// handle, and linking its imports, callbacks, hooks and replacements.
#include <cstdio>
#include <cstring>

#include "common/game_memory.h"
#include "n64os/src/error_report.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "recompiler/src/mod_symbols.h"
#include "runtime/src/exports.h"
#include "runtime/src/mod_glue.h"
#include "runtime/src/mods/mod_hooks.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/overlays.h"

namespace recomp::mods {

namespace rc = zrv::recompiler;

namespace {

// Mod sections and the mod heap after them stay inside the committed game memory.
constexpr uint64_t kModMemoryEnd = 0xA0000000u;
// Gap left after every placed section.
constexpr uint32_t kSectionGap = 0x400;
// Where the fatal report of a call into an unmet dependency says it comes from.
constexpr const char* kLinkingSource = "runtime/src/mods";
constexpr int kLinkingSourceLine = 2670;

// Where each non-fixed section goes from `load_address` on, and the end of the last gap; false when
// a section's bytes lie beyond the code image or the sections would pass the end of mod memory.
CodeModLoadError plan_placement(const rc::RecompContext& context, size_t code_size, uint32_t load_address,
                                std::vector<uint32_t>& addresses, uint64_t& end, std::string& details) {
    // Fixed sections keep an entry too, so the vector stays indexed by section number for every
    // later step.
    addresses.assign(context.sections.size(), 0);
    // Kept in 64 bits so that adding a large size cannot wrap round to a low address and slip
    // under the kModMemoryEnd test.
    uint64_t address = load_address;
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const rc::RecompSection& section = context.sections[i];
        // A fixed section stays at its link address, uses none of the mod's room and is not
        // measured against the code image; load_mod_symbols copies no bytes for it either.
        if (section.fixed_address) {
            addresses[i] = section.vram;
            continue;
        }
        // This bound is what lets load_mod_symbols copy section.size bytes from binary.data() +
        // section.rom without reading past the binary. The sum is 64-bit because rom and size
        // could overflow 32 bits together.
        if (uint64_t(section.rom) + section.size > code_size) return CodeModLoadError::SymbolParseFailed;
        addresses[i] = uint32_t(address);
        // Rounds the end of data and bss up to 16 bytes, then adds the gap. From 0x80800000 with
        // size 0x1234 and bss 0x10, the end is 0x80801244, rounded to 0x80801250, so the next
        // section starts at 0x80801650.
        address = ((address + section.size + section.bss_size + 15) & ~uint64_t(15)) + kSectionGap;
        // The address already includes the trailing gap, so a section whose own bytes would fit is
        // still refused when its gap passes the end. Reaching the end exactly is accepted.
        if (address > kModMemoryEnd) {
            details = "sections do not fit in game memory";
            return CodeModLoadError::InternalError;
        }
    }
    end = address;
    return CodeModLoadError::Good;
}

// Picks the relocations whose target_section indexes the mod's own sections. Those marked as
// references are left out, both from the validity check and from the patching of words in game
// memory.
bool is_data_relocation(const rc::RecompReloc& reloc) { return reloc.type == rc::kRelocMips32 && !reloc.reference; }

// Every data relocation names a section of the mod and a word inside its own section, in game memory.
bool data_relocations_valid(const rc::RecompContext& context, const std::vector<uint32_t>& addresses) {
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const rc::RecompSection& section = context.sections[i];
        for (const rc::RecompReloc& reloc : section.relocs) {
            if (!is_data_relocation(reloc)) continue;
            if (reloc.target_section >= context.sections.size()) return false;
            // Signed, so that a relocation address below its section gives a negative offset
            // instead of a huge positive one.
            const int64_t offset = int64_t(reloc.address) - int64_t(section.vram);
            // Measured against size without bss, so the whole four-byte word must lie in the
            // section's stored bytes: in a section of 0x10 bytes, offset 0xC is the last one
            // accepted.
            if (offset < 0 || uint64_t(offset) + 4 > section.size) return false;
            // Matters most for fixed sections, whose address comes straight from the symbol file
            // and was not bounded by plan_placement.
            const uint64_t word = uint64_t(addresses[i]) + uint64_t(offset);
            if (word < kGameMemoryBase || word + 4 > kModMemoryEnd) return false;
        }
    }
    return true;
}

// Stands in for an import whose dependency is not loaded. The trampoline made in load_mod_code
// passes one 64-bit value with the import index in the high half and the mod index in the low
// half: import 3 of mod 2 arrives as 0x0000000300000002. Both ends must keep the same packing.
[[noreturn]] void unmet_dependency_handler(uint8_t*, CpuContext*, uint64_t value) {
    const size_t mod_index = size_t(value & 0xFFFFFFFFu);
    const size_t import_index = size_t(value >> 32);
    const std::string display_name = locked_get_mod_display_name(mod_index);
    const auto [dependency, name] = locked_get_mod_import(mod_index, import_index);
    n64os::message_box("Fatal error in mod \"" + display_name + "\": Called function \"" + name +
                       "\" in unmet optional dependency \"" + dependency + "\".\n");
    n64os::quick_exit(kLinkingSource, kLinkingSourceLine, "unmet_dependency_handler", 1);
}

}  // namespace

// Builds x86-64 "mov rax, imm64" followed by "jmp rax". The absolute form reaches a target at any
// distance, which generated code may need; the address fills bytes 2 to 9 and rax is overwritten
// on the way.
std::array<uint8_t, 12> replacement_jump(recomp_func_t* target) {
    std::array<uint8_t, 12> code{0x48, 0xB8};
    const uint64_t address = reinterpret_cast<uint64_t>(target);
    std::memcpy(code.data() + 2, &address, 8);
    code[10] = 0xFF;
    code[11] = 0xE0;
    return code;
}

// Needs code_handle to exist. The mod's own exports are tried before those of its native
// libraries, so they win when a name is in both. On false, out is left untouched.
bool ModHandle::get_export_function(const std::string& name, GenericFunction& out) const {
    if (auto it = exports_by_name.find(name); it != exports_by_name.end()) {
        out = code_handle->get_mod_function(it->second);
        return true;
    }
    if (auto it = native_exports.find(name); it != native_exports.end()) {
        out = it->second;
        return true;
    }
    return false;
}

// Turns the mod's local event number into the global one by adding the handle's base: local event
// 2 with base 40 becomes 42. It therefore works only once the code handle has been made.
bool ModHandle::get_global_event_index(const std::string& name, size_t& out) const {
    auto it = events_by_name.find(name);
    if (it == events_by_name.end()) return false;
    out = it->second + code_handle->get_base_event_index();
    return true;
}

// Gives the dependency's name first, then the function's. Neither index is checked, so they must
// come from an opened mod and its own import list, as the values packed into the trampolines do.
std::pair<std::string, std::string> ModContext::get_mod_import(size_t mod_index, size_t import_index) const {
    const rc::RecompContext& context = *opened_mods_[mod_index].recompiler_context;
    const rc::RecompImport& import = context.imports[import_index];
    return {context.dependencies[import.dependency_index], import.symbol.name};
}

// Parses and checks the mod, then places it in memory and records its events and hooks. It has to
// run before create_mod_code_handle, which reads the section addresses and hook slots filled here;
// a hook recorded after another mod's handle was made cannot be compiled into that mod's
// replacements.
CodeModLoadError ModContext::load_mod_symbols(uint8_t* rdram, const SectionsByRom& sections_by_rom, ModHandle& mod,
                                              uint32_t load_address, bool hooks_available, uint32_t& size_used,
                                              std::string& details) {
    // Only a lone file is reported here. With both absent, the parser is given two empty vectors
    // and decides the result.
    bool symbols_found = false, binary_found = false;
    const std::vector<uint8_t> symbols = mod.manifest.file_handle->read_file("mod_syms.bin", symbols_found);
    const std::vector<uint8_t> binary = mod.manifest.file_handle->read_file("mod_binary.bin", binary_found);
    if (symbols_found && !binary_found) return CodeModLoadError::SymbolsWithoutBinary;
    if (!symbols_found && binary_found) return CodeModLoadError::BinaryWithoutSymbols;

    rc::RecompContext& context = *mod.recompiler_context;
    if (rc::parse_mod_symbols(symbols, binary, sections_by_rom, context) != rc::ModSymbolsResult::Good) {
        return CodeModLoadError::SymbolParseFailed;
    }
    // Replacements and hooks name their mod function by an index that the reader leaves unchecked.
    for (const rc::RecompReplacement& replacement : context.replacements) {
        // load_mod_code later passes these indices to get_mod_function, which for a native library
        // indexes a vector without a bounds check.
        if (replacement.func_index >= context.functions.size()) return CodeModLoadError::SymbolParseFailed;
    }
    for (const rc::RecompHook& hook : context.hooks) {
        if (hook.func_index >= context.functions.size()) return CodeModLoadError::SymbolParseFailed;
    }
    // A mod without hooks still loads when hooks are unavailable.
    if (!context.hooks.empty() && !hooks_available) return CodeModLoadError::HooksUnavailable;
    context.keep_reference_relocs = true;
    context.skip_addend_check = true;

    for (uint32_t function : context.exported_functions) {
        // emplace keeps the first entry, so a repeated export name stays bound to the earliest
        // function; events below behave the same way.
        mod.exports_by_name.emplace(context.functions[function].name, function);
    }
    for (size_t i = 0; i < context.events.size(); ++i) mod.events_by_name.emplace(context.events[i].name, i);
    for (const auto& [name, index] : context.dependencies_by_name) {
        // The base game and the mod itself need no manifest entry. Any other name must have one,
        // optional or not, because load_mod_code looks there when the dependency is not loaded.
        if (name == "*" || name == ".") continue;
        if (!mod.manifest.dependencies_by_id.count(name)) return CodeModLoadError::DependencyNotInManifest;
    }

    // Everything is checked before the first byte of game memory is written.
    std::vector<uint32_t> addresses;
    uint64_t end = load_address;
    const CodeModLoadError placement = plan_placement(context, binary.size(), load_address, addresses, end, details);
    if (placement != CodeModLoadError::Good) return placement;
    if (!data_relocations_valid(context, addresses)) return CodeModLoadError::SymbolParseFailed;

    // Used again after this call: for registering functions by address and for filling the code
    // handle's section table.
    mod.section_load_addresses = addresses;
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const rc::RecompSection& section = context.sections[i];
        if (section.fixed_address) continue;
        copy_to_game(rdram, addresses[i], binary.data() + section.rom, section.size);
        // bss has no bytes in the binary, so it is cleared here, directly after the section's
        // data.
        for (uint32_t b = 0; b < section.bss_size; ++b) store_u8(rdram, uint64_t(addresses[i]) + section.size + b, 0);
    }
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const rc::RecompSection& section = context.sections[i];
        for (const rc::RecompReloc& reloc : section.relocs) {
            if (!is_data_relocation(reloc)) continue;
            const rc::RecompSection& target = context.sections[reloc.target_section];
            // reloc.address is a link-time address; its offset in the section is carried over to
            // where the section was placed.
            const uint32_t word = addresses[i] + (reloc.address - section.vram);
            // Adds the distance the target section moved, wrapping modulo 2^32 when it moved down.
            // A target linked at 0x81000000 and placed at 0x80801000 turns the word 0x81000120
            // into 0x80801120. For a fixed target the distance is zero.
            store_u32(rdram, word, load_u32(rdram, word) + (addresses[reloc.target_section] - target.vram));
        }
    }
    // Includes the gap after the last section, and is set only when loading succeeds.
    size_used = uint32_t(end - load_address);
    num_events_ += context.events.size();
    for (const rc::RecompHook& hook : context.hooks) {
        // Bit 0 of the flags separates a hook at return from one at entry, so the two get
        // different slots for the same function.
        const HookDefinition definition{hook.original_section_vrom, hook.original_vram, (hook.flags & 1) != 0};
        // The next slot is the map's size before insertion, which numbers slots 0, 1, 2 without
        // holes. A definition already present keeps its slot, so several mods hooking the same
        // place share one.
        hook_slots_by_definition_.emplace(definition, hook_slots_by_definition_.size());
    }
    // The context needs its own copy, as binary ends with this call while the recompiler reads the
    // context later.
    context.code_bytes.insert(context.code_bytes.end(), binary.begin(), binary.end());
    return CodeModLoadError::Good;
}

// Makes the handle from a native library or by recompiling, adds the native libraries' exports,
// then registers each function at its placed address. Other mods' imports and events resolve
// through this handle, so it must exist before load_mod_code links a mod that depends on this one.
CodeModLoadError ModContext::create_mod_code_handle(ModHandle& mod, uint32_t base_event_index, std::string& details) {
    const rc::RecompContext& context = *mod.recompiler_context;
    std::unordered_map<size_t, size_t> entry_hooks, return_hooks;
    // A replaced base function has its start overwritten by a jump, so hooks on it have to run
    // from the replacement instead. Each matching slot is handed to the recompiler under the
    // replacement's function index.
    for (const rc::RecompReplacement& replacement : context.replacements) {
        for (bool at_return : {false, true}) {
            auto slot = hook_slots_by_definition_.find({replacement.original_section_vrom, replacement.original_vram, at_return});
            if (slot == hook_slots_by_definition_.end()) continue;
            (at_return ? return_hooks : entry_hooks)[replacement.func_index] = slot->second;
            // Marks the slot as taken care of by this replacement.
            processed_hook_slots_[slot->second] = true;
        }
    }
    const ModCodeHandleInputs inputs = runtime_code_handle_inputs(base_event_index);

    const std::string file_name = n64os::host::path_utf8(mod.manifest.mod_root_path.filename());
    const std::string offline_suffix = ".offline.zrm";
    // The length test comes first because the subtraction below it would wrap for a shorter name
    // and make compare throw.
    const bool offline = file_name.size() >= offline_suffix.size() &&
                         file_name.compare(file_name.size() - offline_suffix.size(), offline_suffix.size(), offline_suffix) == 0;
    if (offline) {
        // A library is already compiled, so hook calls cannot be worked into its functions.
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineModHooked;
        std::filesystem::path library_path = mod.manifest.mod_root_path;
        // Only the last extension changes: "foo.offline.zrm" looks for "foo.offline.dll" beside
        // it.
        library_path.replace_extension(".dll");
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, inputs);
        if (!mod.code_handle->is_valid()) {
            // Dropped so that a failed handle is not left on the mod.
            mod.code_handle.reset();
            details = n64os::host::path_utf8(library_path);
            return CodeModLoadError::OfflineLibraryLoadFailed;
        }
        std::string version_text;
        const CodeModLoadError version = validate_api_version(mod.code_handle->get_api_version(), version_text);
        if (version != CodeModLoadError::Good) {
            const std::string library_name = n64os::host::path_utf8(library_path.filename());
            // A library without a version gives only its file name; an unsupported version is
            // appended, as in "foo.offline.dll:2".
            details = version_text.empty() ? library_name : library_name + ":" + version_text;
            return version;
        }
    } else {
        // The constructor does the recompiling, so is_valid below already tells its outcome. The
        // final false gives the handle its own section table, which load_mod_code fills; with
        // true, set_section_address would be ignored.
        mod.code_handle = std::make_unique<LiveRecompilerCodeHandle>(context, inputs, std::move(entry_hooks),
                                                                     std::move(return_hooks), std::vector<uint64_t>{}, false);
        if (!mod.code_handle->is_valid()) {
            mod.code_handle.reset();
            details.clear();
            return CodeModLoadError::RecompileFailed;
        }
    }

    mod.native_exports.clear();
    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        const CodeModLoadError result = load_native_library(mod, library, details);
        if (result != CodeModLoadError::Good) return result;
    }

    for (size_t i = 0; i < context.functions.size(); ++i) {
        const rc::RecompFunction& function = context.functions[i];
        // Checked before the index is used on both the sections and their load addresses.
        if (function.section_index >= context.sections.size()) return CodeModLoadError::SymbolParseFailed;
        // Rebases the function from link to load address: 0x81000040 in a section linked at
        // 0x81000000 and placed at 0x80801000 is registered at 0x80801040.
        const uint32_t address =
            function.vram - context.sections[function.section_index].vram + mod.section_load_addresses[function.section_index];
        add_loaded_function(int32_t(address), std::get<recomp_func_t*>(mod.code_handle->get_mod_function(i)));
    }
    return CodeModLoadError::Good;
}

// Links in a deliberate order: references, imports, callbacks, hooks, section addresses, and
// base-function replacements last, so host code starts jumping into the mod only once the rest is
// in place. An error returns at once, without undoing callbacks, hooks or replacements already
// made for this mod.
CodeModLoadError ModContext::load_mod_code(ModHandle& mod, size_t mod_index, const PatchedFunctions& patched,
                                           std::string& details) {
    const rc::RecompContext& context = *mod.recompiler_context;
    ModCodeHandle& code = *mod.code_handle;
    const CodeModLoadError references = code.set_reference_symbols(context, details);
    if (references != CodeModLoadError::Good) return references;

    // Turns the name-to-index map round, since imports and events refer to dependencies by index.
    // The lambda below returns an empty name for an index out of range instead of reading past the
    // vector.
    std::vector<std::string> dependency_names(context.dependencies_by_name.size());
    for (const auto& [name, index] : context.dependencies_by_name) {
        if (index < dependency_names.size()) dependency_names[index] = name;
    }
    auto dependency_name = [&](uint64_t index) { return index < dependency_names.size() ? dependency_names[index] : std::string(); };
    auto add_trampoline = [&](recomp_ext_func_t* handler, uint64_t value) {
        // The trampoline is stored because its entry is a bare code address that the mod keeps
        // calling after this function returns.
        hook_trampolines_.push_back(rc::jit::create_hook_trampoline(handler, value));
        return hook_trampolines_.back().entry;
    };
    auto is_optional = [&](const std::string& dependency) {
        auto it = mod.manifest.dependencies_by_id.find(dependency);
        return it != mod.manifest.dependencies_by_id.end() && mod.manifest.dependencies[it->second].optional;
    };

    for (size_t i = 0; i < context.imports.size(); ++i) {
        const std::string dependency = dependency_name(context.imports[i].dependency_index);
        const std::string& name = context.imports[i].symbol.name;
        GenericFunction function;
        bool found = false;
        if (dependency == "*") {
            if (recomp_func_t* base = get_base_export(name)) {
                function = base;
                found = true;
            } else if (recomp_ext_func_t* extended = get_ext_base_export(name)) {
                // An extended export takes an extra value, so the trampoline adapts it to the
                // ordinary signature and supplies the index of the calling mod.
                function = add_trampoline(extended, mod_index);
                found = true;
            }
        } else if (dependency == ".") {
            found = mod.get_export_function(name, function);
        } else if (auto loaded = loaded_mods_by_id_.find(dependency); loaded != loaded_mods_by_id_.end()) {
            found = opened_mods_[loaded->second].get_export_function(name, function);
        } else if (mod.manifest.dependencies_by_id.count(dependency)) {
            // The mod still loads; only an actual call of this import is fatal. The packing must
            // match what unmet_dependency_handler takes apart.
            function = add_trampoline(unmet_dependency_handler, uint64_t(i) << 32 | mod_index);
            found = true;
        } else {
            details = "Failed to find import dependency while loading code: " + dependency;
            return CodeModLoadError::InternalError;
        }
        // found has to be tested first: when nothing was found the variant is still empty, and
        // std::get would throw.
        if (!found || !std::get<recomp_func_t*>(function)) {
            details = dependency + ":" + name;
            return CodeModLoadError::ImportNotFound;
        }
        code.set_imported_function(i, function);
    }

    for (const rc::RecompCallback& callback : context.callbacks) {
        const rc::RecompDependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        const std::string dependency = dependency_name(event.dependency_index);
        recomp_func_t* handler = std::get<recomp_func_t*>(code.get_mod_function(callback.function_index));
        bool found = false;
        size_t global_event = 0;
        if (dependency == "*") {
            const int64_t index = get_base_event_index(event.event_name);
            // A negative index means the base game has no such event; the converted value is then
            // not used, as the test below returns first.
            found = index >= 0;
            global_event = size_t(index);
        } else if (dependency == ".") {
            found = mod.get_global_event_index(event.event_name, global_event);
        } else if (auto loaded = loaded_mods_by_id_.find(dependency); loaded != loaded_mods_by_id_.end()) {
            found = opened_mods_[loaded->second].get_global_event_index(event.event_name, global_event);
        } else if (is_optional(dependency)) {
            continue;
        } else {
            details = "Failed to find callback dependency while loading code: " + dependency;
            return CodeModLoadError::InternalError;
        }
        if (!found) {
            details = dependency + ":" + event.event_name;
            return CodeModLoadError::CallbackEventNotFound;
        }
        register_event_callback(global_event, mod_index, handler);
    }

    for (const rc::RecompHook& hook : context.hooks) {
        // Same key as load_mod_symbols built for this hook, so a miss means the two steps
        // disagree, not that the mod is at fault.
        auto slot = hook_slots_by_definition_.find({hook.original_section_vrom, hook.original_vram, (hook.flags & 1) != 0});
        if (slot == hook_slots_by_definition_.end()) {
            details = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        register_hook(slot->second, mod_index, std::get<recomp_func_t*>(code.get_mod_function(hook.func_index)));
    }

    for (size_t l = 0; l < mod.section_load_addresses.size(); ++l) code.set_section_address(l, mod.section_load_addresses[l]);

    for (const rc::RecompReplacement& replacement : context.replacements) {
        // Finds the host code of the base function named by its section's ROM address and its own
        // address.
        recomp_func_t* host = get_function_by_rom_vram(replacement.original_section_vrom, replacement.original_vram);
        if (!host) {
            details = base_function_text(replacement.original_section_vrom, replacement.original_vram);
            return CodeModLoadError::ReplacedFunctionMissing;
        }
        // Bit 0 of the flags lets a replacement take over a function listed in patched; without it
        // the mod is refused.
        if (!(replacement.flags & 1) && patched.count(host)) {
            details = base_function_text(replacement.original_section_vrom, replacement.original_vram);
            return CodeModLoadError::ReplacesPatchedFunction;
        }
        // A base function has at most one replacement, and the first one linked keeps it. The
        // detail names its owner, which is this same mod if it replaces one function twice.
        if (auto existing = replaced_functions_.find(host); existing != replaced_functions_.end()) {
            details = existing->second.mod_id;
            return CodeModLoadError::ConflictsWithMod;
        }
        ReplacedFunction saved;
        // Must be read before rewrite_code, or the saved bytes would be the jump itself and the
        // original start of the function would be lost.
        std::memcpy(saved.original_code.data(), reinterpret_cast<const void*>(host), saved.original_code.size());
        saved.mod_id = mod.manifest.mod_id;
        const auto jump = replacement_jump(std::get<recomp_func_t*>(code.get_mod_function(replacement.func_index)));
        if (!n64os::host::rewrite_code(reinterpret_cast<void*>(host), jump.data(), jump.size())) {
            details = "host code could not be rewritten";
            return CodeModLoadError::InternalError;
        }
        // Recorded only after the rewrite succeeded, so an entry here means that the host function
        // really starts with a jump.
        replaced_functions_.emplace(host, std::move(saved));
    }
    return CodeModLoadError::Good;
}

}  // namespace recomp::mods
