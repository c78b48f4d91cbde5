#pragma once
// The buffer gate: a frame buffer the game has handed to the VI is scanned out before the RDP draws
// into it again. A command list that sets such a buffer as its colour image has the buffer's queued
// scan-out performed first, or waits up to 30 ms for it; when scan-outs keep not coming, the gate
// switches itself off for the run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zrv::video {

struct GateCounters {
    std::atomic<uint64_t> gate_holds{0};      // lists that waited or had a scan-out pulled forward
    std::atomic<uint64_t> early_scanouts{0};  // scan-outs performed ahead of their turn
    std::atomic<uint64_t> gate_timeouts{0};
};
GateCounters& gate_counters();
void reset_gate_counters();

// The wait for a producer's wake-up, with `rdp_mutex` held in `lock`; tests give their own.
using GateWait = void (*)(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit);
void set_gate_wait(GateWait wait);

// An origin that lies within the first 16 KB of a buffer shows that buffer.
inline bool origin_shows(uint32_t origin, uint32_t buffer) { return (origin & 0xFFFFFF) - buffer <= 0x3FFF; }

// Before the records of a command list, on the RDP thread, while the gate is on.
void hold_at_buffer_gate(const std::vector<uint32_t>& words);
// After a scan-out: the origins it showed are no longer pending.
void forget_scanned_origin(uint32_t origin);

}  // namespace zrv::video
