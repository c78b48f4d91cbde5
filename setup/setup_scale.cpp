#include "setup/setup_scale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "n64os/src/host/host_os.h"

namespace zrv::setup {

namespace {

constexpr int32_t kEdgeMargin = 16;  // the window keeps this far inside the work area
constexpr int kFitSteps = 4;

// ZRV_SETUP_DPI within 48..480 pretends to be the monitor's DPI.
int32_t dpi_override(int32_t dpi) {
    const std::string text = n64os::host::get_env("ZRV_SETUP_DPI");
    if (text.empty()) return dpi;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 48 || value > 480) return dpi;
    return static_cast<int32_t>(value);
}

// ZRV_SETUP_WORK "<width>x<height>" pretends to be the work area when both exceed 200.
void work_override(int32_t& width, int32_t& height) {
    const std::string text = n64os::host::get_env("ZRV_SETUP_WORK");
    int w = 0, h = 0;
    if (text.empty() || std::sscanf(text.c_str(), "%dx%d", &w, &h) != 2 || w <= 200 || h <= 200) return;
    width = w;
    height = h;
}

}  // namespace

WindowSize setup_client_size(float scale) {
    return {static_cast<int32_t>(kDesignWidth * scale + 0.5f), static_cast<int32_t>(kDesignHeight * scale + 0.5f)};
}

float setup_scale(int32_t dpi, const ScreenRect& work, WindowSizeFn window_size) {
    dpi = dpi_override(dpi);
    int32_t available_width = work.right - work.left;
    int32_t available_height = work.bottom - work.top;
    work_override(available_width, available_height);

    float scale = static_cast<float>(dpi) / 96.0f;
    // Each shrink lands close to a fit but the frame does not shrink with it, so a few rounds.
    for (int step = 0; step < kFitSteps; step++) {
        const WindowSize size = window_size(scale, dpi);
        const float ratio = std::min(static_cast<float>(available_width - kEdgeMargin) / static_cast<float>(size.width),
                                     static_cast<float>(available_height - kEdgeMargin) / static_cast<float>(size.height));
        if (ratio >= 1.0f) break;
        scale *= ratio;
    }
    return std::max(scale, kSmallestScale);
}

}  // namespace zrv::setup
