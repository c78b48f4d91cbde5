#pragma once
// The state of each console port for the shell's input callback. Player 1 is the game window's
// keyboard combined with the first XInput pad that answers, or else DirectInput pad 0; players 2 to
// 4 are an XInput pad of their own, or else the DirectInput pad with their port number; player 2
// also has the numeric keypad.
#include "input/pads/pad_types.h"

namespace zrv::input {

// Port 0.
PadState read_player1();
// Ports 1 to 3 (players 2 to 4).
PadState read_player(int port);

// Player 1's settled XInput user, -1 while none answers.
int player1_xinput_user();
// The XInput user that a port of players 2 to 4 reads: the users other than player 1's, in
// ascending order (with player 1 on user 0, or on none, port n reads user n); -1 above port 3.
int xinput_user_for_port(int port);

// For tests: forgets player 1's user and restarts both keyboard sticks at the host's current time.
void reset_player_input();

}  // namespace zrv::input
