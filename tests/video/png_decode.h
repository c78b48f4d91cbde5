#pragma once
// PNG files read back with stb_image, for the tests of what the program writes.
#include <cstdint>
#include <string>
#include <vector>

namespace zrv::test {

struct DecodedPng {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // empty when the file is missing or no PNG
};

DecodedPng decode_png(const std::string& utf8_path);

}  // namespace zrv::test
