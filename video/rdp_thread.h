#pragma once
// The RDP thread "zrv-rdp": the only thread that drives the kit after start-up. It performs the
// work items in queue order and, at each SYNC_FULL, waits for the kit to finish the frame before the
// game gets its DP message.
#include <atomic>
#include <cstdint>

#include "video/rdp_work_queue.h"

namespace zrv::video {

// Counters read by the end-of-run report from another thread.
struct RdpThreadCounters {
    std::atomic<uint64_t> gpu_commands{0};
    std::atomic<uint64_t> sync_full_count{0};
    double total_gpu_wait_s = 0;
    double max_gpu_wait_s = 0;
    double total_enqueue_ms = 0;
    double max_enqueue_ms = 0;
    uint64_t enqueue_heavy_frames = 0;
    uint64_t rdp_cost_hist[7] = {};
    uint64_t frame_interval_hist[7] = {};
    int32_t hitch_logs = 0;
};
RdpThreadCounters& rdp_thread_counters();

// The clocks the thread reads; tests give their own. Empty members mean the real ones.
struct RdpThreadClocks {
    uint64_t (*now_ns)() = nullptr;
    double (*log_seconds)() = nullptr;
};
void set_rdp_thread_clocks(const RdpThreadClocks& clocks);
// The log clock and the nanosecond clock as the thread reads them.
double rdp_log_seconds();
uint64_t rdp_now_ns();

// The frame the thread is in, for the scan repeat's memo.
struct RdpFrameView {
    bool in_frame = false;
    uint32_t current_cimg = 0;
};
RdpFrameView rdp_frame_view();

// Forgets every frame, counter and diagnostic of the run; the next list reads the switches again.
void reset_rdp_thread_state();

// One work item as the thread performs it.
void perform_work_item(RdpWorkItem& item);

// The thread body: names itself, raises its priority and performs items forever.
[[noreturn]] void rdp_thread_func();

}  // namespace zrv::video
