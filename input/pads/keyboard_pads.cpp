/*
 * Turns held keys into a PadState. A key table gives the button word, and two opposed key pairs
 * give a target of -1, 0 or 1 per axis, which the stick approaches at a limited rate. The stick
 * belongs to the caller and carries its position and last step time from one read to the next, so
 * each player needs a separate one.
 */
#include "input/pads/keyboard_pads.h"

#include <algorithm>
#include <cmath>

#include "input/pads/input_host.h"

namespace zrv::input {

namespace {

// Windows virtual-key codes.
constexpr int kVkReturn = 0x0D;
constexpr int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkDecimal = 0x6E;
constexpr int numpad(int digit) { return kVkNumpad0 + digit; }

struct KeyButton {
    int key;
    uint16_t button;
};

constexpr KeyButton kPlayer1Keys[] = {
    {'X', n64btn::A},      {'C', n64btn::B},    {'Z', n64btn::Z},     {kVkReturn, n64btn::Start},
    {'Q', n64btn::L},      {'E', n64btn::R},    {'W', n64btn::DUp},   {'S', n64btn::DDown},
    {'A', n64btn::DLeft},  {'D', n64btn::DRight}, {'I', n64btn::CUp}, {'K', n64btn::CDown},
    {'J', n64btn::CLeft},  {'L', n64btn::CRight},
};

constexpr KeyButton kPlayer2Keys[] = {
    {numpad(0), n64btn::A},    {kVkDecimal, n64btn::B},   {numpad(9), n64btn::Z},
    {numpad(7), n64btn::Start}, {numpad(1), n64btn::L},   {numpad(3), n64btn::R},
    {numpad(8), n64btn::DUp},  {numpad(2), n64btn::DDown}, {numpad(4), n64btn::DLeft},
    {numpad(6), n64btn::DRight},
};

constexpr float kBuildUpRate = 2.5f;  // per second
constexpr float kReturnRate = 8.0f;   // per second, towards centre or across it
// After a long gap between reads, one step moves at most 0.25 building up or 0.8 returning.
constexpr float kMaxStepSeconds = 0.1f;

// Opposite keys held together cancel to 0, which sends the stick back to centre.
float key_axis(int positive_key, int negative_key) {
    return static_cast<float>(input_key_down(positive_key)) - static_cast<float>(input_key_down(negative_key));
}

float slew(float current, float target, float dt) {
    // The rate is chosen once per step from the starting side: from 0.5 towards -1 with dt 0.05,
    // the step is 0.4 and gives 0.1.
    const float rate = (target == 0.0f || target * current < 0.0f) ? kReturnRate : kBuildUpRate;
    const float step = rate * dt;
    if (std::fabs(target - current) > step) return current + (target > current ? step : -step);
    // Within one step the target is taken exactly, so the stick neither overshoots nor jitters
    // around it.
    return target;
}

template <size_t N>
uint16_t held_keys(const KeyButton (&map)[N]) {
    uint16_t buttons = 0;
    for (const KeyButton& k : map)
        if (input_key_down(k.key)) buttons |= k.button;
    return buttons;
}

}  // namespace

void KeyboardStick::step(float target_x, float target_y, int64_t now_ns) {
    // Only the upper end is limited, so now_ns must not be earlier than previous_ns.
    const float dt = std::min(static_cast<float>(static_cast<double>(now_ns - previous_ns) / 1e9), kMaxStepSeconds);
    previous_ns = now_ns;
    x = slew(x, target_x, dt);
    y = slew(y, target_y, dt);
}

PadState keyboard_player1(KeyboardStick& stick, int64_t now_ns) {
    PadState s;
    s.buttons = held_keys(kPlayer1Keys);
    stick.step(key_axis(kVkRight, kVkLeft), key_axis(kVkUp, kVkDown), now_ns);
    s.stick_x = stick.x;
    s.stick_y = stick.y;
    return s;
}

PadState keyboard_player2(KeyboardStick& stick, int64_t now_ns) {
    PadState s;
    s.buttons = held_keys(kPlayer2Keys);
    stick.step(key_axis(numpad(6), numpad(4)), key_axis(numpad(8), numpad(2)), now_ns);
    s.stick_x = stick.x;
    s.stick_y = stick.y;
    return s;
}

}  // namespace zrv::input
