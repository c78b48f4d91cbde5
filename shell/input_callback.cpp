/*
 * Answers the runtime's controller polls by merging scripted input, automatic presses and, in play
 * mode, the real devices. get_input builds the state in that order, logs changes and remembers the
 * buttons of port 0. get_device_info uses the same port test, so a port that reports a controller
 * also returns input.
 */
#include "shell/input_callback.h"

#include <cmath>
#include <cstdio>

#include "input/pads/player_input.h"
#include "input/pads/xinput_loader.h"
#include "input/pak/pak_image.h"
#include "n64os/src/log_clock.h"
#include "shell/host_counters.h"
#include "shell/options.h"
#include "shell/timed_input.h"

namespace zrv::shell {

namespace {

constexpr int kPorts = 4;
constexpr float kLoggedStickStep = 0.25f;

InputDevices devices{zrv::input::read_player1, zrv::input::read_player};

// The last values the input log printed, per port.
struct LoggedInput {
    uint16_t buttons = 0;
    float x = 0;
    float y = 0;
};
// Holds what was last printed, not what was last polled, so slow drift adds up: from 0.00, polls
// of 0.10 and 0.20 stay silent and 0.30 prints.
LoggedInput logged[kPorts];

// The port is also checked against kPorts, which keeps the index into logged within bounds
// whatever host_player_count says.
bool port_has_controller(int port) { return port >= 0 && port < host_player_count && port < kPorts; }

bool moved(float now, float before) { return std::fabs(now - before) > kLoggedStickStep; }

// The buttons are the device's own, while x and y are the merged stick, so scripted stick movement
// shows up here but scripted buttons do not.
void log_port0(const zrv::input::PadState& device, float x, float y) {
    LoggedInput& last = logged[0];
    if (device.buttons == last.buttons && !moved(x, last.x) && !moved(y, last.y)) return;
    std::printf("[input %7.2fs] botoes=%04X analogico=(%.2f, %.2f)%s\n", n64os::log_clock_seconds(), device.buttons, x, y,
                device.valid ? " [controle]" : "");
    last = {device.buttons, x, y};
}

void log_other_port(int port, const zrv::input::PadState& device) {
    LoggedInput& last = logged[port];
    if (device.buttons == last.buttons && !moved(device.stick_x, last.x) && !moved(device.stick_y, last.y)) return;
    std::printf("[input%d %7.2fs] botoes=%04X analogico=(%.2f, %.2f)\n", port + 1, n64os::log_clock_seconds(), device.buttons,
                device.stick_x, device.stick_y);
    last = {device.buttons, device.stick_x, device.stick_y};
}

}  // namespace

void set_input_devices(const InputDevices& d) {
    // A null reader restores the default one, so get_input can call both pointers without a check.
    devices.player1 = d.player1 ? d.player1 : zrv::input::read_player1;
    devices.player = d.player ? d.player : zrv::input::read_player;
}

bool get_input(int port, uint16_t* buttons_out, float* x_out, float* y_out) {
    // The outputs are left untouched when the port has no controller.
    if (!port_has_controller(port)) return false;
    const double t = n64os::log_clock_seconds();
    if (port == 0) {
        // Tied to port 0, so that polls of the other ports do not run the pokes; skipped while
        // game memory does not exist yet.
        if (uint8_t* rdram = rdram_base_ptr.load(std::memory_order_acquire)) apply_due_pokes(rdram, t);
    }
    const ScriptedPad scripted = scripted_state(port, t);
    uint16_t buttons = scripted.buttons;
    float x = scripted.x;
    float y = scripted.y;
    if (port == 0 && autopress) buttons |= autopress_buttons(t);
    if (play_mode) {
        const zrv::input::PadState device = port == 0 ? devices.player1() : devices.player(port);
        buttons |= device.buttons;
        // Buttons add up, but the stick is replaced as a whole, and only when the device's is off
        // centre. A resting pad leaves the scripted stick in force.
        if (device.stick_x != 0.0f || device.stick_y != 0.0f) {
            x = device.stick_x;
            y = device.stick_y;
        }
        if (zrv::input::input_log_enabled()) {
            if (port == 0) {
                log_port0(device, x, y);
            } else {
                log_other_port(port, device);
            }
        }
    }
    if (port == 0) player1_buttons.exchange(buttons);
    *buttons_out = buttons;
    *x_out = x;
    *y_out = y;
    return true;
}

uint64_t get_device_info(int port) {
    if (!port_has_controller(port)) return 0;
    const uint64_t accessory = port == 0 && zrv::pak::pak_present() ? kAccessoryControllerPak : 0;
    // The accessory goes in the upper 32 bits and the controller type in the lower; only port 0
    // can report a pak.
    return (accessory << 32) | kDeviceController;
}

}  // namespace zrv::shell
