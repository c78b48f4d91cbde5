/*
 * Keeps the registry of games, the current selection and the project version. Games are registered
 * under their game_id; set_current_game then records the choice and raises game_status, on which
 * wait_for_game_selection sleeps. clear_game_selection lowers it again, so the next wait blocks
 * until another choice.
 */
#include "runtime/src/recomp.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "n64os/src/error_report.h"
#include "runtime/src/mod_glue.h"

namespace recomp {

std::atomic<bool> game_exited{false};

namespace {

std::filesystem::path config_path;
std::mutex game_table_mutex;
std::unordered_map<std::string, GameEntry> game_table;
std::unordered_set<std::string> valid_game_roms;
std::mutex current_game_mutex;
std::optional<std::string> current_game;
std::string current_game_mode;
std::atomic<uint32_t> game_status{0};
Version project_version;

}  // namespace

void set_config_path(const std::filesystem::path& path) { config_path = path; }
std::filesystem::path get_config_path() { return config_path; }

bool register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        n64os::message_box("Game display name was not set.");
        n64os::quick_exit("runtime/src/recomp", 78, "register_game", 1);
    }
    {
        std::lock_guard lock(game_table_mutex);
        // emplace keeps the first entry for a game_id; a repeat is ignored, yet the call still
        // returns true.
        game_table.emplace(entry.game_id, entry);
    }
    if (!entry.mod_game_id.empty()) register_mod_game_locked(entry.mod_game_id);
    return true;
}

std::optional<GameEntry> find_game(const std::string& game_id) {
    std::lock_guard lock(game_table_mutex);
    auto it = game_table.find(game_id);
    if (it == game_table.end()) return std::nullopt;
    return it->second;
}

// Runs fn without taking the table lock, so fn may call find_game. No game may be registered
// during the visit.
void visit_games(void (*fn)(const GameEntry&, void*), void* user) {
    for (const auto& [id, entry] : game_table) fn(entry, user);
}

void set_current_game(const std::string& game_id, const std::string& game_mode) {
    std::lock_guard lock(current_game_mutex);
    current_game_mode = game_mode;
    current_game = game_id;
    // Raised after the id and mode are stored, so a woken thread finds them set; its getters wait
    // for the lock until this function is done.
    game_status.store(1);
    game_status.notify_all();
    set_latest_game_mode_locked(game_mode);
}

std::string get_current_game_id() {
    std::lock_guard lock(current_game_mutex);
    // Throws std::bad_optional_access if no game was ever selected.
    return current_game.value();
}

std::string get_current_game_mode() {
    std::lock_guard lock(current_game_mutex);
    return current_game_mode;
}

void clear_game_selection() {
    // Only the status is reset; the last id and mode stay readable.
    game_status.store(0);
    game_status.notify_all();
}

bool is_game_started() { return game_status.load() != 0; }

void wait_for_game_selection() {
    while (game_status.load() == 0) game_status.wait(0);
}

void mark_valid_rom(const std::string& game_id) { valid_game_roms.insert(game_id); }
bool has_valid_rom(const std::string& game_id) { return valid_game_roms.count(game_id) != 0; }

// Takes three dotted numbers and an optional suffix, kept with its leading - or +: "1.2.3-beta"
// gives 1, 2, 3 and "-beta", while "1.2" and "1.2.3x" fail. out is written only on success.
bool version_from_string(const std::string& text, Version& out) {
    int32_t parts[3] = {0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 3; i++) {
        size_t start = pos;
        uint32_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
            // Tested at each digit, so a long run of digits cannot overflow value.
            if (value > 65535) return false;
            pos++;
        }
        if (pos == start) return false;
        parts[i] = static_cast<int32_t>(value);
        if (i < 2) {
            if (pos >= text.size() || text[pos] != '.') return false;
            pos++;
        }
    }
    std::string suffix;
    if (pos < text.size()) {
        if (text[pos] != '-' && text[pos] != '+') return false;
        suffix = text.substr(pos);
    }
    out.major = parts[0];
    out.minor = parts[1];
    out.patch = parts[2];
    out.suffix = suffix;
    return true;
}

void set_project_version(const Version& v) { project_version = v; }
Version get_project_version() { return project_version; }

}  // namespace recomp
