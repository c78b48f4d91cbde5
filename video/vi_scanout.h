#pragma once
// The retrace's picture: the VI registers handed to the kit, the frame scanned out and passed to the
// intruder-frame filter, screenshots taken from it.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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
    uint64_t order_repeats = 0;  // previous frames shown again in display order
};
ScanoutCounters& scanout_counters();

// ZRV_VI_LOG: a line for every change of video mode (not of origin or current line), up to 200.
struct ViLog {
    bool on = false;
    n64os::ViRegisterSnapshot last{};  // origin and v_current zeroed
    int32_t lines = 0;
};
ViLog& vi_log();

// The registers of the retrace being performed.
extern n64os::ViRegisterSnapshot current_vi_regs;

// Display order (60 Hz mode): which completed frame each colour image holds, so that a retrace whose
// buffer holds an older frame than the one shown last shows the previous picture once more instead
// of stepping back in time.
struct DisplayOrder {
    struct CimgSeq {
        uint32_t address = 0;  // 24 bits
        uint64_t seq = 0;      // the last completed frame that drew into it
    };
    static constexpr size_t kMaxCimgs = 8;
    uint64_t frame_seq = 0;
    std::vector<CimgSeq> cimg_seq_table;
    uint64_t last_shown_seq = 0;
    // status without the dither-filter bit, width, h_start, v_start, x_scale, y_scale
    std::array<uint32_t, 6> mode_key{};
    std::vector<uint8_t> prev_frame;
    uint32_t prev_width = 0, prev_height = 0;
    int32_t order_redeliveries = 0;  // since the last real scan-out
};
DisplayOrder& display_order();
// The frame end of a drawn frame: the colour images it set now hold the newest frame.
void number_drawn_frame(const std::vector<uint32_t>& frame_cimgs);
void reset_display_order();

// One kind-1 work item, on the RDP thread.
void vi_scanout(const RdpWorkItem& item);

}  // namespace zrv::video
