// Stand-ins for the setup screen and its dialogs until they are built.
#include "n64os/src/pending_report.h"
#include "setup/setup_screen.h"

namespace zrv::setup {

// No screen yet: as if it was closed without choosing to play.
bool run_setup(const std::string&, const std::optional<std::string>&) {
    ZRV_PENDING("[pendente] run_setup");
    return false;
}

// No dialog yet: as if the user declined.
bool ask_for_rom() {
    ZRV_PENDING("[pendente] ask_for_rom");
    return false;
}

std::string choose_rom_file() {
    ZRV_PENDING("[pendente] choose_rom_file");
    return {};
}

void show_rom_error(int, const std::string&) { ZRV_PENDING("[pendente] show_rom_error"); }

}  // namespace zrv::setup
