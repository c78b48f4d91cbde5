#include "video/frame_governor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "video/glue_switches.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"
#include "video/vi_scanout.h"

namespace zrv::video {

namespace {

constexpr double kMinFraction = 0.34;
constexpr double kBudgetShare = 0.78;
constexpr int32_t kMaxGovLines = 60;

bool governing() { return run_switches.governor && frame_callback != nullptr; }

}  // namespace

FrameGovernor& frame_governor() {
    static FrameGovernor& g = *new FrameGovernor;
    return g;
}

void reset_frame_governor() {
    FrameGovernor& g = frame_governor();
    g = FrameGovernor{};
    g.gov_force = glue_switches().gov_force;
}

bool governor_skips_frame() {
    if (!governing()) return false;
    FrameGovernor& g = frame_governor();
    if (g.gov_force > 0 && g.gov_force < 1) g.gov_fraction = g.gov_force;
    if (g.gov_fraction >= 0.999) {
        g.gov_accum = 1;
        return false;
    }
    g.gov_accum += g.gov_fraction;
    if (g.gov_accum < 1) return true;
    g.gov_accum -= 1;
    return false;
}

void governor_frame_end(const FrameEndFacts& f) {
    FrameGovernor& g = frame_governor();
    if (g.interval_has_prev) {
        const double interval = std::min(static_cast<double>(f.now_ns - g.interval_prev_ns) / 1e6, 200.0);
        g.interval_ema_ms = g.interval_ema_ms == 0 ? interval : g.interval_ema_ms + (interval - g.interval_ema_ms) * 0.1;
    }
    g.interval_prev_ns = f.now_ns;
    g.interval_has_prev = true;

    static const std::vector<uint32_t> kNone;
    const std::vector<uint32_t>& cimgs = f.cimgs ? *f.cimgs : kNone;
    if (f.skipped) {
        ++g.skipped_frames;
        for (uint32_t c : cimgs) {
            if (std::find(g.stale_cimgs.begin(), g.stale_cimgs.end(), c) != g.stale_cimgs.end()) continue;
            if (g.stale_cimgs.size() >= FrameGovernor::kMaxStale) g.stale_cimgs.erase(g.stale_cimgs.begin());
            g.stale_cimgs.push_back(c);
        }
        return;
    }
    ++g.drawn_frames;
    for (uint32_t c : cimgs) g.stale_cimgs.erase(std::remove(g.stale_cimgs.begin(), g.stale_cimgs.end(), c), g.stale_cimgs.end());
    if (run_switches.display_order) number_drawn_frame(cimgs);
    // A wait of under 1.5 ms means the GPU kept up: the CPU time of the lists is the better measure.
    double cost = f.wait_ms >= 1.5 ? static_cast<double>(f.now_ns - f.frame_start_ns) / 1e6 : f.enqueue_ms + f.wait_ms;
    cost = std::min(cost, 2 * run_switches.frame_period_ms);
    g.frame_cost_ms = g.frame_cost_samples == 0 ? cost : g.frame_cost_ms + (cost - g.frame_cost_ms) * 0.12;
    ++g.frame_cost_samples;
}

void governor_adjust(double log_now) {
    FrameGovernor& g = frame_governor();
    if (!governing() || g.gov_force > 0) return;
    const int32_t before = g.gov_frames_since_adjust++;
    if (before < 7 || g.frame_cost_samples < 8 || rdp_thread_counters().sync_full_count.load() < 150) return;
    g.gov_frames_since_adjust = 0;
    const double period = run_switches.frame_period_ms;
    if (g.gov_fraction >= 1 && period * 1.1 > g.interval_ema_ms) return;

    const ScanoutCounters& sc = scanout_counters();
    const uint64_t scans = sc.scanouts.load();
    const uint64_t d_drawn = g.drawn_frames - g.drawn_at_adjust;
    const uint64_t d_scan = scans - g.scanouts_at_adjust;
    g.drawn_at_adjust = g.drawn_frames;
    g.scanouts_at_adjust = scans;
    if (d_drawn > 0) {
        const double r = std::clamp(static_cast<double>(d_scan) / static_cast<double>(d_drawn), 0.5, 2.5);
        g.scanouts_per_frame += (r - g.scanouts_per_frame) * 0.3;
    }
    const double budget = period * kBudgetShare;
    const double need = sc.scanout_cost_ms * g.scanouts_per_frame + g.frame_cost_ms;
    double target = need > 0.01 ? budget / need : 1;
    target = std::clamp(target, kMinFraction, 1.0);
    if (target >= 0.97) target = 1;
    const double old = g.gov_fraction;
    const double now = old > target ? target : std::min(old + 0.05, target);
    g.gov_fraction = now;
    g.min_fraction = std::min(g.min_fraction, now);
    if (std::fabs(now - g.last_logged_fraction) >= 0.1 || (now == 1 && g.last_logged_fraction < 1) ||
        (old >= 1 && now < 1)) {
        if (g.gov_logs++ < kMaxGovLines) {
            std::printf("[gov %7.2fs] desenhando %.0f%% dos quadros (custo do quadro %.1f ms + scanout %.1f ms x %.2f; "
                        "orcamento %.1f ms de %.1f)\n",
                        log_now, now * 100, g.frame_cost_ms, sc.scanout_cost_ms, g.scanouts_per_frame, budget, period);
        }
        g.last_logged_fraction = now;
    }
}

bool shows_stale_buffer(uint32_t origin) {
    FrameGovernor& g = frame_governor();
    const uint32_t o = origin & 0xFFFFFF;
    for (uint32_t s : g.stale_cimgs) {
        if (o - s <= 0x3FFF) return true;
    }
    return false;
}

}  // namespace zrv::video
