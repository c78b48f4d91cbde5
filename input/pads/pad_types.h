#pragma once
// The records every part of the pad code shares: the console controller state a read returns, the
// pad buttons that bindings are made of, and the pad record (laid out as XInput's XINPUT_GAMEPAD)
// that XInput fills directly and DirectInput pads are converted into.
#include <cstddef>
#include <cstdint>

namespace zrv::input {

// Console controller button word (the standard controller's layout).
namespace n64btn {
constexpr uint16_t A = 0x8000;
constexpr uint16_t B = 0x4000;
constexpr uint16_t Z = 0x2000;
constexpr uint16_t Start = 0x1000;
constexpr uint16_t DUp = 0x0800;
constexpr uint16_t DDown = 0x0400;
constexpr uint16_t DLeft = 0x0200;
constexpr uint16_t DRight = 0x0100;
constexpr uint16_t L = 0x0020;
constexpr uint16_t R = 0x0010;
constexpr uint16_t CUp = 0x0008;
constexpr uint16_t CDown = 0x0004;
constexpr uint16_t CLeft = 0x0002;
constexpr uint16_t CRight = 0x0001;
}  // namespace n64btn

// The state of one console port as the shell's input callback hands it to the runtime.
struct PadState {
    uint16_t buttons = 0;
    float stick_x = 0.0f;  // -1 full left .. 1 full right
    float stick_y = 0.0f;  // -1 full down .. 1 full up
    uint8_t valid = 0;     // 1 when a pad (XInput or DirectInput) contributed, 0 for the keyboard alone
};

// A mask of pad buttons: XInput's wButtons bits plus one bit per trigger.
using PadButtons = uint32_t;
namespace padbtn {
constexpr PadButtons DUp = 0x0001;
constexpr PadButtons DDown = 0x0002;
constexpr PadButtons DLeft = 0x0004;
constexpr PadButtons DRight = 0x0008;
constexpr PadButtons Start = 0x0010;
constexpr PadButtons Back = 0x0020;
constexpr PadButtons L3 = 0x0040;
constexpr PadButtons R3 = 0x0080;
constexpr PadButtons LB = 0x0100;
constexpr PadButtons RB = 0x0200;
constexpr PadButtons A = 0x1000;
constexpr PadButtons B = 0x2000;
constexpr PadButtons X = 0x4000;
constexpr PadButtons Y = 0x8000;
constexpr PadButtons LT = 0x10000;  // left trigger above 128
constexpr PadButtons RT = 0x20000;  // right trigger above 128
}  // namespace padbtn

// A trigger counts as held from 129 up; 128 is not held.
constexpr uint8_t kTriggerHeldAbove = 128;

// The common pad record, byte for byte XInput's XINPUT_GAMEPAD (stick Y positive = up).
struct XInputGamepad {
    uint16_t wButtons;
    uint8_t bLeftTrigger;
    uint8_t bRightTrigger;
    int16_t sThumbLX;
    int16_t sThumbLY;
    int16_t sThumbRX;
    int16_t sThumbRY;
};
static_assert(sizeof(XInputGamepad) == 12);

// XInput's XINPUT_STATE.
struct XInputState {
    uint32_t dwPacketNumber;
    XInputGamepad Gamepad;
};
static_assert(sizeof(XInputState) == 16 && offsetof(XInputState, Gamepad) == 4);

// The held mask of a pad record: its buttons plus the trigger bits.
inline PadButtons held_buttons(const XInputGamepad& pad) {
    PadButtons held = pad.wButtons;
    if (pad.bLeftTrigger > kTriggerHeldAbove) held |= padbtn::LT;
    if (pad.bRightTrigger > kTriggerHeldAbove) held |= padbtn::RT;
    return held;
}

// Control schemes are rows of the binding table, actions its columns.
constexpr unsigned kSchemeClassic = 0;
constexpr unsigned kSchemeModern = 1;
constexpr unsigned kSchemeCount = 2;

enum ControlAction : unsigned { Accelerate = 0, Brake, SoftBrake, ShiftUp, ShiftDown, Camera };
constexpr unsigned kActionCount = 6;

}  // namespace zrv::input
