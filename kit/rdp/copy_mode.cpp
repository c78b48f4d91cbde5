// Copy mode: a texture rectangle's texels moved to the colour image 64 bits a cycle, with no
// combiner or blender. Each cycle reads four texels side by side from the line's texture row, at
// s, s + 1, s + 2 and s + 3 (s stepping by DsDx a cycle), into four lanes of 16 bits:
//   - 16-bit texels, and any texel through a palette: lane i holds texel s + i (the palette entry);
//   - 4-, 8- and 32-bit texels: lanes 0 and 1 hold the four texels' red (or intensity) as the
//     texture unit decodes them, two each (texel s high, s + 1 low; s + 2 high, s + 3 low), and
//     lanes 2 and 3 the TMEM halfwords that hold texels s + 2 and s + 3 (for a 32-bit texel its
//     red and green).
// A 16-bit image takes the lanes as four pixels; an 8-bit image takes their eight bytes, high
// byte first, as eight pixels (a 4-bit image as many, each a zero byte). So 8-bit texels 10 21 32 43 make 16-bit pixels 1021 3243 3243
// 3243, and the bytes 10 21 32 43 32 43 32 43 in an 8-bit image.
#include <algorithm>

#include "kit/rdp/texel_decode.h"

namespace rdp {
namespace {

// Steps are s5.10, coordinates s10.5.
int32_t copy_coord(int32_t start, int32_t step, int64_t cycles) {
    return static_cast<int32_t>(std::clamp<int64_t>(start + ((int64_t{step} * cycles) >> 5), -0x20000, 0x1FFFF));
}

// Copy mode reads past the tile's edges as the tile goes on in TMEM: it ignores the clamp bits,
// and a mask of 0 leaves the texel unwrapped (where the other modes clamp to the tile). A mask
// wraps it, mirrored when the tile says so.
uint32_t copy_wrap(int32_t texel, bool mirror, uint8_t mask) {
    if (mask == 0) return static_cast<uint32_t>(texel);
    return wrap_texel(texel, false, mirror, mask, 0);
}

// The TMEM halfword that holds a texel: for a 32-bit one, its red and green.
uint16_t copy_texel_halfword(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    using namespace texel;
    if (tile.size == kSize32) return read16(st.tmem, half32(tile, s, t) * 2);
    return read16(st.tmem, texel_byte(tile, s, t, tile.size));
}

struct CopyLanes {
    uint16_t lane[4];
};

// The lanes of one cycle from texels s[0 .. 3] (already wrapped) of row t, its TMEM row `row`.
[[gnu::always_inline]] inline CopyLanes copy_lanes(const RenderState& st, const TileDesc& tile, const uint32_t (&s)[4], uint32_t t,
                     const texel::TexelRow& row) {
    using namespace texel;
    CopyLanes c;
    if (st.modes.en_tlut && tile.size <= kSize8) {
        for (int i = 0; i < 4; ++i) c.lane[i] = palette_entry(st.tmem, palette_index(st.tmem, tile, row, s[i]));
        return c;
    }
    if (tile.size == kSize16) {
        for (int i = 0; i < 4; ++i) c.lane[i] = read16(st.tmem, texel_byte(row, s[i], kSize16));
        return c;
    }
    // A colour-index texel without the palette gives its index, the tile's palette number above a
    // 4-bit one.
    const bool index = tile.format == kFmtCi && tile.size <= kSize8;
    uint32_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = index ? texel_index(st, tile, s[i], t) & 0xFF : static_cast<uint32_t>(fetch_texel(st, tile, s[i], t).r);
    c.lane[0] = static_cast<uint16_t>((b[0] << 8) | b[1]);
    c.lane[1] = static_cast<uint16_t>((b[2] << 8) | b[3]);
    c.lane[2] = copy_texel_halfword(st, tile, s[2], t);
    c.lane[3] = copy_texel_halfword(st, tile, s[3], t);
    return c;
}

// The texels of a line's cycles, in turn from its first pixel drawn. The line's own coordinate (s
// when flipped, else t) is the same for every cycle: its wrapped texels (four of s, or t and its
// TMEM row) are worked out once for the line, and the coordinate across steps a cycle at a time.
class CopyCycles {
public:
    CopyCycles(const RenderState& st, const TileDesc& tile, const Rectangle& r, int32_t line_coord)
        : st_(st), tile_(tile), flip_(r.flip), start_(r.flip ? r.t : r.s), step_(r.flip ? r.dtdy : r.dsdx),
          across_shift_(r.flip ? coord_shift(tile.shift_t, tile.tl) : coord_shift(tile.shift_s, tile.sl)) {
        if (flip_) {
            wrap_s(shift_and_offset(line_coord, coord_shift(tile.shift_s, tile.sl)) >> 5);
        } else {
            set_row(shift_and_offset(line_coord, coord_shift(tile.shift_t, tile.tl)) >> 5);
        }
    }
    // Cycle c's lanes (c counted from the line's first pixel drawn). Inline in the line's loop: a
    // call for each cycle cost about a fifth of its work.
    [[gnu::always_inline]] CopyLanes lanes(int32_t c) {
        const int32_t across = shift_and_offset(copy_coord(start_, step_, c), across_shift_) >> 5;
        if (flip_)
            set_row(across);
        else
            wrap_s(across);
        return copy_lanes(st_, tile_, s_, t_, row_);
    }

private:
    void wrap_s(int32_t ws) {
        for (int i = 0; i < 4; ++i) s_[i] = copy_wrap(ws + i, tile_.mirror_s, tile_.mask_s);
    }
    void set_row(int32_t wt) {
        t_ = copy_wrap(wt, tile_.mirror_t, tile_.mask_t);
        row_ = texel::texel_row(tile_, t_);
    }
    const RenderState& st_;
    const TileDesc& tile_;
    const bool flip_;
    const int32_t start_, step_;
    const CoordShift across_shift_;
    uint32_t s_[4] = {}, t_ = 0;
    texel::TexelRow row_;
};

// A 16-bit image's line at 1x whose pixels, side by side in memory, all lie inside it: each cycle's
// four lanes go to its four pixels in turn, and their hidden bits to their block's bytes at once,
// with no address worked out or checked for each pixel. False, drawing nothing, for a line that
// does not lie so.
bool draw_copy_line16_inside(const RdramView& mem, const RenderState& st, CopyCycles& cycles, int32_t line, int32_t x0,
                             int32_t x1) {
    const uint32_t first = pixel_address(st.color, x0, line), last = pixel_address(st.color, x1 - 1, line);
    if (last - first != 2 * static_cast<uint32_t>(x1 - 1 - x0) || !mem.holds(first, last + 2)) return false;
    const RdramInside inside(mem);
    const bool compare = st.modes.alpha_compare_en;
    uint32_t addr = first;
    for (int32_t c = 0, left = x1 - x0; left > 0; ++c, left -= 4) {
        const CopyLanes lanes = cycles.lanes(c);
        // The cycle's hidden bits, two a pixel from the first's place in its block's byte on.
        uint32_t mask = 0, bits = 0;
        const uint32_t cycle_addr = addr;
        for (int32_t slot = 0; slot < std::min(left, 4); ++slot, addr += 2) {
            const uint16_t texel = lanes.lane[slot];
            if (compare && !(texel & 1)) continue;
            inside.store16(addr, texel);
            mask |= 3u << (slot * 2);
            bits |= (texel & 1 ? 3u : 0u) << (slot * 2);
        }
        inside.store_hidden_bits(cycle_addr, mask, bits);
    }
    return true;
}

}  // namespace

// A cycle covers four pixels of a 16-bit image and eight of an 8- or 4-bit one; a 32-bit image
// takes none. A 16-bit pixel whose lane has its alpha bit clear is not written when the alpha
// compare is on. `last_line`: the rectangle's last line drawn, whose last byte ends the rectangle.
void draw_copy_line(const RdramView& mem, const RenderState& st, const Rectangle& r, int32_t line, int32_t x0,
                    int32_t x1, bool last_line) {
    const ImageState& img = st.color;
    if (img.size == kSize32 || x0 >= x1) return;
    const TileDesc& tile = st.tiles[r.tile & 7];
    // Cycles count from the first pixel drawn: a rectangle the scissor cuts on the left starts
    // there with its own s, not advanced over the pixels cut.
    const int32_t base_x = x0 / st.scale, base_y = r.yh >> 2;
    const unsigned pixels_shift = img.size == kSize16 ? 2 : 3;  // pixels a cycle: 4 or 8
    // Upscaled, each pixel shows the texel of the console pixel it lies in.
    const int32_t n = st.scale, y = line / n;
    CopyCycles cycles(st, tile, r, copy_coord(r.flip ? r.s : r.t, r.flip ? r.dsdx : r.dtdy, y - base_y));
    if (img.size == kSize16 && n == 1 && draw_copy_line16_inside(mem, st, cycles, line, x0, x1)) return;
    int32_t cycle = INT32_MIN;
    CopyLanes lanes{};
    ByteLine bytes(img.size == kSize4 ? ByteLine::Kind::kFourBitCopy : ByteLine::Kind::kEightBit);
    for (int32_t px = x0; px < x1; ++px) {
        const int32_t x = px / n;
        const int32_t c = (x - base_x) >> pixels_shift, slot = (x - base_x) & ((1 << pixels_shift) - 1);
        if (c != cycle) {
            cycle = c;
            lanes = cycles.lanes(c);
        }
        const uint32_t addr = pixel_address(img, px, line);
        if (img.size != kSize16) {
            const uint16_t lane = lanes.lane[slot >> 1];
            const uint8_t v = static_cast<uint8_t>(slot & 1 ? lane : lane >> 8);
            bytes.write(mem, addr, v, last_line && x == (x1 - 1) / n);
            continue;
        }
        const uint16_t texel = lanes.lane[slot];
        if (st.modes.alpha_compare_en && !(texel & 1)) continue;
        mem.store16(addr, texel);
        mem.store_hidden(addr, texel & 1 ? 3 : 0);
    }
    // An 8-bit line writes every byte it works out (see ByteLine).
    if (img.size == kSize8 && mem.write_buffer)
        bytes.finish(mem, *mem.write_buffer, pixel_address(img, x0, line), pixel_address(img, x1 - 1, line), false,
                     [](uint32_t) -> uint8_t { return 0; });
}

}  // namespace rdp
