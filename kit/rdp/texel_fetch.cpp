// Texel fetch: a texel of a tile, its coordinates already wrapped (texel_decode.h holds the
// formats).
#include "kit/rdp/texel_decode.h"

namespace rdp {

namespace texel {

Color yuv16(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    // Texel pairs are U Y0 V Y1: each texel carries its own Y and the pair's U or V.
    uint16_t p = read16(st.tmem, texel_byte(tile, s, t, kSize16));
    uint16_t other = read16(st.tmem, texel_byte(tile, s ^ 1, t, kSize16));
    int32_t y = p & 0xFF;
    int32_t u = ((s & 1) ? other : p) >> 8, v = ((s & 1) ? p : other) >> 8;
    u -= 128;
    v -= 128;
    // K0 .. K3 are s1.7: each channel is Y plus its chroma terms, rounded once.
    auto conv = [y](int32_t chroma) {
        int32_t c = y + ((chroma + 64) >> 7);
        return c < 0 ? 0 : c > 255 ? 255 : c;
    };
    return Color{conv(st.k0 * v), conv(st.k1 * u + st.k2 * v), conv(st.k3 * u), 255};
}

}  // namespace texel

Color fetch_texel(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    switch (texel_kind(st, tile)) {
    case TexelKind::kPaletteRgba: return fetch_as<TexelKind::kPaletteRgba>(st, tile, s, t);
    case TexelKind::kPaletteIa: return fetch_as<TexelKind::kPaletteIa>(st, tile, s, t);
    case TexelKind::kIa4: return fetch_as<TexelKind::kIa4>(st, tile, s, t);
    case TexelKind::kI4: return fetch_as<TexelKind::kI4>(st, tile, s, t);
    case TexelKind::kIa8: return fetch_as<TexelKind::kIa8>(st, tile, s, t);
    case TexelKind::kI8: return fetch_as<TexelKind::kI8>(st, tile, s, t);
    case TexelKind::kIa16: return fetch_as<TexelKind::kIa16>(st, tile, s, t);
    case TexelKind::kYuv16: return fetch_as<TexelKind::kYuv16>(st, tile, s, t);
    case TexelKind::kRgba32: return fetch_as<TexelKind::kRgba32>(st, tile, s, t);
    default: return fetch_as<TexelKind::kRgba16>(st, tile, s, t);
    }
}

}  // namespace rdp
