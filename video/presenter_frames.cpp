// The producer side of the presenter and its report; the same on every platform.
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "video/presenter.h"
#include "video/presenter_shared.h"

namespace zrv::video {

PresenterShared& presenter_shared() {
    static PresenterShared* shared = new PresenterShared;  // lives to the end of the process
    return *shared;
}

bool presenter_active() { return presenter_shared().active.load(); }

void publish_frame(SharedPixels pixels, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    presenter_shared().pacer.publish(std::move(pixels), width, height, vi_time_us);
    signal_presenter_frame();
}

namespace {

// The copies' storage, kept for reuse: a picture is megabytes when upscaled, and fresh storage for
// each cost its page faults every time (under Wine several milliseconds a picture). One the presenter
// no longer holds (only this list does) is filled again. Only the frame callback's thread publishes
// copies. The queue holds up to kMaxQueuedFrames, the presenter one more and the pacer the last.
constexpr size_t kKeptCopies = kMaxQueuedFrames + 3;

std::shared_ptr<std::vector<uint8_t>> free_copy() {
    static auto& kept = *new std::vector<std::shared_ptr<std::vector<uint8_t>>>;
    for (const auto& copy : kept) {
        if (copy.use_count() == 1) {
            // The presenter's last reads of it happen before its release of the last other owner.
            std::atomic_thread_fence(std::memory_order_acquire);
            return copy;
        }
    }
    auto copy = std::make_shared<std::vector<uint8_t>>();
    if (kept.size() < kKeptCopies) kept.push_back(copy);
    return copy;
}

}  // namespace

void publish_frame_copy(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    if (!presenter_active() || width == 0 || height == 0) return;
    std::shared_ptr<std::vector<uint8_t>> pixels = free_copy();
    pixels->assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    publish_frame(std::move(pixels), width, height, vi_time_us);
}

void republish_last_frame(uint64_t vi_time_us) {
    if (!presenter_active()) return;
    if (presenter_shared().pacer.republish_last(vi_time_us)) signal_presenter_frame();
}

void presenter_report() {
    const PresenterShared& shared = presenter_shared();
    if (shared.adapter_name.empty()) return;
    shared.pacer.print_report(shared.vsync);
}

}  // namespace zrv::video
