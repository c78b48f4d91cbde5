#pragma once
// The controls page's binding editor: capturing a button from the pad, stepping through the buttons
// with the arrows, clearing, and the text each action's value button shows.
#include <cstdint>
#include <string>

namespace zrv::setup {

// The pad buttons a binding can be made of, in the editor's order (position 1 first; position 0
// stands for no button).
constexpr int kEditorButtonCount = 11;
extern const uint32_t kEditorButtons[kEditorButtonCount];

// Starts capturing the action's binding from the pad (restarting any other capture).
void start_capture(int action);
// One poll of a running capture (timer 1).
void capture_poll();
// Stops a running capture, if any.
void end_capture();
// Backspace or Delete during a capture: the captured action gets no button.
void clear_captured_binding();
// The arrows: the next (+1) or previous (-1) single button, with no button between BACK and A.
void cycle_binding(int action, int direction);
// What the value button of an action of the edited scheme shows.
std::string binding_value_text(int action);

}  // namespace zrv::setup
