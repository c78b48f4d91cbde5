/*
 * Keeps an output handle the process already has; without one, attaches to the parent's console
 * and reopens both standard streams on it.
 */
#include <windows.h>

#include <cstdio>

#include "shell/console.h"

namespace zrv::shell {

bool attach_console() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    bool has_console = out != nullptr && out != INVALID_HANDLE_VALUE;
    if (!has_console && AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Only the reopening of stdout decides the result.
        has_console = std::freopen("CONOUT$", "w", stdout) != nullptr;
        std::freopen("CONOUT$", "w", stderr);
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return has_console;
}

}  // namespace zrv::shell
