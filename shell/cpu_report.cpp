/*
 * Prints the CPU time of the process and its busiest threads, each as a share of one core over the
 * wall time, so a process that keeps two cores busy reads 200%.
 */
#include <algorithm>
#include <cstdio>

#include "shell/system_report.h"

namespace zrv::shell {

void print_cpu_report(std::vector<ThreadCpu> threads, double process_cpu, double wall_seconds,
                      unsigned long logical_processors) {
    std::stable_sort(threads.begin(), threads.end(),
                     [](const ThreadCpu& a, const ThreadCpu& b) { return a.seconds > b.seconds; });
    // A zero or negative wall time gives 0% instead of a division by zero.
    const auto share = [&](double seconds) { return wall_seconds > 0 ? 100.0 * seconds / wall_seconds : 0.0; };
    std::printf("[cpu] processo: %.1f s de CPU em %.1f s de relogio (%.0f%% de um nucleo); %lu processadores logicos\n",
                process_cpu, wall_seconds, share(process_cpu), logical_processors);
    const size_t considered = std::min<size_t>(threads.size(), 14);
    // Threads under 0.05 s are skipped but still use up one of the 14 places.
    for (size_t i = 0; i < considered; i++) {
        if (threads[i].seconds < 0.05) continue;
        std::printf("[cpu]   %-16s %7.2f s  (%3.0f%% de um nucleo)\n", threads[i].name.c_str(), threads[i].seconds,
                    share(threads[i].seconds));
    }
}

}  // namespace zrv::shell
