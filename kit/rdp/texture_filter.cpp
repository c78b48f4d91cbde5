// Sampling: point sampling takes the texel holding the coordinate. The bilinear filter blends three
// texels of the four around it, chosen by which half of the square the fraction lies in:
//   sf + tf < 1:  T0 + sf (T1 - T0) + tf (T2 - T0)
//   otherwise:    T3 + (1 - sf) (T2 - T3) + (1 - tf) (T1 - T3)
// with T0 (s, t), T1 (s + 1, t), T2 (s, t + 1), T3 (s + 1, t + 1) and fractions in 32nds. At the
// exact centre the average mode (mid-texel) takes the mean of all four instead.
//
// What a tile's descriptor and the modes decide (wrap, texel format, filter) is settled once per
// state into a TileSampler, so that a pixel costs one call to a sampler made for its case.
#include <emmintrin.h>

#include "kit/rdp/point_sampling.h"

namespace rdp {
namespace {

using Axis = TileSampler::WrappedAxis;

inline Axis wrap_axis(const TileSampler::Axis& p, int32_t coord) {
    coord = shift_and_offset(coord, p.shift, p.origin);
    // An axis that does not clamp has a mask (see plan_axis): its texels only wrap, the common case.
    if (!p.clamp) {
        const int32_t whole = coord >> 5;
        return Axis{wrap_texel(whole, false, p.mirror, p.mask, p.max_texel),
                    wrap_texel(whole + 1, false, p.mirror, p.mask, p.max_texel), coord & 31};
    }
    if (coord < 0) coord = 0;
    if (coord >= p.max_texel * 32) coord = p.max_texel * 32;
    const int32_t whole = coord >> 5;
    return Axis{wrap_texel(whole, true, p.mirror, p.mask, p.max_texel),
                wrap_texel(whole + 1, true, p.mirror, p.mask, p.max_texel), coord & 31};
}

// The t axis of a sampler, wrapped once for as long as t stays the same. Read in place: the Windows
// build's compiler copied the axis out through the stack, its fields stored one by one and loaded
// two at once, a load that waits for the stores to reach the cache (a third of a filtered sample).
inline const Axis& wrap_t_axis(const TileSampler& p, int32_t t) {
    if (t != p.t_key) {
        p.t_wrapped = wrap_axis(p.t, t);
        p.t_key = t;
    }
    return p.t_wrapped;
}

// Without a mask the coordinate clamps, so a tile never reads past its own size.
TileSampler::Axis plan_axis(bool clamp_bit, bool mirror, uint8_t mask, uint8_t shift, uint16_t lo, uint16_t hi) {
    TileSampler::Axis a;
    a.shift = shift;
    a.origin = lo;
    a.clamp = clamp_bit || mask == 0;
    a.mirror = mirror;
    a.mask = mask;
    a.max_texel = hi >= lo ? (hi - lo) >> 2 : 0;
    return a;
}

inline Color average4(const Color& a, const Color& b, const Color& c, const Color& d) {
    return Color{(a.r + b.r + c.r + d.r + 2) >> 2, (a.g + b.g + c.g + d.g + 2) >> 2, (a.b + b.b + c.b + d.b + 2) >> 2,
                 (a.a + b.a + c.a + d.a + 2) >> 2};
}

constexpr int kTexelFractionBits = 5;    // a coordinate's fraction counts 32nds of a texel
constexpr int32_t kTexelFractions = 1 << kTexelFractionBits;
constexpr int32_t kMidTexel = 16;        // the fraction of a texel's centre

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

// The four texels of a filtered sample side by side, as the filter blends them: the reds of T0 ..
// T3 and then their greens in 16-bit lanes, and likewise their blues and alphas. Every kind but YUV
// decodes to 0 .. 255 a channel.
struct TexelQuad {
    __m128i red_green, blue_alpha;
};

// Four texels from their colours: each colour's channels narrowed to 16 bits, then the four
// gathered channel by channel.
inline TexelQuad quad_of(const Color& c0, const Color& c1, const Color& c2, const Color& c3) {
    static_assert(sizeof(Color) == sizeof(__m128i), "a colour is four 32-bit channels");
    auto load = [](const Color& c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c)); };
    const __m128i t01 = _mm_packs_epi32(load(c0), load(c1)), t23 = _mm_packs_epi32(load(c2), load(c3));
    // r0 r2 g0 g2 b0 b2 a0 a2, and r1 r3 .. a1 a3: then each channel's four in order.
    const __m128i even = _mm_unpacklo_epi16(t01, t23), odd = _mm_unpackhi_epi16(t01, t23);
    return TexelQuad{_mm_unpacklo_epi16(even, odd), _mm_unpackhi_epi16(even, odd)};
}

// Four RGBA5551 texels decoded side by side (as texel::rgba5551): each 5-bit field widened to 8
// bits by repeating its top bits below, the alpha bit to 0 or 255.
inline TexelQuad quad_of_rgba5551(uint16_t p0, uint16_t p1, uint16_t p2, uint16_t p3) {
    const __m128i p = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(p0 | uint32_t{p1} << 16)),
                                         _mm_cvtsi32_si128(static_cast<int32_t>(p2 | uint32_t{p3} << 16)));
    const __m128i red_green5 = _mm_unpacklo_epi64(_mm_srli_epi16(p, 11), _mm_srli_epi16(_mm_slli_epi16(p, 5), 11));
    const __m128i blue5 = _mm_srli_epi16(_mm_slli_epi16(p, 10), 11);
    auto widen = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); };
    const __m128i alpha = _mm_and_si128(_mm_srai_epi16(_mm_slli_epi16(p, 15), 15), _mm_set1_epi16(0xFF));
    return TexelQuad{widen(red_green5), _mm_unpacklo_epi64(widen(blue5), alpha)};
}

// The filtered colour as one weighted sum of the four texels, weights w0 .. w3 summing to 32:
// (sum + 16) >> 5. The first half of the square's T0 + (sf (T1 - T0) + tf (T2 - T0) + 16) >> 5 is
// that sum with T0 weighed 32 - sf - tf (32 T0 is whole 32nds, so it passes the shift unchanged);
// the second half's weighs T3 by sf + tf - 32, and the mean of the four is each weighed 8, its
// (sum + 2) >> 2. A weighted texel is at most 32 x 255, so each channel's pairs of products
// sum in 32 bits.
inline void blend_quad(const TexelQuad& q, int32_t w0, int32_t w1, int32_t w2, int32_t w3, Color& out) {
    const int32_t first = w0 | w1 << 16, second = w2 | w3 << 16;
    const __m128i w = _mm_set_epi32(second, first, second, first);
    // r0 w0 + r1 w1, r2 w2 + r3 w3, the greens' two; and the blues' and alphas'.
    const __m128i rg = _mm_madd_epi16(q.red_green, w), ba = _mm_madd_epi16(q.blue_alpha, w);
    const __m128 rgf = _mm_castsi128_ps(rg), baf = _mm_castsi128_ps(ba);
    const __m128i firsts = _mm_castps_si128(_mm_shuffle_ps(rgf, baf, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i seconds = _mm_castps_si128(_mm_shuffle_ps(rgf, baf, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(firsts, seconds), _mm_set1_epi32(kMidTexel));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), _mm_srai_epi32(sum, kTexelFractionBits));
}

// The four texels around a filtered sample: T0 and T1 on row t0, T2 and T3 on row t1.
template <TexelKind K>
inline TexelQuad fetch_quad(const RenderState& st, const TileSampler& plan, const TileDesc& tile, const Axis& as,
                            const Axis& at) {
    const texel::TexelRow row0 = texel::texel_row(tile, at.i0), row1 = texel::texel_row(tile, at.i1);
    if constexpr (K == TexelKind::kRgba16) {
        auto half = [&](const texel::TexelRow& row, uint32_t s) {
            return texel::read16(st.tmem, texel::texel_byte(row, s, kSize16));
        };
        return quad_of_rgba5551(half(row0, as.i0), half(row0, as.i1), half(row1, as.i0), half(row1, as.i1));
    } else {
        return quad_of(fetch_in_row<K>(st, plan, tile, row0, as.i0, at.i0),
                       fetch_in_row<K>(st, plan, tile, row0, as.i1, at.i0),
                       fetch_in_row<K>(st, plan, tile, row1, as.i0, at.i1),
                       fetch_in_row<K>(st, plan, tile, row1, as.i1, at.i1));
    }
}

template <TexelKind K, bool Bilinear>
inline void filter_as(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, Color& out) {
    const TileDesc& tile = st.tiles[plan.tile];
    if constexpr (!Bilinear) {
        // The one texel read is wrapped along s; t's stays wrapped while t does not change.
        out = point_fetch<K>(st, plan, tile, point_texel(plan.s, s), wrap_t_axis(plan, t).i0);
    } else {
        const Axis as = wrap_axis(plan.s, s);
        const Axis& at = wrap_t_axis(plan, t);
        // Wrapped texel coordinates are under 2^16.
        const uint64_t key = uint64_t{as.i0} | uint64_t{as.i1} << 16 | uint64_t{at.i0} << 32 | uint64_t{at.i1} << 48;
        __m128i* kept = reinterpret_cast<__m128i*>(plan.quad);
        TexelQuad q;
        if (key != plan.quad_key) {
            q = fetch_quad<K>(st, plan, tile, as, at);
            _mm_storeu_si128(kept, q.red_green);
            _mm_storeu_si128(kept + 1, q.blue_alpha);
            plan.quad_key = key;
        } else {
            q = TexelQuad{_mm_loadu_si128(kept), _mm_loadu_si128(kept + 1)};
        }
        const int32_t sf = as.frac, tf = at.frac;
        if (st.modes.mid_texel && sf == kMidTexel && tf == kMidTexel) {
            blend_quad(q, 8, 8, 8, 8, out);
        } else if (sf + tf < kTexelFractions) {
            blend_quad(q, kTexelFractions - sf - tf, sf, tf, 0, out);
        } else {
            blend_quad(q, 0, kTexelFractions - tf, kTexelFractions - sf, sf + tf - kTexelFractions, out);
        }
    }
}

template <TexelKind K, bool Bilinear>
[[gnu::flatten]] void sample_as(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, Color& out) {
    filter_as<K, Bilinear>(st, plan, s, t, out);
}

template <TexelKind K>
TileSampler::Function sampler_for(bool bilinear) {
    return bilinear ? &sample_as<K, true> : &sample_as<K, false>;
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
    const bool bilinear = st.modes.sample_type != 0;
    if (reads_palette(st, index)) p.palette = palette.data();
    switch (texel_kind(st, tile)) {
    case TexelKind::kPaletteRgba: p.function = sampler_for<TexelKind::kPaletteRgba>(bilinear); break;
    case TexelKind::kPaletteIa: p.function = sampler_for<TexelKind::kPaletteIa>(bilinear); break;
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
