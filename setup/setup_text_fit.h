#pragma once
// Whether the pages' texts fit where they are drawn. A family that stands in for a missing one may be
// wider than the face the layout was made for; the room each text has is known from the layout, so a
// text that would not fit in the stand-in is drawn just small enough to fit.
#include <functional>
#include <string>
#include <vector>

#include "setup/setup_painter.h"
#include "setup/setup_state.h"

namespace zrv::setup {

struct PlacedText {
    TextSpec spec;
    float room;  // pixels the text may take from its x on
};

// Each text with its room: its own width when it has one; otherwise up to the nearest control, or
// text with a width, that starts to its right on its line, or else the right edge.
std::vector<PlacedText> place_texts(const std::vector<TextSpec>& texts, const std::vector<HitRect>& hits,
                                    float right_edge);

// The current page's texts as the paint pass draws them, in its order, each with its room.
std::vector<PlacedText> page_texts();

// Every text the four pages draw at the screen's scale (empty ones left out), over the states that
// change what they say: each shortcut result, both modes, every image choice, both schemes, a capture
// with and without a pad, a saved mapping, every wizard step, no pad. The device's own name is left
// out (it is trimmed, as any name may be). The screen's state is as it was afterwards.
std::vector<PlacedText> survey_page_texts();

// The width of a text drawn in its requested family at a size factor, in pixels.
using MeasureText = std::function<float(const TextSpec& text, float factor)>;
// The largest factor, up to `factor` and down to half of it, at which the text fits its room.
float fitted_factor(const TextSpec& text, float room, float factor, const MeasureText& measure);

}  // namespace zrv::setup
