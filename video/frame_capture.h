#pragma once
// PNG captures: colour images read straight from game memory and pictures of the real scan-out,
// written by the RDP thread.
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::video {

// `suffix` placed before the file name's last "." (at the end when it has none; dots of the folders
// do not count).
std::string path_with_suffix(const std::string& path, const std::string& suffix);

// A colour image of `bits` per pixel (16: RGBA 5551; anything else: 32-bit words) at a game-memory
// byte offset, as RGBA8 rows from the top with full alpha.
std::vector<uint8_t> capture_pixels(const uint8_t* rdram, uint32_t offset, uint32_t width, uint32_t height,
                                    int32_t bits);

// Writes the picture; a single field of an interlaced picture (height below half the width) is also
// written line-doubled to the "_4x3" file.
void write_capture_png(const std::string& utf8_path, const std::vector<uint8_t>& rgba, uint32_t width,
                       uint32_t height);

// A screenshot of the "--shot" series is due: armed, its log-clock time reached, and the GPU has
// finished at least one whole frame (earlier retraces show no picture of the game yet).
bool screenshot_due(double log_now, uint64_t sync_full_count);
// Writes the due screenshot of a scan-out's picture and moves the series on; a retrace without a
// picture (counted) leaves it due for the next one.
void take_screenshot(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, double log_now);
// Screenshots taken so far, and due retraces whose picture had no size.
extern uint32_t capture_index;
extern uint64_t empty_pictures_while_due;
// At the end of the run: when the series still waits for a screenshot, one line saying which file
// was never written and why.
void report_unwritten_screenshot(double log_now, uint64_t sync_full_count);

// The capture work item: reads the colour image at the moment the item is performed.
void perform_capture_item(const uint8_t* rdram, const std::string& utf8_path, int32_t address, int32_t width,
                          int32_t height, int32_t bits);

}  // namespace zrv::video
