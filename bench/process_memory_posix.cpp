/*
 * Reads /proc/self/status word by word and turns its VmRSS and VmHWM figures from KiB into bytes;
 * a figure not found stays 0.
 */
#include <fstream>
#include <string>

#include "bench/process_memory.h"

namespace zrv::bench {

ProcessMemory process_memory() {
    ProcessMemory memory;
    std::ifstream status("/proc/self/status");
    std::string key;
    uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> kib) memory.resident = kib * 1024;
        else if (key == "VmHWM:" && status >> kib) memory.peak = kib * 1024;
    }
    return memory;
}

}  // namespace zrv::bench
