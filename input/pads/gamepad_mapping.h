#pragma once
// DirectInput pads through a mapping: which raw button or axis plays each of twelve pad slots.
// Mappings are short texts ("A:1,B:2,...,LT:6+ax4m"), from a mapping learned for a pad model or
// from a built-in profile chosen by vendor id.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/pads/pad_types.h"

namespace zrv::input {

enum PadSlot : unsigned { SlotA = 0, SlotB, SlotX, SlotY, SlotLB, SlotRB, SlotLT, SlotRT, SlotBack, SlotStart, SlotL3, SlotR3 };
constexpr unsigned kPadSlotCount = 12;

struct MappingEntry {
    int32_t button = -1;  // raw button 0..31, -1 none
    int32_t axis = -1;    // raw axis 0..7 (trigger slots only), -1 none
    char mode = 'm';      // 'm' full range, 'M' inverted, 'p' positive half, 'n' negative half
};
using GamepadMapping = std::array<MappingEntry, kPadSlotCount>;

// A DirectInput pad's raw state: the fields of DIJOYSTATE2 that the pad code reads.
struct RawJoyState {
    int32_t lX = 0, lY = 0, lZ = 0, lRx = 0, lRy = 0, lRz = 0;
    int32_t rglSlider[2] = {0, 0};
    uint32_t rgdwPOV[4] = {0, 0, 0, 0};
    uint8_t rgbButtons[128] = {};
};
constexpr unsigned kRawAxisCount = 8;
constexpr unsigned kRawButtonCount = 32;
// Raw axis n in mapping order: X, Y, Z, Rz, Rx, Ry, slider 0, slider 1.
int32_t raw_axis(const RawJoyState& state, unsigned axis);
inline bool raw_button_pressed(const RawJoyState& state, unsigned button) { return (state.rgbButtons[button] & 0x80) != 0; }
// A hat reports hundredths of a degree, or centred: drivers set only the low 16 bits (0x0000FFFF) or
// all 32 of them, so only the low 16 bits count.
inline bool pov_centred(uint32_t pov) { return (pov & 0xFFFF) == 0xFFFF; }

// Built-in profiles by vendor id.
enum GamepadProfile : int32_t { ProfileGeneric = 0, ProfilePlayStation = 1, ProfileNintendo = 2, Profile8BitDo = 3 };
GamepadProfile profile_for_vendor(uint16_t vendor_id);
const char* profile_log_name(int32_t profile);
const char* profile_mapping_text(int32_t profile);

// "dev_%04x_%04x": the configuration key of a pad model.
std::string gamepad_mapping_key(uint16_t vendor_id, uint16_t product_id);

// Text to mapping; parts that do not fit are skipped, unnamed slots stay unmapped. Never fails.
GamepadMapping parse_gamepad_mapping(std::string_view text);
// The canonical text of a mapping ("LT:6+ax4m"), slots without button or axis left out.
std::string format_gamepad_mapping(const GamepadMapping& mapping);

// Raw state through a mapping to the common pad record.
XInputGamepad dinput_state_to_pad(const RawJoyState& state, const GamepadMapping& mapping);

}  // namespace zrv::input
