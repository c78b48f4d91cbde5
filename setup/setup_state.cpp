/*
 * Keeps the setup screen's one record and fills it for a new screen. reset_setup_state clears it,
 * load_setup_choices then turns the configuration into row choices, and open_requested_page may
 * pick another page last. They all change the same static object, so the order matters: a later
 * reset would wipe what was loaded.
 */
#include "setup/setup_state.h"

#include <cstring>

#include "input/pads/binding_table.h"
#include "shell/settings.h"

namespace zrv::setup {

SetupState& setup_state() {
    static SetupState state;
    return state;
}

void reset_setup_state(const std::string& utf8_data_folder) {
    SetupState& st = setup_state();
    // Assigns into the existing object, so references already held to the record stay valid while
    // its fields return to their defaults.
    st = SetupState{};
    st.data_folder = utf8_data_folder;
}

namespace {

int32_t smoothing_choice_of_filter(int32_t filter) {
    switch (filter) {
    case shell::kFilterNearest: return kSmoothingNearest;
    case shell::kFilterSharp: return kSmoothingSharp;
    case shell::kFilterBicubic: return kSmoothingBicubic;
    // Unknown filter values land here too, so the row has a valid choice.
    default: return kSmoothingBilinear;
    }
}

// The file's internal_scale is 0 (automatic), 1, 2 or 4; the row's choices are AUTO, 1x, 2x, 4x.
int32_t resolution_choice_of_scale(int32_t scale) {
    if (scale <= 0) return 0;
    if (scale == 1) return 1;
    if (scale == 2) return 2;
    // A scale of 4 gives choice 3, and so does any other value above 2.
    return 3;
}

}  // namespace

void load_setup_choices(const shell::Settings& settings) {
    SetupState& st = setup_state();
    st.mode = settings.mode == shell::kModeEnhanced ? 1 : 0;
    st.scheme = settings.control_scheme == 1 ? 1 : 0;
    st.image_choice[kImageRowResolution] = resolution_choice_of_scale(settings.internal_scale_file);
    // Inverted: choice 0 means sharp textures are on.
    st.image_choice[kImageRowTextures] = settings.sharp_textures_file ? 0 : 1;
    st.image_choice[kImageRowScreen] = settings.aspect_stretch ? 1 : 0;
    st.image_choice[kImageRowSmoothing] = smoothing_choice_of_filter(settings.filter);
    st.image_choice[kImageRowVsync] = settings.vsync_off ? 1 : 0;
    st.image_choice[kImageRowOpening] = settings.fullscreen ? 1 : 0;
    st.filter_explicit = settings.filter_set ? 1 : 0;
    for (unsigned scheme = 0; scheme < kSchemeCount; scheme++)
        for (unsigned action = 0; action < kActionCount; action++)
            st.bindings[scheme][action] = input::scheme_binding(scheme, action);
}

void open_requested_page(const std::string& value) {
    SetupState& st = setup_state();
    if (value == "image") {
        st.page = kPageImage;
    } else if (value == "controls") {
        st.page = kPageControls;
        // Relies on load_setup_choices having run, since scheme is 0 until then.
        st.edit_scheme = st.scheme;
    } else if (value == "modern") {
        st.page = kPageControls;
        st.edit_scheme = 1;
    } else if (value == "wizard") {
        st.page = kPageWizard;
        st.wizard_step = 3;
        st.wizard_waiting_release = 0;
        st.wizard_device_present = 1;
        static const char kSampleName[] = "Controle de exemplo (VID 2DC8 PID 6012)";
        // sizeof counts the closing NUL, so the copied name ends properly.
        std::memcpy(st.device_name, kSampleName, sizeof kSampleName);
        // One character each, written as such: GCC 12 warns (-Wrestrict) about an inlined copy of a literal.
        for (size_t i = 0; i < 3; i++) st.learned[i].assign(1, static_cast<char>('0' + i));
    }
}

void destroy_setup_state() {
    SetupState& st = setup_state();
    // Swapping with an empty temporary releases the buffer, which clear() need not do.
    std::vector<HitRect>().swap(st.hits);
    for (std::string& entry : st.learned) std::string().swap(entry);
    std::string().swap(st.data_folder);
}

}  // namespace zrv::setup
