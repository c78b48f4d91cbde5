/*
 * Keeps host functions in name-keyed maps, with plain and extended exports apart, so one name may
 * exist in both. Registration fills the maps and the getters only search them. Nothing here locks,
 * so registering must not overlap a lookup on another thread.
 */
#include "runtime/src/exports.h"

#include <unordered_map>

namespace recomp {

namespace {
std::unordered_map<std::string, recomp_func_t*> base_exports;
std::unordered_map<std::string, recomp_ext_func_t*> ext_base_exports;
std::unordered_map<std::string, uint64_t> base_events;  // nothing registers base events here
}  // namespace

// An existing name keeps its first function.
void register_base_export(const std::string& name, recomp_func_t* func) { base_exports.emplace(name, func); }
void register_ext_base_export(const std::string& name, recomp_ext_func_t* func) {
    ext_base_exports.emplace(name, func);
}

recomp_func_t* get_base_export(const std::string& name) {
    auto it = base_exports.find(name);
    return it == base_exports.end() ? nullptr : it->second;
}

recomp_ext_func_t* get_ext_base_export(const std::string& name) {
    auto it = ext_base_exports.find(name);
    return it == ext_base_exports.end() ? nullptr : it->second;
}

int64_t get_base_event_index(const std::string& name) {
    // find rather than operator[], which would insert the missing name and raise num_base_events.
    // The signed result leaves -1 free for "unknown", since 0 is a valid index.
    auto it = base_events.find(name);
    return it == base_events.end() ? -1 : static_cast<int64_t>(it->second);
}

uint64_t num_base_events() { return base_events.size(); }

}  // namespace recomp
