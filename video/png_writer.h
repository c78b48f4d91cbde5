#pragma once
// The one PNG encoder of the video output: 8-bit RGBA pictures encoded in memory.
#include <cstdint>
#include <vector>

namespace zrv::video {

// The whole file; empty when the encoder fails.
std::vector<uint8_t> encode_png_rgba(const uint8_t* rgba, uint32_t width, uint32_t height);

}  // namespace zrv::video
