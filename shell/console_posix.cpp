/*
 * Tells whether file descriptor 1 is open by asking for its flags.
 */
#include <fcntl.h>

#include <cstdio>

#include "shell/console.h"

namespace zrv::shell {

bool attach_console() {
    const bool has_console = fcntl(1, F_GETFD) != -1;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return has_console;
}

}  // namespace zrv::shell
