#pragma once
// The texts of the cartridge-image dialogs.
#include <string>

namespace zrv::setup {

extern const char kDialogTitle[];      // "Zarvane - Ryn Build"
extern const char kAskForRomText[];
extern const char kChooseRomTitle[];
// Why a chosen file was refused, by the image check's result code.
const char* rom_refusal_reason(int result);
// The whole refusal message: reason, the file, and the invitation to try another.
std::string rom_refusal_text(int result, const std::string& utf8_path);

}  // namespace zrv::setup
