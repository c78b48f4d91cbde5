// "mods.json" and the thread that writes it and the stored mod configurations, batching each burst of
// requests into one write a second after the burst ends.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "n64os/src/host/paths.h"
#include "runtime/src/file_backup.h"
#include "runtime/src/mods/bounded_json.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

using nlohmann::json;

namespace {

// A file over the size or nesting limit is read as unparsable, like a damaged one.
bool parse_file(std::ifstream& in, json& out) {
    // A stream that never opened counts as a failed parse, so a missing file and a damaged one
    // take the same fallback path in the caller.
    if (!in.is_open()) return false;
    return parse_bounded_json(read_bounded_text(in), out) == JsonRefusal::None;
}

// An empty array passes, so an empty list is a valid stored state. One item of another type fails
// the whole list: ["a", 3] is refused rather than read as ["a"].
bool all_strings(const json& array) {
    if (!array.is_array()) return false;
    for (const json& item : array) {
        if (!item.is_string()) return false;
    }
    return true;
}

// The quiet time that closes a batch. It restarts with each request taken: requests at 0 s, 0.6 s
// and 1.2 s give one write at about 2.2 s.
constexpr auto kBatchWait = std::chrono::milliseconds(1000);

}  // namespace

// Returns true when the file or its backup parsed, even if it held none of the known keys. A key
// that is absent leaves the caller's value as it was, and ids are added to `enabled` without
// clearing it first.
bool load_mods_config(const std::filesystem::path& path, std::string& game_mode, HashSet& enabled,
                      std::vector<std::string>& order) {
    json document;
    bool parsed = false;
    {
        std::ifstream in(path, std::ios::in | std::ios::binary);
        parsed = parse_file(in, document);
    }
    if (!parsed) {
        // A missing file is the first start, or a write cut short before its replacement: the backup
        // then holds the state. A damaged one is named, since the next save moves it to the backup.
        std::error_code ec;
        const bool present = std::filesystem::exists(path, ec);
        const std::string name = n64os::host::path_utf8(path);
        std::ifstream backup = open_input_backup_file(path, std::ios::in | std::ios::binary);
        const bool backup_present = backup.is_open();
        if (!parse_file(backup, document)) {
            // With neither file present there is nothing to report: that is a first start, and it
            // stays silent.
            if (present || backup_present) {
                std::fprintf(stderr,
                             "[mods] %s ilegível e sem cópia .bak válida: nenhum mod habilitado pelo arquivo, "
                             "ordem de abertura\n",
                             name.c_str());
            }
            return false;
        }
        std::fprintf(stderr, "[mods] %s %s: estado dos mods lido da cópia %s.bak\n", name.c_str(),
                     present ? "ilegível" : "ausente", name.c_str());
    }
    // A root that parses but is not an object, such as [], still returns true with nothing
    // changed, and the backup is not consulted.
    if (document.is_object()) {
        if (auto it = document.find("enabled_mods"); it != document.end() && all_strings(*it)) {
            for (const json& id : *it) enabled.insert(id.get<std::string>());
        }
        // The key's presence alone clears the old order, so a malformed list ends as an empty
        // order, not as the caller's previous one.
        if (auto it = document.find("mod_order"); it != document.end()) {
            order.clear();
            if (all_strings(*it)) {
                for (const json& id : *it) order.push_back(id.get<std::string>());
            }
        }
        if (auto it = document.find("latest_game_mode"); it != document.end()) {
            game_mode = it->is_string() ? it->get<std::string>() : std::string();
        }
    }
    return true;
}

bool save_mods_config(const std::filesystem::path& path, const std::string& game_mode, const HashSet& enabled,
                      const std::vector<std::string>& order) {
    // Each inner pair starts with a string, so nlohmann builds an object here, not an array of
    // arrays. The empty arrays keep both keys in the file when there is nothing to list.
    json document = {{"enabled_mods", json::array()}, {"mod_order", json::array()}, {"latest_game_mode", game_mode}};
    for (const std::string& id : enabled) document["enabled_mods"].push_back(id);
    for (const std::string& id : order) document["mod_order"].push_back(id);
    {
        std::ofstream out = open_output_file_with_backup(path, std::ios::out);
        if (!out.is_open()) return false;
        out << document.dump(4);
        // Buffered text may reach the disk only on close, so a full disk can show up here. The
        // stream is tested after closing, and the finalizing step runs only if every write
        // succeeded.
        out.close();
        if (!out) return false;
    }
    return finalize_output_file_with_backup(path);
}

// The queue item carries no value. The mode is stored under the lock before posting, and the save
// thread reads it under the same lock when it writes.
void ModContext::set_latest_game_mode(const std::string& game_mode_id) {
    {
        std::lock_guard lock(mod_state_mutex_);
        latest_game_mode_ = game_mode_id;
        latest_game_mode_chosen_ = true;
    }
    post(ModConfigSetLatestGamemode{});
}

void ModContext::post(ModConfigQueueItem item) { mod_config_queue_.enqueue(std::move(item)); }

// Does nothing while a thread is held. The thread uses `this`, so the context must stay alive
// until stop_save_thread has joined it.
void ModContext::start_save_thread() {
    if (mod_config_thread_.joinable()) return;
    mod_config_thread_ = std::thread([this] { save_thread_loop(); });
}

// The end item wakes a loop blocked on an empty queue. The join returns after the loop's final
// write, and a second call finds nothing to join.
void ModContext::stop_save_thread() {
    if (!mod_config_thread_.joinable()) return;
    post(ModConfigQueueEnd{});
    mod_config_thread_.join();
}

void ModContext::save_thread_loop() {
    HashSet pending_mods;
    bool pending_file = false;
    bool ending = false;
    // Sorts a request into the pending state. Repeated saves of one mod collapse in the set, and
    // any item that is neither a mod save nor the end marks the main file for writing.
    auto apply = [&](ModConfigQueueItem& item) {
        if (auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&item)) {
            pending_mods.insert(save_mod->mod_id);
        } else if (std::holds_alternative<ModConfigQueueEnd>(item)) {
            ending = true;
        } else {
            pending_file = true;
        }
    };
    while (!ending) {
        ModConfigQueueItem item;
        // Waits without a timeout, so an idle thread costs nothing; the timed wait starts once a
        // first request is in hand.
        mod_config_queue_.wait_dequeue(item);
        apply(item);
        while (!ending && mod_config_queue_.wait_dequeue_timed(item, kBatchWait)) apply(item);

        // What is pending is written even when the thread is ending, so the last second of changes
        // is not lost when the context goes.
        std::vector<std::pair<config::Config, json>> configs;
        HashSet enabled;
        std::vector<std::string> order;
        std::string game_mode;
        std::filesystem::path file;
        {
            // Everything to be written is copied under the locks and written after they are
            // released, so a slow disk does not block threads that need the mod state.
            std::lock_guard state(mod_state_mutex_);
            for (const std::string& id : pending_mods) {
                auto it = opened_mods_by_id_.find(id);
                // A mod may no longer be open by the time its request is handled; its id is then
                // skipped.
                if (it == opened_mods_by_id_.end()) continue;
                // Taken while mod_state_mutex_ is held. Code that needs both must lock in this
                // order, or two threads can deadlock.
                std::lock_guard values(mod_config_mutex_);
                const config::Config& config = opened_mods_[it->second].config;
                configs.emplace_back(config, config.to_json());
            }
            if (pending_file) {
                enabled = enabled_mods_;
                // mod_order_ holds positions in opened_mods_, which mean nothing in another run,
                // so ids are stored: {2, 0} writes the id of mod 2, then that of mod 0.
                for (size_t index : mod_order_) order.push_back(opened_mods_[index].manifest.mod_id);
                game_mode = latest_game_mode_;
                file = mods_config_path_;
            }
        }
        pending_mods.clear();
        for (const auto& [config, document] : configs) config::save_mod_config(config, document);
        if (pending_file) {
            pending_file = false;
            save_mods_config(file, game_mode, enabled, order);
        }
    }
}

}  // namespace recomp::mods
