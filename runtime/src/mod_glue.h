#pragma once
// The runtime's side of the mod system: the one mod context, the mod folders, opening mods at start,
// loading them before the game runs, and the locked forwarders that mod exports call. Every call into
// the mod context goes through here and holds the mod-context mutex; lock order: the current-game
// mutex may be held when it is taken, never the other way round.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/src/mods/mods.h"
#include "runtime/src/recomp.h"

namespace recomp {

// Start-up, in this order (start_runtime).
void prepare_mod_folders();
void open_mods();
// "Error opening mod %ls: %s (%s)\n" for each failure of the scan.
void report_mod_open_errors(const std::vector<mods::ModOpenErrorDetails>& errors);

// Registration and selection.
void register_mod_game_locked(const std::string& mod_game_id);
void set_latest_game_mode_locked(const std::string& game_mode_id);
std::vector<mods::ModSummary> locked_list_mod_summaries(const std::string& mod_game_id);
bool locked_is_mod_auto_enabled(const mods::ModSummary& summary);

// Loads the game's enabled mods from 0x81000000. On success heap_start is the first free address
// above them; on failure the collected errors are reported and false is returned.
bool load_game_mods(const GameEntry& game, const std::string& game_mode_id, uint8_t* rdram, uint32_t& heap_start);
// "Error loading mods:\n\n" and one line per error.
std::string format_mod_load_errors(const std::vector<mods::ModLoadErrorDetails>& errors);

// Forwarders for the exports that mods call at run time.
std::string locked_get_mod_display_name(size_t mod_index);
std::filesystem::path locked_get_mod_path(size_t mod_index);
std::pair<std::string, std::string> locked_get_mod_import(size_t mod_index, size_t import_index);
int locked_is_dependency_met(size_t mod_index, const std::string& dependency_id);
bool locked_is_mod_enabled(const mods::ModSummary& summary);
mods::ConfigValue locked_get_mod_config_value(size_t mod_index, const std::string& option_id);
Version locked_get_mod_version(size_t mod_index);
std::string locked_get_mod_id(size_t mod_index);

std::filesystem::path get_mods_folder_path();

// First game address of mod code; the mod heap starts here when no mod is loaded.
constexpr uint32_t kModCodeStart = 0x81000000u;

}  // namespace recomp
