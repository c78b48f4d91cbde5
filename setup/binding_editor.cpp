/*
 * Edits which pad buttons each action of the current scheme uses, either by capturing a press or
 * by stepping through a fixed list. A capture lives in the shared SetupState: start_capture starts
 * a timer, capture_poll waits for a release and then a press, and end_capture stops it. Both ways
 * of choosing a button go through bind_alone and mark the scheme as changed.
 */
#include "setup/binding_editor.h"

#include "input/pads/binding_text.h"
#include "input/pads/pad_types.h"
#include "input/pads/xinput_loader.h"
#include "setup/setup_host.h"
#include "setup/setup_state.h"

namespace zrv::setup {

namespace b = input::padbtn;
const uint32_t kEditorButtons[kEditorButtonCount] = {b::A, b::B, b::X, b::Y, b::LB, b::RB, b::LT, b::RT, b::L3, b::R3, b::Back};

namespace {

// With several buttons held, list order decides: A and B together give A.
uint32_t first_editor_button(uint32_t mask) {
    for (uint32_t button : kEditorButtons)
        if (mask & button) return button;
    return 0;
}

// 1..11 for a mask that is exactly one editor button, 0 otherwise.
int editor_position(uint32_t mask) {
    for (int i = 0; i < kEditorButtonCount; i++)
        if (mask == kEditorButtons[i]) return i + 1;
    return 0;
}

// A button belongs to one action of a scheme at a time.
void bind_alone(int action, uint32_t button) {
    SetupState& st = setup_state();
    auto& masks = st.bindings[static_cast<size_t>(st.edit_scheme)];
    // Only this bit is cleared, so an action bound to A + B keeps B when A is taken.
    for (int other = 0; other < kActionCount; other++)
        if (other != action) masks[static_cast<size_t>(other)] &= ~button;
    masks[static_cast<size_t>(action)] = button;
}

}  // namespace

void end_capture() {
    SetupState& st = setup_state();
    // The timer runs only during a capture, so a call with none running leaves it alone.
    if (st.capture_action >= 0) setup_host().stop_timer(kCaptureTimer);
    st.capture_action = -1;
}

void start_capture(int action) {
    SetupState& st = setup_state();
    end_capture();
    st.capture_action = action;
    // Unarmed until a poll sees no listed button held; otherwise the press that opened the capture
    // could be taken as its answer.
    st.capture_armed = 0;
    st.capture_pad_present = input::poll_pad_buttons(nullptr) ? 1 : 0;
    setup_host().start_timer(kCaptureTimer, kPollIntervalMs);
    setup_host().repaint();
}

void capture_poll() {
    SetupState& st = setup_state();
    if (st.capture_action < 0) return;
    input::PadButtons mask = 0;
    const bool present = input::poll_pad_buttons(&mask);
    st.capture_pad_present = present ? 1 : 0;
    if (!present) {
        setup_host().repaint();
        return;
    }
    const uint32_t button = first_editor_button(mask);
    if (!st.capture_armed) {
        // A button already held when the capture began must be let go and pressed again.
        if (button == 0) {
            st.capture_armed = 1;
            setup_host().repaint();
        }
        return;
    }
    if (button == 0) return;
    // Copied first because end_capture resets capture_action to -1.
    const int action = st.capture_action;
    end_capture();
    bind_alone(action, button);
    // The press goes to the scheme being edited now, even if another was shown when the capture
    // began.
    st.bindings_changed[static_cast<size_t>(st.edit_scheme)] = 1;
    setup_host().repaint();
}

void clear_captured_binding() {
    SetupState& st = setup_state();
    if (st.capture_action < 0) return;
    st.bindings[static_cast<size_t>(st.edit_scheme)][static_cast<size_t>(st.capture_action)] = 0;
    st.bindings_changed[static_cast<size_t>(st.edit_scheme)] = 1;
    end_capture();
}

void cycle_binding(int action, int direction) {
    SetupState& st = setup_state();
    const uint32_t mask = st.bindings[static_cast<size_t>(st.edit_scheme)][static_cast<size_t>(action)];
    int position = editor_position(mask);
    // A combination (or a bit the editor does not list) steps to no button first, either way.
    if (mask != 0 && position == 0) position = direction > 0 ? kEditorButtonCount : 1;
    // Position 0 is no button and 1 to 11 are the list. Adding 12 corrects C++'s negative
    // remainder: from 0, a step of -1 gives -1, then 11, which is Back.
    const int next = ((position + direction) % 12 + 12) % 12;
    if (next == 0)
        st.bindings[static_cast<size_t>(st.edit_scheme)][static_cast<size_t>(action)] = 0;
    else
        bind_alone(action, kEditorButtons[next - 1]);
    st.bindings_changed[static_cast<size_t>(st.edit_scheme)] = 1;
}

std::string binding_value_text(int action) {
    const SetupState& st = setup_state();
    if (st.capture_action == action) return st.capture_pad_present ? "APERTE O BOTÃO…" : "SEM CONTROLE: USE ‹ ›";
    const uint32_t mask = st.bindings[static_cast<size_t>(st.edit_scheme)][static_cast<size_t>(action)];
    if (mask == 0) return "SEM BOTÃO";
    std::string text;
    for (uint32_t button : kEditorButtons) {
        if (!(mask & button)) continue;
        if (!text.empty()) text += " + ";
        text += input::button_name(button);
    }
    // A nonzero mask with no listed button shows "?", so it is not mistaken for an empty binding.
    return text.empty() ? "?" : text;
}

}  // namespace zrv::setup
