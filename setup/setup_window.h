#pragma once
// The setup window's sizes on Windows: the frame around the client area for a scale and DPI.
#include "setup/setup_scale.h"

namespace zrv::setup {

// The outer window for a scale, grown by the frame of the monitor's DPI when the system can say it.
WindowSize setup_window_size(float scale, int32_t dpi);
// setup_scale with that window size.
float setup_scale(int32_t dpi, const ScreenRect& work);

}  // namespace zrv::setup
