// FILL_RECT and TEXTURE_RECT. In fill and copy modes the console draws the bottom and right edges too: the last
// line is the one holding YL and the last pixel the one holding XL. In one- and two-cycle modes the
// rectangle ends before XL and YL, as a triangle's edges do. A line is drawn when one of its
// sub-scanlines lies inside both the rectangle and the scissor; x is taken at the pixel's left
// edge, as the edge walker takes it.
//
// In the upscaled pass (the state's scale above 1, its scissor already scaled) fill and copy modes
// draw the scale x scale blocks of the console pixels they would draw, so that a fill scans out as
// whole blocks; in one- and two-cycle modes the corners are scaled and walked like a triangle's.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {

namespace {

struct RectSpan {
    int32_t s_first, s_end, x0, x1;
    bool empty() const { return s_first >= s_end || x0 >= x1; }
};

RectSpan clip_native(const Scissor& sc, const Rectangle& r, bool inclusive) {
    const int32_t s_first = std::max(r.yh, sc.yh);
    const int32_t s_end = std::min(inclusive ? (r.yl | 3) + 1 : r.yl, sc.yl);
    if (inclusive) {
        // Fill and copy modes take whole pixels: a fractional left edge, the rectangle's or the
        // scissor's, is truncated, and the right edges are inclusive, the scissor's too.
        return RectSpan{s_first, s_end, std::max(r.xh >> 2, sc.xh >> 2), std::min(r.xl >> 2, sc.xl >> 2) + 1};
    }
    const int32_t x0 = std::max((r.xh + 3) >> 2, (sc.xh + 3) >> 2);
    const int32_t x1 = std::min((r.xl + 3) >> 2, (sc.xl + 3) >> 2);
    return RectSpan{s_first, s_end, x0, x1};
}

RectSpan clip_rect(const RenderState& st, const Rectangle& r) {
    const bool inclusive = st.modes.cycle_type >= kCopy;
    const int32_t n = st.scale;
    if (n == 1) return clip_native(st.scissor, r, inclusive);
    if (!inclusive) {
        const Rectangle scaled{r.xh * n, r.yh * n, r.xl * n, r.yl * n};
        return clip_native(st.scissor, scaled, false);
    }
    // The console's pixels, from its own scissor, each widened to a block.
    const Scissor native{st.scissor.xh / n, st.scissor.yh / n, st.scissor.xl / n, st.scissor.yl / n};
    const RectSpan s = clip_native(native, r, true);
    if (s.empty()) return s;
    return RectSpan{(s.s_first >> 2) * 4 * n, (((s.s_end - 1) >> 2) + 1) * 4 * n, s.x0 * n, s.x1 * n};
}

// Copy mode: each cycle moves four texels side by side from s, s + 1, ... to four pixels, s
// stepping by DsDx a cycle; a 16-bit texel whose alpha bit is clear is not written when the
// alpha compare is on. 8-bit images take the texels' low bytes.
void copy_line(const RdramView& mem, const RenderState& st, const Rectangle& r, int32_t line, int32_t x0, int32_t x1) {
    const ImageState& img = st.color;
    if (img.size != kSize16 && img.size != kSize8) return;
    const TileDesc& tile = st.tiles[r.tile & 7];
    const bool clamp_s = tile.clamp_s || tile.mask_s == 0, clamp_t = tile.clamp_t || tile.mask_t == 0;
    const int32_t max_s = tile.sh >= tile.sl ? (tile.sh - tile.sl) >> 2 : 0;
    const int32_t max_t = tile.th >= tile.tl ? (tile.th - tile.tl) >> 2 : 0;
    const int32_t base_x = r.xh >> 2, base_y = r.yh >> 2;
    // Steps are s5.10, coordinates s10.5.
    auto along = [](int32_t start, int32_t step, int64_t n) {
        return static_cast<int32_t>(std::clamp<int64_t>(start + ((int64_t{step} * n) >> 5), -0x20000, 0x1FFFF));
    };
    // Upscaled, each pixel shows the texel of the console pixel it lies in.
    const int32_t n = st.scale, y = line / n;
    int32_t line_coord = along(r.flip ? r.s : r.t, r.flip ? r.dsdx : r.dtdy, y - base_y);
    for (int32_t px = x0; px < x1; ++px) {
        const int32_t x = px / n;
        int32_t group = (x - base_x) >> 2, lane = (x - base_x) & 3;
        int32_t across = along(r.flip ? r.t : r.s, r.flip ? r.dtdy : r.dsdx, group);
        int32_t s = r.flip ? line_coord : across, t = r.flip ? across : line_coord;
        int32_t ws = (shift_and_offset(s, tile.shift_s, tile.sl) >> 5) + (r.flip ? 0 : lane);
        int32_t wt = (shift_and_offset(t, tile.shift_t, tile.tl) >> 5) + (r.flip ? lane : 0);
        uint16_t texel = fetch_raw16(st, tile, wrap_texel(ws, clamp_s, tile.mirror_s, tile.mask_s, max_s),
                                     wrap_texel(wt, clamp_t, tile.mirror_t, tile.mask_t, max_t));
        uint32_t addr = pixel_address(img, px, line);
        if (img.size == kSize8) {
            mem.store8(addr, static_cast<uint8_t>(texel));
            continue;
        }
        if (st.modes.alpha_compare_en && !(texel & 1)) continue;
        mem.store16(addr, texel);
        mem.store_hidden(addr, texel & 1 ? 3 : 0);
    }
}

}  // namespace

void draw_fill_rect(const RdramView& mem, const RenderState& st, const Rectangle& r, Band band) {
    const RectSpan span = clip_rect(st, r);
    if (span.empty()) return;
    const Scissor& sc = st.scissor;
    const int32_t s_first = span.s_first, s_end = span.s_end, x0 = span.x0, x1 = span.x1;

    SpanAttributes attrs;  // no shade; depth, when tested, comes from the primitive depth
    for (int32_t line = band.first_owned(s_first >> 2); line <= (s_end - 1) >> 2; line = band.next_owned(line)) {
        if (outside_field(sc, line, st.scale)) continue;
        draw_span(mem, st, line, x0, x1, attrs);
    }
}

}  // namespace rdp

namespace rdp {

// In one- and two-cycle modes the rectangle's s and t interpolate as a triangle's do, from the
// pixel holding its top-left corner.
void draw_texture_rect(const RdramView& mem, const RenderState& st, const Rectangle& r, Band band) {
    const RectSpan span = clip_rect(st, r);
    if (span.empty()) return;
    const Scissor& sc = st.scissor;
    const int32_t n = st.scale;
    const int32_t base_x = (r.xh >> 2) * n, base_y = (r.yh >> 2) * n;
    const bool copy = st.modes.cycle_type == kCopy;
    if (st.modes.cycle_type == kFill) return;
    // s5.10 steps as s15.16 attributes whose integer part is s10.5; upscaled pixels step a part.
    const int64_t ds = (int64_t{r.dsdx} << 11) / n, dt = (int64_t{r.dtdy} << 11) / n;
    for (int32_t line = band.first_owned(span.s_first >> 2); line <= (span.s_end - 1) >> 2;
         line = band.next_owned(line)) {
        if (outside_field(sc, line, n)) continue;
        if (copy) {
            copy_line(mem, st, r, line, span.x0, span.x1);
            continue;
        }
        SpanAttributes a;
        a.texture = true;
        a.tile = r.tile;
        a.levels = 7;
        const int64_t dx = span.x0 - base_x, dy = line - base_y;
        if (!r.flip) {
            a.tex[0] = (int64_t{r.s} << 16) + ds * dx;
            a.tex[1] = (int64_t{r.t} << 16) + dt * dy;
            a.tex_dx[0] = ds;
            a.tex_dy[1] = dt;
        } else {
            a.tex[0] = (int64_t{r.s} << 16) + ds * dy;
            a.tex[1] = (int64_t{r.t} << 16) + dt * dx;
            a.tex_dy[0] = ds;
            a.tex_dx[1] = dt;
        }
        draw_span(mem, st, line, span.x0, span.x1, a);
    }
}

}  // namespace rdp
