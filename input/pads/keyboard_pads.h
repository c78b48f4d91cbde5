#pragma once
// The fixed keyboard maps of players 1 and 2 and their digital stick, which slews towards the arrow
// (or numeric keypad) direction instead of jumping, so steering by keys is drivable.
#include <cstdint>

#include "input/pads/pad_types.h"

namespace zrv::input {

// One keyboard stick: its current value and the time of its previous step.
struct KeyboardStick {
    float x = 0.0f;
    float y = 0.0f;
    int64_t previous_ns = 0;

    // Moves (x, y) towards the target (each -1, 0 or 1) for the time since the previous step, at
    // most 0.1 s: 2.5 per second building up, 8 per second returning to centre or reversing.
    void step(float target_x, float target_y, int64_t now_ns);
};

// Player 1: letters, Enter and IJKL for buttons; arrows for the stick. Reads the window's keys.
PadState keyboard_player1(KeyboardStick& stick, int64_t now_ns);
// Player 2: the numeric keypad (its 8/2/4/6 drive the D-pad and the stick together).
PadState keyboard_player2(KeyboardStick& stick, int64_t now_ns);

}  // namespace zrv::input
