#pragma once
// The configuration's control scheme, custom bindings and learned pad mappings put into effect.
#include "shell/settings.h"

namespace zrv::input {

// Sets the scheme, hands the learned mappings to the DirectInput pads and sets all twelve table
// entries: a valid text binds, anything else gives the default, with a warning line unless the
// text is empty or exactly "default". Called after every configuration load.
void apply_control_bindings(const shell::Settings& settings);

}  // namespace zrv::input
