// Texel fetch: a texel of a tile, its coordinates already wrapped (texel_decode.h holds the
// formats).
#include "kit/rdp/texel_decode.h"

namespace rdp {

namespace texel {

Color yuv16(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t, uint32_t bank_row) {
    // A byte a texel in each half (see tmem.cpp): the pair's U and V side by side in the low half,
    // each texel's Y above its own.
    uint32_t a = tile.tmem * 8u + t * tile.line * 8u + s;
    if (bank_row & 1) a ^= 4;
    a &= kTmemHalf - 1;
    const int32_t u = st.tmem[a & ~1u], v = st.tmem[a | 1u], y = st.tmem[kTmemHalf + a];
    return Color{u - kChromaZero, v - kChromaZero, y, y};
}

}  // namespace texel

Color convert_yuv(const RenderState& st, const Color& raw) {
    using namespace texel;
    // Each K (s1.7) weighs with half a step more than it says: 2K + 1 in 256ths, the sum rounded.
    auto weigh = [](int32_t k, int32_t c) { return (2 * k + 1) * c; };
    constexpr int32_t kHalf = 1 << (kConvertBits - 1);
    const int32_t y = raw.b, u = raw.r, v = raw.g;
    return Color{combiner_input(y + ((weigh(st.k0, v) + kHalf) >> kConvertBits)),
                 combiner_input(y + ((weigh(st.k1, u) + weigh(st.k2, v) + kHalf) >> kConvertBits)),
                 combiner_input(y + ((weigh(st.k3, u) + kHalf) >> kConvertBits)), raw.a};
}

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
