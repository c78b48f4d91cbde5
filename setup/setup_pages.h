#pragma once
// One paint of the whole screen: background, picture, stripes, title and the current page, with the
// hit list rebuilt from the controls as they are drawn.
#include "setup/setup_painter.h"

namespace zrv::setup {

// Paints a client area of width x height pixels at the screen's scale.
void paint_setup_screen(SetupPainter& p, float width, float height);

}  // namespace zrv::setup
