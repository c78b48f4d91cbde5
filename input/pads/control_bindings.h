#pragma once
// The configuration's control scheme, custom bindings and learned pad mappings put into effect.
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "input/pads/pad_types.h"

namespace zrv::input {

// The control fields of the settings record, by reference.
struct ControlSettings {
    int32_t scheme = 0;                          // 1 modern, else classic
    const std::string* classic = nullptr;        // kActionCount binding texts, action order
    const std::string* modern = nullptr;         // kActionCount binding texts, action order
    const std::map<std::string, std::string>* gamepad = nullptr;  // device key -> mapping text
};

// Sets the scheme, hands the learned mappings to the DirectInput pads and sets all twelve table
// entries: a valid text binds, anything else gives the default, with a warning line unless the
// text is empty or exactly "default".
void apply_control_bindings(const ControlSettings& controls);

// The same from the shell's settings record (its control_scheme, classic_bindings,
// modern_bindings and gamepad_mappings fields).
template <class SettingsRecord>
void apply_control_bindings(const SettingsRecord& settings)
    requires requires { settings.classic_bindings; settings.gamepad_mappings; }
{
    apply_control_bindings(ControlSettings{settings.control_scheme, std::data(settings.classic_bindings),
                                           std::data(settings.modern_bindings), &settings.gamepad_mappings});
}

}  // namespace zrv::input
