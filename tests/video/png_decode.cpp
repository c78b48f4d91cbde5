/*
 * Reads a PNG from disk through stb_image and hands its pixels back in a vector the caller owns,
 * left empty when opening or decoding fails.
 */
#include "tests/video/png_decode.h"

#include <cstdint>
#include <cstdio>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include "n64os/src/host/host_os.h"

namespace zrv::test {

DecodedPng decode_png(const std::string& utf8_path) {
    DecodedPng d;
    std::FILE* f = n64os::host::open_file(utf8_path, "rb");
    if (!f) return d;
    int channels = 0;
    // The 4 forces RGBA whatever the file holds, which the four-byte stride of at() relies on.
    unsigned char* pixels = stbi_load_from_file(f, &d.width, &d.height, &channels, 4);
    std::fclose(f);
    if (pixels) d.rgba.assign(pixels, pixels + size_t(d.width) * d.height * 4);
    stbi_image_free(pixels);
    return d;
}

}  // namespace zrv::test
