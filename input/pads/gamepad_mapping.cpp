/*
 * Translates between mapping text, its parsed form and pad state. A text such as "A:1,LT:6+ax4m"
 * is split into slots, each taking a button number, an axis with a mode, or both; the formatter
 * writes the same grammar back in slot order. The parsed mapping is then applied to a raw joystick
 * state to fill an XInput-style record. Built-in texts chosen by vendor id go through the same
 * parser as learned ones.
 */
#include "input/pads/gamepad_mapping.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zrv::input {

namespace {

struct SlotInfo {
    const char* name;
    uint16_t bit;  // wButtons bit; 0 for the two analog triggers
};
// The position is the slot number: the parser stores by it, and dinput_state_to_pad compares it
// with SlotLT and SlotRT, so the order must match those constants.
constexpr SlotInfo kSlots[kPadSlotCount] = {
    {"A", 0x1000},  {"B", 0x2000},  {"X", 0x4000}, {"Y", 0x8000},    {"LB", 0x0100}, {"RB", 0x0200},
    {"LT", 0},      {"RT", 0},      {"BACK", 0x0020}, {"START", 0x0010}, {"L3", 0x0040}, {"R3", 0x0080},
};

struct ProfileInfo {
    const char* log_name;
    const char* mapping;
};
// Indexed by GamepadProfile value, so a new profile needs its row in enum order and the upper
// bound in the two lookups below raised.
constexpr ProfileInfo kProfiles[] = {
    {"generico", "A:0,B:1,X:2,Y:3,LB:4,RB:5,BACK:6,START:7,L3:8,R3:9"},
    {"PlayStation", "A:1,B:2,X:0,Y:3,LB:4,RB:5,LT:6+ax4m,RT:7+ax5m,BACK:8,START:9,L3:10,R3:11"},
    {"Nintendo", "A:0,B:1,X:2,Y:3,LB:4,RB:5,LT:6,RT:7,BACK:8,START:9,L3:10,R3:11"},
    {"8BitDo/Android", "A:0,B:1,X:3,Y:4,LB:6,RB:7,LT:8,RT:9,BACK:10,START:11,L3:13,R3:14"},
};

// Only the first text is raised to upper case, so the second must already be upper case. Lengths
// must agree too: "L" and "LBX" both differ from "LB".
bool same_name(std::string_view a, const char* b) {
    size_t n = 0;
    for (; b[n] != '\0'; n++) {
        if (n >= a.size()) return false;
        if (std::toupper(static_cast<unsigned char>(a[n])) != b[n]) return false;
    }
    return n == a.size();
}

// The leading decimal number of a text (strtol's reading), 0 when there is none.
long leading_number(std::string_view text) {
    // strtol needs a terminated string, which a view into a longer text does not give. Numbers too
    // large for long saturate, and the callers' range checks then reject them.
    std::string s(text);
    errno = 0;
    return std::strtol(s.c_str(), nullptr, 10);
}

int32_t clamp_stick(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// Combines a button and an axis for one trigger and keeps the larger value, so a pressed button
// gives 255 whatever the axis says. The 64-bit arithmetic lets any int32_t axis value be doubled
// or negated without overflow.
uint8_t trigger_value(const RawJoyState& state, const MappingEntry& e) {
    int64_t value = (e.button >= 0 && raw_button_pressed(state, static_cast<unsigned>(e.button))) ? 255 : 0;
    if (e.axis >= 0) {
        const int64_t v = raw_axis(state, static_cast<unsigned>(e.axis));
        int64_t g;
        // Each mode maps its travel to about 0..65535. 'p' and 'n' use the positive or negative
        // half from centre, 'M' the full range reversed, and 'm' the full range, where -32768
        // gives 0, 0 gives 128 and 32767 gives 255 after the shift.
        switch (e.mode) {
            case 'p': g = 2 * v; break;
            case 'n': g = -2 * v; break;
            case 'M': g = 32767 - v; break;
            default: g = v + 32768; break;
        }
        // The clamp handles both ends: the unused half of 'p' or 'n' is negative and becomes 0,
        // while -32768 in mode 'n' gives 65536 >> 8 = 256 and becomes 255.
        const int64_t t = std::clamp<int64_t>(g >> 8, 0, 255);
        value = std::max(value, t);
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

// Defines the axis numbers used in mapping texts and in the raw view. lRz comes before lRx and
// lRy, so "ax4" means lRx; renumbering would change the meaning of stored mappings.
int32_t raw_axis(const RawJoyState& s, unsigned axis) {
    switch (axis) {
        case 0: return s.lX;
        case 1: return s.lY;
        case 2: return s.lZ;
        case 3: return s.lRz;
        case 4: return s.lRx;
        case 5: return s.lRy;
        case 6: return s.rglSlider[0];
        case 7: return s.rglSlider[1];
        default: return 0;
    }
}

GamepadProfile profile_for_vendor(uint16_t vendor_id) {
    switch (vendor_id) {
        case 0x054C: return ProfilePlayStation;
        case 0x057E: return ProfileNintendo;
        case 0x2DC8: return Profile8BitDo;
        default: return ProfileGeneric;
    }
}

const char* profile_log_name(int32_t profile) {
    return kProfiles[profile >= 0 && profile <= Profile8BitDo ? profile : ProfileGeneric].log_name;
}

const char* profile_mapping_text(int32_t profile) {
    return kProfiles[profile >= 0 && profile <= Profile8BitDo ? profile : ProfileGeneric].mapping;
}

std::string gamepad_mapping_key(uint16_t vendor_id, uint16_t product_id) {
    char key[16];
    // Lower-case, zero-padded hex matters because the learned map is searched by exact text. The
    // key takes 13 characters and a terminator, within the 16 bytes.
    std::snprintf(key, sizeof key, "dev_%04x_%04x", vendor_id, product_id);
    return key;
}

// Lenient by design of the loops: an entry without a colon or with an unknown name is skipped, and
// the rest of the text still counts. When a slot is given twice, a later button replaces the
// earlier button and a later axis the earlier axis.
GamepadMapping parse_gamepad_mapping(std::string_view text) {
    std::string t;
    for (char c : text)
        if (c != ' ' && c != '\t') t += c;

    GamepadMapping mapping{};
    size_t entry_start = 0;
    // The <= lets the last entry through when no comma follows it; the start then becomes size + 1
    // and ends the loop. An empty text makes one pass with an empty entry.
    while (entry_start <= t.size()) {
        size_t entry_end = t.find(',', entry_start);
        if (entry_end == std::string::npos) entry_end = t.size();
        const std::string_view entry = std::string_view(t).substr(entry_start, entry_end - entry_start);
        entry_start = entry_end + 1;

        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = entry.substr(0, colon);
        unsigned slot = kPadSlotCount;
        for (unsigned i = 0; i < kPadSlotCount; i++)
            if (same_name(name, kSlots[i].name)) slot = i;
        if (slot == kPadSlotCount) continue;

        const std::string_view value = entry.substr(colon + 1);
        size_t piece_start = 0;
        while (piece_start <= value.size()) {
            size_t piece_end = value.find('+', piece_start);
            if (piece_end == std::string_view::npos) piece_end = value.size();
            const std::string_view piece = value.substr(piece_start, piece_end - piece_start);
            piece_start = piece_end + 1;
            if (piece.empty()) continue;
            // Pieces of one value write different fields of the same entry: "6+ax4m" sets button
            // 6, then axis 4 with mode 'm'.
            MappingEntry& e = mapping[slot];
            if (piece.size() >= 3 && piece.substr(0, 2) == "ax") {
                // "axa5" would read as axis 0 with mode '5' and "ax-1p" as axis -1: only a digit may
                // follow "ax", and only the four trigger modes may follow the number.
                const char mode = piece.size() > 3 ? piece[3] : 'm';
                if (!std::isdigit(static_cast<unsigned char>(piece[2])) || std::string_view("mMpn").find(mode) == std::string_view::npos) {
                    std::printf("[input] mapeamento \"%.*s\": \"%.*s\" invalido: ignorado\n", static_cast<int>(text.size()),
                                text.data(), static_cast<int>(piece.size()), piece.data());
                    continue;
                }
                // Reading stops at the mode letter, so "4m" gives 4. An axis number out of range
                // stores -1, which the readers take as no axis.
                const long axis = leading_number(piece.substr(2));
                e.axis = (axis >= 0 && axis < static_cast<long>(kRawAxisCount)) ? static_cast<int32_t>(axis) : -1;
                e.mode = mode;
            } else {
                const long button = leading_number(piece);
                e.button = (button >= 0 && button < static_cast<long>(kRawButtonCount)) ? static_cast<int32_t>(button) : -1;
            }
        }
    }
    return mapping;
}

std::string format_gamepad_mapping(const GamepadMapping& mapping) {
    std::string out;
    for (unsigned i = 0; i < kPadSlotCount; i++) {
        const MappingEntry& e = mapping[i];
        std::string value;
        if (e.button >= 0) value = std::to_string(e.button);
        if (e.axis >= 0) {
            if (!value.empty()) value += '+';
            // The mode is written even when it is the default 'm', so "ax4" comes back as "ax4m".
            value += "ax" + std::to_string(e.axis) + e.mode;
        }
        if (value.empty()) continue;
        if (!out.empty()) out += ',';
        out += std::string(kSlots[i].name) + ":" + value;
    }
    return out;
}

// Sticks are wired to fixed axes, left from lX and lY and right from lZ and lRz; only buttons and
// triggers follow the mapping.
XInputGamepad dinput_state_to_pad(const RawJoyState& state, const GamepadMapping& mapping) {
    XInputGamepad pad{};
    // DirectInput's Y axes grow downwards.
    pad.sThumbLX = static_cast<int16_t>(clamp_stick(state.lX));
    // Widened before negating, then clamped: -32768 becomes 32768, which would not fit int16_t,
    // and ends as 32767.
    pad.sThumbLY = static_cast<int16_t>(clamp_stick(-static_cast<int64_t>(state.lY)));
    pad.sThumbRX = static_cast<int16_t>(clamp_stick(state.lZ));
    pad.sThumbRY = static_cast<int16_t>(clamp_stick(-static_cast<int64_t>(state.lRz)));

    uint16_t buttons = 0;
    for (unsigned i = 0; i < kPadSlotCount; i++) {
        const MappingEntry& e = mapping[i];
        // The triggers are analog fields with no bit in wButtons, so they are taken out before the
        // button branch, and a trigger mapped to a button alone still reads 0 or 255.
        if (i == SlotLT) {
            pad.bLeftTrigger = trigger_value(state, e);
        } else if (i == SlotRT) {
            pad.bRightTrigger = trigger_value(state, e);
        } else if (e.button >= 0 && raw_button_pressed(state, static_cast<unsigned>(e.button))) {
            buttons |= kSlots[i].bit;
        }
    }

    // POV in hundredths of a degree; neighbouring ranges overlap by a degree, so diagonals give two bits.
    const uint32_t p = state.rgdwPOV[0];
    // The centred value 0xFFFFFFFF would otherwise pass the p >= 31500 test and read as up.
    if (!pov_centred(p)) {
        // Up spans the wrap at 0, hence the "or". A diagonal of 4500 sets up and right, while 9000
        // sets right alone.
        if (p < 4600 || p >= 31500) buttons |= padbtn::DUp;
        if (p >= 4500 && p < 13600) buttons |= padbtn::DRight;
        if (p >= 13500 && p < 22600) buttons |= padbtn::DDown;
        if (p >= 22500 && p < 31600) buttons |= padbtn::DLeft;
    }
    pad.wButtons = buttons;
    return pad;
}

}  // namespace zrv::input
