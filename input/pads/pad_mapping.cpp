/*
 * Converts a pad record to console buttons and stick, then lets a caller merge that with the
 * keyboard's state. The scheme row affects only the bound actions; Start, D-pad and C buttons are
 * fixed.
 */
#include "input/pads/pad_mapping.h"

#include <algorithm>
#include <cmath>

#include "input/pads/binding_table.h"

namespace zrv::input {

namespace {
constexpr int16_t kRightStickThreshold = 13107;  // 40 % of the travel
constexpr float kStickDeadZone = 0.2f;
}  // namespace

PadState map_pad_to_n64(const XInputGamepad& pad, unsigned scheme) {
    PadState out;
    out.valid = 1;
    const PadButtons held = held_buttons(pad);
    // One shared bit is enough, so a binding of several buttons fires on any of them.
    for (unsigned a = 0; a < kActionCount; a++)
        if ((scheme_binding(scheme, a) & held) != 0) out.buttons |= action_console_button(a);

    if (held & padbtn::Start) out.buttons |= n64btn::Start;
    if (held & padbtn::DUp) out.buttons |= n64btn::DUp;
    if (held & padbtn::DDown) out.buttons |= n64btn::DDown;
    if (held & padbtn::DLeft) out.buttons |= n64btn::DLeft;
    if (held & padbtn::DRight) out.buttons |= n64btn::DRight;

    if (pad.sThumbRY > kRightStickThreshold) out.buttons |= n64btn::CUp;
    if (pad.sThumbRY < -kRightStickThreshold) out.buttons |= n64btn::CDown;
    if (pad.sThumbRX < -kRightStickThreshold) out.buttons |= n64btn::CLeft;
    if (pad.sThumbRX > kRightStickThreshold) out.buttons |= n64btn::CRight;

    const float x = static_cast<float>(pad.sThumbLX) / 32767.0f;
    const float y = static_cast<float>(pad.sThumbLY) / 32767.0f;
    const float r = std::sqrt(x * x + y * y);
    if (r > kStickDeadZone) {
        // Rescales the length 0.2..1 to 0..1 and keeps the direction: r = 0.6 gives 0.5, and
        // corners beyond 1 are capped.
        const float s = std::min((r - kStickDeadZone) / (1.0f - kStickDeadZone), 1.0f) / r;
        out.stick_x = x * s;
        out.stick_y = y * s;
    }
    return out;
}

PadState merge_pad_over_keyboard(const PadState& keyboard, const PadState& pad) {
    PadState out;
    out.valid = 1;
    out.buttons = static_cast<uint16_t>(keyboard.buttons | pad.buttons);
    // Exact zero works as the test because the dead zone leaves both axes at 0; x and y come from
    // one source, never mixed.
    const bool pad_stick_off_centre = pad.stick_x != 0.0f || pad.stick_y != 0.0f;
    out.stick_x = pad_stick_off_centre ? pad.stick_x : keyboard.stick_x;
    out.stick_y = pad_stick_off_centre ? pad.stick_y : keyboard.stick_y;
    return out;
}

}  // namespace zrv::input
