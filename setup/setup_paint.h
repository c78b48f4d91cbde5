#pragma once
// The setup window's paint pass (Windows): the whole client area is drawn off screen with GDI+ and
// copied in one operation, so repaints after every hover change do not flicker.

#include "setup/setup_painter.h"

namespace zrv::setup {

// WM_PAINT.
void paint_setup_window(void* window);
// WM_PRINTCLIENT: the same pass into the device context the caller gives, for captures.
void print_setup_window(void* window, void* dc);
// The width a text takes as the paint pass draws it in `room` pixels (a text in a stand-in family is
// drawn smaller where it would not fit). Needs GDI+ running.
float measure_setup_text(const TextSpec& t, float room);

// The background picture from the program's data, kept in the screen's state; left out when it does
// not decode.
void load_setup_background();
void release_setup_background();

}  // namespace zrv::setup
