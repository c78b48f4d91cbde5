// Stand-ins for the parts of the host shell that are not built yet; each goes when its real body is built.
#include "n64os/src/pending_report.h"
#include "shell/debug_print.h"
#include "shell/game_memory_base.h"

namespace zrv::shell {

// The game is never started yet: no game memory.
uint8_t* rdram_base() {
    ZRV_PENDING("[pendente] rdram_base");
    return nullptr;
}

void debug_print(uint8_t*, recomp::CpuContext*) { ZRV_PENDING("[pendente] debug_print"); }

}  // namespace zrv::shell
