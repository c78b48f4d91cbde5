#pragma once
// The five kinds of controls every page is built from. Each registers its clickable rectangle in the
// screen's hit list before it draws, so the mouse finds exactly what was drawn. Rectangles are client
// pixels; the controls' own inner sizes follow the screen's scale.
#include <cstdint>
#include <string>

#include "setup/setup_painter.h"

namespace zrv::setup {

void add_hit_rect(const RectF& r, int32_t id);
// A text in the requested family (drawn in the installed look-alike).
void draw_text(SetupPainter& p, const std::string& text, const char* family, float size, int32_t style,
               uint32_t colour, float x, float y, float width = 0.0f, int32_t align = kAlignLeft);

void draw_chip_button(SetupPainter& p, int32_t id, const RectF& r, const std::string& text);
void draw_option_card(SetupPainter& p, int32_t id, const RectF& r, bool selected, const std::string& key_label,
                      const std::string& title, const std::string& line1, const std::string& line2);
void draw_big_button(SetupPainter& p, int32_t id, const RectF& r, const std::string& text, bool primary);
void draw_segment(SetupPainter& p, int32_t id, const RectF& r, const std::string& text, bool selected, bool disabled);
// A heading, `count` equal segments (ids 100 + 10 x row + i) and the description below them; `top`
// in design units.
void draw_option_row(SetupPainter& p, int row, float top, const std::string& heading, const char* const* labels,
                     int count, const std::string& description, bool disabled);

}  // namespace zrv::setup
