#pragma once
// The screen's scale: everything is laid out in a 1040 x 640 design space, multiplied by one factor
// chosen from the monitor's DPI and shrunk until the window fits its work area.
#include <cstdint>

namespace zrv::setup {

constexpr int kDesignWidth = 1040;
constexpr int kDesignHeight = 640;
constexpr float kSmallestScale = 0.45f;

struct ScreenRect {
    int32_t left, top, right, bottom;
};
struct WindowSize {
    int32_t width, height;
};

// The client area at a scale, in pixels.
WindowSize setup_client_size(float scale);
// The outer window at a scale and DPI (the platform adds its frame).
using WindowSizeFn = WindowSize (*)(float scale, int32_t dpi);

// The scale for a monitor's DPI and work area; ZRV_SETUP_DPI and ZRV_SETUP_WORK may replace either.
float setup_scale(int32_t dpi, const ScreenRect& work, WindowSizeFn window_size);

}  // namespace zrv::setup
