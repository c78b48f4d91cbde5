#pragma once
// PNG files read back with stb_image, for the tests of what the program writes.
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::test {

struct DecodedPng {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // empty when the file is missing or no PNG
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

DecodedPng decode_png(const std::string& utf8_path);

}  // namespace zrv::test
