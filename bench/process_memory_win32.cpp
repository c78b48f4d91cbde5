/*
 * Asks Windows for the process's working set and its peak, both in bytes, and returns zeros if the
 * call fails.
 */
#include <windows.h>

#include <psapi.h>

#include "bench/process_memory.h"

namespace zrv::bench {

ProcessMemory process_memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return {};
    return {counters.WorkingSetSize, counters.PeakWorkingSetSize};
}

}  // namespace zrv::bench
