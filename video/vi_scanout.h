#pragma once
// The retrace's picture: the VI registers handed to the kit, the frame scanned out and passed to the
// intruder-frame filter, screenshots taken from it.
#include <atomic>
#include <cstdint>
#include <string>

#include "kit/rdp/rdp.h"
#include "video/rdp_work_queue.h"

namespace zrv::video {

// The kit's scan-out options: every VI stage on unless `vi_off` names it ("aa", "scale", "serrate",
// "dither", "divot", "gamma"); weave instead of upscaling for interlaced fields when asked.
rdp::ScanoutOptions scanout_options(const std::string& vi_off, bool weave);

// The smoothed scan-out cost after a scan-out of d ms: the first sample as it is, then 10 % of the
// way towards d, capped at 100 ms so that one hitch does not dominate.
double next_scanout_cost(double cost_ms, int32_t samples, double d_ms);

struct ScanoutCounters {
    uint64_t vi_ticks = 0;
    std::atomic<uint64_t> scanouts{0};
    double total_scanout_sync_ms = 0, max_scanout_sync_ms = 0;
    double total_scanout_ms = 0, max_scanout_ms = 0;
    double scanout_cost_ms = 0;
    int32_t scanout_cost_samples = 0;
};
ScanoutCounters& scanout_counters();

// ZRV_VI_LOG: a line for every change of video mode (not of origin or current line), up to 200.
struct ViLog {
    bool on = false;
    n64os::ViRegisterSnapshot last{};  // origin and v_current zeroed
    int32_t lines = 0;
};
ViLog& vi_log();

// One kind-1 work item, on the RDP thread.
void vi_scanout(const RdpWorkItem& item);

}  // namespace zrv::video
