#include "game/os_library/os_library_lists.h"
#include "shell/os_overrides.h"

namespace zrv::game {

// Library routines whose table entry is the shell's own version: the PIO read comes from the host's
// copy of the cartridge.
FunctionList os_shell_override_entries() {
    static const GameFunction list[] = {
        {0x80074c40, zrv::shell::osPiReadIo_recomp, kReplacement},
    };
    return list;
}

}  // namespace zrv::game
