#include "video/frame_pacing.h"

#include <algorithm>
#include <cstdio>

namespace zrv::video {

namespace {

size_t delivery_bucket(double delay_ms) {
    static constexpr double kLimits[] = {5, 10, 17, 25, 40, 80};
    size_t i = 0;
    while (i < 6 && !(delay_ms < kLimits[i])) i++;
    return i;
}

}  // namespace

FramePacer::FramePacer(Clock clock) : clock_(clock) {}

void FramePacer::publish(SharedPixels pixels, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last_frame_ = {pixels, width, height, 0};
        const uint64_t n = ++frame_count_;
        const double place = static_cast<double>(n) * kFramePeriodUs;
        const double sample = static_cast<double>(vi_time_us) - place;
        // The phase follows the earliest VI time seen at once, later ones only by a slow pull, unless
        // they stay more than 12.5 ms late for 30 frames in a row (the game's timing really moved).
        if (!phase_set_) {
            phase_ = sample;
            phase_set_ = true;
        } else if (sample < phase_) {
            phase_ = sample;
            drift_count_ = 0;
        } else {
            phase_ += (sample - phase_) * 0.001;
            if (sample - phase_ > 12500.0) {
                const bool long_drift = drift_count_ > 28;
                drift_count_++;
                if (long_drift) {
                    phase_ = sample;
                    drift_count_ = 0;
                }
            } else {
                drift_count_ = 0;
            }
        }
        // Delivery latency: rises at once, falls by 1 % of the difference per frame.
        const double delay = static_cast<double>(clock_() - static_cast<int64_t>(vi_time_us));
        if (latency_average_ < delay) {
            latency_average_ = delay;
        } else {
            latency_average_ -= (latency_average_ - delay) * 0.01;
        }
        int64_t latency = static_cast<int64_t>(latency_average_) + 5000;
        latency = std::max(latency, latency_floor_us_.load());
        latency = std::min(latency, kLatencyCapUs);
        last_latency_us_.store(latency);
        const int64_t target = latency + static_cast<int64_t>(place + phase_);
        queue_.push_back({std::move(pixels), width, height, target});
        if (queue_.size() > kMaxQueuedFrames) {
            queue_.pop_front();
            stats_.dropped++;
        }
    }
    const double delay_ms = static_cast<double>(clock_() - static_cast<int64_t>(vi_time_us)) / 1000.0;
    stats_.delivery[delivery_bucket(delay_ms)]++;
    stats_.published++;
}

bool FramePacer::republish_last(uint64_t vi_time_us) {
    PresentFrame last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = last_frame_;
    }
    if (!last.pixels || last.width == 0 || last.height == 0) return false;
    publish(std::move(last.pixels), last.width, last.height, vi_time_us);
    return true;
}

void FramePacer::start_passes(double nominal_period_us) {
    nominal_period_us_ = nominal_period_us;
    vblank_estimate_us_.store(static_cast<int64_t>(nominal_period_us));
}

std::optional<PresentFrame> FramePacer::choose(bool vsync) {
    std::optional<PresentFrame> taken;
    int64_t slack = 0;
    const int64_t vb = vblank_estimate_us_.load();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!vsync) {
            if (queue_.empty()) return std::nullopt;
            stats_.dropped += queue_.size() - 1;
            taken = std::move(queue_.back());
            queue_.clear();
        } else {
            const int64_t now = clock_();
            // A frame whose successor is already due has been overtaken.
            while (queue_.size() >= 2 && now >= queue_[1].target_us) {
                queue_.pop_front();
                stats_.dropped++;
            }
            if (!queue_.empty()) {
                slack = queue_.front().target_us - now;
                const int64_t early = (3 * vb) / 4;
                const int64_t late = (-3 * vb) / 4;
                const bool take = pass_count_ < hold_until_pass_ ? slack < late : slack <= early;
                if (take) {
                    taken = std::move(queue_.front());
                    queue_.pop_front();
                    // Vblanks per 60 Hz frame; a late frame gives one of its vblanks back.
                    const int64_t k = static_cast<int64_t>(kFramePeriodUs / static_cast<double>(vb) + 0.5);
                    hold_until_pass_ = pass_count_ + std::max<int64_t>(k, 1) - (slack < late && k >= 2 ? 1 : 0);
                }
            }
        }
    }
    if (!taken) {
        stats_.repeated++;
        current_frame_passes_++;
        return std::nullopt;
    }
    if (current_frame_passes_ != 0) stats_.passes_per_frame[std::min<int64_t>(current_frame_passes_, 6) - 1]++;
    if (vsync) {
        const int64_t now = clock_();
        const double slack_ms = static_cast<double>(taken->target_us - now) / 1000.0;
        stats_.slack_sum_ms.store(stats_.slack_sum_ms.load() + slack_ms);
        stats_.slack_min_ms.store(std::min(stats_.slack_min_ms.load(), slack_ms));
        stats_.slack_max_ms.store(std::max(stats_.slack_max_ms.load(), slack_ms));
        if (now - taken->target_us > vb * 3 / 2) stats_.late++;
    }
    stats_.new_frames++;
    current_frame_passes_ = 1;
    return taken;
}

void FramePacer::presented(bool vsync) {
    const int64_t now = clock_();
    if (presented_before_) {
        const double interval = static_cast<double>(now - last_present_us_) / 1000.0;
        stats_.interval_sum_ms.store(stats_.interval_sum_ms.load() + interval);
        stats_.interval_max_ms.store(std::max(stats_.interval_max_ms.load(), interval));
        if (vsync) {
            const double vb_ms = static_cast<double>(vblank_estimate_us_.load()) / 1000.0;
            if (interval < 100 && interval > vb_ms * 1.5) stats_.lost_vblanks++;
            if (interval > 3 && interval < 40) {
                interval_ring_[ring_count_ % interval_ring_.size()] = interval;
                ring_count_++;
                const size_t count = std::min<size_t>(ring_count_, interval_ring_.size());
                std::array<double, 16> sorted = interval_ring_;
                std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count));
                const double median_us = sorted[count / 2] * 1000.0;
                const double bounded = std::clamp(median_us, 0.9 * nominal_period_us_, 1.1 * nominal_period_us_);
                vblank_estimate_us_.store(static_cast<int64_t>(bounded));
            }
        }
    }
    stats_.presents++;
    last_present_us_ = now;
    presented_before_ = true;
}

double FramePacer::latency_average_us() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latency_average_;
}

double FramePacer::phase_us() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return phase_;
}

size_t FramePacer::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::vector<PresentFrame> FramePacer::queue_snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {queue_.begin(), queue_.end()};
}

void FramePacer::print_report(bool vsync) const {
    const PresenterStats& s = stats_;
    const uint64_t presents = s.presents.load();
    const uint64_t new_frames = s.new_frames.load();
    const double mean = presents >= 2 ? s.interval_sum_ms.load() / static_cast<double>(presents - 1) : 0.0;
    std::printf("[present] %s: apresentacoes=%llu (quadros novos=%llu, repetidos=%llu), publicados=%llu, "
                "descartados=%llu, atrasados>1,5 vblank=%llu, intervalo medio=%.2f ms (vblank ~%.2f ms), "
                "maximo=%.2f ms, vblanks perdidos=%llu\n",
                vsync ? "v-sync on" : "v-sync off", static_cast<unsigned long long>(presents),
                static_cast<unsigned long long>(new_frames), static_cast<unsigned long long>(s.repeated.load()),
                static_cast<unsigned long long>(s.published.load()), static_cast<unsigned long long>(s.dropped.load()),
                static_cast<unsigned long long>(s.late.load()), mean,
                static_cast<double>(vblank_estimate_us_.load()) / 1000.0, s.interval_max_ms.load(),
                static_cast<unsigned long long>(s.lost_vblanks.load()));
    if (new_frames > 0) {
        std::printf("[present] folga (previsto - agora) ao exibir: media=%.1f ms, minimo=%.1f, maximo=%.1f "
                    "(alvo: 0 a +6 ms; negativo = chegou depois do previsto)\n",
                    s.slack_sum_ms.load() / static_cast<double>(new_frames), s.slack_min_ms.load(), s.slack_max_ms.load());
    }
    static const char* const kDeliveryLabels[] = {"<5", "<10", "<17", "<25", "<40", "<80", ">=80"};
    uint64_t delivery_total = 0;
    for (const auto& b : s.delivery) delivery_total += b.load();
    std::printf("[present] atraso VI->entrega do quadro (ms):");
    for (size_t i = 0; i < s.delivery.size(); i++) {
        const double pct = delivery_total ? 100.0 * static_cast<double>(s.delivery[i].load()) / delivery_total : 0.0;
        std::printf(" %s=%.1f%%", kDeliveryLabels[i], pct);
    }
    std::printf("\n");
    uint64_t passes_total = 0;
    for (const auto& b : s.passes_per_frame) passes_total += b.load();
    std::printf("[present] vblanks que cada quadro novo ficou na tela (ideal: todos iguais, 2 a 120 Hz / 1 a 60 Hz):");
    for (size_t i = 0; i < s.passes_per_frame.size(); i++) {
        const double pct =
            passes_total ? 100.0 * static_cast<double>(s.passes_per_frame[i].load()) / passes_total : 0.0;
        std::printf(" %d%s=%.1f%%", static_cast<int>(i + 1), i == 5 ? "+" : "", pct);
    }
    std::printf("\n");
}

}  // namespace zrv::video
