/*
 * Turns key presses, clicks, pointer moves and timer ticks into commands, page changes and
 * repaints. A key goes first to a running binding capture, otherwise to the handler of the current
 * page. Mouse events look up an id in the hit list left by the last paint, so they follow what is
 * on screen.
 */
#include "setup/setup_input.h"

#include "setup/binding_editor.h"
#include "setup/pad_wizard.h"
#include "setup/setup_commands.h"
#include "setup/setup_host.h"
#include "setup/setup_state.h"

namespace zrv::setup {

namespace {

// "1".."4" on the top row or the numeric keypad: 0..3, else -1.
int digit_of(unsigned key) {
    // The upper bound keeps the result in 0..3: 0x34 gives 3, while 0x35 falls through to -1.
    if (key >= vk::Digit1 && key < vk::Digit1 + 4) return static_cast<int>(key - vk::Digit1);
    if (key >= vk::Numpad1 && key < vk::Numpad1 + 4) return static_cast<int>(key - vk::Numpad1);
    return -1;
}

// While a capture runs only clearing and cancelling it count.
void capture_key(unsigned key) {
    if (key == vk::Back || key == vk::Delete) {
        clear_captured_binding();
    } else if (key == vk::Escape) {
        end_capture();
    } else {
        // Other keys change nothing, so the capture goes on without a repaint.
        return;
    }
    setup_host().repaint();
}

void main_page_key(unsigned key) {
    // The digit is added to kIdLegacy, so the four card commands must have consecutive ids.
    const int digit = digit_of(key);
    if (key == vk::Return)
        setup_command(kIdPlay);
    else if (key == vk::Escape)
        quit_setup();
    else if (digit >= 0)
        setup_command(kIdLegacy + static_cast<uint32_t>(digit));
    else if (key == vk::I)
        show_page(kPageImage);
    else if (key == vk::P)
        show_page(kPageControls);
    else if (key == vk::L)
        setup_host().open_logs_folder();
}

void settings_page_key(unsigned key, bool controls) {
    const int digit = digit_of(key);
    if (key == vk::Back || key == vk::Return || key == vk::Escape)
        show_page(kPageMain);
    else if (controls && digit == 0)
        setup_command(kIdEditClassic);
    else if (controls && digit == 1)
        setup_command(kIdEditModern);
    else if (controls && key == vk::M)
        start_wizard();
}

void wizard_page_key(unsigned key) {
    if ((key == vk::Return || key == vk::Space) && setup_state().wizard_step <= kWizardStepCount - 1)
        wizard_advance();
    else if (key == vk::Escape)
        setup_command(kIdOkOrCancel);
}

}  // namespace

void setup_key_down(unsigned key) {
    const SetupState& st = setup_state();
    // Checked before the page, so Esc ends the capture instead of leaving the page.
    if (st.capture_action >= 0) {
        capture_key(key);
        return;
    }
    switch (st.page) {
    case kPageMain: main_page_key(key); break;
    case kPageImage: settings_page_key(key, false); break;
    case kPageControls: settings_page_key(key, true); break;
    case kPageWizard: wizard_page_key(key); break;
    default: break;
    }
}

int32_t setup_hit_test(float x, float y) {
    const auto& hits = setup_state().hits;
    // Searched from the end because later entries were drawn on top. Right and bottom edges are
    // exclusive.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->x <= x && x < it->x + it->width && it->y <= y && y < it->y + it->height) return it->id;
    return -1;
}

void setup_mouse_move(float x, float y) {
    SetupState& st = setup_state();
    const int32_t id = setup_hit_test(x, y);
    // Movement within one control needs no repaint.
    if (id == st.hover_id) return;
    st.hover_id = id;
    setup_host().repaint();
}

void setup_mouse_leave() {
    setup_state().hover_id = -1;
    setup_host().repaint();
}

void setup_left_click(float x, float y) {
    const int32_t id = setup_hit_test(x, y);
    if (id != -1) {
        setup_command(static_cast<uint32_t>(id));
        return;
    }
    if (setup_state().capture_action >= 0) {
        end_capture();
        setup_host().repaint();
    }
}

void setup_timer(unsigned timer) {
    const SetupState& st = setup_state();
    // A tick already queued when its timer stops can still arrive, so the state is checked too.
    if (timer == kCaptureTimer && st.capture_action >= 0)
        capture_poll();
    else if (timer == kWizardTimer && st.page == kPageWizard)
        wizard_poll();
}

}  // namespace zrv::setup
