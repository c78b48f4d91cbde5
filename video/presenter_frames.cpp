// The producer side of the presenter and its report; the same on every platform.
#include <cstring>
#include <memory>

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

void publish_frame_copy(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us) {
    if (!presenter_active() || width == 0 || height == 0) return;
    auto pixels = std::make_shared<std::vector<uint8_t>>(rgba, rgba + static_cast<size_t>(width) * height * 4);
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
