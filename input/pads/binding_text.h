#pragma once
// Bindings as text: button names joined with "+" (or ","), as the configuration file and the setup
// screen write them.
#include <string>
#include <string_view>

#include "input/pads/pad_types.h"

namespace zrv::input {

// The name of a single named button ("LB"), or "?" for anything else (no bit, several bits, START).
const char* button_name(PadButtons mask);
// The named buttons of the mask in format order joined with "+"; "none" when no named bit is set.
std::string format_binding(PadButtons mask);
// True (and *mask written) when the text is a binding, the empty binding ("-", "none") included.
// False for an empty text, "default", unknown names and empty pieces; *mask is then untouched.
bool parse_binding(std::string_view text, PadButtons* mask);

}  // namespace zrv::input
