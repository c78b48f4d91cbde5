#pragma once
// Counters of the microcode's host side, read by the end-of-run report from another thread.
#include <atomic>
#include <cstdint>

namespace zrv::rsp {

struct RspStats {
    std::atomic<uint64_t> dma_reads{0};
    std::atomic<uint64_t> dma_writes{0};
    std::atomic<uint64_t> imem_dmas_ignored{0};
    std::atomic<uint64_t> sp_interrupts{0};
    std::atomic<uint64_t> sp_breaks_delivered{0};
    std::atomic<uint64_t> rdp_commands{0};
    std::atomic<uint64_t> rdp_bytes{0};
    std::atomic<uint64_t> rdp_opcodes[64]{};
    std::atomic<uint64_t> rdp_unknown_length{0};
    std::atomic<uint64_t> triangles{0};
    std::atomic<uint64_t> triangles_ordered{0};
    std::atomic<uint64_t> triangles_near_screen{0};
    std::atomic<uint64_t> sync_fulls{0};
    std::atomic<uint32_t> dma_log_lines{0};
};
extern RspStats rsp_stats;

// Commands run per opcode byte, stream A and stream B. Plain counters: only the SP Task Thread writes.
extern uint64_t ucode_commands_a[256];
extern uint64_t ucode_commands_b[256];

// Fetch sites of the two streams, as the hook receives them.
constexpr uint32_t kFetchSiteA = 0x111C;
constexpr uint32_t kFetchSiteB = 0x1180;
// Called before each stream command runs.
void ucode_command_hook(uint32_t fetch_site, uint32_t first_word);
// The clock the hook's ZRV_RSP_SLOW_NS wait spins on, in nanoseconds; null restores the
// performance counter. Tests replace it.
using HookClock = int64_t (*)();
void set_hook_clock(HookClock clock);

}  // namespace zrv::rsp
