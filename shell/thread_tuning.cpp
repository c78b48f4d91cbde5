// Thread names and the two priority raises that ZRV_NO_PRIO switches off (looked up at every call, so a
// test or a user can turn it on for one run).
#include <cstdio>

#include "n64os/src/host/host_os.h"
#include "shell/system_report.h"

namespace zrv::shell {

void set_thread_name(const std::string& name) { n64os::host::set_current_thread_name(name); }

void raise_thread_priority() {
    if (n64os::host::has_env("ZRV_NO_PRIO")) return;
    n64os::host::set_current_thread_priority(n64os::host::ThreadPriority::AboveNormal);
}

void raise_process_priority() {
    if (n64os::host::has_env("ZRV_NO_PRIO")) return;
    set_process_priority_above_normal();
    std::printf("[perf] processo com prioridade acima do normal; VI no maximo, RSP/graficos/jogo/RDP acima do normal\n");
}

}  // namespace zrv::shell
