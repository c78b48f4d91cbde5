/*
 * Holds the Portuguese wording of the cartridge-image dialogs and builds the refusal message from
 * a result code and a path. The dialog code widens these texts before showing them.
 */
#include "setup/rom_messages.h"

#include "runtime/src/rom.h"

namespace zrv::setup {

const char kDialogTitle[] = "Zarvane - Ryn Build";
const char kAskForRomText[] =
    "Para jogar é preciso o arquivo da ROM do Zarvane (versão dos EUA, \"USA\"), que você mesmo precisa ter.\n\n"
    "O programa não inclui a ROM. Clique em OK e escolha o arquivo (.z64, .v64 ou .n64). Isso só é pedido uma vez: "
    "o programa guarda uma cópia.";
const char kChooseRomTitle[] = "Escolha a ROM do Zarvane (USA)";

// Takes a plain int and casts it to recomp::RomResult; a code without its own case gets the
// general refusal, so the result is not null. The returned literals need no freeing.
const char* rom_refusal_reason(int result) {
    using recomp::RomResult;
    switch (static_cast<RomResult>(result)) {
    case RomResult::Unreadable: return "Não foi possível abrir o arquivo.";
    case RomResult::NotARom: return "Este arquivo não parece ser uma ROM de Nintendo 64.";
    case RomResult::WrongGame: return "Este arquivo é uma ROM de outro jogo. Escolha a ROM do Zarvane.";
    case RomResult::WrongVersion: return "Esta é uma versão diferente do Zarvane. Este programa só funciona com a versão dos EUA (\"USA\").";
    default: return "O arquivo não foi aceito como a ROM do Zarvane (USA).";
    }
}

std::string rom_refusal_text(int result, const std::string& utf8_path) {
    // The reason is made a std::string first because two char pointers cannot be joined with +.
    return std::string(rom_refusal_reason(result)) + "\n\n" + utf8_path + "\n\nTente de novo com outro arquivo.";
}

}  // namespace zrv::setup
