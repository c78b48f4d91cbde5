/*
 * Encodes a picture in memory through stb_image_write and copies the result into a vector, then
 * frees the library's buffer.
 */
#include "video/png_writer.h"

#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace zrv::video {

std::vector<uint8_t> encode_png_rgba(const uint8_t* rgba, uint32_t width, uint32_t height) {
    // The row stride, width * 4, must fit an int, so 536870911 is the greatest width accepted.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu / 4) return {};
    int size = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba, static_cast<int>(width * 4), static_cast<int>(width),
                                               static_cast<int>(height), 4, &size);
    if (png == nullptr) return {};
    std::vector<uint8_t> out(png, png + size);
    std::free(png);
    return out;
}

}  // namespace zrv::video
