// Mod code shipped as native libraries: the ".offline.zrm" mod's translated code, and the extra
// libraries a manifest lists.
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "n64os/src/host/paths.h"
#include "runtime/src/mods/mod_code_handle.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/overlays.h"

namespace recomp::mods {

namespace fs = std::filesystem;
using zrv::recompiler::RecompContext;

// The source is left with a null module and version -1, so only the new object owns the library.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), api_version_(std::exchange(other.api_version_, -1)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // The other side's destructor then unloads what this one held.
    std::swap(module_, other.module_);
    // The version moves with its module, so validate_api_version judges the library actually held.
    std::swap(api_version_, other.api_version_);
    return *this;
}

// The path is made absolute against the current directory, so the loader gets one exact file
// instead of a relative name to search for. Failure is not returned here: callers must ask
// is_loaded().
DynamicLibrary open_dynamic_library(const fs::path& path) { return DynamicLibrary(fs::absolute(path)); }

// Version 1 is the one accepted, and -1 stands for a library that gave none. `text` is filled only
// for an unsupported number, printed unsigned: 2 gives "2" and -2 gives "4294967294". Callers use
// the empty text to tell the two failures apart.
CodeModLoadError validate_api_version(int32_t api_version, std::string& text) {
    if (api_version == 1) return CodeModLoadError::Good;
    if (api_version == -1) return CodeModLoadError::MissingApiVersion;
    text = std::to_string(uint32_t(api_version));
    return CodeModLoadError::UnsupportedApiVersion;
}

// The section is printed without padding and the function with eight digits: 0x1000 and 0x400 give
// "section: 0x1000 func: 0x00000400". The longest result is 36 characters, well within the buffer.
std::string base_function_text(uint32_t section_rom, uint32_t function_vram) {
    char text[64];
    std::snprintf(text, sizeof text, "section: 0x%" PRIx32 " func: 0x%08" PRIx32, section_rom, function_vram);
    return text;
}

// Binds in two stages: first the address of every translated function, then the variables through
// which the library reaches the runtime. A failure in either returns early, before valid_ is set
// to true, so the handle's validity must be checked before use.
DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const fs::path& path, const RecompContext& context,
                                                   const ModCodeHandleInputs& inputs)
    : library_(open_dynamic_library(path)) {
    if (!library_.is_loaded()) return;
    // Sized to match the context, so an index into context.functions is also the index of its
    // native address here.
    functions_.resize(context.functions.size());
    for (size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        // An unnamed function is exported under its position: the one at index 5 is looked up as
        // "mod_func_5". The order of context.functions must therefore match the one the library
        // was built from.
        const std::string export_name = name.empty() ? "mod_func_" + std::to_string(i) : name;
        functions_[i] = reinterpret_cast<recomp_func_t*>(library_.symbol(export_name.c_str()));
        if (!functions_[i]) return;
    }
    auto variable = [&](const char* name) { return library_.symbol(name); };
    // symbol() gives the address of the exported variable itself. For imported_funcs and
    // reference_symbol_funcs that is the first slot of an array filled later; for entries such as
    // get_function it is a single pointer, written below.
    imported_funcs_ = static_cast<recomp_func_t**>(variable("imported_funcs"));
    reference_symbol_funcs_ = static_cast<recomp_func_t**>(variable("reference_symbol_funcs"));
    base_event_index_ = static_cast<uint32_t*>(variable("base_event_index"));
    recomp_trigger_event_ = static_cast<void**>(variable("recomp_trigger_event"));
    get_function_ = static_cast<void**>(variable("get_function"));
    cop0_status_write_ = static_cast<void**>(variable("cop0_status_write"));
    cop0_status_read_ = static_cast<void**>(variable("cop0_status_read"));
    switch_error_ = static_cast<void**>(variable("switch_error"));
    do_break_ = static_cast<void**>(variable("do_break"));
    // The library receives a pointer to the runtime's table, not a copy, so it sees later changes
    // to those addresses. section_addresses is the reverse: storage inside the library, whose
    // address is kept here.
    reference_section_addresses_ = static_cast<const int32_t**>(variable("reference_section_addresses"));
    section_addresses_ = static_cast<uint32_t*>(variable("section_addresses"));
    // A library missing any variable gets nothing written into it.
    if (!imported_funcs_ || !reference_symbol_funcs_ || !base_event_index_ || !recomp_trigger_event_ ||
        !get_function_ || !cop0_status_write_ || !cop0_status_read_ || !switch_error_ || !do_break_ ||
        !reference_section_addresses_ || !section_addresses_) {
        return;
    }
    *base_event_index_ = inputs.base_event_index;
    *recomp_trigger_event_ = reinterpret_cast<void*>(inputs.recomp_trigger_event);
    *get_function_ = reinterpret_cast<void*>(inputs.get_function);
    *cop0_status_write_ = reinterpret_cast<void*>(inputs.cop0_status_write);
    *cop0_status_read_ = reinterpret_cast<void*>(inputs.cop0_status_read);
    *switch_error_ = reinterpret_cast<void*>(inputs.switch_error);
    *do_break_ = reinterpret_cast<void*>(inputs.do_break);
    *reference_section_addresses_ = inputs.section_address_table;
    // Reached only with every function and variable found and the runtime's values written.
    valid_ = true;
}

// Needs a valid handle, since imported_funcs_ is null otherwise, and an index within the library's
// table, which is not checked here. std::get throws if `function` holds another kind of function.
void DynamicLibraryCodeHandle::set_imported_function(size_t import_index, GenericFunction function) {
    imported_funcs_[import_index] = std::get<recomp_func_t*>(function);
}

// Calls from mod code into base-game functions, in the order of the context's relocations.
CodeModLoadError DynamicLibraryCodeHandle::set_reference_symbols(const RecompContext& context,
                                                                 std::string& details) {
    // Counts accepted relocations across all sections, and that count is the slot number. For a
    // base call, an import call and another base call, the slots used are 0 and 1. Two calls to
    // the same function take two slots. Changing the filter below would shift later slots and make
    // mod code call the wrong functions.
    size_t bound = 0;
    for (const zrv::recompiler::RecompSection& section : context.sections) {
        for (const zrv::recompiler::RecompReloc& reloc : section.relocs) {
            if (reloc.type != zrv::recompiler::kRelocMips26 || !reloc.reference) continue;
            // Imports and events are not base-game functions. They take no slot here; imports have
            // their own table, filled through set_imported_function.
            if (reloc.target_section == zrv::recompiler::kSectionImport ||
                reloc.target_section == zrv::recompiler::kSectionEvent) {
                continue;
            }
            recomp_func_t* function = get_function_by_section_offset(reloc.target_section, reloc.target_section_offset);
            if (!function) {
                // Stops at the first target that cannot be resolved and names it by section and
                // offset. Slots bound before it keep their values.
                char text[64];
                std::snprintf(text, sizeof text, "section: %x func offset: 0x%" PRIx32, unsigned(reloc.target_section),
                              reloc.target_section_offset);
                details = text;
                return CodeModLoadError::ReferenceSymbolMissing;
            }
            reference_symbol_funcs_[bound++] = function;
        }
    }
    return CodeModLoadError::Good;
}

namespace {

// A library name must stay in the mod's folder: one plain file name, no separators, no drive, no
// "." or "..".
bool is_plain_library_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The colon is refused along with both separators because on Windows "C:x" names a drive. Dots
    // inside a name are fine: "a.b" passes.
    return name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

CodeModLoadError load_native_library(ModHandle& mod, const NativeLibraryManifest& entry, std::string& details) {
    const std::string file_name = entry.name + ".dll";
    // Checked before any path is built, so a name with a separator never reaches the loader.
    if (!is_plain_library_name(entry.name)) {
        details = entry.name;
        return CodeModLoadError::LibraryLoadFailed;
    }
    // Libraries sit beside the mod, not inside it: for mods/foo.zrm, an entry named "bar" loads
    // mods/bar.dll.
    const fs::path path = mod.manifest.mod_root_path.parent_path() / n64os::host::u8path(file_name);
    // The mod takes ownership before any check, so a library refused below still belongs to it.
    // The addresses put in native_exports stay usable only while the library remains loaded in
    // this list. The reference on the next line would dangle if another library were pushed.
    mod.native_libraries.push_back(open_dynamic_library(path));
    const DynamicLibrary& library = mod.native_libraries.back();
    if (!library.is_loaded()) {
        details = file_name;
        return CodeModLoadError::LibraryLoadFailed;
    }
    std::string version_text;
    const CodeModLoadError version = validate_api_version(library.api_version(), version_text);
    if (version != CodeModLoadError::Good) {
        // A missing version reports "bar.dll"; an unsupported version 2 reports "bar.dll:2".
        details = version_text.empty() ? file_name : file_name + ":" + version_text;
        return version;
    }
    for (const std::string& name : entry.exports) {
        // native_exports is shared by all of the mod's libraries, so a clash may come from an
        // earlier library or from a name repeated in this list. Exports added before a failure
        // stay registered.
        if (mod.native_exports.count(name)) {
            details = name;
            return CodeModLoadError::DuplicateExports;
        }
        void* address = library.symbol(name.c_str());
        if (!address) {
            details = entry.name + ":" + name;
            return CodeModLoadError::NativeExportNotFound;
        }
        mod.native_exports.emplace(name, reinterpret_cast<recomp_func_t*>(address));
    }
    return CodeModLoadError::Good;
}

}  // namespace recomp::mods
