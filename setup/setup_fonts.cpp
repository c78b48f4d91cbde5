/*
 * Maps a font name asked for by the drawing code to an installed family, with a size factor and a
 * bold flag that make the substitute look similar. resolve is the main path: it answers from the
 * cache, or lists the installed fonts once, takes the first candidate found, logs the outcome and
 * caches it. generic_stand_in picks a family by name from the same installed set.
 */
#include "setup/setup_fonts.h"

#include <cstdio>

namespace zrv::setup {

namespace {

// Order in the lists is preference. The factor is the size relative to the face being replaced, so
// 0.72 asks for 72 percent.
struct Candidate {
    const char* family;
    float factor;
    bool bold;
};

// The title face is narrow and heavy; its stand-ins are wider, so they are drawn smaller, and the
// plain ones bold to keep the weight.
constexpr Candidate kTitleCandidates[] = {
    {"Impact", 1.0f, false},         {"Arial Black", 0.72f, false}, {"Segoe UI Black", 0.78f, false},
    {"Segoe UI", 0.80f, true},       {"Arial", 0.78f, true},        {"Tahoma", 0.78f, true},
};
// Used for any requested name but Impact, so asking for Verdana gives Segoe UI where that is
// installed.
constexpr Candidate kTextCandidates[] = {
    {"Segoe UI", 1.0f, false}, {"Tahoma", 0.97f, false}, {"Arial", 0.95f, false},
    {"Verdana", 0.88f, false}, {"Microsoft Sans Serif", 1.0f, false},
};

template <size_t N>
const Candidate* find_installed(const Candidate (&list)[N], const std::set<std::string>& installed) {
    // Names must match exactly, including case. The result points into a constant table, so it
    // stays valid.
    for (const Candidate& c : list)
        if (installed.count(c.family) != 0) return &c;
    return nullptr;
}

}  // namespace

// Fonts are not enumerated here but on first need, so the enumerate callback must remain usable
// after construction.
FontResolver::FontResolver(Enumerate enumerate, std::string hidden, Log log)
    : enumerate_(std::move(enumerate)), hidden_(std::move(hidden)), log_(std::move(log)) {}

void FontResolver::list_installed() {
    if (enumerated_) return;
    // Set before the callback runs, so an empty result does not cause another enumeration.
    enumerated_ = true;
    for (std::string& name : enumerate_()) installed_.insert(std::move(name));
    size_t start = 0;
    // Removes the names in the semicolon-separated hidden list, which makes them count as not
    // installed. For "Impact;Arial" the passes start at 0 and 7, and the next start, 13, is past
    // the size of 12. Spaces around a name are not trimmed.
    while (start <= hidden_.size()) {
        size_t end = hidden_.find(';', start);
        if (end == std::string::npos) end = hidden_.size();
        installed_.erase(hidden_.substr(start, end - start));
        start = end + 1;
    }
}

std::string FontResolver::generic_stand_in() {
    list_installed();
    // The set is sorted, so the same installed fonts give the same pick: the first name with
    // "Sans" but not "Mono", else the first of the set.
    for (const std::string& name : installed_)
        if (name.find("Sans") != std::string::npos && name.find("Mono") == std::string::npos) return name;
    return installed_.empty() ? std::string() : *installed_.begin();
}

const FontChoice& FontResolver::resolve(const std::string& requested) {
    // A cached name returns before the logging below, so a name is logged on its first request.
    if (auto it = cache_.find(requested); it != cache_.end()) return it->second;
    list_installed();
    const Candidate* found = requested == "Impact" ? find_installed(kTitleCandidates, installed_)
                                                   : find_installed(kTextCandidates, installed_);
    FontChoice choice;
    std::string shown;
    if (found != nullptr) {
        choice = {found->family, found->factor, found->bold};
        shown = choice.family;
    } else if (!installed_.empty()) {
        // This text goes to the log alone; choice keeps its initial values, with no family
        // assigned here.
        shown = "(sans-serif generica)";
    } else {
        // Nothing could be listed at all: let the system find the name itself.
        choice.family = requested;
        shown = requested;
    }
    const bool substitute = found != nullptr && choice.family != requested;
    char line[512];
    // A line too long for the buffer is cut, not overrun.
    std::snprintf(line, sizeof line, "[setup] fonte \"%s\" -> \"%s\"%s\n", requested.c_str(), shown.c_str(),
                  substitute ? " (alternativa)" : "");
    if (log_) log_(line);
    return cache_.emplace(requested, std::move(choice)).first->second;
}

}  // namespace zrv::setup
