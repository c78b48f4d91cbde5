// SP DMA: rows of bytes between game memory and DMEM, complete on return.
#include <cstdio>

#include "common/game_memory.h"
#include "n64os/src/log_clock.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/rsp_stats.h"
#include "recomp/rsp/rsp_switches.h"

namespace zrv::rsp {

namespace {
constexpr uint32_t kImemBit = 0x1000;
constexpr uint32_t kDramMask = 0xFFFFFF;
constexpr uint32_t kDmaLogLines = 4000;  // for the whole run

// Level 1 logs only DMEM to game memory, level 2 and up both directions, and 0 or less nothing.
void log_dma(uint32_t direction, uint32_t dmem_addr, uint32_t dram_addr, uint32_t row_length, uint32_t rows,
             uint32_t skip) {
    const int32_t level = rsp_switches.dma_log;
    if (level <= 0 || (direction == 0 && level < 2)) return;
    if (rsp_stats.dma_log_lines.load(std::memory_order_relaxed) >= kDmaLogLines) return;
    rsp_stats.dma_log_lines.fetch_add(1, std::memory_order_relaxed);
    std::printf("[dma %7.2fs] tarefa #%llu %s dmem=0x%03X dram=0x%06X linha=0x%X x%u skip=0x%X\n",
                n64os::log_clock_seconds(), static_cast<unsigned long long>(lle_task_count()),
                direction == 0 ? "R" : "W", dmem_addr & 0xFFF, dram_addr & kDramMask, row_length, rows, skip);
}
}  // namespace

void rsp_dma(uint8_t* rdram, uint32_t direction, uint32_t dmem_addr, uint32_t dram_addr, uint32_t length_reg) {
    // There is no instruction memory here: the microcode is host code.
    if (dmem_addr & kImemBit) {
        // Ignored transfers return before the read and write counters and the log, so they appear
        // in this counter alone.
        rsp_stats.imem_dmas_ignored.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    (direction == 0 ? rsp_stats.dma_reads : rsp_stats.dma_writes).fetch_add(1, std::memory_order_relaxed);
    // The low three bits of the length are dropped, so rows run from 8 to 4096 bytes. For
    // 0x01001007 the row is 8 bytes, there are 2 rows and the skip is 16: the second row starts 24
    // bytes after the first in game memory.
    const uint32_t row_length = (length_reg & 0xFF8) + 8;
    const uint32_t rows = ((length_reg >> 12) & 0xFF) + 1;
    const uint32_t skip = length_reg >> 20;
    log_dma(direction, dmem_addr, dram_addr, row_length, rows, skip);
    uint32_t d = dmem_addr & 0xFF8;
    uint32_t g = dram_addr & 0xFFFFF8;
    for (uint32_t row = 0; row < rows; row++) {
        for (uint32_t i = 0; i < row_length; i += 2) {
            // DMEM wraps at 4 KB: a row starting at 0xFF8 continues at 0x000 after 8 bytes. The
            // index stays even, so adding b cannot pass 0xFFF.
            const uint32_t di = (d + i) & 0xFFE;
            const uint32_t gi = recomp::kGameMemoryBase | ((g + i) & kDramMask);
            for (uint32_t b = 0; b < 2; b++) {
                if (direction == 0) dmem_set_u8(di + b, recomp::load_u8(rdram, gi + b));
                else recomp::store_u8(rdram, gi + b, dmem_u8(di + b));
            }
        }
        // The skip applies to game memory only; rows lie back to back in DMEM. g may grow past 24
        // bits here because it is masked at each access.
        d = (d + row_length) & 0xFF8;
        g += row_length + skip;
    }
}

}  // namespace zrv::rsp
