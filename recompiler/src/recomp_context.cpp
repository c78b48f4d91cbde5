/*
 * Fills the lists of a RecompContext together with the name maps that point into them. Each index
 * handed out is the list's size just before the push, so stored indices hold only while entries
 * are appended and not removed or reordered.
 */
#include "recompiler/src/recomp_context.h"

namespace zrv::recompiler {

bool RecompContext::add_dependency(const std::string& name) {
    if (!dependencies_by_name.emplace(name, dependencies.size()).second) return false;
    dependencies.push_back(name);
    // One event map and one import map per dependency, kept parallel to `dependencies`; the other
    // methods index them by dependency.
    dependency_event_maps.emplace_back();
    import_maps.emplace_back();
    return true;
}

void RecompContext::add_import(const std::string& name, size_t dependency_index) {
    import_maps[dependency_index][name] = imports.size();
    imports.push_back({RecompSymbol{name, kSectionImport, 0, true}, dependency_index});
}

bool RecompContext::add_dependency_event(const std::string& name, size_t dependency_index, size_t& event_index) {
    if (dependency_index >= dependencies.size()) return false;
    // emplace leaves a known name alone: with three events stored, a new name gets index 3, and
    // asking again returns 3 without a second push.
    auto [it, added] = dependency_event_maps[dependency_index].emplace(name, dependency_events.size());
    if (added) dependency_events.push_back({dependency_index, name});
    event_index = it->second;
    return true;
}

void RecompContext::add_callback(size_t dependency_event_index, size_t function_index) {
    callbacks.push_back({function_index, dependency_event_index});
}

void RecompContext::add_event(const std::string& name) {
    symbols_by_name[name] = {kSectionEvent, events.size()};
    events.push_back({name, kSectionEvent, 0, true});
}

}  // namespace zrv::recompiler
