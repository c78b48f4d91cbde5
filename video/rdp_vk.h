#pragma once
// The RDP back end as the shell drives it: frame capture, frame callbacks, end-of-run statistics.
#include <cstdint>
#include <string>

namespace zrv::video {

using FrameCallback = void (*)(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us);
using NoFrameCallback = void (*)(uint64_t vi_time_us);

// Arms a capture into the file at the log-clock second `at`.
void rdp_vk_set_capture(const std::string& utf8_file, double at);
// Further captures after the first and the seconds between them.
void rdp_vk_set_capture_series(int32_t count, double interval);
void rdp_vk_set_frame_callback(FrameCallback callback);
void rdp_vk_set_no_frame_callback(NoFrameCallback callback);
// "[rdp-vk]" and "[flicker]" reports when the back end was started; nothing otherwise.
void rdp_vk_print_stats();

}  // namespace zrv::video
