#pragma once
// The game window's keyboard state and quit request, kept by the window procedure.

namespace zrv::video {

// True while the key with this Windows virtual-key code (0 to 255) is held in the game window;
// false for codes outside that range.
bool key_down(int virtual_key);

// The window procedure's side: one key pressed or released (codes above 255 are ignored), every
// key released (focus lost), and the quit request (close button or Escape).
void set_key_state(unsigned virtual_key, bool down);
void release_all_keys();
void request_window_quit();

}  // namespace zrv::video
