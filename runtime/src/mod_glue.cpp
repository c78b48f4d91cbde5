/*
 * Holds the process's one mod context and lets the rest of the runtime reach it through free
 * functions. The locked_ functions each run a single query under the mutex and hand back a result
 * of their own. prepare_mod_folders sets the configuration paths and comes first; open_mods then
 * scans the mods folder, and load_game_mods loads the mods for a chosen game and reports where the
 * heap may start.
 */
#include "runtime/src/mod_glue.h"

#include <cstdio>
#include <mutex>

#include "n64os/src/error_report.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/folders.h"

namespace recomp {

namespace {

// Created while the program initialises its static data, kept for the whole process.
mods::ModContext mod_context;
// Not recursive: a function that takes this mutex must not be called from inside a lambda given to
// locked().
std::mutex mod_context_mutex;

// The plain auto return type drops references, so the caller gets a value, not a reference into
// the context. That value is built before the guard releases the mutex.
template <typename Fn>
auto locked(Fn&& fn) {
    std::lock_guard lock(mod_context_mutex);
    return fn(mod_context);
}

}  // namespace

std::filesystem::path get_mods_folder_path() { return get_config_path() / "mods"; }

// Must run before any other thread uses the mod context, as the two setters at the end take no
// lock. A folder that cannot be created ends the process, so the paths are set only once both
// folders exist.
void prepare_mod_folders() {
    mods::configure_mips_decoder();
    const std::filesystem::path config = get_config_path();
    create_folder_or_exit(get_mods_folder_path());
    create_folder_or_exit(config / "mod_config");
    // No other thread uses the mod context yet.
    mod_context.set_mods_config_path(config / "mods.json");
    mod_context.set_mod_config_folder(config / "mod_config");
}

void report_mod_open_errors(const std::vector<mods::ModOpenErrorDetails>& errors) {
    for (const mods::ModOpenErrorDetails& e : errors) {
        std::printf("Error opening mod %s: %s (%s)\n", n64os::host::path_utf8(e.mod_path).c_str(),
                    mods::mod_open_error_to_string(e.error).c_str(), e.error_param.c_str());
    }
    std::fflush(stdout);
}

void open_mods() {
    // The errors are returned by value, so the printing below happens with the mutex free.
    const std::vector<mods::ModOpenErrorDetails> errors =
        locked([](mods::ModContext& c) { return c.scan_mod_folder(get_mods_folder_path()); });
    report_mod_open_errors(errors);
    mod_context.apply_mods_config();
}

void register_mod_game_locked(const std::string& mod_game_id) {
    locked([&](mods::ModContext& c) { c.register_mod_game(mod_game_id); });
}

void set_latest_game_mode_locked(const std::string& game_mode_id) {
    locked([&](mods::ModContext& c) { c.set_latest_game_mode(game_mode_id); });
}

std::vector<mods::ModSummary> locked_list_mod_summaries(const std::string& mod_game_id) {
    return locked([&](mods::ModContext& c) { return c.list_mod_summaries(mod_game_id); });
}

// Only the id of the summary is used: the answer comes from the context as it is now, even if the
// summary was copied out earlier.
bool locked_is_mod_auto_enabled(const mods::ModSummary& summary) {
    return locked([&](mods::ModContext& c) { return c.is_mod_auto_enabled(summary.mod_id); });
}

// Takes the mutex once per error to look up the display name, so the caller must not hold it. A
// mod without a summary is shown by its id.
std::string format_mod_load_errors(const std::vector<mods::ModLoadErrorDetails>& errors) {
    std::string text = "Error loading mods:\n\n";
    for (const mods::ModLoadErrorDetails& e : errors) {
        const std::optional<mods::ModSummary> summary =
            locked([&](mods::ModContext& c) { return c.find_mod_summary(e.mod_id); });
        text += summary ? summary->display_name : e.mod_id;
        text += ": ";
        text += mods::mod_load_error_to_string(e.error);
        if (!e.error_param.empty()) text += " (" + e.error_param + ")";
        text += "\n";
    }
    return text;
}

bool load_game_mods(const GameEntry& game, const std::string& game_mode_id, uint8_t* rdram, uint32_t& heap_start) {
    uint32_t bytes_used = 0;
    const std::vector<mods::ModLoadErrorDetails> errors = locked(
        [&](mods::ModContext& c) { return c.load_mods(game, game_mode_id, rdram, kModCodeStart, bytes_used); });
    if (!errors.empty()) {
        // Reached after locked() has returned, which matters because formatting the errors takes
        // the mutex again. On this path heap_start keeps the caller's value.
        n64os::message_box(format_mod_load_errors(errors));
        return false;
    }
    // The heap begins right behind the mod code: 0x1000 bytes used give kModCodeStart + 0x1000,
    // and with none used it is kModCodeStart itself.
    heap_start = kModCodeStart + bytes_used;
    return true;
}

std::string locked_get_mod_display_name(size_t mod_index) {
    return locked([&](mods::ModContext& c) { return c.get_mod_display_name(mod_index); });
}

std::filesystem::path locked_get_mod_path(size_t mod_index) {
    return locked([&](mods::ModContext& c) { return c.get_mod_path(mod_index); });
}

std::pair<std::string, std::string> locked_get_mod_import(size_t mod_index, size_t import_index) {
    return locked([&](mods::ModContext& c) { return c.get_mod_import(mod_index, import_index); });
}

int locked_is_dependency_met(size_t mod_index, const std::string& dependency_id) {
    return locked([&](mods::ModContext& c) { return c.is_dependency_met(mod_index, dependency_id); });
}

bool locked_is_mod_enabled(const mods::ModSummary& summary) {
    return locked([&](mods::ModContext& c) { return c.is_mod_enabled(summary.mod_id); });
}

mods::ConfigValue locked_get_mod_config_value(size_t mod_index, const std::string& option_id) {
    return locked([&](mods::ModContext& c) { return c.get_mod_config_value(mod_index, option_id); });
}

Version locked_get_mod_version(size_t mod_index) {
    return locked([&](mods::ModContext& c) { return c.get_mod_version(mod_index); });
}

// The returned string is the caller's own, so it stays valid whatever happens to the context after
// the mutex is released.
std::string locked_get_mod_id(size_t mod_index) {
    return locked([&](mods::ModContext& c) { return c.get_mod_id(mod_index); });
}

}  // namespace recomp
