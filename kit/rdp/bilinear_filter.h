#pragma once
// The bilinear filter and the point sample, inline: the samplers made per tile (texture_filter.cpp)
// run them, and so do the span loops made for a tile's texels (pixel_pipeline.cpp), so that a sample
// costs no call.
#include <emmintrin.h>

#include "kit/rdp/point_sampling.h"

namespace rdp {
namespace filter {

constexpr int kTexelFractionBits = 5;    // a coordinate's fraction counts 32nds of a texel
constexpr int32_t kTexelFractions = 1 << kTexelFractionBits;
constexpr int32_t kMidTexel = 16;        // the fraction of a texel's centre

using Axis = TileSampler::WrappedAxis;

// An axis's two texels around a coordinate already shifted and offset, and the fraction between them.
inline Axis wrap_shifted_axis(const TileSampler::Axis& p, int32_t coord) {
    // An axis that does not clamp has a mask (see plan_axis): its texels only wrap, the common case.
    if (!p.clamp) {
        const uint32_t whole = static_cast<uint32_t>(coord >> 5);
        return Axis{wrapped_texel(p, whole), wrapped_texel(p, whole + 1), coord & 31};
    }
    if (coord < 0) coord = 0;
    if (coord >= p.max_texel * 32) coord = p.max_texel * 32;
    const int32_t whole = coord >> 5;
    return Axis{wrap_texel(whole, true, p.mirror, p.mask, p.max_texel),
                wrap_texel(whole + 1, true, p.mirror, p.mask, p.max_texel), coord & 31};
}
inline Axis wrap_axis(const TileSampler::Axis& p, int32_t coord) { return wrap_shifted_axis(p, shift_and_offset(coord, p.shifts)); }

// A sampler whose axes both wrap (TileSampler::wraps_both): its four texel coordinates s, s + 1,
// t, t + 1 wrapped side by side, as wrap_axis wraps them, and returned as a quad's key (each in 16
// bits, s first); `as` and `at` get the fractions. From the coordinates already shifted and offset.
inline uint64_t wrapped_quad_key_shifted(const TileSampler& plan, int32_t cs, int32_t ct, Axis& as, Axis& at) {
    as.frac = cs & (kTexelFractions - 1);
    at.frac = ct & (kTexelFractions - 1);
    const __m128i whole = _mm_add_epi32(_mm_set_epi32(ct >> kTexelFractionBits, ct >> kTexelFractionBits,
                                                      cs >> kTexelFractionBits, cs >> kTexelFractionBits),
                                        _mm_set_epi32(1, 0, 1, 0));
    auto lanes = [](const uint32_t* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); };
    // A lane's mirror bit is its one bit or none: set, the texel is mirrored.
    const __m128i mirrored = _mm_cmpgt_epi32(_mm_and_si128(whole, lanes(plan.lane_mirror_bit)), _mm_setzero_si128());
    const __m128i wrapped = _mm_and_si128(_mm_xor_si128(whole, mirrored), lanes(plan.lane_wrap_mask));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packs_epi32(wrapped, wrapped)));
}

// The t axis of a sampler, wrapped once for as long as t stays the same. Read in place: the Windows
// build's compiler copied the axis out through the stack, its fields stored one by one and loaded
// two at once, a load that waits for the stores to reach the cache (a third of a filtered sample).
// t is shifted only when it changes; `offset_alone` as shift_quotient's.
inline const Axis& wrap_t_axis(const TileSampler& p, int32_t t, bool offset_alone = false) {
    if (t != p.t_key) {
        p.t_wrapped = wrap_shifted_axis(p.t, shift_quotient(t, p.t.shifts, offset_alone));
        p.t_key = t;
    }
    return p.t_wrapped;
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
// sum in 32 bits. The weights come as the 16-bit lanes madd pairs with the texels: w0 and w1 in
// the low 32 bits, w2 and w3 in the high ones.
inline void blend_quad(const TexelQuad& q, uint64_t weights, Color& out) {
    const __m128i w = _mm_set1_epi64x(static_cast<int64_t>(weights));
    // r0 w0 + r1 w1, r2 w2 + r3 w3, the greens' two; and the blues' and alphas'.
    const __m128i rg = _mm_madd_epi16(q.red_green, w), ba = _mm_madd_epi16(q.blue_alpha, w);
    const __m128 rgf = _mm_castsi128_ps(rg), baf = _mm_castsi128_ps(ba);
    const __m128i firsts = _mm_castps_si128(_mm_shuffle_ps(rgf, baf, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i seconds = _mm_castps_si128(_mm_shuffle_ps(rgf, baf, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(firsts, seconds), _mm_set1_epi32(kMidTexel));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), _mm_srai_epi32(sum, kTexelFractionBits));
}

// The four weights of the fractions sf and tf (0 .. 31 each), packed as blend_quad takes them: the
// first half of the square's -past, sf, tf, 0 and the second's 0, 32 - tf, 32 - sf, past, with
// `past` = sf + tf - 32; at the exact centre, with the average mode, each 8. Looked up by the
// fractions and the mode: worked out per sample, they cost a filtered sample a quarter of its
// instructions.
struct QuadWeightTable {
    uint64_t by[2][kTexelFractions][kTexelFractions];  // [mid_texel][sf][tf]
    constexpr QuadWeightTable() : by() {
        for (int32_t mid = 0; mid < 2; ++mid)
            for (int32_t sf = 0; sf < kTexelFractions; ++sf)
                for (int32_t tf = 0; tf < kTexelFractions; ++tf) {
                    const int32_t past = sf + tf - kTexelFractions;
                    int32_t w0 = past < 0 ? -past : 0, w3 = past < 0 ? 0 : past;
                    int32_t w1 = kTexelFractions - tf + (past < 0 ? past : 0);
                    int32_t w2 = kTexelFractions - sf + (past < 0 ? past : 0);
                    if (mid && sf == kMidTexel && tf == kMidTexel) w0 = w1 = w2 = w3 = kMidTexel / 2;
                    by[mid][sf][tf] = uint64_t(uint32_t(w0)) | uint64_t(uint32_t(w1)) << 16 |
                                      uint64_t(uint32_t(w2)) << 32 | uint64_t(uint32_t(w3)) << 48;
                }
    }
};
inline constexpr QuadWeightTable kQuadWeights{};

// The filtered colour of four texels at fractions sf and tf (see QuadWeightTable).
inline void blend_by_fractions(const TexelQuad& q, int32_t sf, int32_t tf, bool mid_texel, Color& out) {
    blend_quad(q, kQuadWeights.by[mid_texel][sf][tf], out);
}

// The size of a colour index, where a sampler is made for it (kSize4 or kSize8); otherwise read
// from the tile.
constexpr int kTileIndexSize = -1;

// A texel on `row` (row t): a colour index of a known size read without the tile's size.
template <TexelKind K, int IndexSize>
inline Color fetch_sized(const RenderState& st, const TileSampler& plan, const TileDesc& tile, const texel::TexelRow& row,
                         uint32_t s, uint32_t t) {
    if constexpr (is_palette_kind(K) && IndexSize != kTileIndexSize) {
        const uint32_t b = st.tmem[texel::texel_byte(row, s, IndexSize) & (kTmemHalf - 1)];
        if constexpr (IndexSize == kSize8) return plan.palette[b];
        // An even texel is the byte's high nibble. (Shifted rather than chosen: neighbouring
        // samples start on either at random.)
        return plan.palette[(uint32_t{tile.palette} << 4) | ((b >> ((~s & 1) << 2)) & 15u)];
    } else {
        return fetch_in_row<K>(st, plan, tile, row, s, t);
    }
}

// A point sample: the one texel, found from its row as the filter finds its four. A point
// sampler's plan keeps t's texel alone (in t_wrapped.i0) while t stays the same, as along a texture
// rectangle's line: across a perspective triangle t changes every pixel, and wrapping the
// neighbour and the fraction as well cost more than the texel's fetch.
// From s already shifted and offset (`shifted_s`); t is shifted only when it changes, or
// (`t_offset_alone`, as shift_quotient's) offset alone.
template <TexelKind K, int IndexSize = kTileIndexSize>
inline void point_shifted_as(const RenderState& st, const TileSampler& plan, int32_t shifted_s, int32_t t,
                             bool t_offset_alone, Color& out) {
    if (t != plan.t_key) {
        plan.t_wrapped.i0 = point_shifted_texel(plan.t, shift_quotient(t, plan.t.shifts, t_offset_alone));
        plan.t_key = t;
    }
    const uint32_t ti = plan.t_wrapped.i0;
    const texel::TexelRow row = texel::texel_row(plan.row_start, plan.row_bytes, ti);
    out = fetch_sized<K, IndexSize>(st, plan, st.tiles[plan.tile], row, point_shifted_texel(plan.s, shifted_s), ti);
}
template <TexelKind K, int IndexSize = kTileIndexSize>
inline void point_as(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, Color& out) {
    point_shifted_as<K, IndexSize>(st, plan, shift_and_offset(s, plan.s.shifts), t, false, out);
}

// The four texels around a filtered sample: T0 and T1 on row t0, T2 and T3 on row t1.
template <TexelKind K, int IndexSize>
inline TexelQuad fetch_quad(const RenderState& st, const TileSampler& plan, const TileDesc& tile, const Axis& as,
                            const Axis& at) {
    const texel::TexelRow row0 = texel::texel_row(plan.row_start, plan.row_bytes, at.i0);
    const texel::TexelRow row1 = texel::texel_row(plan.row_start, plan.row_bytes, at.i1);
    if constexpr (K == TexelKind::kRgba16) {
        auto half = [&](const texel::TexelRow& row, uint32_t s) {
            return texel::read16(st.tmem, texel::texel_byte(row, s, kSize16));
        };
        return quad_of_rgba5551(half(row0, as.i0), half(row0, as.i1), half(row1, as.i0), half(row1, as.i1));
    } else {
        return quad_of(fetch_sized<K, IndexSize>(st, plan, tile, row0, as.i0, at.i0),
                       fetch_sized<K, IndexSize>(st, plan, tile, row0, as.i1, at.i0),
                       fetch_sized<K, IndexSize>(st, plan, tile, row1, as.i0, at.i1),
                       fetch_sized<K, IndexSize>(st, plan, tile, row1, as.i1, at.i1));
    }
}

// The filtered sample of the texels `as`, `at` wrapped on each axis, `key` their quad's (quad_key, or
// wrapped_quad_key_shifted's alike), its four texels fetched again only when the key changes.
template <TexelKind K, int IndexSize>
inline void filter_quad(const RenderState& st, const TileSampler& plan, Axis as, Axis at, uint64_t key, Color& out) {
    const TileDesc& tile = st.tiles[plan.tile];
    __m128i* kept = reinterpret_cast<__m128i*>(plan.quad);
    TexelQuad q;
    if (key != plan.quad_key) {
        if (plan.wraps_both) {
            as.i0 = key & 0xFFFF, as.i1 = (key >> 16) & 0xFFFF;
            at.i0 = (key >> 32) & 0xFFFF, at.i1 = key >> 48;
        }
        q = fetch_quad<K, IndexSize>(st, plan, tile, as, at);
        _mm_storeu_si128(kept, q.red_green);
        _mm_storeu_si128(kept + 1, q.blue_alpha);
        plan.quad_key = key;
    } else {
        q = TexelQuad{_mm_loadu_si128(kept), _mm_loadu_si128(kept + 1)};
    }
    blend_by_fractions(q, as.frac, at.frac, st.modes.mid_texel, out);
}
// Wrapped texel coordinates are under 2^16.
inline uint64_t quad_key(const Axis& as, const Axis& at) {
    return uint64_t{as.i0} | uint64_t{as.i1} << 16 | uint64_t{at.i0} << 32 | uint64_t{at.i1} << 48;
}
// A filtered sample from s already shifted and offset (`shifted_s`); t as point_shifted_as takes it.
template <TexelKind K, int IndexSize = kTileIndexSize>
inline void filter_shifted_as(const RenderState& st, const TileSampler& plan, int32_t shifted_s, int32_t t,
                              bool t_offset_alone, Color& out) {
    Axis as, at;
    uint64_t key;
    if (plan.wraps_both) {
        key = wrapped_quad_key_shifted(plan, shifted_s, shift_quotient(t, plan.t.shifts, t_offset_alone), as, at);
    } else {
        as = wrap_shifted_axis(plan.s, shifted_s);
        at = wrap_t_axis(plan, t, t_offset_alone);
        key = quad_key(as, at);
    }
    filter_quad<K, IndexSize>(st, plan, as, at, key, out);
}
template <TexelKind K, int IndexSize = kTileIndexSize>
inline void filter_as(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, Color& out) {
    filter_shifted_as<K, IndexSize>(st, plan, shift_and_offset(s, plan.s.shifts), t, false, out);
}

}  // namespace filter
}  // namespace rdp
