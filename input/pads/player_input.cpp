/*
 * Builds each port's state from its keys, if it has a set, and the first pad source that answers,
 * XInput before DirectInput. Which XInput user player 1 settled on is shared state: read_player1
 * updates it, and the other ports work out their own user from it, so they follow a change from
 * their next read. A pad's record goes through the scheme row in force at that moment and is then
 * merged over the keys.
 */
#include "input/pads/player_input.h"

#include <cstdio>

#include "input/pads/dinput_devices.h"
#include "input/pads/input_host.h"
#include "input/pads/keyboard_pads.h"
#include "input/pads/pad_mapping.h"
#include "input/pads/scheme_judge.h"
#include "input/pads/xinput_loader.h"

namespace zrv::input {

namespace {


int player1_user = -1;
KeyboardStick player1_stick{0.0f, 0.0f, input_now_ns()};
KeyboardStick player2_stick;
bool player2_stick_started = false;

// Player 1 keeps the user it found while reads of it succeed, and scans users 0 to 3 again
// within the same read as soon as one fails.
bool read_player1_xinput(XInputGamepad* pad) {
    if (xinput_get_state() == nullptr) return false;
    if (player1_user >= 0 && xinput_read(static_cast<uint32_t>(player1_user), pad)) return true;
    player1_user = -1;
    for (int user = 0; user < kXInputUsers; user++) {
        if (!xinput_read(static_cast<uint32_t>(user), pad)) continue;
        player1_user = user;
        if (input_log_enabled()) std::printf("[input] controle XInput %lu conectado\n", static_cast<unsigned long>(user));
        return true;
    }
    return false;
}

PadState with_pad(const PadState& keyboard, const XInputGamepad& pad) {
    return merge_pad_over_keyboard(keyboard, map_pad_to_n64(pad, modern_scheme_active()));
}

}  // namespace

int player1_xinput_user() { return player1_user; }

int xinput_user_for_port(int port) {
    if (port < 1 || port >= kXInputUsers) return -1;
    // Player 1's pad is never also another player's: one pad must not drive two cars.
    const int taken = player1_user >= 0 ? player1_user : 0;
    // Counts the users left over: with player 1 on user 2, ports 1, 2 and 3 get users 0, 1 and 3.
    int seen = 0;
    for (int user = 0; user < kXInputUsers; user++) {
        if (user == taken) continue;
        if (++seen == port) return user;
    }
    return -1;
}

PadState read_player1() {
    // Stepped on every read, even with a pad connected, so the key stick is current whenever the
    // pad stick is centred.
    const PadState keyboard = keyboard_player1(player1_stick, input_now_ns());
    XInputGamepad pad{};
    if (read_player1_xinput(&pad) || dinput_read_pad(0, &pad)) return with_pad(keyboard, pad);
    return keyboard;
}

PadState read_player(int port) {
    PadState keyboard;
    if (port == 1) {
        const int64_t now = input_now_ns();
        // The first read only sets the start time: dt is then 0 and the stick stays centred.
        if (!player2_stick_started) {
            player2_stick.previous_ns = now;
            player2_stick_started = true;
        }
        keyboard = keyboard_player2(player2_stick, now);
    }
    XInputGamepad pad{};
    const int user = xinput_user_for_port(port);
    if (user >= 0 && xinput_read(static_cast<uint32_t>(user), &pad)) return with_pad(keyboard, pad);
    // A negative port would turn into a huge index in the cast.
    if (port >= 0 && dinput_read_pad(static_cast<size_t>(port), &pad)) return with_pad(keyboard, pad);
    return keyboard;
}

void reset_player_input() {
    player1_user = -1;
    player1_stick = KeyboardStick{0.0f, 0.0f, input_now_ns()};
    player2_stick = KeyboardStick{};
    player2_stick_started = false;
}

}  // namespace zrv::input
