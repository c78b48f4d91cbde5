/*
 * Translates the screen's numeric choices into configuration text and passes them key by key to
 * the host's update_config. finish_setup is the gate: it runs write_setup_choices when the shared
 * state says play was chosen. Bindings and the smoothing filter are written just when the user
 * changed them, so otherwise this code leaves those keys alone.
 */
#include "setup/setup_choices_write.h"

#include <algorithm>
#include <string>

#include "input/pads/binding_table.h"
#include "input/pads/binding_text.h"
#include "setup/setup_host.h"
#include "setup/setup_state.h"

namespace zrv::setup {

namespace {

// Adds the quotes a TOML string needs; numbers and booleans are passed bare. Nothing is escaped,
// so the text must hold no quote or backslash.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Only a scheme edited on this screen is written; the file keeps "default" for a binding equal to
// the built-in one so that a later change of the defaults reaches it.
void write_scheme_bindings(const SetupState& st, unsigned scheme, const char* section) {
    // Set, among other places, by restore_page_defaults, so restored bindings are written as
    // "default" over earlier custom ones.
    if (!st.bindings_changed[scheme]) return;
    for (unsigned action = 0; action < kActionCount; action++) {
        const uint32_t mask = st.bindings[scheme][action];
        const std::string text = mask == input::default_binding(scheme, action) ? "default" : input::format_binding(mask);
        setup_host().update_config(st.data_folder, section, input::action_key(action), quoted(text));
    }
}

}  // namespace

void write_setup_choices() {
    const SetupState& st = setup_state();
    SetupHost& host = setup_host();
    const auto& choice = st.image_choice;
    auto write = [&](const char* section, const char* key, const std::string& value) {
        host.update_config(st.data_folder, section, key, value);
    };
    write("", "mode", quoted(st.mode == 1 ? "enhanced" : "legacy"));
    write("controls", "scheme", quoted(st.scheme == 1 ? "modern" : "classic"));
    write_scheme_bindings(st, 0, "controls.classic");
    write_scheme_bindings(st, 1, "controls.modern");
    static const char* const kScales[] = {"\"auto\"", "1", "2", "4"};
    // "auto" carries its own quotes because its neighbours are bare numbers. Choice 2 writes 2; a
    // choice above 3 is capped to the last entry, 4.
    write("enhanced", "internal_scale", kScales[std::min(choice[kImageRowResolution], 3)]);
    // The first option, 0, means on here, the reverse of fullscreen below, where 1 means on.
    write("enhanced", "sharp_textures", choice[kImageRowTextures] == 0 ? "true" : "false");
    write("display", "aspect", quoted(choice[kImageRowScreen] == 1 ? "stretch" : "4:3"));
    if (st.filter_explicit) {
        static const char* const kFilters[] = {"sharp", "bilinear", "nearest", "bicubic"};
        write("display", "filter", quoted(kFilters[std::min(choice[kImageRowSmoothing], 3)]));
    }
    write("display", "vsync", quoted(choice[kImageRowVsync] == 1 ? "off" : "on"));
    write("display", "fullscreen", choice[kImageRowOpening] == 1 ? "true" : "false");
}

bool finish_setup() {
    // setup_command sets play to 1 for the play button, and quit_setup sets it to 0.
    if (setup_state().play != 1) return false;
    write_setup_choices();
    return true;
}

}  // namespace zrv::setup
