#pragma once
// The setup screen and the cartridge-image dialogs (Windows only).
#include <optional>
#include <string>

namespace zrv::setup {

// Shows the setup screen over the data folder's configuration; true when the user chose to play. With a
// PNG file the screen renders itself into it instead of waiting for the user.
bool run_setup(const std::string& utf8_data_folder, const std::optional<std::string>& utf8_png_file);
// Explains that the user's own image is needed; true when the user pressed OK.
bool ask_for_rom();
// Open-file dialog for images; the chosen path (UTF-8), empty when cancelled.
std::string choose_rom_file();
// Why the image was rejected (the image check's result code), asking for another file.
void show_rom_error(int result, const std::string& utf8_path);

}  // namespace zrv::setup
