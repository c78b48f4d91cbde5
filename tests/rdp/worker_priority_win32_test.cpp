// The kit's ring worker raises itself above normal priority through the program's hook, unless
// ZRV_NO_PRIO is set.
#include <windows.h>

#include <atomic>

#include "n64os/src/host/host_os.h"
#include "shell/system_report.h"
#include "tests/rdp/rdp_commands.h"

namespace {

std::atomic<int> worker_priority{-100};

// What the program installs, plus a look at the priority the worker then has.
void raise_and_record() {
    zrv::shell::raise_thread_priority();
    worker_priority = GetThreadPriority(GetCurrentThread());
}

TEST(RdpWorkerPriority, AboveNormalUnlessNoPrio) {
    rdp::set_worker_start_hook(raise_and_record);
    for (bool no_prio : {false, true}) {
        if (no_prio) {
            n64os::host::set_env("ZRV_NO_PRIO", "1");
        } else {
            n64os::host::unset_env("ZRV_NO_PRIO");
        }
        worker_priority = -100;
        {
            rdp_test::Rig rig;
            rig.run({});  // the worker has started, so its hook has run
        }
        EXPECT_EQ(worker_priority.load(), no_prio ? THREAD_PRIORITY_NORMAL : THREAD_PRIORITY_ABOVE_NORMAL);
    }
    n64os::host::unset_env("ZRV_NO_PRIO");
    rdp::set_worker_start_hook(nullptr);
}

}  // namespace
