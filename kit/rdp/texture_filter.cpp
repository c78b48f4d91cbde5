// Sampling: point sampling takes the texel holding the coordinate. The bilinear filter blends three
// texels of the four around it, chosen by which half of the square the fraction lies in:
//   sf + tf < 1:  T0 + sf (T1 - T0) + tf (T2 - T0)
//   otherwise:    T3 + (1 - sf) (T2 - T3) + (1 - tf) (T1 - T3)
// with T0 (s, t), T1 (s + 1, t), T2 (s, t + 1), T3 (s + 1, t + 1) and fractions in 32nds. At the
// exact centre the average mode (mid-texel) takes the mean of all four instead.
//
// What a tile's descriptor and the modes decide (wrap, texel format, filter) is settled once per
// state into a TileSampler, so that a pixel costs one call to a sampler made for its case, or none
// where a span's loop is made for its tile's texels (the filter and the point sample are inline, in
// bilinear_filter.h).
#include "kit/rdp/flatten.h"
#include "kit/rdp/bilinear_filter.h"

namespace rdp {
namespace {

using filter::Axis;
using filter::kMidTexel;
using filter::kTexelFractionBits;
using filter::kTexelFractions;
using filter::wrap_axis;

// Without a mask the coordinate clamps, so a tile never reads past its own size.
TileSampler::Axis plan_axis(bool clamp_bit, bool mirror, uint8_t mask, uint8_t shift, uint16_t lo, uint16_t hi) {
    TileSampler::Axis a;
    a.shift = shift;
    a.origin = lo;
    a.clamp = clamp_bit || mask == 0;
    a.mirror = mirror;
    a.mask = mask;
    a.max_texel = hi >= lo ? (hi - lo) >> 2 : 0;
    a.shifts = coord_shift(shift, lo);
    // wrap_texel's mask, at most 10 bits, and its mirror.
    const unsigned bits = std::min<unsigned>(mask, 10);
    a.mirror_bit = uint32_t{mirror} << bits;
    a.wrap_mask = (1u << bits) - 1;
    return a;
}

inline Color average4(const Color& a, const Color& b, const Color& c, const Color& d) {
    return Color{(a.r + b.r + c.r + d.r + 2) >> 2, (a.g + b.g + c.g + d.g + 2) >> 2, (a.b + b.b + c.b + d.b + 2) >> 2,
                 (a.a + b.a + c.a + d.a + 2) >> 2};
}

inline int32_t lerp_from(int32_t base, int32_t along_s, int32_t along_t, int32_t ws, int32_t wt) {
    return base + ((ws * (along_s - base) + wt * (along_t - base) + kMidTexel) >> kTexelFractionBits);
}
// The filter blends three of the four texels: the first, its neighbours along s and t, weighed by
// the fractions, in the square's first half (sf + tf under one texel); from the last, by one less
// the fractions, in its second half.
inline int32_t lerp3(int32_t t0, int32_t t1, int32_t t2, int32_t t3, int32_t sf, int32_t tf) {
    if (sf + tf < kTexelFractions) return lerp_from(t0, t1, t2, sf, tf);
    return lerp_from(t3, t2, t1, kTexelFractions - sf, kTexelFractions - tf);
}

template <TexelKind K, int IndexSize = filter::kTileIndexSize>
ZRV_FLATTEN void sample_as(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, Color& out) {
    filter::filter_as<K, IndexSize>(st, plan, s, t, out);
}

template <TexelKind K, int IndexSize = filter::kTileIndexSize>
ZRV_FLATTEN void point_sample_as(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, Color& out) {
    filter::point_as<K, IndexSize>(st, plan, s, t, out);
}

template <TexelKind K>
TileSampler::Function sampler_for(bool bilinear) {
    return bilinear ? &sample_as<K> : &point_sample_as<K>;
}
// Colour indexes: the filter made for their size. (Every palette's entries are decoded alike.)
TileSampler::Function palette_sampler_for(bool bilinear, uint8_t size, TexelKind kind) {
    if (!bilinear && kind == TexelKind::kPaletteIa)
        return size == kSize4 ? &point_sample_as<TexelKind::kPaletteIa, kSize4>
                              : &point_sample_as<TexelKind::kPaletteIa, kSize8>;
    if (!bilinear)
        return size == kSize4 ? &point_sample_as<TexelKind::kPaletteRgba, kSize4>
                              : &point_sample_as<TexelKind::kPaletteRgba, kSize8>;
    return size == kSize4 ? &sample_as<TexelKind::kPaletteRgba, kSize4>
                          : &sample_as<TexelKind::kPaletteRgba, kSize8>;
}

}  // namespace

// YUV texels: each has its own Y, and one U and V serve a pair of texels. Filtering blends the four
// Y around the coordinate and the four pairs' U and V around half its s (the first pair wrapping and
// clamping at half the tile; the second is the next pair in TMEM, past the tile's last one; where the
// Y's next texel wrapped to the tile's first, each row's second pair is read one line above that
// row, at the row's own bank). A cycle that converts has the filter's multipliers do the conversion: it
// blends nothing, and of each four takes the first, or the last past the diagonal (where the filter
// would start from the last). Point sampling takes the texel and its pair's U and V.
Color sample_yuv(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, bool filter) {
    const TileDesc& tile = st.tiles[plan.tile];
    const Axis as = wrap_axis(plan.s, s), at = wrap_axis(plan.t, t);
    if (!st.modes.sample_type) return texel::yuv16(st, tile, as.i0, at.i0);
    TileSampler::Axis pairs = plan.s;
    int32_t coord = shift_and_offset(s, pairs.shift, pairs.origin);
    if (pairs.clamp) coord = std::clamp(coord, 0, pairs.max_texel * kTexelFractions);
    coord >>= 1;  // in pairs of texels
    pairs.mask = pairs.mask ? pairs.mask - 1 : 0;
    pairs.max_texel >>= 1;
    const int32_t pf = coord & (kTexelFractions - 1), pair = coord >> kTexelFractionBits;
    // A pair's U and V are read from its first texel.
    const uint32_t p0 = wrap_texel(pair, pairs.clamp, pairs.mirror, pairs.mask, pairs.max_texel) * 2;
    const uint32_t p1 = p0 + 2;
    // Where the second pairs are read: one line above each row when Y wrapped (whichever line that
    // is when t wrapped too).
    const uint32_t pair_line_back = as.i1 != as.i0 + 1 ? 1 : 0;
    const uint32_t first_pair_row = at.i0 - pair_line_back, last_pair_row = at.i1 - pair_line_back;
    if (!filter) {
        const bool luma_last = as.frac + at.frac >= kTexelFractions, chroma_last = pf + at.frac >= kTexelFractions;
        const Color y = texel::yuv16(st, tile, luma_last ? as.i1 : as.i0, luma_last ? at.i1 : at.i0);
        const Color uv = chroma_last ? texel::yuv16(st, tile, p1, last_pair_row, at.i1) : texel::yuv16(st, tile, p0, at.i0);
        return Color{uv.r, uv.g, y.b, y.a};
    }
    const Color y0 = texel::yuv16(st, tile, as.i0, at.i0), y1 = texel::yuv16(st, tile, as.i1, at.i0);
    const Color y2 = texel::yuv16(st, tile, as.i0, at.i1), y3 = texel::yuv16(st, tile, as.i1, at.i1);
    const Color c0 = texel::yuv16(st, tile, p0, at.i0), c1 = texel::yuv16(st, tile, p1, first_pair_row, at.i0);
    const Color c2 = texel::yuv16(st, tile, p0, at.i1), c3 = texel::yuv16(st, tile, p1, last_pair_row, at.i1);
    const bool mid = st.modes.mid_texel && at.frac == kMidTexel;
    const Color luma = mid && as.frac == kMidTexel ? average4(y0, y1, y2, y3)
                                                     : Color{0, 0, lerp3(y0.b, y1.b, y2.b, y3.b, as.frac, at.frac),
                                                             lerp3(y0.a, y1.a, y2.a, y3.a, as.frac, at.frac)};
    const Color chroma = mid && pf == kMidTexel ? average4(c0, c1, c2, c3)
                                                : Color{lerp3(c0.r, c1.r, c2.r, c3.r, pf, at.frac),
                                                        lerp3(c0.g, c1.g, c2.g, c3.g, pf, at.frac), 0, 0};
    return Color{chroma.r, chroma.g, luma.b, luma.a};
}

void decode_palette(const RenderState& st, PaletteColors& out) {
    for (unsigned i = 0; i < kPaletteEntries; ++i) {
        const uint16_t e = texel::palette_entry(st.tmem, i);
        out[i] = st.modes.tlut_type_ia ? texel::intensity(e >> 8, e & 0xFF) : texel::rgba5551(e);
    }
}

bool reads_palette(const RenderState& st, unsigned index) { return is_palette_kind(texel_kind(st, st.tiles[index & 7])); }

TileSampler plan_tile_sampler(const RenderState& st, unsigned index, const PaletteColors& palette) {
    const TileDesc& tile = st.tiles[index & 7];
    TileSampler p;
    p.tile = static_cast<uint8_t>(index & 7);
    p.s = plan_axis(tile.clamp_s, tile.mirror_s, tile.mask_s, tile.shift_s, tile.sl, tile.sh);
    p.t = plan_axis(tile.clamp_t, tile.mirror_t, tile.mask_t, tile.shift_t, tile.tl, tile.th);
    p.row_start = tile.tmem * 8u;
    p.row_bytes = tile.line * 8u;
    p.wraps_both = !p.s.clamp && !p.t.clamp;
    for (int lane = 0; lane < 4; ++lane) {
        const TileSampler::Axis& axis = lane < 2 ? p.s : p.t;
        p.lane_mirror_bit[lane] = axis.mirror_bit;
        p.lane_wrap_mask[lane] = axis.wrap_mask;
    }
    const bool bilinear = st.modes.sample_type != 0;
    const TexelKind kind = texel_kind(st, tile);
    if (is_palette_kind(kind)) p.palette = palette.data();
    switch (kind) {
    case TexelKind::kPaletteRgba:
    case TexelKind::kPaletteIa: p.function = palette_sampler_for(bilinear, tile.size, kind); break;
    case TexelKind::kIa4: p.function = sampler_for<TexelKind::kIa4>(bilinear); break;
    case TexelKind::kI4: p.function = sampler_for<TexelKind::kI4>(bilinear); break;
    case TexelKind::kIa8: p.function = sampler_for<TexelKind::kIa8>(bilinear); break;
    case TexelKind::kI8: p.function = sampler_for<TexelKind::kI8>(bilinear); break;
    case TexelKind::kIa16: p.function = sampler_for<TexelKind::kIa16>(bilinear); break;
    case TexelKind::kYuv16:
        p.function = sampler_for<TexelKind::kYuv16>(bilinear);
        p.yuv = true;
        break;
    case TexelKind::kRgba32: p.function = sampler_for<TexelKind::kRgba32>(bilinear); break;
    default: p.function = sampler_for<TexelKind::kRgba16>(bilinear); break;
    }
    return p;
}

}  // namespace rdp
