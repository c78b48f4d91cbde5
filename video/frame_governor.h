#pragma once
// The frame governor: on a machine that cannot draw every frame in time it draws an even fraction of
// them, adapted every eight frames to 78 % of the frame period. A skipped frame still sends every
// state, load and sync command, so the game's timing and DP messages are those of a drawn frame; the
// buffers it would have drawn into are stale, and a retrace showing one shows the last picture again.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zrv::video {

struct FrameGovernor {
    double gov_fraction = 1.0;
    double gov_accum = 1.0;
    double gov_force = 0;  // ZRV_GOV_FORCE
    double frame_cost_ms = 0;
    int32_t frame_cost_samples = 0;
    double scanouts_per_frame = 1.0;
    double interval_ema_ms = 0;
    uint64_t interval_prev_ns = 0;
    bool interval_has_prev = false;
    int32_t gov_frames_since_adjust = 0;
    uint64_t drawn_at_adjust = 0, scanouts_at_adjust = 0;
    uint64_t drawn_frames = 0, skipped_frames = 0, skipped_draw_commands = 0;
    double min_fraction = 1.0;
    double last_logged_fraction = 1.0;
    int32_t gov_logs = 0;
    static constexpr size_t kMaxStale = 8;
    std::vector<uint32_t> stale_cimgs;  // oldest first
    uint64_t stale_ticks = 0;
};
FrameGovernor& frame_governor();
// The starting state, with ZRV_GOV_FORCE from the glue's switches.
void reset_frame_governor();

// At the first command of a frame: true when the frame is to be skipped.
bool governor_skips_frame();

// What the frame end knows of the frame that just completed.
struct FrameEndFacts {
    bool skipped = false;
    const std::vector<uint32_t>* cimgs = nullptr;
    uint64_t frame_start_ns = 0;
    uint64_t now_ns = 0;
    double enqueue_ms = 0;
    double wait_ms = 0;
};
// Frame end bookkeeping: frame interval, stale buffers, display order's numbering, frame cost.
void governor_frame_end(const FrameEndFacts& f);
// The periodic adjustment of the fraction, after the frame end.
void governor_adjust(double log_now);

// A retrace whose origin lies in the first 16 KB of a stale buffer.
bool shows_stale_buffer(uint32_t origin);

}  // namespace zrv::video
