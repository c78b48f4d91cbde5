#pragma once
// Which installed family draws a requested one. Each requested family walks its own list of
// look-alikes (with a size factor, since a substitute of another width has to be scaled to fit the
// same space); the answer is logged once and kept for the life of the program.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zrv::setup {

struct FontChoice {
    std::string family;  // UTF-8; empty: the generic sans-serif family
    float factor = 1.0f;
    bool bold = false;
};

class FontResolver {
public:
    using Enumerate = std::function<std::vector<std::string>()>;
    using Log = std::function<void(const std::string& line)>;
    // `enumerate` lists the installed families (asked once, on the first resolution); `hidden` is a
    // ';'-separated list of families to treat as missing, for trying the look-alikes.
    FontResolver(Enumerate enumerate, std::string hidden, Log log);

    const FontChoice& resolve(const std::string& requested);
    // An installed family to stand in where the system offers no generic sans-serif family: the first
    // plain sans-serif one by name, else the first one; empty when nothing is installed.
    std::string generic_stand_in();

private:
    Enumerate enumerate_;
    std::string hidden_;
    Log log_;
    bool enumerated_ = false;
    std::set<std::string> installed_;
    std::map<std::string, FontChoice> cache_;

    void list_installed();
};

// The program's resolver (Windows): the system's families, ZRV_SETUP_HIDE_FONTS, lines on standard
// output.
FontResolver& setup_fonts();

}  // namespace zrv::setup
