// Sampling: point sampling takes the texel holding the coordinate. The bilinear filter blends three
// texels of the four around it, chosen by which half of the square the fraction lies in:
//   sf + tf < 1:  T0 + sf (T1 - T0) + tf (T2 - T0)
//   otherwise:    T3 + (1 - sf) (T2 - T3) + (1 - tf) (T1 - T3)
// with T0 (s, t), T1 (s + 1, t), T2 (s, t + 1), T3 (s + 1, t + 1) and fractions in 32nds. At the
// exact centre the average mode (mid-texel) takes the mean of all four instead.
#include "kit/rdp/texel_decode.h"

namespace rdp {
namespace {

struct Axis {
    uint32_t i0, i1;
    int32_t frac;
};

inline Axis wrap_axis(int32_t coord, bool clamp_bit, bool mirror, uint8_t mask, uint16_t lo, uint16_t hi) {
    // Without a mask the coordinate clamps, so a tile never reads past its own size.
    const bool clamp = clamp_bit || mask == 0;
    const int32_t max_texel = hi >= lo ? (hi - lo) >> 2 : 0;
    if (clamp) {
        if (coord < 0) coord = 0;
        if (coord >= max_texel * 32) coord = max_texel * 32;
    }
    int32_t whole = coord >> 5;
    return Axis{wrap_texel(whole, clamp, mirror, mask, max_texel), wrap_texel(whole + 1, clamp, mirror, mask, max_texel),
                coord & 31};
}

int32_t lerp3(int32_t t0, int32_t t1, int32_t t2, int32_t t3, int32_t sf, int32_t tf) {
    if (sf + tf < 32) return t0 + ((sf * (t1 - t0) + tf * (t2 - t0) + 16) >> 5);
    return t3 + (((32 - sf) * (t2 - t3) + (32 - tf) * (t1 - t3) + 16) >> 5);
}

template <TexelKind K>
Color filter(const RenderState& st, const TileDesc& tile, const Axis& as, const Axis& at) {
    Color c0 = fetch_as<K>(st, tile, as.i0, at.i0);
    if (st.modes.sample_type == 0) return c0;
    Color c1 = fetch_as<K>(st, tile, as.i1, at.i0);
    Color c2 = fetch_as<K>(st, tile, as.i0, at.i1);
    Color c3 = fetch_as<K>(st, tile, as.i1, at.i1);
    if (st.modes.mid_texel && as.frac == 16 && at.frac == 16)
        return Color{(c0.r + c1.r + c2.r + c3.r + 2) >> 2, (c0.g + c1.g + c2.g + c3.g + 2) >> 2,
                     (c0.b + c1.b + c2.b + c3.b + 2) >> 2, (c0.a + c1.a + c2.a + c3.a + 2) >> 2};
    return Color{lerp3(c0.r, c1.r, c2.r, c3.r, as.frac, at.frac), lerp3(c0.g, c1.g, c2.g, c3.g, as.frac, at.frac),
                 lerp3(c0.b, c1.b, c2.b, c3.b, as.frac, at.frac), lerp3(c0.a, c1.a, c2.a, c3.a, as.frac, at.frac)};
}

}  // namespace

Color sample_texture(const RenderState& st, unsigned index, int32_t s, int32_t t) {
    const TileDesc& tile = st.tiles[index & 7];
    Axis as = wrap_axis(shift_and_offset(s, tile.shift_s, tile.sl), tile.clamp_s, tile.mirror_s, tile.mask_s, tile.sl, tile.sh);
    Axis at = wrap_axis(shift_and_offset(t, tile.shift_t, tile.tl), tile.clamp_t, tile.mirror_t, tile.mask_t, tile.tl, tile.th);
    switch (texel_kind(st, tile)) {
    case TexelKind::kPaletteRgba: return filter<TexelKind::kPaletteRgba>(st, tile, as, at);
    case TexelKind::kPaletteIa: return filter<TexelKind::kPaletteIa>(st, tile, as, at);
    case TexelKind::kIa4: return filter<TexelKind::kIa4>(st, tile, as, at);
    case TexelKind::kI4: return filter<TexelKind::kI4>(st, tile, as, at);
    case TexelKind::kIa8: return filter<TexelKind::kIa8>(st, tile, as, at);
    case TexelKind::kI8: return filter<TexelKind::kI8>(st, tile, as, at);
    case TexelKind::kIa16: return filter<TexelKind::kIa16>(st, tile, as, at);
    case TexelKind::kYuv16: return filter<TexelKind::kYuv16>(st, tile, as, at);
    case TexelKind::kRgba32: return filter<TexelKind::kRgba32>(st, tile, as, at);
    default: return filter<TexelKind::kRgba16>(st, tile, as, at);
    }
}

}  // namespace rdp
