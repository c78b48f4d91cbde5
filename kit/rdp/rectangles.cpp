// FILL_RECT and TEXTURE_RECT. In fill and copy modes the console draws whole pixels: the left
// edges (the rectangle's and the scissor's) are truncated, the right edges are drawn too (the last
// pixel is the one holding XL, and the scissor's right edge is inclusive), and the line holding YL
// is drawn when one of its sub-scanlines other than YL's last is. In one- and two-cycle modes a
// rectangle is walked like a triangle with upright edges at XH and XL: its lines, samples and
// coverage follow the same rules.
//
// In the upscaled pass (the state's scale above 1, its scissor already scaled) fill and copy modes
// draw the scale x scale blocks of the console pixels they would draw, so that a fill scans out as
// whole blocks; in one- and two-cycle modes the corners are scaled and walked like a triangle's.
#include <algorithm>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/scissor_edges.h"

namespace rdp {

namespace {

struct RectSpan {
    int32_t s_first = 0, s_end = 0, x0 = 0, x1 = 0;
    bool empty() const { return s_first >= s_end || x0 >= x1; }
};

// Fill and copy modes.
RectSpan clip_native(const Scissor& sc, const Rectangle& r) {
    // The console leaves a line out when both its edges lie left of the scissor's left edge, or
    // both at or right of its right edge, compared in quarter pixels: a rectangle ending at x 20.00
    // under a scissor from 20.50 draws nothing, although both hold pixel 20.
    if (both_edges_outside(r.xh, r.xl, sc.xh, sc.xl)) return RectSpan{};
    const int32_t s_first = std::max(r.yh, sc.yh);
    // The rectangle's last sub-scanline (YL with its two low bits set) is never drawn: a scissor
    // that keeps only that one of YL's line leaves the line out.
    const int32_t s_end = std::min(r.yl | 3, sc.yl);
    return RectSpan{s_first, s_end, std::max(r.xh >> 2, sc.xh >> 2), std::min(r.xl >> 2, sc.xl >> 2) + 1};
}

RectSpan clip_rect(const RenderState& st, const Rectangle& r) {
    const int32_t n = st.scale;
    if (n == 1) return clip_native(st.scissor, r);
    // The console's pixels, from its own scissor, each widened to a block.
    const Scissor native{st.scissor.xh / n, st.scissor.yh / n, st.scissor.xl / n, st.scissor.yl / n};
    const RectSpan s = clip_native(native, r);
    if (s.empty()) return s;
    return RectSpan{(s.s_first >> 2) * 4 * n, (((s.s_end - 1) >> 2) + 1) * 4 * n, s.x0 * n, s.x1 * n};
}

// One- and two-cycle modes: calls draw(line, x0, x1, coverage) for each line the rectangle draws.
template <typename Draw>
void walk_rect(const RenderState& st, const Rectangle& r, Band band, Draw&& draw) {
    const Scissor& sc = st.scissor;
    const int32_t n = st.scale;
    const int32_t s_first = std::max(r.yh * n, sc.yh), s_end = std::min(r.yl * n, sc.yl);
    const int64_t clip_left = int64_t{sc.xh} << 14, clip_right = int64_t{sc.xl} << 14;
    const int64_t left = int64_t{r.xh} * n << 14, right = int64_t{r.xl} * n << 14;
    if (s_first >= s_end || right < clip_left || left > clip_right) return;
    // Each line sets all of the coverage it reads: it is made once, not cleared for every line. The
    // edges are the same on every line, so a line whose sub-scanlines are the last one's has its
    // pixels and coverage: only the first and last lines differ from those between.
    LineCoverage cov;
    unsigned last_valid = ~0u;
    bool spanned = false;
    int64_t x0 = 0, x1 = 0;
    for (int32_t line = band.first_owned(s_first >> 2); line <= (s_end - 1) >> 2; line = band.next_owned(line)) {
        if (outside_field(sc, line, n)) continue;
        // Sub-scanlines [first, end) of the line's four lie in [s_first, s_end).
        const int32_t first = std::clamp(s_first - line * 4, 0, 4), end = std::clamp(s_end - line * 4, 0, 4);
        const unsigned valid_bits = end > first ? (1u << end) - (1u << first) : 0u;
        if (valid_bits != last_valid) {
            last_valid = valid_bits;
            for (int k = 0; k < 4; ++k) {
                cov.left[k] = std::max(left, clip_left);
                cov.right[k] = std::min(right, clip_right);
            }
            spanned = line_span(st, valid_bits, cov, x0, x1);
            // An 8-bit image's write buffer takes the pixels of a line none of whose samples lies
            // inside too (see ByteLine): such a line is drawn with no pixels.
            if (!spanned && st.color.size == kSize8) {
                x0 = x1 = std::max(left, clip_left) >> 16;
                spanned = true;
            }
        }
        if (spanned) draw(line, static_cast<int32_t>(x0), static_cast<int32_t>(x1), cov);
    }
}

}  // namespace

void draw_fill_rect(const RdramView& mem, const RenderState& st, const Rectangle& r, Band band) {
    SpanAttributes attrs;  // no shade; depth, when tested, comes from the primitive depth
    if (st.modes.cycle_type < kCopy) {
        PrimitiveSpans spans(mem, st, attrs);
        walk_rect(st, r, band, [&](int32_t line, int32_t x0, int32_t x1, const LineCoverage& cov) {
            spans.draw(line, x0, x1, 0, &cov);
        });
        return;
    }
    const RectSpan span = clip_rect(st, r);
    if (span.empty()) return;
    for (int32_t line = band.first_owned(span.s_first >> 2); line <= (span.s_end - 1) >> 2;
         line = band.next_owned(line)) {
        if (outside_field(st.scissor, line, st.scale)) continue;
        draw_span(mem, st, line, span.x0, span.x1, attrs);
    }
}

// In one- and two-cycle modes the rectangle's s and t interpolate as a triangle's attributes do:
// given at its left edge on the line holding its top. Its w is zero: with perspective on, every
// pixel's divide gives the largest coordinates. It has no mip levels past its tile: with LOD on,
// every pixel takes the first level with a full fraction.
void draw_texture_rect(const RdramView& mem, const RenderState& st, const Rectangle& r, Band band) {
    const int32_t n = st.scale;
    if (st.modes.cycle_type == kFill) return;
    if (st.modes.cycle_type == kCopy) {
        const RectSpan span = clip_rect(st, r);
        if (span.empty()) return;
        const int32_t last = (span.s_end - 1) >> 2;
        for (int32_t line = band.first_owned(span.s_first >> 2); line <= last; line = band.next_owned(line)) {
            if (!outside_field(st.scissor, line, n))
                draw_copy_line(mem, st, r, line, span.x0, span.x1, line / n == last / n);
        }
        return;
    }
    const int32_t base_y = (r.yh >> 2) * n;
    // s5.10 steps as s15.16 attributes whose integer part is s10.5; upscaled pixels step a part.
    const int64_t ds = (int64_t{r.dsdx} << 11) / n, dt = (int64_t{r.dtdy} << 11) / n;
    // What holds for every line is set once; each line sets its starts (the same ones every line).
    SpanAttributes a;
    a.texture = true;
    a.perspective = st.modes.persp_tex_en;
    a.tile = r.tile;
    a.levels = 0;
    PrimitiveSpans spans(mem, st, a);
    walk_rect(st, r, band, [&](int32_t line, int32_t x0, int32_t x1, const LineCoverage& cov) {
        // Across a line the coordinate starts at the left edge itself, in quarter pixels.
        const int64_t dx = int64_t{x0} * 4 - int64_t{r.xh} * n, dy = line - base_y;
        if (!r.flip) {
            a.tex[0] = (int64_t{r.s} << 16) + ((ds * dx) >> 2);
            a.tex[1] = (int64_t{r.t} << 16) + dt * dy;
            a.tex_dx[0] = ds;
            a.tex_dy[1] = dt;
        } else {
            a.tex[0] = (int64_t{r.s} << 16) + ds * dy;
            a.tex[1] = (int64_t{r.t} << 16) + ((dt * dx) >> 2);
            a.tex_dy[0] = ds;
            a.tex_dx[1] = dt;
        }
        spans.draw(line, x0, x1, 0, &cov);
    });
}

}  // namespace rdp
