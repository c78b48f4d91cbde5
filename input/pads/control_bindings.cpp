/*
 * Puts the loaded input settings into effect in process-wide state: the scheme choice, the learned
 * pad mappings, then the binding table of both schemes. Each action's text is parsed, and a
 * refused text falls back to the built-in default.
 */
#include "input/pads/control_bindings.h"

#include <cstdio>

#include "input/pads/binding_table.h"
#include "input/pads/binding_text.h"
#include "input/pads/dinput_devices.h"
#include "input/pads/scheme_judge.h"

namespace zrv::input {

namespace {

void apply_section(unsigned scheme, const char* section, const shell::BindingTexts& texts) {
    for (unsigned a = 0; a < kActionCount; a++) {
        const std::string& text = texts[a];
        PadButtons mask = 0;
        if (parse_binding(text, &mask)) {
            set_scheme_binding(scheme, a, mask);
            continue;
        }
        // Written even for an empty text, so a reload replaces a custom binding left by the
        // previous load.
        set_scheme_binding(scheme, a, default_binding(scheme, a));
        if (!text.empty() && text != "default")
            std::printf("[input] [controls.%s] %s = \"%s\" invalido: usando o padrao\n", section, action_key(a), text.c_str());
    }
}

}  // namespace

void apply_control_bindings(const shell::Settings& settings) {
    set_modern_scheme_configured(settings.control_scheme == 1);
    set_learned_mappings(settings.gamepad_mappings);
    apply_section(kSchemeClassic, "classic", settings.classic_bindings);
    apply_section(kSchemeModern, "modern", settings.modern_bindings);
}

}  // namespace zrv::input
