#pragma once
// The environment switches of the microcode's instruments, read once when the program starts.
#include <cstdint>
#include <string>

namespace zrv::rsp {

struct RspSwitches {
    int32_t dma_log = 0;    // ZRV_DMALOG: 1 logs DMA writes, 2 reads and writes
    int32_t tri_dump = -1;  // ZRV_TRIDUMP: the SYNC_FULL (from 0) whose frame's triangles are dumped
    int64_t slow_ns = 0;    // ZRV_RSP_SLOW_NS: a wait before every microcode command
};

// Tests may change the record; the program only reads it.
extern RspSwitches rsp_switches;

// ZRV_TRIDUMP_DIR, read at each dump: changing it between dumps moves the next one.
std::string tri_dump_folder();

}  // namespace zrv::rsp
