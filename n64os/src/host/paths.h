#pragma once
// Paths are UTF-8 text inside the program. mingw's std::filesystem::path built from a narrow string
// goes through the ANSI code page, so paths are always built and read through these two helpers.
#include <filesystem>
#include <string>
#include <string_view>

namespace n64os::host {

inline std::filesystem::path u8path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string path_utf8(const std::filesystem::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace n64os::host
