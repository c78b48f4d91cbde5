// Hooked base-game functions that no mod replaces are translated again from the cartridge image, with
// their hook calls, and their ahead-of-time host code is redirected to the new code.
#include <array>
#include <cstring>

#include "n64os/src/host/host_os.h"
#include "runtime/src/mods/mod_hooks.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/overlays.h"

namespace recomp::mods {

namespace {

ModLoadErrorDetails hook_target_failure(CodeModLoadError error, uint32_t section_rom, uint32_t vram) {
    return {{}, ModLoadError::CodeLoadFailed,
            code_mod_load_error_to_string(error) + ":" + base_function_text(section_rom, vram)};
}

ModLoadErrorDetails regeneration_failure() {
    return {{}, ModLoadError::CodeLoadFailed, code_mod_load_error_to_string(CodeModLoadError::InternalError)};
}

// The section table's relocation records.
std::span<const SectionRelocation> section_relocations(uint16_t section) {
    const auto [records, count] = get_section_relocs(section);
    return {static_cast<const SectionRelocation*>(records), size_t(count)};
}

}  // namespace

// Makes one forward pass that relies on the order of the records: those of one section must be
// adjacent, and functions must rise by address within it. A section or function that came back
// later would be entered twice. The first failure ends the pass with a single error and leaves the
// set partly filled, so the set is usable only when the returned list is empty.
std::vector<ModLoadErrorDetails> build_base_patch_set(const std::vector<HookedBaseFunction>& hooked,
                                                      const SectionsByRom& sections_by_rom,
                                                      const PatchedFunctions& patched, BasePatchSet& set) {
    std::optional<uint32_t> current_rom;
    uint16_t section_index = 0;
    uint32_t section_vram = 0;
    std::span<const SectionRelocation> relocations;
    size_t next_relocation = 0;
    std::optional<uint32_t> previous_function;  // address of the last function taken into the set
    for (const HookedBaseFunction& record : hooked) {
        // The section's data is looked up once per run of records. The relocation cursor and the
        // previous function belong to one section, so both start over here.
        if (!current_rom || *current_rom != record.section_rom) {
            auto found = sections_by_rom.find(record.section_rom);
            if (found == sections_by_rom.end()) {
                return {hook_target_failure(CodeModLoadError::HookedFunctionMissing, record.section_rom,
                                            record.function_vram)};
            }
            current_rom = record.section_rom;
            section_index = found->second;
            section_vram = get_section_ram_addr(section_index);
            relocations = section_relocations(section_index);
            next_relocation = 0;
            previous_function.reset();
            // The current list sizes record where this section's functions and relocations begin,
            // so this entry must be added before any of them.
            set.sections.push_back({record.section_rom, section_vram, section_index, set.functions.size(),
                                    set.relocations.size(), !relocations.empty()});
        }
        // Several hooks on one function arrive as consecutive records; the first adds the
        // function, and the others only add their slot further down.
        if (!previous_function || *previous_function != record.function_vram) {
            // Functions are kept relative to the section start: with the section at 0x80100000, a
            // function at 0x80100240 has offset 0x240.
            const uint32_t offset = record.function_vram - section_vram;
            FuncEntry entry{};
            if (!get_section_func_entry(section_index, offset, &entry)) {
                return {hook_target_failure(CodeModLoadError::HookedFunctionMissing, record.section_rom,
                                            record.function_vram)};
            }
            // Without a size there is no range of code to translate again.
            if (entry.rom_size == 0) {
                return {hook_target_failure(CodeModLoadError::NotHookable, record.section_rom, record.function_vram)};
            }
            // A function with a known patch is not regenerated; its hook is noted separately with
            // the patch's data. The continue also skips the slot assignment below, which would
            // otherwise hit the function added before. As previous_function is not set, each
            // further hook on this function comes through here too.
            if (auto patch = patched.find(entry.func); patch != patched.end()) {
                set.hooked_patch_functions.push_back({patch->second.first, patch->second.second, record.section_rom,
                                                      record.function_vram, record.at_return != 0, record.hook_slot});
                continue;
            }
            set.functions.push_back({offset, entry.rom_size});
            set.host_functions.push_back(entry.func);
            previous_function = record.function_vram;
            // The sum is made in 64 bits so that it cannot wrap.
            const uint64_t end = uint64_t(offset) + entry.rom_size;
            // Moves the cursor past this function's end, which needs relocations sorted by offset.
            // For offset 0x240 and size 0x40, a record at 0x200 is dropped, one at 0x244 is taken,
            // and one at 0x280 waits for the next function.
            for (; next_relocation < relocations.size() && relocations[next_relocation].offset < end; ++next_relocation) {
                const SectionRelocation& r = relocations[next_relocation];
                if (r.offset < offset) continue;
                set.relocations.push_back({r.offset, r.target_section, r.target_offset, r.type});
            }
        }
        // The function in hand is the last one added, whether by this record or an earlier one.
        // Each function has one entry slot and one return slot, so a repeated record of the same
        // kind replaces the slot.
        const size_t function = set.functions.size() - 1;
        (record.at_return ? set.return_hooks : set.entry_hooks)[function] = record.hook_slot;
    }
    return {};
}

// Returns null on failure. The handle owns the code that the rewritten host functions jump to, so
// it must live as long as those functions can be called.
std::unique_ptr<ModCodeHandle> regenerate_base_functions(const BasePatchSet& set, std::span<const uint8_t> code) {
    zrv::recompiler::RecompContext context = build_patch_context(set, code);
    context.keep_reference_relocs = true;
    context.calls_by_lookup = true;
    std::vector<uint64_t> remap;
    // Sections in the set are numbered from 0, while the generated code uses the runtime's whole
    // section table. Base sections 7 and 12 give the remap {7, 12}.
    for (const BasePatchSet::Section& section : set.sections) remap.push_back(section.base_section_index);
    auto handle = std::make_unique<LiveRecompilerCodeHandle>(
        context, runtime_code_handle_inputs(0),
        std::unordered_map<size_t, size_t>(set.entry_hooks.begin(), set.entry_hooks.end()),
        std::unordered_map<size_t, size_t>(set.return_hooks.begin(), set.return_hooks.end()), std::move(remap), true);
    // Host code is changed only after translation and symbol lookup have both succeeded, so a
    // failure in either leaves it as it was.
    if (!handle->is_valid()) return nullptr;
    std::string details;
    if (handle->set_reference_symbols(context, details) != CodeModLoadError::Good) return nullptr;
    // functions and host_functions were filled together, so index i means the same function in the
    // set, in the handle and here.
    for (size_t i = 0; i < set.host_functions.size(); ++i) {
        const auto jump = replacement_jump(std::get<recomp_func_t*>(handle->get_mod_function(i)));
        if (!n64os::host::rewrite_code(reinterpret_cast<void*>(set.host_functions[i]), jump.data(), jump.size())) {
            return nullptr;
        }
    }
    return handle;
}

// An empty result means success. The new code is kept in a member because the redirected host
// functions go on using it after this call.
std::vector<ModLoadErrorDetails> ModContext::regenerate_with_hooks(const std::vector<HookedBaseFunction>& hooked,
                                                                   const SectionsByRom& sections_by_rom,
                                                                   const PatchedFunctions& patched,
                                                                   std::span<const uint8_t> source) {
    BasePatchSet set;
    std::vector<ModLoadErrorDetails> errors = build_base_patch_set(hooked, sections_by_rom, patched, set);
    if (!errors.empty()) return errors;
    // The set has no functions when there are no hooks or when all of them fall on patched
    // functions; no code is generated then.
    if (!set.functions.empty()) {
        regenerated_code_handle_ = regenerate_base_functions(set, source);
        if (!regenerated_code_handle_) return {regeneration_failure()};
    }
    if (set.hooked_patch_functions.empty()) return {};
    // Hooked functions that the runtime's own patch sections provide: the same walk over those.
    // This program registers no patch section, so nothing reaches here today.
    regenerated_patch_code_handle_.reset();
    regenerated_code_handle_.reset();
    return {regeneration_failure()};
}

}  // namespace recomp::mods
