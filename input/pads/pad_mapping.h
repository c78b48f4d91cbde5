#pragma once
// A pad record turned into console buttons and stick through one row of the binding table.
#include "input/pads/pad_types.h"

namespace zrv::input {

// Buttons from the scheme row's bindings plus the fixed START and D-pad, C buttons from the right
// stick, and the left stick with a radial dead zone of 0.2; valid is 1.
PadState map_pad_to_n64(const XInputGamepad& pad, unsigned scheme);

// A pad's state merged over the keyboard's: buttons ORed, the pad stick when it is off centre.
PadState merge_pad_over_keyboard(const PadState& keyboard, const PadState& pad);

}  // namespace zrv::input
