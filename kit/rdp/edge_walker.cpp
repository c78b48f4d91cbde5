// The edge walker: turns a triangle's edges into spans, one per line, from the edges' positions
// on the line's four sub-scanlines (quarter lines).
//
// The edges are evaluated on each sub-scanline s (y in quarter lines) as
//   major: XH + DxHDy x (s - y0) / 4, with y0 the first sub-scanline of YH's line,
//   minor: XM + DxMDy x (s - y0) / 4 above YM, XL + DxLDy x (s - YM) / 4 from YM down,
// and a sub-scanline counts when YH <= s < YL and it lies inside the scissor. Which pixels an edge
// that ends between pixel positions lights is our choice (the console decides it through its
// coverage samples): pixel x is lit on a sub-scanline when left <= x < right, x taken at the
// pixel's left edge, and on a line when any of its sub-scanlines lights it. Shared edges are thus
// drawn once by the two triangles beside them.
//
// Attributes start at the major edge on YH's line: on line y they are value + DvDe x (y - y0 / 4)
// at the major edge's x on the line's first sub-scanline, and step by DvDx from there.
#include <algorithm>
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
    const int64_t clip_x0 = (sc.xh + 3) >> 2;
    const int64_t clip_x1 = (sc.xl + 3) >> 2;
    if (clip_x0 >= clip_x1) return;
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

    for (int32_t line = s_first >> 2; line <= (s_end - 1) >> 2; ++line) {
        if (!band.owns(line)) continue;
        if (sc.field && (line & 1) != static_cast<int32_t>(sc.keep_odd)) continue;

        PixelRange ranges[4];
        int n = 0;
        for (int32_t s = line * 4; s < line * 4 + 4; ++s) {
            if (s < s_first || s >= s_end) continue;
            int64_t major = t.xh + ((int64_t{t.dxhdy} * (s - y0)) >> 2);
            int64_t minor = s < t.ym ? t.xm + ((int64_t{t.dxmdy} * (s - y0)) >> 2)
                                     : t.xl + ((int64_t{t.dxldy} * (s - t.ym)) >> 2);
            int64_t left = t.left_major ? major : minor;
            int64_t right = t.left_major ? minor : major;
            int64_t x0 = std::max(first_pixel_at_or_after(left), clip_x0);
            int64_t x1 = std::min(first_pixel_at_or_after(right), clip_x1);
            if (x0 < x1) ranges[n++] = {x0, x1};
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
            draw_span(mem, st, line, static_cast<int32_t>(cur0), static_cast<int32_t>(cur1), attrs, dx);
            if (i < n) {
                cur0 = ranges[i].x0;
                cur1 = ranges[i].x1;
            }
        }
    }
}

}  // namespace rdp
