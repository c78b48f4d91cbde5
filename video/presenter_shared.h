#pragma once
// What the presenter thread shares with the producers and the report: the frame pacer, the active
// flag, and what the report prints about the device. The platform's presenter fills it.
#include <atomic>
#include <string>

#include "video/clock_us.h"
#include "video/frame_pacing.h"

namespace zrv::video {

struct PresenterShared {
    FramePacer pacer{&clock_us};
    std::atomic<bool> active{false};
    // Written by the presenter thread before its start is reported; an empty name: no device was made.
    std::string adapter_name;
    bool vsync = true;
};
PresenterShared& presenter_shared();

// Wakes the presenter thread when a frame was published (the platform's frame event).
void signal_presenter_frame();

}  // namespace zrv::video
