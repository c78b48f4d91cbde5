#include "video/automatic_scale.h"

#include <cstdio>

#include "video/null_renderer.h"
#include "video/rdp_kit.h"
#include "video/rdp_work_queue.h"

namespace zrv::video {

double automatic_scale_budget_ms(double frame_period_ms) { return frame_period_ms * kKitShareOfFrame; }

AutomaticScale& automatic_scale() {
    static AutomaticScale& a = *new AutomaticScale;
    return a;
}

void reset_automatic_scale(bool automatic, int scale) {
    AutomaticScale& a = automatic_scale();
    a = AutomaticScale{};
    a.automatic = automatic;
    a.scale = scale;
}

void note_scanned_picture(AutomaticScale& a, unsigned width, unsigned height) {
    const uint64_t scale = static_cast<uint64_t>(a.scale);
    if (uint64_t{width} * height > kMeasuredPicturePixels * scale * scale) a.larger_picture = true;
}

int automatic_scale_step(AutomaticScale& a, uint64_t retraces, uint64_t late) {
    if (!a.automatic || a.scale <= 1) return 0;
    if (!a.started || retraces < a.window_retraces || late < a.window_late) {
        // The first counts, or counts started again: a new window and a new run of them.
        a.started = true;
        a.window_retraces = retraces;
        a.window_late = late;
        a.larger_picture = false;
        a.behind_windows = 0;
        return 0;
    }
    const uint64_t seen = retraces - a.window_retraces;
    if (seen < kScaleWindowRetraces) return 0;
    const uint64_t shown_late = late - a.window_late;
    a.window_retraces = retraces;
    a.window_late = late;
    const bool judged = !a.larger_picture;
    a.larger_picture = false;
    const bool behind = static_cast<double>(shown_late) >= static_cast<double>(seen) * kLateShareBehind;
    a.behind_windows = judged && behind ? a.behind_windows + 1 : 0;
    if (a.behind_windows < kBehindWindowsToStep) return 0;
    // The smaller scale is judged afresh, from its own first window.
    a.behind_windows = 0;
    a.scale /= 2;
    ++a.steps;
    return a.scale;
}

void hold_automatic_scale(double log_now) {
    AutomaticScale& a = automatic_scale();
    const int before = a.scale;
    const uint64_t retraces = screens_queued(), late = merged_scanouts.load();
    const uint64_t window_retraces = a.window_retraces, window_late = a.window_late;
    const int scale = automatic_scale_step(a, retraces, late);
    if (scale == 0) return;
    if (RdpKit* kit = rdp_kit()) kit->set_internal_scale(static_cast<unsigned>(scale));
    std::printf("[rdp-vk %7.2fs] escala interna automatica reduzida de %dx para %dx: scanouts atrasados em %d janelas "
                "seguidas (na ultima, %llu de %llu retracos mostraram o quadro anterior)\n",
                log_now, before, scale, kBehindWindowsToStep, static_cast<unsigned long long>(late - window_late),
                static_cast<unsigned long long>(retraces - window_retraces));
    std::fflush(stdout);
}

}  // namespace zrv::video
