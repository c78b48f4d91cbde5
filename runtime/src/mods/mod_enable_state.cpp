// Which opened mods are enabled, in what order, and which are enabled only because others need them.
#include <algorithm>
#include <numeric>
#include <tuple>

#include "runtime/src/mods/mods.h"

namespace recomp::mods {

// Restores the stored state in a fixed sequence: read the file, rebuild the order, enable the
// mods, start the save thread. The mods must have been opened before, because stored ids that
// match no opened mod are dropped.
void ModContext::apply_mods_config() {
    HashSet enabled;
    std::vector<std::string> order;
    {
        // A game mode chosen before the file is read (the program selects its game before the runtime
        // starts) is this start's and wins over the stored one.
        std::lock_guard lock(mod_state_mutex_);
        std::string stored_mode = latest_game_mode_;
        load_mods_config(mods_config_path_, stored_mode, enabled, order);
        if (!latest_game_mode_chosen_) latest_game_mode_ = std::move(stored_mode);
    }
    const size_t n = opened_mods_.size();
    // Sort keys: an unlisted mod keeps its index, below n, and a listed one gets n plus its place
    // in the stored order. Unlisted mods thus come first. With A, B, C opened and C, A stored, the
    // keys are A=4, B=1, C=3 and the order is B, C, A. Keys are distinct, so the sort needs no tie
    // rule; for an id stored twice the later place counts.
    std::vector<size_t> keys(n);
    std::vector<bool> listed(n, false);
    std::iota(keys.begin(), keys.end(), size_t(0));
    for (size_t i = 0; i < order.size(); ++i) {
        auto it = opened_mods_by_id_.find(order[i]);
        if (it == opened_mods_by_id_.end()) continue;
        keys[it->second] = n + i;
        listed[it->second] = true;
    }
    {
        std::lock_guard lock(mod_state_mutex_);
        mod_order_.resize(n);
        std::iota(mod_order_.begin(), mod_order_.end(), size_t(0));
        std::sort(mod_order_.begin(), mod_order_.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        mod_order_lookup_.assign(n, size_t(-1));
        // Rebuilds the inverse table; the order B, C, A above is {1, 2, 0} and its lookup {2, 0,
        // 1}.
        for (size_t j = 0; j < n; ++j) mod_order_lookup_[mod_order_[j]] = j;
    }
    for (size_t k = 0; k < n; ++k) {
        const ModDescriptor& m = opened_mods_[k].manifest;
        // The manifest default counts only for a mod absent from the stored order: one that is
        // listed but not enabled had been switched off and stays off. No save is queued, as this
        // state was just read. set_mod_enabled takes mod_state_mutex_ itself, so the loop runs
        // after the block above has released it.
        if (enabled.count(m.mod_id) || (m.enabled_by_default && !listed[k])) set_mod_enabled(m.mod_id, true, false);
    }
    start_save_thread();
}

// Collects the required dependencies of the roots, direct and indirect. A root is in the result
// only if something reached needs it. Each id is queued only on first insertion, which ends
// cycles: if A and B need each other, root A gives both. Ids of mods that are not open are kept
// but lead no further.
HashSet ModContext::auto_enabled_closure(const std::vector<std::string>& roots) const {
    HashSet result;
    std::vector<std::string> work = roots;
    while (!work.empty()) {
        std::string id = std::move(work.back());
        work.pop_back();
        auto it = opened_mods_by_id_.find(id);
        if (it == opened_mods_by_id_.end()) continue;
        for (const Dependency& dep : opened_mods_[it->second].manifest.dependencies) {
            if (!dep.optional && result.insert(dep.mod_id).second) work.push_back(dep.mod_id);
        }
    }
    return result;
}

void ModContext::set_mod_enabled(const std::string& mod_id, bool enabled, bool queue_save) {
    {
        std::lock_guard lock(mod_state_mutex_);
        auto it = opened_mods_by_id_.find(mod_id);
        if (it == opened_mods_by_id_.end()) return;
        const ModHandle& mod = opened_mods_[it->second];
        const size_t loaded = loaded_game_index_;
        const bool mods_loaded = loaded != size_t(-1);
        // Once a game's mods are loaded, only a toggleable mod of that game can change; any other
        // request returns here without queuing a save.
        if (mods_loaded) {
            if (!mod.runtime_toggleable) return;
            if (std::find(mod.game_indices.begin(), mod.game_indices.end(), loaded) == mod.game_indices.end()) return;
        }
        // Before loading, only the sets change, since load_mod runs the enabling callbacks later.
        // Callbacks run with mod_state_mutex_ held.
        auto run = [&](const ModHandle& target, bool on) {
            if (!mods_loaded) return;
            for (size_t type : target.content_types) {
                auto callback = on ? content_types_[type].on_enabled : content_types_[type].on_disabled;
                if (callback) callback(*this, target);
            }
        };
        if (enabled) {
            if (enabled_mods_.insert(mod_id).second) {
                run(mod, true);
                HashSet added = auto_enabled_closure({mod_id});
                for (const std::string& id : added) {
                    if (!auto_enabled_mods_.insert(id).second) continue;
                    auto dep = opened_mods_by_id_.find(id);
                    if (dep != opened_mods_by_id_.end()) run(opened_mods_[dep->second], true);
                }
            }
        } else if (enabled_mods_.erase(mod_id) != 0) {
            run(mod, false);
            // The set is recomputed from the mods still enabled, because a dependency may be
            // shared: if A and B both need C, disabling A leaves C in place for B. The disabled
            // mod must already be erased, or its own needs would be counted.
            HashSet rebuilt = auto_enabled_closure({enabled_mods_.begin(), enabled_mods_.end()});
            for (const std::string& id : auto_enabled_mods_) {
                auto dep = opened_mods_by_id_.find(id);
                if (!rebuilt.count(id) && dep != opened_mods_by_id_.end()) run(opened_mods_[dep->second], false);
            }
            auto_enabled_mods_ = std::move(rebuilt);
        }
    }
    // Posted after the lock is released, and also when the mod was already in the requested state.
    if (queue_save) post(ModConfigQueueSave{});
}

ModLoadError ModContext::load_mod(ModHandle& mod, std::string& detail) {
    mod.section_load_addresses.clear();
    // Tuples compare number by number from the left, so 1.10.0 is newer than 1.9.5.
    auto key = [](const Version& v) { return std::tuple(v.major, v.minor, v.patch); };
    const Version& minimum = mod.manifest.minimum_recomp_version;
    if (key(get_project_version()) < key(minimum)) {
        detail = mod_version_to_string(minimum);
        return ModLoadError::NewerVersionRequired;
    }
    for (size_t type : mod.content_types) {
        if (content_types_[type].on_enabled) content_types_[type].on_enabled(*this, mod);
    }
    return ModLoadError::Good;
}

// Returns the first check that fails: 1 when the manifest does not declare the id, 2 when that mod
// is not loaded, 3 when its version is too low, else 0. Optional dependencies are treated alike.
// There is no upper limit: for a needed 1.4.0, 2.0.0 gives 0 and 1.3.9 gives 3.
int ModContext::is_dependency_met(size_t mod_index, const std::string& dependency_id) const {
    const ModDescriptor& m = opened_mods_[mod_index].manifest;
    auto declared = m.dependencies_by_id.find(dependency_id);
    if (declared == m.dependencies_by_id.end()) return 1;
    auto loaded = loaded_mods_by_id_.find(dependency_id);
    if (loaded == loaded_mods_by_id_.end()) return 2;
    const Version& have = opened_mods_[loaded->second].manifest.version;
    const Version& need = m.dependencies[declared->second].version;
    auto key = [](const Version& v) { return std::tuple(v.major, v.minor, v.patch); };
    return key(have) < key(need) ? 3 : 0;
}

}  // namespace recomp::mods
