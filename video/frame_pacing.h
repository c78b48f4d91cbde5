#pragma once
// The presenter's 60 Hz timeline: every published frame gets a target display time (its place on a
// timeline anchored to the VI times, plus a measured and bounded delivery latency); a queue of at
// most 8 frames; the choice of the frame each presenter pass shows; the display's vblank estimate;
// and the statistics of the end-of-run report. The clock is injected so that tests can drive it.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zrv::video {

using SharedPixels = std::shared_ptr<const std::vector<uint8_t>>;

struct PresentFrame {
    SharedPixels pixels;  // RGBA8, rows top to bottom
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t target_us = 0;
};

constexpr double kFramePeriodUs = 16666.666666666668;
constexpr size_t kMaxQueuedFrames = 8;
constexpr int64_t kLatencyCapUs = 70000;

struct PresenterStats {
    std::atomic<uint64_t> presents{0}, new_frames{0}, repeated{0}, published{0}, dropped{0}, late{0}, lost_vblanks{0};
    // Written by the presenter thread only; the report reads them while it may still run.
    std::atomic<double> interval_sum_ms{0}, interval_max_ms{0};
    std::atomic<double> slack_sum_ms{0}, slack_min_ms{1e9}, slack_max_ms{-1e9};
    std::array<std::atomic<uint64_t>, 6> passes_per_frame{};  // 1 .. 5, 6 or more
    std::array<std::atomic<uint64_t>, 7> delivery{};          // <5, <10, <17, <25, <40, <80, >=80 ms
};

class FramePacer {
public:
    using Clock = int64_t (*)();
    explicit FramePacer(Clock clock);

    // --- producers (any thread) ---
    void set_latency_floor(int64_t floor_us) { latency_floor_us_.store(floor_us); }
    void publish(SharedPixels pixels, uint32_t width, uint32_t height, uint64_t vi_time_us);
    // Publishes the frame published last again with a new VI time; false when there is none.
    bool republish_last(uint64_t vi_time_us);

    // --- the presenter thread's passes ---
    // Before the first pass: the display's nominal refresh period in microseconds.
    void start_passes(double nominal_period_us);
    void set_nominal_period(double nominal_period_us) { nominal_period_us_ = nominal_period_us; }
    // Counts a pass; returns the pass count (the first pass is 1).
    int64_t begin_pass() { return ++pass_count_; }
    // Which frame this pass shows. With v-sync off, no frame means "present nothing"; with v-sync on it
    // means "show the current frame again" (counted as a repeated pass). A taken frame is counted as new.
    std::optional<PresentFrame> choose(bool vsync);
    // After a present: intervals, lost vblanks, the vblank estimate.
    void presented(bool vsync);

    // --- reading ---
    int64_t vblank_estimate_us() const { return vblank_estimate_us_.load(); }
    int64_t last_latency_us() const { return last_latency_us_.load(); }
    double latency_average_us() const;
    double phase_us() const;
    size_t queued() const;
    std::vector<PresentFrame> queue_snapshot() const;
    const PresenterStats& stats() const { return stats_; }
    // The "[present]" report lines.
    void print_report(bool vsync) const;

private:
    Clock clock_;
    mutable std::mutex mutex_;
    // Under the mutex.
    std::deque<PresentFrame> queue_;
    PresentFrame last_frame_;
    uint64_t frame_count_ = 0;
    double phase_ = 0;
    bool phase_set_ = false;
    int drift_count_ = 0;
    double latency_average_ = 20000.0;
    std::atomic<int64_t> latency_floor_us_{17000};
    std::atomic<int64_t> last_latency_us_{0};
    // The presenter thread's own.
    int64_t pass_count_ = 0;
    int64_t hold_until_pass_ = 0;
    int64_t current_frame_passes_ = 0;
    int64_t last_present_us_ = 0;
    bool presented_before_ = false;
    std::array<double, 16> interval_ring_{};
    uint64_t ring_count_ = 0;
    double nominal_period_us_ = kFramePeriodUs;
    std::atomic<int64_t> vblank_estimate_us_{static_cast<int64_t>(kFramePeriodUs)};
    PresenterStats stats_;
};

}  // namespace zrv::video
