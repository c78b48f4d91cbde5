/*
 * Reads back what a test's window really showed, from the screen or from a 24-bit BMP file. Both
 * ways address pixels from the top left, so the same points can be checked in either. A BMP is
 * first loaded whole into a string, and pixels are then picked out of its bytes.
 */
#include "tests/video/screen_grab_win32.h"

#include <cstdio>
#include <cstring>

#include "n64os/src/host/host_os.h"

namespace zrv::test {

Grab grab_client(HWND hwnd) {
    Grab g;
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    g.width = client.right;
    g.height = client.bottom;
    g.px.resize(static_cast<size_t>(g.width) * g.height);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = g.width;
    // A negative height makes the DIB top-down, so row 0 of px is the client's top row.
    bmi.bmiHeader.biHeight = -g.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, g.width, g.height, screen, origin.x, origin.y, SRCCOPY);
    // GDI may batch the blit; it must finish before bits is read directly.
    GdiFlush();
    std::memcpy(g.px.data(), bits, g.px.size() * 4);
    // A bitmap still selected into a DC cannot be deleted.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    for (uint32_t& v : g.px) v &= 0xFFFFFF;
    return g;
}

HWND game_window() { return FindWindowW(L"ZrvRecompWindow", nullptr); }

uint32_t u32_at(const std::string& b, size_t at) {
    // Going through uint8_t keeps a byte of 0x80 or more from sign-extending over the others.
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
           (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

Rgb bmp_pixel(const std::string& bmp, int x, int y) {
    if (bmp.size() < 54) return kBlack;
    const int width = static_cast<int>(u32_at(bmp, 18)), height = static_cast<int>(u32_at(bmp, 22));
    if (x < 0 || y < 0 || x >= width || y >= height) return kBlack;
    // Rows are padded to 4 bytes: 2 pixels take 6 bytes, stored as 8.
    const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    // Rows run bottom-up, so y = 0 is the last one stored.
    const size_t at = 54 + static_cast<size_t>(height - 1 - y) * row + static_cast<size_t>(x) * 3;
    if (at + 3 > bmp.size()) return kBlack;
    return Rgb{static_cast<uint8_t>(bmp[at + 2]), static_cast<uint8_t>(bmp[at + 1]), static_cast<uint8_t>(bmp[at])};
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string, which bmp_pixel answers with black.
    std::FILE* f = n64os::host::open_file(path, "rb");
    if (!f) return {};
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

}  // namespace zrv::test
