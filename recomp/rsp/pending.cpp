// Stand-ins for the parts of the translated microcode's host side that are not built yet.
#include <cstring>

#include "n64os/src/pending_report.h"
#include "recomp/rsp/rsp_host.h"
#include "runtime/src/rsp.h"
#include "shell/os_overrides.h"

namespace zrv::rsp {

// No graphics task runs through the microcode yet.
uint64_t lle_task_count() {
    ZRV_PENDING("[pendente] lle_task_count");
    return 0;
}

// Ends the task as a normal break without touching game memory. A frame's task (a main list longer
// than the lone end command of a flush task) reports its display-processor work done, since the
// game's next frame waits for that.
uint32_t zrv_ucode_entry(uint8_t*, uint32_t) {
    ZRV_PENDING("[pendente] zrv_ucode_entry");
    constexpr uint32_t kDataSizeWord = recomp::kDmemTaskSlot + 0x34;
    constexpr uint32_t kFlushTaskBytes = 8;
    uint32_t data_size;
    std::memcpy(&data_size, recomp::dmem + kDataSizeWord, 4);
    if (data_size > kFlushTaskBytes) zrv::shell::send_dp_event();
    return 1;
}

void print_rsp_stats() { ZRV_PENDING("[pendente] print_rsp_stats"); }

}  // namespace zrv::rsp
