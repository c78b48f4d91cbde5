#pragma once
// The process's resident memory now and the most it has held, for benchmarks that measure memory.
#include <cstdint>

namespace zrv::bench {

struct ProcessMemory {
    uint64_t resident = 0;  // bytes
    uint64_t peak = 0;      // bytes, since the process started
};
ProcessMemory process_memory();

}  // namespace zrv::bench
