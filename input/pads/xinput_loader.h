#pragma once
// XInput is looked up at run time, so that a system without it still plays with the keyboard and
// DirectInput pads. This file keeps the resolved XInputGetState and the input-log switch.
#include <cstdint>

#include "input/pads/pad_types.h"

namespace zrv::input {

// XInput serves at most four users (controllers).
constexpr int kXInputUsers = 4;

// XInputGetState: 0 when that user's pad is connected and was read into *state.
using XInputGetStateFn = uint32_t (*)(uint32_t user_index, XInputState* state);
// Loads one library by file name and returns its XInputGetState, or null.
using XInputOpener = XInputGetStateFn (*)(const wchar_t* library);

// Sets the input-log switch from ZRV_INPUTLOG and loads XInput, saying what it found.
void input_init();
// True when XInputGetState is available. Only the first call tries; later calls repeat its answer.
bool load_xinput(bool verbose);
// The resolved XInputGetState, or null.
XInputGetStateFn xinput_get_state();
// Reads one XInput user into *pad; false when XInput is absent or that pad did not answer.
bool xinput_read(uint32_t user_index, XInputGamepad* pad);
// True when the input-log switch is on (ZRV_INPUTLOG exists, even empty).
bool input_log_enabled();

// The buttons held on the first XInput pad that answers, else on DirectInput pad 0; for capturing
// a binding. False when no pad answered (*held then untouched); held may be null.
bool poll_pad_buttons(PadButtons* held);

// The platform's library loader (LoadLibraryW + GetProcAddress on Windows; nothing elsewhere).
XInputGetStateFn open_xinput_library(const wchar_t* library);

// For tests: forget the load so the next load_xinput tries again, through `opener` (null = the
// platform's loader).
void reset_xinput_loader(XInputOpener opener);

}  // namespace zrv::input
