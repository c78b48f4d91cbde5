#pragma once
// The Direct3D 11 presenter: its own thread "zrv-present" shows the published frames in the game
// window on the 60 Hz timeline of frame_pacing.h. The window's GDI path takes over whenever it is
// not active.
#include <cstdint>

#include "shell/settings.h"
#include "video/frame_pacing.h"

namespace zrv::video {

// Starts the presenter thread for the window and waits until its device and swap chain exist (or
// failed, with their own line). True when it runs; then frames go to it.
bool presenter_start(void* window_handle, const zrv::shell::Settings& settings);
// True from a successful start until device loss or stop.
bool presenter_active();
// Ends the pass loop and joins the thread.
void presenter_stop();
// The "[present]" lines of the end of a run; nothing when no device was ever made.
void presenter_report();

// Frames from the window's callbacks (any thread). The copy is made only while the presenter is active.
void publish_frame_copy(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us);
void publish_frame(SharedPixels pixels, uint32_t width, uint32_t height, uint64_t vi_time_us);
// A retrace without a new frame: the frame published last goes on the timeline once more.
void republish_last_frame(uint64_t vi_time_us);

// For tests: the next Present reports this result instead of its own.
void presenter_fail_next_present(uint32_t result);

}  // namespace zrv::video
