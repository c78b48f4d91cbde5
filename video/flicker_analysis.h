#pragma once
// The flicker analysis (ZRV_FLICKER names a folder): a diagnostic that watches the frames leaving
// for the window for one-frame flashes (A, X, A') and two-frame flashes (A, X, Y, B), logs each with
// the VI origin and the colour images the RDP drew before the scan-out, dumps the frames as PNG
// files, and counts how many retraces in a row showed the same buffer. It never changes a frame.
#include <atomic>
#include <cstdint>
#include <vector>

namespace zrv::video {

// The analysis is on for the run.
bool flicker_on();

// What the RDP thread notes while it walks command lists, between two analysed frames.
struct FlickerInputs {
    std::vector<uint32_t> cimgs;  // colour images set (24 bits), without consecutive repeats
    uint32_t current_cimg = 0;
    uint64_t draw_commands = 0;  // triangles, texture rectangles, fill rectangles
};
FlickerInputs& flicker_inputs();
// A SET_COLOR_IMAGE of the address (24 bits).
void note_flicker_colour_image(uint32_t address);

// Read by the end-of-run report from another thread.
struct FlickerCounters {
    std::atomic<uint64_t> analysed{0};
    std::atomic<uint64_t> jumps{0};
    std::atomic<uint64_t> intruders{0};
    std::atomic<uint64_t> pairs{0};
    // Runs of consecutive frames on the same buffer, of length 1 to 5 and 6 or more.
    std::atomic<uint64_t> same_buffer_runs[6]{};
};
FlickerCounters& flicker_counters();

// One frame on its way to the window, on the RDP thread.
void analyse_flicker_frame(const uint8_t* rgba, uint32_t width, uint32_t height);

// Forgets the histories, the inputs, the counters and the switches read on first use.
void reset_flicker_analysis();

}  // namespace zrv::video
