#pragma once
// --setup-shot: the screen renders itself into a PNG file instead of waiting for the player.
#include <string>

namespace zrv::setup {

// Captures the setup window into the PNG file; false when it could not be written.
bool save_setup_shot(void* window, const std::string& utf8_png_path);

}  // namespace zrv::setup
