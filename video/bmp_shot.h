#pragma once
// The presenter's one back-buffer picture: a 24-bit BMP, rows bottom-up, written from RGBA rows.
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::video {

// Bytes per BMP row of a 24-bit picture: width x 3 padded to a multiple of 4.
inline uint32_t bmp_row_size(uint32_t width) { return (width * 3 + 3) & ~3u; }

// The whole file: 54-byte header, then the rows from the last to the first as blue, green, red.
// `row_pitch` is the distance in bytes between the starts of two source rows.
std::vector<uint8_t> bmp_from_rgba(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t row_pitch);

// Writes the file; false when it cannot be written.
bool write_bmp(const std::string& utf8_path, const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t row_pitch);

}  // namespace zrv::video
