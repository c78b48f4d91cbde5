#pragma once
// Texel decoding by kind: one texel of a tile from TMEM, expanded to 8 bits a channel. The kind is
// chosen once per sample (texel_kind), so the filter's four fetches run without the format's
// branches. Colour indexes look up the palette in the high half (entry i at byte 0x800 + 8 i) as
// RGBA5551 or IA88.
#include <cstring>

#include "kit/rdp/pipeline.h"

namespace rdp {

enum TexFormat : uint8_t { kFmtRgba = 0, kFmtYuv = 1, kFmtCi = 2, kFmtIa = 3, kFmtI = 4 };

enum class TexelKind : uint8_t { kPaletteRgba, kPaletteIa, kIa4, kI4, kIa8, kI8, kIa16, kYuv16, kRgba16, kRgba32 };

inline TexelKind texel_kind(const RenderState& st, const TileDesc& tile) {
    if (tile.size <= kSize8) {
        if (st.modes.en_tlut) return st.modes.tlut_type_ia ? TexelKind::kPaletteIa : TexelKind::kPaletteRgba;
        if (tile.size == kSize4) return tile.format == kFmtIa ? TexelKind::kIa4 : TexelKind::kI4;
        return tile.format == kFmtIa ? TexelKind::kIa8 : TexelKind::kI8;
    }
    if (tile.size == kSize32) return TexelKind::kRgba32;
    if (tile.format == kFmtIa || tile.format == kFmtI) return TexelKind::kIa16;
    return tile.format == kFmtYuv ? TexelKind::kYuv16 : TexelKind::kRgba16;
}

namespace texel {

inline int32_t expand5(uint32_t v) { return static_cast<int32_t>((v << 3) | (v >> 2)); }
inline int32_t expand3(uint32_t v) { return static_cast<int32_t>((v << 5) | (v << 2) | (v >> 1)); }
inline Color rgba5551(uint32_t p) {
    return Color{expand5(p >> 11), expand5((p >> 6) & 31), expand5((p >> 1) & 31), (p & 1) ? 255 : 0};
}
inline Color intensity(int32_t i, int32_t a) { return Color{i, i, i, a}; }

inline uint16_t read16(const uint8_t* tmem, uint32_t a) {
    a &= kTmemSize - 2;
    uint16_t v;
    std::memcpy(&v, tmem + a, 2);  // high byte first: swapped on the (little-endian) host
    return __builtin_bswap16(v);
}

// Byte address of the texel's first byte (4-, 8- and 16-bit texels); odd rows read swapped words.
inline uint32_t texel_byte(const TileDesc& tile, uint32_t s, uint32_t t, unsigned size) {
    uint32_t a = tile.tmem * 8u + t * tile.line * 8u;
    a += size == kSize4 ? s >> 1 : s << (size - 1);
    if (t & 1) a ^= 4;
    return a & (kTmemSize - 1);
}

// One row of a tile, its texels' bytes found as texel_byte finds them: the row's start and its word
// swap worked out once for the texels a filter reads on it.
struct TexelRow {
    uint32_t start = 0, swap = 0;
};
// Row t of a tile whose first row starts `row_start` bytes into TMEM, rows `row_bytes` long.
inline TexelRow texel_row(uint32_t row_start, uint32_t row_bytes, uint32_t t) {
    return TexelRow{row_start + t * row_bytes, (t & 1) ? 4u : 0u};
}
inline TexelRow texel_row(const TileDesc& tile, uint32_t t) { return texel_row(tile.tmem * 8u, tile.line * 8u, t); }
inline uint32_t texel_byte(const TexelRow& row, uint32_t s, unsigned size) {
    return ((row.start + (size == kSize4 ? s >> 1 : s << (size - 1))) ^ row.swap) & (kTmemSize - 1);
}

inline uint16_t palette_entry(const uint8_t* tmem, uint32_t index) { return read16(tmem, 0x800 + (index & 0xFF) * 8); }

// The index of a 4- or 8-bit texel (4-bit ones take the tile's palette number on top). With a
// palette the indexes live in the low half: the high one holds the palette.
inline uint32_t index_in(const uint8_t* tmem, uint32_t address_mask, const TileDesc& tile, uint32_t s, uint32_t t) {
    uint8_t b = tmem[texel_byte(tile, s, t, tile.size) & address_mask];
    if (tile.size == kSize8) return b;
    uint32_t nibble = (s & 1) ? (b & 15u) : (b >> 4);
    return (uint32_t{tile.palette} << 4) | nibble;
}
// The palette entry of a 4- or 8-bit texel on `row` (see index_in).
inline uint32_t palette_index(const uint8_t* tmem, const TileDesc& tile, const TexelRow& row, uint32_t s) {
    const uint8_t b = tmem[texel_byte(row, s, tile.size) & (kTmemHalf - 1)];
    if (tile.size == kSize8) return b;
    return (uint32_t{tile.palette} << 4) | ((s & 1) ? (b & 15u) : (b >> 4));
}
inline uint32_t texel_index(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    return index_in(st.tmem, st.modes.en_tlut ? kTmemHalf - 1 : kTmemSize - 1, tile, s, t);
}
// The palette entry (0 .. 255) of a texel known to index the palette.
inline uint32_t palette_index(const uint8_t* tmem, const TileDesc& tile, uint32_t s, uint32_t t) {
    return index_in(tmem, kTmemHalf - 1, tile, s, t);
}

// The 32-bit texel's halfword index: red-green in the low half, blue-alpha at the same place above.
inline uint32_t half32(const TileDesc& tile, uint32_t s, uint32_t t) {
    return ((tile.tmem * 4u + t * tile.line * 4u + s) ^ ((t & 1) ? 2u : 0u)) & 0x3FF;
}

// A YUV texel as the texture unit reads it, unconverted: U and V as offsets from their zero, and Y
// (as red, green, blue and alpha: U - 128, V - 128, Y, Y). Conversion to RGB (convert_yuv) is a
// cycle's own choice.
constexpr int32_t kChromaZero = 128;
constexpr int kConvertBits = 8;
// `bank_row` is the row whose bank (which 32-bit half of each 64-bit word) is read: the texel's own
// row, except where a filter's wrap says otherwise.
Color yuv16(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t, uint32_t bank_row);
inline Color yuv16(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) { return yuv16(st, tile, s, t, t); }

}  // namespace texel

template <TexelKind K>
inline Color fetch_as(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    using namespace texel;
    if constexpr (K == TexelKind::kPaletteRgba) {
        return rgba5551(palette_entry(st.tmem, texel_index(st, tile, s, t)));
    } else if constexpr (K == TexelKind::kPaletteIa) {
        uint16_t e = palette_entry(st.tmem, texel_index(st, tile, s, t));
        return intensity(e >> 8, e & 0xFF);
    } else if constexpr (K == TexelKind::kIa4) {
        uint32_t v = texel_index(st, tile, s, t) & 15;
        return intensity(expand3(v >> 1), (v & 1) ? 255 : 0);
    } else if constexpr (K == TexelKind::kI4) {
        int32_t x = static_cast<int32_t>((texel_index(st, tile, s, t) & 15) * 0x11);
        return intensity(x, x);
    } else if constexpr (K == TexelKind::kIa8) {
        uint32_t i = texel_index(st, tile, s, t);
        return intensity(static_cast<int32_t>((i >> 4) * 0x11), static_cast<int32_t>((i & 15) * 0x11));
    } else if constexpr (K == TexelKind::kI8) {
        int32_t i = static_cast<int32_t>(texel_index(st, tile, s, t));
        return intensity(i, i);
    } else if constexpr (K == TexelKind::kRgba32) {
        uint32_t h = half32(tile, s, t);
        uint16_t rg = read16(st.tmem, h * 2), ba = read16(st.tmem, 0x800 + h * 2);
        return Color{rg >> 8, rg & 0xFF, ba >> 8, ba & 0xFF};
    } else if constexpr (K == TexelKind::kIa16) {
        uint16_t p = read16(st.tmem, texel_byte(tile, s, t, kSize16));
        return intensity(p >> 8, p & 0xFF);
    } else if constexpr (K == TexelKind::kYuv16) {
        return yuv16(st, tile, s, t);
    } else {
        return rgba5551(read16(st.tmem, texel_byte(tile, s, t, kSize16)));
    }
}

}  // namespace rdp
