#pragma once
// PNG captures: colour images read straight from game memory and pictures of the real scan-out,
// written by the RDP thread.
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::video {

// `suffix` placed before the name's last "." (at the end when it has none).
std::string path_with_suffix(const std::string& path, const std::string& suffix);

// A colour image of `bits` per pixel (16: RGBA 5551; anything else: 32-bit words) at a game-memory
// byte offset, as RGBA8 rows from the top with full alpha.
std::vector<uint8_t> capture_pixels(const uint8_t* rdram, uint32_t offset, uint32_t width, uint32_t height,
                                    int32_t bits);

// Writes the picture; a single field of an interlaced picture (height below half the width) is also
// written line-doubled to the "_4x3" file.
void write_capture_png(const std::string& utf8_path, const std::vector<uint8_t>& rgba, uint32_t width,
                       uint32_t height);

}  // namespace zrv::video
