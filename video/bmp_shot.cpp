/*
 * Builds a BMP in memory and writes it out in one call. bmp_from_rgba fills a zeroed buffer, so
 * the header fields it does not set and the row padding are already zero.
 */
#include "video/bmp_shot.h"

#include <cstdio>

#include "n64os/src/host/host_os.h"

namespace zrv::video {

namespace {

void put_u16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Low half first, then the high half, which gives little-endian order whatever the host's.
void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    put_u16(out, at, v & 0xFFFF);
    put_u16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> bmp_from_rgba(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t row_pitch) {
    // A width of 5 gives 15 bytes of colour, padded to 16.
    const uint32_t row_size = bmp_row_size(width);
    const uint32_t image_size = row_size * height;
    std::vector<uint8_t> out(54 + static_cast<size_t>(image_size), 0);
    out[0] = 'B';
    out[1] = 'M';
    put_u32(out, 2, image_size + 54);
    put_u32(out, 10, 54);
    put_u32(out, 14, 40);
    put_u32(out, 18, width);
    put_u32(out, 22, height);
    put_u16(out, 26, 1);
    put_u16(out, 28, 24);
    put_u32(out, 34, image_size);
    size_t at = 54;
    // Tests before decrementing, so the unsigned counter runs from height - 1 down to 0.
    for (uint32_t row = height; row-- > 0;) {
        const uint8_t* src = rgba + static_cast<size_t>(row) * row_pitch;
        for (uint32_t x = 0; x < width; x++) {
            out[at + x * 3] = src[x * 4 + 2];
            out[at + x * 3 + 1] = src[x * 4 + 1];
            out[at + x * 3 + 2] = src[x * 4];
        }
        at += row_size;
    }
    return out;
}

bool write_bmp(const std::string& utf8_path, const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t row_pitch) {
    const std::vector<uint8_t> bytes = bmp_from_rgba(rgba, width, height, row_pitch);
    std::FILE* f = n64os::host::open_file(utf8_path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes first, so that a short write still releases the file; closing also flushes, and its
    // failure counts as a failed write.
    return std::fclose(f) == 0 && written;
}

}  // namespace zrv::video
