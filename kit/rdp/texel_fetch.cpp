// Texel fetch: a texel of a tile from TMEM, expanded to 8 bits a channel. Colour indexes look up
// the palette in the high half (entry i at byte 0x800 + 8 i) as RGBA5551 or IA88.
#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

enum TexFormat : uint8_t { kFmtRgba = 0, kFmtYuv = 1, kFmtCi = 2, kFmtIa = 3, kFmtI = 4 };

int32_t expand5(uint32_t v) { return static_cast<int32_t>((v << 3) | (v >> 2)); }
int32_t expand3(uint32_t v) { return static_cast<int32_t>((v << 5) | (v << 2) | (v >> 1)); }

Color rgba5551(uint32_t p) { return Color{expand5(p >> 11), expand5((p >> 6) & 31), expand5((p >> 1) & 31), (p & 1) ? 255 : 0}; }
Color intensity(int32_t i, int32_t a) { return Color{i, i, i, a}; }

uint16_t read16(const uint8_t* tmem, uint32_t a) {
    a &= kTmemSize - 2;
    return static_cast<uint16_t>((tmem[a] << 8) | tmem[a + 1]);
}

// Byte address of the texel's first byte (4-, 8- and 16-bit texels); odd rows read swapped words.
uint32_t texel_byte(const TileDesc& tile, uint32_t s, uint32_t t, unsigned size) {
    uint32_t a = tile.tmem * 8u + t * tile.line * 8u;
    a += size == kSize4 ? s >> 1 : s << (size - 1);
    if (t & 1) a ^= 4;
    return a & (kTmemSize - 1);
}

uint16_t palette_entry(const uint8_t* tmem, uint32_t index) { return read16(tmem, 0x800 + (index & 0xFF) * 8); }

// The index of a 4- or 8-bit texel (4-bit ones take the tile's palette number on top).
uint32_t texel_index(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    // Colour indexes live in the low half: the high one holds the palette.
    uint32_t a = texel_byte(tile, s, t, tile.size) & (st.modes.en_tlut ? 0x7FF : kTmemSize - 1);
    uint8_t b = st.tmem[a];
    if (tile.size == kSize8) return b;
    uint32_t nibble = (s & 1) ? (b & 15u) : (b >> 4);
    return (uint32_t{tile.palette} << 4) | nibble;
}

}  // namespace

uint16_t fetch_raw16(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    if (tile.size <= kSize8) {
        uint32_t i = texel_index(st, tile, s, t);
        if (st.modes.en_tlut) return palette_entry(st.tmem, i);
        return static_cast<uint16_t>(tile.size == kSize8 ? i : (i & 15) * 0x11);
    }
    if (tile.size == kSize32) {
        uint32_t h = (tile.tmem * 4u + t * tile.line * 4u + s) ^ ((t & 1) ? 2u : 0u);
        return read16(st.tmem, (h & 0x3FF) * 2);
    }
    return read16(st.tmem, texel_byte(tile, s, t, kSize16));
}

Color fetch_texel(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t) {
    if (tile.size <= kSize8) {
        uint32_t i = texel_index(st, tile, s, t);
        if (st.modes.en_tlut) {
            uint16_t e = palette_entry(st.tmem, i);
            return st.modes.tlut_type_ia ? intensity(e >> 8, e & 0xFF) : rgba5551(e);
        }
        if (tile.size == kSize4) {
            uint32_t v = i & 15;
            if (tile.format == kFmtIa) return intensity(expand3(v >> 1), (v & 1) ? 255 : 0);
            int32_t x = static_cast<int32_t>(v * 0x11);
            return intensity(x, x);
        }
        if (tile.format == kFmtIa) return intensity(static_cast<int32_t>((i >> 4) * 0x11), static_cast<int32_t>((i & 15) * 0x11));
        return intensity(static_cast<int32_t>(i), static_cast<int32_t>(i));
    }
    if (tile.size == kSize32) {
        uint32_t h = ((tile.tmem * 4u + t * tile.line * 4u + s) ^ ((t & 1) ? 2u : 0u)) & 0x3FF;
        uint16_t rg = read16(st.tmem, h * 2), ba = read16(st.tmem, 0x800 + h * 2);
        return Color{rg >> 8, rg & 0xFF, ba >> 8, ba & 0xFF};
    }
    uint16_t p = read16(st.tmem, texel_byte(tile, s, t, kSize16));
    if (tile.format == kFmtIa || tile.format == kFmtI) return intensity(p >> 8, p & 0xFF);
    if (tile.format == kFmtYuv) {
        // Texel pairs are U Y0 V Y1: each texel carries its own Y and the pair's U or V.
        uint16_t other = read16(st.tmem, texel_byte(tile, s ^ 1, t, kSize16));
        int32_t y = p & 0xFF;
        int32_t u = ((s & 1) ? other : p) >> 8, v = ((s & 1) ? p : other) >> 8;
        u -= 128;
        v -= 128;
        // K0 .. K3 are s1.7: each channel is Y plus its chroma terms, rounded once.
        auto conv = [y](int32_t chroma) { return y + ((chroma + 64) >> 7); };
        Color c{conv(st.k0 * v), conv(st.k1 * u + st.k2 * v), conv(st.k3 * u), 255};
        c.r = c.r < 0 ? 0 : c.r > 255 ? 255 : c.r;
        c.g = c.g < 0 ? 0 : c.g > 255 ? 255 : c.g;
        c.b = c.b < 0 ? 0 : c.b > 255 ? 255 : c.b;
        return c;
    }
    return rgba5551(p);
}

}  // namespace rdp
