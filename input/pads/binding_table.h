#pragma once
// The process-wide binding table: per control scheme, the pad buttons that fire each driving action.
// It holds the built-in defaults from its first use until the configuration overwrites entries.
#include "input/pads/pad_types.h"

namespace zrv::input {

// The action's configuration key ("accelerate", "brake", ...); action below kActionCount.
const char* action_key(unsigned action);
// The console button an action drives.
uint16_t action_console_button(unsigned action);

// The built-in default of an action: scheme 0 classic, any other value modern; 0 above the last action.
PadButtons default_binding(unsigned scheme, unsigned action);
// The current table entry; 0 when the scheme is above 1 or the action above 5.
PadButtons scheme_binding(unsigned scheme, unsigned action);
// Writes one table entry (scheme 0 or 1, action below kActionCount).
void set_scheme_binding(unsigned scheme, unsigned action, PadButtons mask);

}  // namespace zrv::input
