/*
 * Derives log time from event counts instead of the host's clock, so the time stands still
 * whenever the chosen count does.
 */
#include "shell/log_clocks.h"

#include <algorithm>

#include "n64os/src/log_clock.h"
#include "recomp/rsp/rsp_host.h"
#include "shell/host_counters.h"
#include "shell/options.h"

namespace zrv::shell {

double vi_clock_seconds() { return static_cast<double>(vi_counter.load(std::memory_order_relaxed)) / 60.0; }

double task_clock_seconds() {
    // The larger count drives the clock: counts of 90 and 0 give 3.0 seconds.
    const uint64_t tasks = std::max(zrv::rsp::lle_task_count(), gfx_task_count.load(std::memory_order_relaxed));
    return static_cast<double>(tasks) / 30.0;
}

void install_log_clock() {
    // Tested first because --vi-clock sets both flags.
    if (vi_clock) {
        n64os::set_log_clock_source(vi_clock_seconds);
    } else if (task_clock) {
        n64os::set_log_clock_source(task_clock_seconds);
    } else {
        n64os::set_log_clock_source(nullptr);
    }
}

}  // namespace zrv::shell
