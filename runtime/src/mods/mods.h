#pragma once
// The mod system's interface as the runtime calls it: the one mod context, folder scan, enable state,
// mod loading, the mod heap and the exports offered to mods. The runtime only reaches it through the
// glue in runtime/src/mod_glue.h, which holds the mod-context mutex around every call.
//
// The error texts, manifests, configurations and image patches are built (mod_errors.h, manifest.h,
// config.h, bps_patch.h); the context, loading, heap and exports still have stand-ins in pending.cpp
// beside this header that do the least that keeps the runtime's start-up working.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/src/mods/config.h"
#include "runtime/src/mods/manifest.h"
#include "runtime/src/mods/mod_errors.h"
#include "runtime/src/recomp.h"

namespace recomp::mods {

using config::ConfigValue;

struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
};

struct ModLoadErrorDetails {
    std::string mod_id;
    ModLoadError error = ModLoadError::Good;
    std::string error_param;
};

struct ModSummary {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

class ModContext {
public:
    ModContext();
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_folder(const std::filesystem::path& path);
    void register_mod_game(const std::string& mod_game_id);
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mods_folder);
    void apply_mods_config();
    void set_latest_game_mode(const std::string& game_mode_id);

    std::vector<ModSummary> list_mod_summaries(const std::string& mod_game_id) const;
    std::optional<ModSummary> find_mod_summary(const std::string& mod_id) const;
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;
    bool is_dependency_met(size_t mod_index, const std::string& dependency_id) const;

    std::string get_mod_display_name(size_t mod_index) const;
    std::string get_mod_id(size_t mod_index) const;
    std::filesystem::path get_mod_path(size_t mod_index) const;
    Version get_mod_version(size_t mod_index) const;
    std::pair<std::string, std::string> get_mod_import(size_t mod_index, size_t import_index) const;
    ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) const;

    // Loads the enabled mods of the game into game memory from first_address; bytes_used receives
    // the memory their sections took.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game, const std::string& game_mode_id,
                                               uint8_t* rdram, uint32_t first_address, uint32_t& bytes_used);

private:
    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;
    std::string latest_game_mode_;
};

// Options of the MIPS decoder used by the mod code recompiler.
void configure_mips_decoder();

// The mod heap: from address rounded up to 16 to the end of usable game memory.
void init_heap(uint8_t* rdram, uint32_t address);

void register_heap_exports();
void register_config_exports();
void register_hook_exports();

}  // namespace recomp::mods
