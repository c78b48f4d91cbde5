#pragma once
// What the screen shows of the game window, read back from the desktop, for the tests of the real
// window under Wine.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace zrv::test {

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
constexpr Rgb kYellow{255, 255, 0};

inline bool close_to(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) < 24 && std::abs(a.g - b.g) < 24 && std::abs(a.b - b.b) < 24;
}

// The client area as the screen shows it.
struct Grab {
    int width = 0, height = 0;
    std::vector<uint32_t> px;  // 0x00RRGGBB, top-down
    Rgb at(int x, int y) const {
        const uint32_t v = px[static_cast<size_t>(y) * width + x];
        return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    }
};
Grab grab_client(HWND hwnd);

// The game window, found by its class.
HWND game_window();

// A 24-bit bottom-up BMP file's pixel at (x, y) from the top; black outside it.
Rgb bmp_pixel(const std::string& bmp, int x, int y);
uint32_t u32_at(const std::string& bytes, size_t at);
std::string read_file(const std::string& utf8_path);

template <typename Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace zrv::test
