/*
 * Turns a control id into a change of the shared SetupState or a call to the host, the binding
 * editor or the pad wizard. setup_command is the dispatcher: simple changes fall through to one
 * repaint at its end, while commands that close the window or hand over to another function return
 * early. A running key capture is ended before a page or scheme switch, so it cannot outlive what
 * it was editing.
 */
#include "setup/setup_commands.h"

#include "input/pads/binding_table.h"
#include "setup/binding_editor.h"
#include "setup/pad_wizard.h"
#include "setup/setup_host.h"
#include "setup/setup_state.h"

namespace zrv::setup {

namespace {

// Without an explicit smoothing choice the shown one follows the mode's own default.
void choose_mode(int32_t mode) {
    SetupState& st = setup_state();
    st.mode = mode;
    // Mode 1 shows sharp and the other mode bilinear, until the user picks a smoothing option and
    // sets filter_explicit.
    if (!st.filter_explicit) st.image_choice[kImageRowSmoothing] = mode == 1 ? kSmoothingSharp : kSmoothingBilinear;
}

void press_shortcut_chip() {
    // 1 records success and 2 failure; the repaint in setup_command follows.
    setup_state().shortcut_state = setup_host().create_desktop_shortcut() ? 1 : 2;
}

void press_ok_or_cancel() {
    SetupState& st = setup_state();
    // On the wizard page this button has to go through cancel_wizard, which also stops the poll
    // timer.
    if (st.page == kPageWizard) {
        cancel_wizard();
        return;
    }
    show_page(kPageMain);
}

}  // namespace

void quit_setup() {
    // With play at 0, finish_setup writes nothing.
    setup_state().play = 0;
    setup_host().close_window();
}

void show_page(int32_t page) {
    SetupState& st = setup_state();
    end_capture();
    st.page = page;
    // The edited scheme is kept apart from the active one, so looking at the other scheme's
    // bindings does not switch the scheme in use.
    if (page == kPageControls) st.edit_scheme = st.scheme;
    setup_host().repaint();
}

void restore_page_defaults() {
    SetupState& st = setup_state();
    if (st.page == kPageImage) {
        // Zero is the first option of a row. Smoothing is the exception, as its default depends on
        // the mode.
        st.image_choice.fill(0);
        st.image_choice[kImageRowSmoothing] = st.mode == 0 ? kSmoothingBilinear : kSmoothingSharp;
        // Smoothing follows the mode again, and write_setup_choices leaves the filter key out.
        st.filter_explicit = 0;
    } else if (st.page == kPageControls) {
        end_capture();
        const unsigned scheme = static_cast<unsigned>(st.edit_scheme);
        for (unsigned action = 0; action < kActionCount; action++)
            st.bindings[scheme][action] = input::default_binding(scheme, action);
        // Marked as changed even if nothing differed, so the defaults get written and replace
        // custom bindings saved earlier.
        st.bindings_changed[scheme] = 1;
    }
    setup_host().repaint();
}

void setup_command(uint32_t id) {
    SetupState& st = setup_state();
    switch (id) {
    case kIdLegacy: choose_mode(0); break;
    case kIdEnhanced: choose_mode(1); break;
    case kIdClassic: st.scheme = 0; break;
    case kIdModern: st.scheme = 1; break;
    case kIdPlay:
        st.play = 1;
        setup_host().close_window();
        return;
    case kIdQuit: quit_setup(); return;
    case kIdImagePage: show_page(kPageImage); return;
    case kIdControlsPage: show_page(kPageControls); return;
    case kIdShortcut: press_shortcut_chip(); break;
    case kIdLogsFolder: setup_host().open_logs_folder(); return;
    case kIdMapPad: start_wizard(); return;
    case kIdWizardSkip:
        // Guards against a skip arriving on another page or after the last step, where advancing
        // would finish a wizard that is not running.
        if (st.page == kPageWizard && st.wizard_step <= kWizardStepCount - 1) wizard_advance();
        break;
    case kIdOkOrCancel: press_ok_or_cancel(); return;
    case kIdPageDefaults: restore_page_defaults(); return;
    case kIdEditClassic:
    case kIdEditModern:
        end_capture();
        st.edit_scheme = id == kIdEditClassic ? 0 : 1;
        break;
    default:
        if (id >= kIdImageRowFirst && id <= kIdImageRowLast) {
            // Id 132 is 32 past the first, so it means row 3, choice 2. Ten ids per row limit a
            // row to ten choices.
            const uint32_t row = (id - kIdImageRowFirst) / 10;
            st.image_choice[row] = static_cast<int32_t>((id - kIdImageRowFirst) % 10);
            if (row == kImageRowSmoothing) st.filter_explicit = 1;
        } else if (id >= kIdCaptureFirst && id < kIdCaptureFirst + kActionCount) {
            // The three action ranges start ten ids apart, so kActionCount must not exceed ten or
            // they would overlap. Id 213 cycles action 3 backwards.
            start_capture(static_cast<int>(id - kIdCaptureFirst));
            return;
        } else if (id >= kIdCycleBackFirst && id < kIdCycleBackFirst + kActionCount) {
            // Ended first so that a pending capture does not compete with the binding being
            // cycled.
            end_capture();
            cycle_binding(static_cast<int>(id - kIdCycleBackFirst), -1);
        } else if (id >= kIdCycleNextFirst && id < kIdCycleNextFirst + kActionCount) {
            end_capture();
            cycle_binding(static_cast<int>(id - kIdCycleNextFirst), +1);
        }
        break;
    }
    setup_host().repaint();
}

}  // namespace zrv::setup
