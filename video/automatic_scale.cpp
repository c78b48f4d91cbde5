/*
 * Turns the running counts of retraces and late retraces into a decision to halve the internal
 * scale. Between frames hold_automatic_scale reads both counts and passes them to
 * automatic_scale_step, which cuts them into windows, keeps the last judged ones in the shared
 * state and compares their summed lateness with the limit. note_scanned_picture marks the window
 * then open, so a picture must be noted before the step that closes its window.
 */
#include "video/automatic_scale.h"

#include <cstdio>

#include "video/null_renderer.h"
#include "video/rdp_kit.h"
#include "video/rdp_work_queue.h"

namespace zrv::video {

double automatic_scale_budget_ms(double frame_period_ms) { return frame_period_ms * kKitShareOfFrame; }

AutomaticScale& automatic_scale() {
    // Allocated once and not deleted, so references to it stay valid while the process shuts down.
    static AutomaticScale& a = *new AutomaticScale;
    return a;
}

void reset_automatic_scale(bool automatic, int scale) {
    AutomaticScale& a = automatic_scale();
    a = AutomaticScale{};
    a.automatic = automatic;
    a.scale = scale;
}

void note_scanned_picture(AutomaticScale& a, unsigned width, unsigned height, uint32_t image_width) {
    const uint64_t scale = static_cast<uint64_t>(a.scale);
    // The area limit grows with the square of the scale: at 2 it is 76,800 x 4 = 307,200 pixels,
    // which 640 x 480 just meets.
    if (uint64_t{width} * height > kMeasuredPicturePixels * scale * scale || image_width > kMeasuredPictureWidth)
        a.larger_picture = true;
}

int automatic_scale_step(AutomaticScale& a, uint64_t retraces, uint64_t late) {
    if (!a.automatic || a.scale <= 1) return 0;
    // A count below the window's start would wrap in the unsigned subtractions further down.
    if (!a.started || retraces < a.window_retraces || late < a.window_late) {
        // The first counts, or counts started again: a new window, nothing judged yet.
        a.started = true;
        a.window_retraces = retraces;
        a.window_late = late;
        a.larger_picture = false;
        a.judged = 0;
        return 0;
    }
    const uint64_t seen = retraces - a.window_retraces;
    if (seen < kScaleWindowRetraces) return 0;
    const uint64_t shown_late = late - a.window_late;
    a.window_retraces = retraces;
    a.window_late = late;
    const bool judged = !a.larger_picture;
    a.larger_picture = false;
    if (!judged) {
        // A larger picture's window tells nothing of the race's: the windows before it no longer count.
        a.judged = 0;
        return 0;
    }
    if (a.judged == kJudgedWindows) {
        for (int i = 1; i < kJudgedWindows; ++i) {
            a.judged_seen[i - 1] = a.judged_seen[i];
            a.judged_late[i - 1] = a.judged_late[i];
        }
        --a.judged;
    }
    a.judged_seen[a.judged] = seen;
    a.judged_late[a.judged] = shown_late;
    ++a.judged;
    if (a.judged < kJudgedWindows) return 0;
    uint64_t all_seen = 0, all_late = 0;
    for (int i = 0; i < kJudgedWindows; ++i) {
        all_seen += a.judged_seen[i];
        all_late += a.judged_late[i];
    }
    // With three windows of 60 retraces the limit is 180 x 0.15 = 27: 26 late ones keep the scale,
    // 27 lower it.
    if (static_cast<double>(all_late) < static_cast<double>(all_seen) * kLateShareBehind) return 0;
    // The smaller scale is judged afresh, from its own first window.
    a.stepped_seen = all_seen;
    a.stepped_late = all_late;
    a.judged = 0;
    a.scale /= 2;
    ++a.steps;
    return a.scale;
}

void hold_automatic_scale(double log_now) {
    AutomaticScale& a = automatic_scale();
    // Read before the step, which overwrites the scale that the log line names first.
    const int before = a.scale;
    const uint64_t retraces = screens_queued(), late = merged_scanouts.load();
    const int scale = automatic_scale_step(a, retraces, late);
    if (scale == 0) return;
    if (RdpKit* kit = rdp_kit()) kit->set_internal_scale(static_cast<unsigned>(scale));
    std::printf("[rdp-vk %7.2fs] escala interna automatica reduzida de %dx para %dx: scanouts atrasados nas ultimas %d "
                "janelas (%llu de %llu retracos mostraram o quadro anterior)\n",
                log_now, before, scale, kJudgedWindows, static_cast<unsigned long long>(a.stepped_late),
                static_cast<unsigned long long>(a.stepped_seen));
    std::fflush(stdout);
}

}  // namespace zrv::video
