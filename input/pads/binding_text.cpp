/*
 * Converts pad-button masks to text and back through one table of names and bits, so parse_binding
 * reads what format_binding writes. Writing walks the table and joins the matching names; reading
 * normalises the text, splits it at separators and looks each piece up. A bit outside the table,
 * such as START, is left out of the written form.
 */
#include "input/pads/binding_text.h"

#include <cctype>

namespace zrv::input {

namespace {

struct NamedButton {
    const char* name;
    PadButtons bit;
};

// Format order: the order format_binding writes names in.
constexpr NamedButton kNamedButtons[] = {
    {"A", padbtn::A},   {"B", padbtn::B},   {"X", padbtn::X},   {"Y", padbtn::Y},
    {"LB", padbtn::LB}, {"RB", padbtn::RB}, {"LT", padbtn::LT}, {"RT", padbtn::RT},
    {"L3", padbtn::L3}, {"R3", padbtn::R3}, {"BACK", padbtn::Back},
};

}  // namespace

const char* button_name(PadButtons mask) {
    for (const NamedButton& b : kNamedButtons)
        if (mask == b.bit) return b.name;
    return "?";
}

std::string format_binding(PadButtons mask) {
    std::string out;
    for (const NamedButton& b : kNamedButtons) {
        if ((mask & b.bit) == 0) continue;
        if (!out.empty()) out += '+';
        out += b.name;
    }
    return out.empty() ? "none" : out;
}

bool parse_binding(std::string_view text, PadButtons* mask) {
    std::string t;
    // Blanks are dropped and letters raised first, so " lb + a" becomes "LB+A" and gives
    // padbtn::LB | padbtn::A.
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (t.empty() || t == "DEFAULT") return false;
    if (t == "-" || t == "NONE") {
        if (mask) *mask = 0;
        return true;
    }
    // Collected locally so that *mask never receives a partial binding: "A+" has an empty last
    // piece and is refused as a whole.
    PadButtons result = 0;
    size_t start = 0;
    while (true) {
        size_t sep = t.find_first_of("+,", start);
        std::string_view piece = std::string_view(t).substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        PadButtons bit = 0;
        for (const NamedButton& b : kNamedButtons)
            if (piece == b.name) bit = b.bit;
        if (bit == 0) return false;  // unknown name or empty piece
        result |= bit;
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    if (mask) *mask = result;
    return true;
}

}  // namespace zrv::input
