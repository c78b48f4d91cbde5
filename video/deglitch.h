#pragma once
// The intruder-frame filter between the VI scan-out and the window. Each scanned-out frame is held
// until the next one arrives; when the middle one of three differs strongly from two alike
// neighbours it is a one-retrace flash, and the frame before it is shown again in its place.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zrv::video {

// 80 x 60 cells, row-major, each the average luma of its part of the frame.
constexpr uint32_t kLumaGridColumns = 80;
constexpr uint32_t kLumaGridRows = 60;
using LumaGrid = std::array<uint8_t, kLumaGridColumns * kLumaGridRows>;

LumaGrid luma_grid(const uint8_t* rgba, uint32_t width, uint32_t height);
// Mean absolute difference of the cells.
double luma_distance(const LumaGrid& a, const LumaGrid& b);

struct DeglitchSettings {
    bool on = false;         // fixed by the back end's start for the run
    double threshold = 8.0;  // ZRV_DEGLITCH_T
};
DeglitchSettings& deglitch_settings();
// Frames replaced by their predecessor; read by the end-of-run report from another thread.
extern std::atomic<uint64_t> deglitch_intruders;

// Takes the frame over; delivers the frame before it (or its stand-in) one scan-out late. Returns the
// storage of a frame that left the filter (empty when none did), for the next scan-out to fill: an
// upscaled picture is megabytes, and fresh storage for each costs its page faults again.
std::vector<uint8_t> deglitch_frame(std::vector<uint8_t>&& rgba, uint32_t width, uint32_t height, uint64_t vi_time_us);
// Hands a frame that leaves the filter to the window's callback.
void deliver_frame(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t vi_time_us);

// Forgets the held and pending frames and the count (a new run in the tests).
void reset_deglitch();

}  // namespace zrv::video
