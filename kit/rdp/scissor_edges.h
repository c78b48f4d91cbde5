#pragma once
// The scissor's test of a line's edges, one rule for fill and copy rectangles and for triangles.
#include <algorithm>

namespace rdp {

// The console leaves a line out when both its edges lie left of the scissor's left edge, or both
// at or right of its right edge. The scissor's edges are quarter pixels; the line's edges are
// compared in the same unit (quarter pixels, or s15.16 with the scissor's edges shifted up to
// it, which gives the same answers: an edge truncated to quarter pixels falls on the same side of
// a quarter-pixel boundary). Both lie left when the one further right does, and both at or right
// when the one further left does, whichever way round a triangle's crossing edges come.
template <typename T>
constexpr bool both_edges_outside(T left, T right, T clip_left, T clip_right) {
    return std::max(left, right) < clip_left || std::min(left, right) >= clip_right;
}

}  // namespace rdp
