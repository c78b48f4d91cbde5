/*
 * Finds XInputGetState once, trying the library names in order, and reads pads through the stored
 * pointer. load_xinput must have run before xinput_read can succeed; input_init and
 * poll_pad_buttons both call it.
 */
#include "input/pads/xinput_loader.h"

#include <cstdio>

#include "input/pads/dinput_devices.h"
#include "n64os/src/host/host_os.h"

namespace zrv::input {

namespace {

constexpr const wchar_t* kXInputLibraries[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"};

XInputGetStateFn get_state_fn = nullptr;
bool load_tried = false;
bool input_log = false;
XInputOpener opener = open_xinput_library;

}  // namespace

void input_init() {
    input_log = n64os::host::has_env("ZRV_INPUTLOG");
    load_xinput(true);
}

bool input_log_enabled() { return input_log; }

bool load_xinput(bool verbose) {
    // A failure is remembered too, so frequent polling does not search again. A repeat call prints
    // nothing, even when verbose.
    if (get_state_fn != nullptr || load_tried) return get_state_fn != nullptr;
    load_tried = true;
    for (const wchar_t* library : kXInputLibraries) {
        get_state_fn = opener(library);
        if (get_state_fn != nullptr) {
            if (verbose) std::printf("[input] XInput carregado (%ls)\n", library);
            return true;
        }
    }
    if (verbose) std::printf("[input] XInput indisponivel: so teclado\n");
    return false;
}

XInputGetStateFn xinput_get_state() { return get_state_fn; }

bool xinput_read(uint32_t user_index, XInputGamepad* pad) {
    if (get_state_fn == nullptr) return false;
    XInputState state{};
    // *pad is written only on success; a failed read leaves it as it was.
    if (get_state_fn(user_index, &state) != 0) return false;
    if (pad) *pad = state.Gamepad;
    return true;
}

bool poll_pad_buttons(PadButtons* held) {
    if (!load_xinput(false)) return dinput_poll_buttons(held);
    for (uint32_t user = 0; user < kXInputUsers; user++) {
        XInputGamepad pad{};
        if (!xinput_read(user, &pad)) continue;
        if (held) *held = held_buttons(pad);
        return true;
    }
    return dinput_poll_buttons(held);
}

void reset_xinput_loader(XInputOpener new_opener) {
    // Both must be cleared, because load_xinput returns early on either one.
    get_state_fn = nullptr;
    load_tried = false;
    opener = new_opener ? new_opener : open_xinput_library;
}

}  // namespace zrv::input
