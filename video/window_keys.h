#pragma once
// The game window's keyboard state, kept by the window procedure.

namespace zrv::video {

// True while the key with this Windows virtual-key code (0 to 255) is held in the game window;
// false for codes above 255.
bool key_down(int virtual_key);

}  // namespace zrv::video
