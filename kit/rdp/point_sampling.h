#pragma once
// Point sampling: the one texel that holds a coordinate, and that texel as a tile's sampler reads it.
// Inline: the plain span loops (plain_span.cpp) and the samplers (texture_filter.cpp) run it per pixel.
#include "kit/rdp/texel_decode.h"

namespace rdp {

constexpr int kPointFractionBits = 5;  // a coordinate's fraction counts 32nds of a texel

// A texel on an axis that does not clamp, as wrap_texel wraps it: by the mask, its mirror worked out
// without a branch (samples straddle the repeats at random, across a perspective triangle and
// between a filter's neighbours).
inline uint32_t wrapped_texel(const TileSampler::Axis& p, uint32_t texel) {
    const uint32_t mirrored = 0u - static_cast<uint32_t>((texel & p.mirror_bit) != 0);
    return (texel ^ mirrored) & p.wrap_mask;
}

// The texel holding s10.5 coordinate `coord` on one axis of a tile: shifted and offset by the tile's
// origin, then clamped to the tile and wrapped by the mask and mirror. Only that texel: the bilinear
// filter's neighbour is not wrapped, and its fraction not kept (so the coordinate's own clamp, which
// keeps the fraction at zero past the tile's ends, is the texel's).
// An axis that does not clamp has a mask (see plan_axis): its texel only wraps (wrapped_texel).
// (point_shifted_texel: from the coordinate already shifted and offset.)
inline uint32_t point_shifted_texel(const TileSampler::Axis& p, int32_t shifted) {
    const int32_t texel = shifted >> kPointFractionBits;
    if (!p.clamp) return wrapped_texel(p, static_cast<uint32_t>(texel));
    return wrap_texel(texel, true, p.mirror, p.mask, p.max_texel);
}
inline uint32_t point_texel(const TileSampler::Axis& p, int32_t coord) {
    return point_shifted_texel(p, shift_and_offset(coord, p.shifts));
}

// A texel of `plan`'s tile, its coordinates wrapped: a colour index through the plan's decoded
// palette, any other kind decoded from TMEM by its format.
constexpr bool is_palette_kind(TexelKind k) { return k == TexelKind::kPaletteRgba || k == TexelKind::kPaletteIa; }

// A texel on `row` (row t) of `plan`'s tile: the kinds read most find its byte from the row's start,
// worked out once for the texels read on it.
template <TexelKind K>
inline Color fetch_in_row(const RenderState& st, const TileSampler& plan, const TileDesc& tile, const texel::TexelRow& row,
                          uint32_t s, uint32_t t) {
    if constexpr (is_palette_kind(K)) {
        return plan.palette[texel::palette_index(st.tmem, tile, row, s)];
    } else if constexpr (K == TexelKind::kRgba16) {
        return texel::rgba5551(texel::read16(st.tmem, texel::texel_byte(row, s, kSize16)));
    } else if constexpr (K == TexelKind::kIa16) {
        const uint16_t p = texel::read16(st.tmem, texel::texel_byte(row, s, kSize16));
        return texel::intensity(p >> 8, p & 0xFF);
    } else if constexpr (K == TexelKind::kRgba32) {
        // Red and green in the low half of TMEM, blue and alpha at the same place in the high half.
        const uint32_t a = texel::texel_byte(row, s, kSize16) & (kTmemHalf - 1);
        const uint16_t rg = texel::read16(st.tmem, a), ba = texel::read16(st.tmem, kTmemHalf + a);
        return Color{rg >> 8, rg & 0xFF, ba >> 8, ba & 0xFF};
    } else if constexpr (K == TexelKind::kI8 || K == TexelKind::kIa8) {
        // (Without a palette a texel's byte may lie anywhere in TMEM.)
        const uint32_t b = st.tmem[texel::texel_byte(row, s, kSize8)];
        if constexpr (K == TexelKind::kI8) return texel::intensity(static_cast<int32_t>(b), static_cast<int32_t>(b));
        return texel::intensity(static_cast<int32_t>((b >> 4) * 0x11), static_cast<int32_t>((b & 15) * 0x11));
    } else if constexpr (K == TexelKind::kI4 || K == TexelKind::kIa4) {
        const uint32_t b = st.tmem[texel::texel_byte(row, s, kSize4)];
        const uint32_t v = (b >> ((~s & 1) << 2)) & 15u;  // an even texel is the high nibble
        if constexpr (K == TexelKind::kI4) {
            const int32_t x = static_cast<int32_t>(v * 0x11);
            return texel::intensity(x, x);
        }
        return texel::intensity(texel::expand3(v >> 1), (v & 1) ? 255 : 0);
    } else {
        return fetch_as<K>(st, tile, s, t);
    }
}

}  // namespace rdp
