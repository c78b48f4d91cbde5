// FILL_RECT. In fill and copy modes the console draws the bottom and right edges too: the last
// line is the one holding YL and the last pixel the one holding XL. In one- and two-cycle modes the
// rectangle ends before XL and YL, as a triangle's edges do. A line is drawn when one of its
// sub-scanlines lies inside both the rectangle and the scissor; x is taken at the pixel's left
// edge, as the edge walker takes it.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {

void draw_fill_rect(const RdramView& mem, const RenderState& st, const Rectangle& r, Band band) {
    const Scissor& sc = st.scissor;
    const bool inclusive = st.modes.cycle_type >= kCopy;
    const int32_t s_first = std::max(r.yh, sc.yh);
    const int32_t s_end = std::min(inclusive ? (r.yl | 3) + 1 : r.yl, sc.yl);
    const int32_t x0 = std::max((r.xh + 3) >> 2, (sc.xh + 3) >> 2);
    const int32_t x1 = std::min(inclusive ? (r.xl >> 2) + 1 : (r.xl + 3) >> 2, (sc.xl + 3) >> 2);
    if (s_first >= s_end || x0 >= x1) return;

    SpanAttributes attrs;  // no shade; depth, when tested, comes from the primitive depth
    for (int32_t line = s_first >> 2; line <= (s_end - 1) >> 2; ++line) {
        if (!band.owns(line)) continue;
        if (sc.field && (line & 1) != static_cast<int32_t>(sc.keep_odd)) continue;
        draw_span(mem, st, line, x0, x1, attrs);
    }
}

}  // namespace rdp
