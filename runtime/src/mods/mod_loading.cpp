// load_mods: the enabled mods of the game being started become running code.
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "n64os/src/host/host_os.h"
#include "runtime/src/exports.h"
#include "runtime/src/mods/bps_patch.h"
#include "runtime/src/mods/mod_hooks.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/overlays.h"
#include "runtime/src/rom.h"

namespace recomp::mods {

namespace {

std::string version_numbers(const Version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

// The code-load text, then ":" and the step's details when it gave any.
ModLoadErrorDetails code_load_failure(const std::string& mod_id, CodeModLoadError error, const std::string& details) {
    // Without details the text stands alone, with no trailing colon.
    std::string text = code_mod_load_error_to_string(error);
    if (!details.empty()) text += ":" + details;
    return {mod_id, ModLoadError::CodeLoadFailed, text};
}

}  // namespace

// Looks only among the mods selected for this load, so loaded_mods_by_id_ must hold the whole
// selection before the first call. The order in which mods were selected then makes no difference.
void ModContext::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    errors.clear();
    // Optional dependencies count here too: declaring any dependency at all bars the mod from
    // being toggled at run time.
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const Dependency& dependency : mod.manifest.dependencies) {
        // A missing or outdated optional dependency is no error, and one that is present keeps its
        // own toggle flag.
        if (dependency.optional) continue;
        auto loaded = loaded_mods_by_id_.find(dependency.mod_id);
        if (loaded == loaded_mods_by_id_.end()) {
            errors.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            continue;
        }
        ModHandle& found = opened_mods_[loaded->second];
        const Version& have = found.manifest.version;
        // Tuples compare field by field as numbers, so 1.10.0 is newer than 1.9.5, and an equal
        // version is accepted.
        auto key = [](const Version& v) { return std::tuple(v.major, v.minor, v.patch); };
        if (key(have) < key(dependency.version)) {
            errors.emplace_back(ModLoadError::WrongDependencyVersion,
                                "requires mod \"" + dependency.mod_id + "\" " + version_numbers(dependency.version) +
                                    ", got " + version_numbers(have));
        }
        // Another mod now relies on this one, so it may not be toggled while the game runs. This
        // applies even when its version was refused above.
        found.runtime_toggleable = false;
    }
}

// Works in stages: selection, image patch, dependencies, symbols, code handles, code, then hooked
// base functions. Most stages go through all their mods and gather the errors before giving up, so
// the user sees every failure of a stage at once, and no later stage runs on a half-finished one.
std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry& game, const std::string& game_mode_id,
                                                       uint8_t* rdram, uint32_t first_address, uint32_t& bytes_used) {
    std::vector<ModLoadErrorDetails> errors;
    bytes_used = 0;
    // Mod events are numbered after the base game's own, so the count starts there.
    num_events_ = num_base_events();
    // Emptied before the selection below, where load_mod runs the content actions that queue code
    // mods here again.
    loaded_code_mods_.clear();

    // Hooked base functions are regenerated from these bytes; without any, hooks are unavailable.
    std::vector<uint8_t> source_copy;
    std::span<const uint8_t> regeneration_source;
    const bool preprocessed = game.use_mod_rom_source == 1;
    if (preprocessed) {
        // A game that asks for a preprocessed source but gives no function for it leaves the copy
        // empty, which turns hooks off.
        if (game.mod_rom_source) source_copy = game.mod_rom_source(get_rom());
        regeneration_source = source_copy;
    } else {
        // This is a view of the current image and not a copy, which matters when a patch replaces
        // that image further down.
        regeneration_source = get_rom();
    }
    const bool hooks_available = !regeneration_source.empty();

    const PatchedFunctions patched = collect_patched_functions();

    auto game_it = mod_game_ids_.find(game.mod_game_id);
    if (game_it == mod_game_ids_.end()) return {{game.mod_game_id, ModLoadError::InvalidGame, {}}};

    // Base functions are still redirected by an earlier load. Loading again would save the jumps
    // as if they were original code, so nothing is loaded and bytes_used stays 0.
    if (!replaced_functions_.empty()) {
        std::printf("Mods already loaded!\n");
        std::fflush(stdout);
        return {};
    }
    // A previous load without replacements left its hooks and events in place: start from nothing.
    if (loaded_game_index_ != size_t(-1)) unload_mods();
    loaded_mods_by_id_.clear();

    const size_t game_index = game_it->second;
    const SectionsByRom sections_by_rom = get_section_index_by_rom();
    uint32_t load_address = first_address;
    // Undoes whatever the stages so far have put in place, then hands back the errors gathered.
    auto unload_and_return = [&] {
        unload_mods();
        return errors;
    };

    std::vector<size_t> load_list;
    for (size_t index = 0; index < opened_mods_.size(); ++index) {
        ModHandle& mod = opened_mods_[index];
        const std::string& id = mod.manifest.mod_id;
        if (std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) == mod.game_indices.end()) continue;
        if (!enabled_mods_.count(id) && !auto_enabled_mods_.count(id)) continue;
        // A game mode mod takes part only when its own mode was chosen, even if it is enabled.
        if (mod.manifest.custom_gamemode && id != game_mode_id) continue;
        load_list.push_back(index);
        loaded_mods_by_id_[id] = index;
        std::printf("Loading mod %s\n", id.c_str());
        std::string detail;
        const ModLoadError result = load_mod(mod, detail);
        if (result != ModLoadError::Good) errors.push_back({id, result, detail});
    }
    std::fflush(stdout);
    if (!errors.empty()) return unload_and_return();

    // At most one image patch can apply. The first mod in the list keeps the claim and each later
    // one gets an error naming it, so three patch mods give two errors.
    const ModHandle* patch_mod = nullptr;
    for (size_t index : load_list) {
        const ModHandle& mod = opened_mods_[index];
        const auto& types = mod.content_types;
        if (std::find(types.begin(), types.end(), rom_patch_content_type_) == types.end()) continue;
        if (!patch_mod) {
            patch_mod = &mod;
        } else {
            errors.push_back({mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                              "conflicts with " + patch_mod->manifest.display_name});
        }
    }
    if (!errors.empty()) return unload_and_return();

    if (patch_mod) {
        bool found = false;
        const std::vector<uint8_t> patch = patch_mod->manifest.file_handle->read_file("patch.bps", found);
        if (!found) return {{patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, "Internal error"}};
        std::vector<uint8_t> patched_image;
        if (apply_bps_patch(get_rom(), patch, patched_image) != BpsResult::Ok) {
            return {{patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, {}}};
        }
        // The translated base functions match the unpatched image: hooks regenerate from a copy of it.
        if (!preprocessed) {
            // The view still points at the image that set_rom_contents is about to replace. A
            // preprocessed source already lives in source_copy and needs no second copy.
            source_copy.assign(regeneration_source.begin(), regeneration_source.end());
            regeneration_source = source_copy;
        }
        set_rom_contents(std::move(patched_image));
    }

    // A pass of its own, because a mod may depend on one that comes later in the list.
    for (size_t index : load_list) {
        ModHandle& mod = opened_mods_[index];
        std::vector<std::pair<ModLoadError, std::string>> dependency_errors;
        check_dependencies(mod, dependency_errors);
        for (auto& [error, detail] : dependency_errors) errors.push_back({mod.manifest.mod_id, error, detail});
    }
    if (!errors.empty()) return unload_and_return();

    // Indexed by position in opened_mods_, not by load order, so entries of mods without code stay
    // 0 and unused.
    std::vector<uint32_t> base_event_indices(opened_mods_.size(), 0);
    for (size_t index : loaded_code_mods_) {
        ModHandle& mod = opened_mods_[index];
        // Taken before the mod's symbols are loaded, so it is the first index free for this mod's
        // events: with 10 events counted so far, it is 10.
        base_event_indices[index] = uint32_t(num_events_);
        uint32_t used = 0;
        std::string details;
        const CodeModLoadError result =
            load_mod_symbols(rdram, sections_by_rom, mod, load_address, hooks_available, used, details);
        if (result != CodeModLoadError::Good) {
            errors.push_back(code_load_failure(mod.manifest.mod_id, result, details));
            continue;
        }
        // Sections of successive mods follow one another: from 0x81000000, a mod using 0x2000
        // bytes puts the next at 0x81002000. A mod that failed moves nothing.
        load_address += used;
        bytes_used += used;
    }
    if (!errors.empty()) return unload_and_return();

    // The tables are sized once the symbols of all code mods are in, when the counts are final,
    // and before the code stages that follow. Every slot starts as unprocessed.
    resize_events(num_events_);
    resize_hook_slots(hook_slots_by_definition_.size());
    processed_hook_slots_.assign(hook_slots_by_definition_.size(), false);

    for (size_t index : loaded_code_mods_) {
        std::string details;
        const CodeModLoadError result = create_mod_code_handle(opened_mods_[index], base_event_indices[index], details);
        if (result != CodeModLoadError::Good) errors.push_back(code_load_failure(opened_mods_[index].manifest.mod_id, result, details));
    }
    if (!errors.empty()) return unload_and_return();

    // Starts only after every code mod has its handle, since a failure in the previous loop ends
    // the load.
    for (size_t index : loaded_code_mods_) {
        std::string details;
        const CodeModLoadError result = load_mod_code(opened_mods_[index], index, patched, details);
        if (result != CodeModLoadError::Good) errors.push_back(code_load_failure(opened_mods_[index].manifest.mod_id, result, details));
    }
    if (!errors.empty()) return unload_and_return();

    std::vector<HookedBaseFunction> hooked;
    for (const auto& [definition, slot] : hook_slots_by_definition_) {
        set_hook_slot_at_return(slot, definition.at_return);
        // A slot still unmarked after all mod code is loaded belongs to a function left for
        // regeneration. A function hooked at both ends gives two entries with the same address.
        if (!processed_hook_slots_[slot]) {
            hooked.push_back({definition.section_rom, definition.function_vram, definition.at_return ? 1u : 0u, slot});
        }
    }
    if (!hooked.empty()) {
        // The hash map yields slots in no useful order, while build_base_patch_set needs them by
        // section ROM and address. Sorting also puts the two ends of one function side by side.
        std::sort(hooked.begin(), hooked.end(), [](const HookedBaseFunction& a, const HookedBaseFunction& b) {
            return std::tie(a.section_rom, a.function_vram) < std::tie(b.section_rom, b.function_vram);
        });
        std::vector<ModLoadErrorDetails> regeneration_errors =
            regenerate_with_hooks(hooked, sections_by_rom, patched, regeneration_source);
        errors.insert(errors.end(), regeneration_errors.begin(), regeneration_errors.end());
        if (!errors.empty()) return unload_and_return();
    }
    // Sorting waits until all entries are registered and the return flags are set, as return slots
    // run in reverse mod order.
    sort_event_callbacks(*this);
    sort_hook_slots(*this);
    // Set only on success. It tells the next load that there are hooks and events to clear, even
    // when no function was replaced.
    loaded_game_index_ = game_index;
    return errors;
}

// Serves both as the normal unload and as the rollback of a load that failed midway, so it must
// work with any of these tables still empty.
void ModContext::unload_mods() {
    // The saved bytes go back over the jumps first, because clearing the map discards the only
    // copy kept here. All 16 saved bytes are written, which covers the 12-byte jump.
    for (const auto& [host, replaced] : replaced_functions_) {
        n64os::host::rewrite_code(reinterpret_cast<void*>(host), replaced.original_code.data(),
                                  replaced.original_code.size());
    }
    replaced_functions_.clear();
    loaded_mods_by_id_.clear();
    hook_slots_by_definition_.clear();
    processed_hook_slots_.clear();
    hook_trampolines_.clear();
    clear_events();
    clear_hook_slots();
    num_events_ = num_base_events();
    loaded_game_index_ = size_t(-1);
}

}  // namespace recomp::mods
