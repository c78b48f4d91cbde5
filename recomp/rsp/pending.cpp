// Stand-ins for the parts of the translated microcode's host side that are not built yet.
#include "n64os/src/pending_report.h"
#include "recomp/rsp/rsp_host.h"

namespace zrv::rsp {

// No graphics task runs through the microcode yet.
uint64_t lle_task_count() {
    ZRV_PENDING("[pendente] lle_task_count");
    return 0;
}

// Ends the task as a normal break without touching game memory.
uint32_t zrv_ucode_entry(uint8_t*, uint32_t) {
    ZRV_PENDING("[pendente] zrv_ucode_entry");
    return 1;
}

void print_rsp_stats() { ZRV_PENDING("[pendente] print_rsp_stats"); }

}  // namespace zrv::rsp
