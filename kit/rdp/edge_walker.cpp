// The edge walker: turns a triangle's edges into spans, one per line, from the edges' positions
// on the line's four sub-scanlines (quarter lines).
//
// The edges are evaluated on each sub-scanline s (y in quarter lines) as
//   major: XH + DxHDy x (s - y0) / 4, with y0 the first sub-scanline of YH's line,
//   minor: XM + DxMDy x (s - y0) / 4 above YM, XL + DxLDy x (s - YM) / 4 from YM down,
// and a sub-scanline counts when YH <= s < YL and it lies inside the scissor. A sample position
// (see sample_offset) is inside when left <= x < right there, and inside the scissor's x range,
// taken to the quarter pixel. A pixel is drawn when one of its eight samples is inside; the
// number inside is its coverage. Each sample of a shared edge thus belongs to exactly one of the
// two triangles beside it, and their coverages add up to the whole pixel.
//
// Attributes start at the major edge on YH's line: on line y they are value + DvDe x (y - y0 / 4)
// at the major edge's x on the line's first sub-scanline, and step by DvDx from there.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

struct PixelRange {
    int64_t x0, x1;
};

// Keeps absurd slopes from hostile commands inside 64-bit arithmetic.
int64_t clamp_offset(int64_t v) { return std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30); }

}  // namespace

void draw_triangle(const RdramView& mem, const RenderState& st, const Triangle& t, Band band) {
    const Scissor& sc = st.scissor;
    const int32_t y0 = t.yh & ~3;
    const int32_t s_first = std::max(t.yh, sc.yh);
    const int32_t s_end = std::min(t.yl, sc.yl);
    if (s_first >= s_end) return;
    // The scissor's x range in s15.16: its edges are in quarter pixels.
    const int64_t clip_left = int64_t{sc.xh} << 14, clip_right = int64_t{sc.xl} << 14;
    if (clip_left >= clip_right) return;
    const bool cycles = st.modes.cycle_type < kCopy;

    // Steps and flags hold for the whole triangle; the starts are set line by line.
    SpanAttributes attrs;
    if (cycles) {
        attrs.shade = t.shade;
        attrs.depth = t.depth;
        for (int c = 0; c < 4 && t.shade; ++c) attrs.step[c] = t.drgba_dx[c];
        if (t.depth) {
            attrs.step[4] = t.dzdx;
            int64_t slope = (std::llabs(int64_t{t.dzdx}) + std::llabs(int64_t{t.dzdy})) >> 16;
            attrs.depth_slope = static_cast<uint32_t>(std::min<int64_t>(slope, 0xFFFF));
        }
        if (t.texture) {
            attrs.texture = true;
            attrs.perspective = st.modes.persp_tex_en;
            attrs.tile = t.tile;
            attrs.levels = t.levels;
            for (int c = 0; c < 3; ++c) {
                attrs.tex_dx[c] = t.dstw_dx[c];
                attrs.tex_dy[c] = t.dstw_dy[c];
            }
        }
    }

    for (int32_t line = band.first_owned(s_first >> 2); line <= (s_end - 1) >> 2; line = band.next_owned(line)) {
        if (outside_field(sc, line, st.scale)) continue;

        // Per sub-scanline: its edges, and the pixels one of its two samples lights.
        LineCoverage cov;
        cov.full_x0 = INT32_MIN;
        cov.full_x1 = INT32_MAX;
        PixelRange ranges[4];
        int n = 0;
        for (int k = 0; k < 4; ++k) {
            const int32_t s = line * 4 + k;
            if (s < s_first || s >= s_end) {
                cov.full_x1 = cov.full_x0;  // a sub-scanline outside: no pixel is whole on this line
                continue;
            }
            int64_t major = t.xh + ((int64_t{t.dxhdy} * (s - y0)) >> 2);
            int64_t minor = s < t.ym ? t.xm + ((int64_t{t.dxmdy} * (s - y0)) >> 2)
                                     : t.xl + ((int64_t{t.dxldy} * (s - t.ym)) >> 2);
            const int64_t left = std::max(t.left_major ? major : minor, clip_left);
            const int64_t right = std::min(t.left_major ? minor : major, clip_right);
            cov.left[k] = left;
            cov.right[k] = right;
            // Pixel x holds a sample inside when left <= x + offset < right: [a0, a1) for the first
            // sample, [b0, b1) for the second, which lies right of it (b0 <= a0, b1 <= a1).
            const int64_t a0 = first_pixel_at_or_after(left - sample_offset(k, 0));
            const int64_t a1 = first_pixel_at_or_after(right - sample_offset(k, 0));
            const int64_t b0 = first_pixel_at_or_after(left - sample_offset(k, 1));
            const int64_t b1 = first_pixel_at_or_after(right - sample_offset(k, 1));
            cov.full_x0 = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(cov.full_x0, a0), INT32_MIN, INT32_MAX));
            cov.full_x1 = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(cov.full_x1, b1), INT32_MIN, INT32_MAX));
            const bool first_in = a0 < a1, second_in = b0 < b1;
            if (!first_in && !second_in) continue;
            // Where both are inside somewhere, their ranges overlap or touch.
            ranges[n++] = {second_in ? b0 : a0, first_in ? a1 : b1};
        }
        if (n == 0) continue;
        for (int i = 1; i < n; ++i)  // at most four ranges: insertion sort by start
            for (int j = i; j > 0 && ranges[j].x0 < ranges[j - 1].x0; --j) std::swap(ranges[j], ranges[j - 1]);

        int64_t major_x = 0;
        if (cycles) {
            int64_t lines = line - (y0 >> 2);
            major_x = t.xh + int64_t{t.dxhdy} * lines;
            for (int c = 0; c < 4 && t.shade; ++c) attrs.start[c] = int64_t{t.rgba[c]} + int64_t{t.drgba_de[c]} * lines;
            if (t.depth) attrs.start[4] = int64_t{t.z} + int64_t{t.dzde} * lines;
            for (int c = 0; c < 3 && t.texture; ++c) attrs.tex[c] = int64_t{t.stw[c]} + int64_t{t.dstw_de[c]} * lines;
        }

        int64_t cur0 = ranges[0].x0, cur1 = ranges[0].x1;
        for (int i = 1; i <= n; ++i) {
            if (i < n && ranges[i].x0 <= cur1) {
                cur1 = std::max(cur1, ranges[i].x1);
                continue;
            }
            const int64_t dx = cycles ? clamp_offset(cur0 * 65536 - major_x) : 0;
            draw_span(mem, st, line, static_cast<int32_t>(cur0), static_cast<int32_t>(cur1), attrs, dx, &cov);
            if (i < n) {
                cur0 = ranges[i].x0;
                cur1 = ranges[i].x1;
            }
        }
    }
}

}  // namespace rdp
