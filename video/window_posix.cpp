// The native build has no windowing system of its own: there is never a game window, so play mode
// stops with its "no window" line and frames have nowhere to go.
#include "video/window.h"

namespace zrv::video {

bool window_start(const std::string&, int, int) { return false; }
void window_stop() {}
bool window_is_foreground() { return false; }
void on_frame_ready(const uint8_t*, uint32_t, uint32_t, uint64_t) {}
void on_vi_without_frame(uint64_t) {}

}  // namespace zrv::video
