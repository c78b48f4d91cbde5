// Texturing: TMEM loads, texel formats, coordinates, filtering, LOD, copy mode and textured
// triangles, each against the documented formats and equations evaluated here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/texture_lod.h"
#include "tests/rdp/rdp_reference.h"
#include "tests/rdp/rdp_scenes.h"

namespace rdp_test {
namespace {

constexpr uint32_t kImage2 = 0x140000;
constexpr uint32_t kTexture = 0x200000;
constexpr uint32_t kPalette = 0x210000;

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

Rgba pixel_of(uint32_t p) { return Rgba{int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), 0}; }
Rgba pixel(Rig& rig, uint32_t image, uint32_t x, uint32_t y) { return pixel_of(rig.u32(image + (y * kW + x) * 4)); }

CommandList setup(uint32_t image = kImage) {
    return {set_color_image(kSize32, kW, image), set_scissor(0, 0, kW << 2, kW << 2)};
}

// Documented expansions to 8 bits.
Rgba from5551(uint32_t p) { return {expand5((p >> 11) & 31), expand5((p >> 6) & 31), expand5((p >> 1) & 31), (p & 1) ? 255 : 0}; }
Rgba from_ia88(uint32_t p) { return {int(p >> 8), int(p >> 8), int(p >> 8), int(p & 0xFF)}; }

// A 4 x 4 texture in game memory, rows 8 bytes apart (16 for 32-bit texels): 64-bit words per row,
// so that LOAD_TILE and LOAD_BLOCK of the same bytes give the same TMEM.
struct Texture4 {
    uint32_t fmt, size;
    std::vector<uint32_t> raw;  // 16 texels, row by row
};
uint32_t pitch(uint32_t size) { return size == kBits32 ? 16 : 8; }
void store_texture(Rig& rig, const Texture4& tex, uint32_t addr) {
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t x = i & 3, y = i >> 2, row = addr + y * pitch(tex.size), v = tex.raw[i];
        switch (tex.size) {
        case kBits4: {
            uint32_t a = row + x / 2;
            uint8_t old = rig.u8(a);
            rig.put8(a, static_cast<uint8_t>((x & 1) ? (old & 0xF0) | v : (old & 0x0F) | (v << 4)));
            break;
        }
        case kBits8: rig.put8(row + x, static_cast<uint8_t>(v)); break;
        case kBits16: rig.put16(row + x * 2, static_cast<uint16_t>(v)); break;
        default: rig.put32(row + x * 4, v); break;
        }
    }
}

// Loads the texture at kTexture into TMEM word 0 through tile 7, by LOAD_TILE or by LOAD_BLOCK.
// LOAD_BLOCK's dxt counts 64-bit words of the source per row: one for a row of four halfwords, two
// for a row of four 32-bit texels.
void push_load(CommandList& list, uint32_t size, bool block, int32_t dxt = -1, uint32_t format = kTexRgba) {
    // 32-bit texels load as themselves; smaller ones as 16-bit, four halfwords a row.
    uint32_t load_size = size == kBits32 ? kBits32 : kBits16;
    if (dxt < 0) dxt = size == kBits32 ? 1024 : 2048;
    list.push_back(set_texture_image(format, load_size, 4, kTexture));
    TileSetup lt;
    lt.tile = 7;
    lt.fmt = format;
    lt.size = load_size;
    list.push_back(set_tile(lt));
    list.push_back(block ? load_block(7, 0, 0, 15, static_cast<uint32_t>(dxt)) : load_tile(7, 0, 0, 3 << 2, 3 << 2));
}

// A palette of 256 RGBA16 (or IA16) entries at TMEM 0x800, loaded by LOAD_TLUT.
std::vector<uint16_t> push_palette(Rig& rig, CommandList& list, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> pal(256);
    for (uint32_t i = 0; i < 256; ++i) {
        pal[i] = static_cast<uint16_t>(rng());
        rig.put16(kPalette + i * 2, pal[i]);
    }
    list.push_back(set_texture_image(kTexRgba, kBits16, 256, kPalette));
    TileSetup t;
    t.tile = 6;
    t.tmem = 0x100;
    list.push_back(set_tile(t));
    list.push_back(load_tlut(6, 0, 0, 255 << 2, 0));
    return pal;
}

// Tile 0: 4 x 4 colour indexes of 8 bits at TMEM word 0, where push_load puts them.
void push_ci8_tile(CommandList& list) {
    TileSetup t;
    t.fmt = kTexCi;
    t.size = kBits8;
    list.push_back(set_tile(t));
    list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
}

// Draws tile 0 point-sampled one texel a pixel at (0, 0) in colour and at (8, 0) as texel alpha.
void push_draw(CommandList& list, const Modes& m, int w = 4, int h = 4) {
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(kTexelCycle, kTexelCycle));
    TexRect r;
    r.xl = uint32_t(w) << 2;
    r.yl = uint32_t(h) << 2;
    list.push_back(texture_rect(r));
    list.push_back(set_combine(kTexelAlphaCycle, kTexelAlphaCycle));
    r.xh = 8 << 2;
    r.xl = uint32_t(8 + w) << 2;
    r.s = 0;
    list.push_back(texture_rect(r));
}

Rgba drawn_texel(Rig& rig, uint32_t x, uint32_t y) {
    Rgba c = pixel(rig, kImage, x, y);
    c.a = pixel(rig, kImage, 8 + x, y).r;
    return c;
}

TEST(RdpTexture, EveryFormatLoadedByTileAndByBlockGivesItsTexels) {
    struct Case {
        const char* name;
        uint32_t fmt, size, palette;
        bool tlut, tlut_ia;
        std::function<Rgba(uint32_t raw, const std::vector<uint16_t>& pal)> expect;
    };
    const Case cases[] = {
        {"RGBA16", kTexRgba, kBits16, 0, false, false, [](uint32_t v, auto&) { return from5551(v); }},
        {"RGBA32", kTexRgba, kBits32, 0, false, false,
         [](uint32_t v, auto&) { return Rgba{int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)}; }},
        {"IA4", kTexIa, kBits4, 0, false, false,
         [](uint32_t v, auto&) {
             int i = int(v >> 1), x = (i << 5) | (i << 2) | (i >> 1);  // 3-bit intensity repeated
             return Rgba{x, x, x, (v & 1) ? 255 : 0};
         }},
        {"IA8", kTexIa, kBits8, 0, false, false,
         [](uint32_t v, auto&) { int i = int(v >> 4) * 17; return Rgba{i, i, i, int(v & 15) * 17}; }},
        {"IA16", kTexIa, kBits16, 0, false, false, [](uint32_t v, auto&) { return from_ia88(v); }},
        {"I4", kTexI, kBits4, 0, false, false, [](uint32_t v, auto&) { int i = int(v) * 17; return Rgba{i, i, i, i}; }},
        {"I8", kTexI, kBits8, 0, false, false, [](uint32_t v, auto&) { int i = int(v); return Rgba{i, i, i, i}; }},
        {"CI4 palette 5", kTexCi, kBits4, 5, true, false,
         [](uint32_t v, const std::vector<uint16_t>& p) { return from5551(p[5 * 16 + v]); }},
        {"CI4 IA16 entries", kTexCi, kBits4, 12, true, true,
         [](uint32_t v, const std::vector<uint16_t>& p) { return from_ia88(p[12 * 16 + v]); }},
        {"CI8", kTexCi, kBits8, 0, true, false, [](uint32_t v, const std::vector<uint16_t>& p) { return from5551(p[v]); }},
        {"CI8 IA16 entries", kTexCi, kBits8, 0, true, true,
         [](uint32_t v, const std::vector<uint16_t>& p) { return from_ia88(p[v]); }},
    };
    uint32_t seed = 1;
    for (const Case& c : cases)
        for (bool block : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (block ? " LOAD_BLOCK" : " LOAD_TILE"));
            Rig rig;
            std::mt19937 rng(++seed);
            Texture4 tex{c.fmt, c.size, {}};
            uint32_t bits = 4u << c.size;
            for (int i = 0; i < 16; ++i) tex.raw.push_back(bits == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << bits) - 1));
            store_texture(rig, tex, kTexture);
            CommandList list = setup();
            std::vector<uint16_t> pal;
            if (c.tlut) pal = push_palette(rig, list, seed);
            push_load(list, c.size, block);
            TileSetup t;
            t.fmt = c.fmt;
            t.size = c.size;
            t.palette = c.palette;
            list.push_back(set_tile(t));
            list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
            Modes m;
            m.tlut = c.tlut;
            m.tlut_ia = c.tlut_ia;
            push_draw(list, m);
            rig.run(list);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    Rgba want = c.expect(tex.raw[y * 4 + x], pal);
                    ASSERT_EQ(drawn_texel(rig, x, y), want) << "texel " << x << "," << y << " raw " << tex.raw[y * 4 + x];
                }
        }
}

// Two states of one batch read the same palette, one as RGBA16 entries and the next as IA16 (and
// the other way round), with no load between them: the palette decoded for that TMEM is the first
// state's format, and the next state must not read it as its own.
TEST(RdpTexture, StatesOfOneTmemReadItsPaletteInTheirOwnEntryFormat) {
    for (bool ia_last : {false, true}) {
        SCOPED_TRACE(ia_last ? "RGBA16 then IA16" : "IA16 then RGBA16");
        Rig rig;
        std::mt19937 rng(ia_last ? 11 : 12);
        Texture4 tex{kTexCi, kBits8, {}};
        for (int i = 0; i < 16; ++i) tex.raw.push_back(uint32_t(rng()) & 0xFF);
        store_texture(rig, tex, kTexture);
        CommandList list = setup();
        const std::vector<uint16_t> pal = push_palette(rig, list, 5);
        push_load(list, kBits8, false);
        push_ci8_tile(list);
        Modes m;
        m.tlut = true;
        for (bool ia : {!ia_last, ia_last}) {
            m.tlut_ia = ia;
            push_draw(list, m);
        }
        rig.run(list);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const uint16_t entry = pal[tex.raw[y * 4 + x]];
                ASSERT_EQ(drawn_texel(rig, x, y), ia_last ? from_ia88(entry) : from5551(entry)) << x << "," << y;
            }
    }
}

// LOAD_BLOCK counts rows by dxt: with a row's dxt the odd rows land swapped and read back straight;
// with dxt 0 every word is taken for row 0, so odd rows read with their 32-bit halves exchanged.
TEST(RdpTexture, LoadBlockDxtSwapsOddRows) {
    for (uint32_t dxt : {2048u, 0u}) {
        SCOPED_TRACE(dxt);
        Rig rig;
        Texture4 tex{kTexI, kBits16, {}};
        for (uint32_t i = 0; i < 16; ++i) tex.raw.push_back(0x1000u * i + 0x11);
        store_texture(rig, tex, kTexture);
        CommandList list = setup();
        push_load(list, kBits16, true, static_cast<int32_t>(dxt));
        TileSetup t;
        t.fmt = kTexIa;
        t.size = kBits16;
        list.push_back(set_tile(t));
        list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
        push_draw(list, Modes{});
        rig.run(list);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                uint32_t sx = (dxt == 0 && (y & 1)) ? x ^ 2 : x;
                ASSERT_EQ(drawn_texel(rig, x, y), from_ia88(tex.raw[y * 4 + sx])) << x << "," << y;
            }
    }
}

// Sixteen entries loaded for palette 3 alone are the ones CI4 with palette 3 reads.
TEST(RdpTexture, LoadTlutPlacesSixteenEntriesForCi4) {
    Rig rig;
    for (uint32_t i = 0; i < 16; ++i) rig.put16(kPalette + i * 2, static_cast<uint16_t>(0x0843u * i + 1));
    Texture4 tex{kTexCi, kBits4, {}};
    for (uint32_t i = 0; i < 16; ++i) tex.raw.push_back(15 - i);
    store_texture(rig, tex, kTexture);
    CommandList list = setup();
    list.push_back(set_texture_image(kTexRgba, kBits16, 16, kPalette));
    TileSetup pt;
    pt.tile = 5;
    pt.tmem = 0x100 + 3 * 16;
    list.push_back(set_tile(pt));
    list.push_back(load_tlut(5, 0, 0, 15 << 2, 0));
    push_load(list, kBits4, false);
    TileSetup t;
    t.fmt = kTexCi;
    t.size = kBits4;
    t.palette = 3;
    list.push_back(set_tile(t));
    list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
    Modes m;
    m.tlut = true;
    push_draw(list, m);
    rig.run(list);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(drawn_texel(rig, i & 3, i >> 2), from5551(0x0843u * (15 - i) + 1)) << i;
}

// YUV16 texels pair up as U Y0 V Y1 (a YUV image loads U and V into TMEM's low half, Y into the high
// half, a byte a texel in each). A cycle whose bi_lerp bit is clear converts with SET_CONVERT's
// s1.7 factors, each weighing as 2K + 1 in 256ths:
//   R = Y + K0 V,  G = Y + K1 U + K2 V,  B = Y + K3 U   (U and V less 128), the sum rounded once,
// unclamped: the combiner's 9-bit clamp takes the result (past 0x17F it wraps to 0). A cycle whose
// bit is set passes the texel unconverted: U - 128, V - 128 and Y as red, green and blue.
TEST(RdpTexture, YuvTexelsFollowTheConversionFactors) {
    struct Case {
        const char* name;
        int k[6];
        bool convert;
    };
    const Case cases[] = {{"video factors", {175, -43, -89, 222, 114, 42}, true},
                          {"extremes", {255, -256, 255, -256, 0, 0}, true},
                          {"zero", {0, 0, 0, 0, 0, 0}, true},
                          {"unconverted", {175, -43, -89, 222, 114, 42}, false}};
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Texture4 tex{kTexYuv, kBits16, {}};
        // Pairs of texels: (U << 8 | Y0) then (V << 8 | Y1); the first pairs hold the extremes.
        const int fixed[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 255, 255, 0}, {128, 16, 128, 235}};
        for (int p = 0; p < 8; ++p) {
            int u = p < 4 ? fixed[p][0] : int(rng() & 0xFF), y0 = p < 4 ? fixed[p][1] : int(rng() & 0xFF);
            int v = p < 4 ? fixed[p][2] : int(rng() & 0xFF), y1 = p < 4 ? fixed[p][3] : int(rng() & 0xFF);
            tex.raw.push_back(uint32_t(u << 8 | y0));
            tex.raw.push_back(uint32_t(v << 8 | y1));
        }
        store_texture(rig, tex, kTexture);
        CommandList list = setup();
        list.push_back(set_convert(c.k));
        push_load(list, kBits16, false, -1, kTexYuv);
        TileSetup t;
        t.fmt = kTexYuv;
        t.size = kBits16;
        list.push_back(set_tile(t));
        list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
        Modes m;
        m.bi_lerp0 = m.bi_lerp1 = !c.convert;
        push_draw(list, m);
        rig.run(list);
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t pair = i & ~1u;
            int u = int(tex.raw[pair] >> 8) - 128, v = int(tex.raw[pair + 1] >> 8) - 128, y = int(tex.raw[i] & 0xFF);
            auto weigh = [](int k, int x) { return (2 * k + 1) * x; };
            Rgba want = c.convert ? Rgba{y + ((weigh(c.k[0], v) + 128) >> 8), y + ((weigh(c.k[1], u) + weigh(c.k[2], v) + 128) >> 8),
                                         y + ((weigh(c.k[3], u) + 128) >> 8), y}
                                  : Rgba{u, v, y, y};
            auto clamp9 = [](int x) { return combine(0, 0, 0, x); };
            want = Rgba{clamp9(want.r), clamp9(want.g), clamp9(want.b), clamp9(want.a)};
            ASSERT_EQ(drawn_texel(rig, i & 3, i >> 2), want) << "texel " << i;
        }
    }
}

// Keying: the last cycle's sum (A - B) x C + D with B the key centre and C its scale, rounded and
// not yet shifted; per channel 16 x the width (4.8) less the sum's magnitude (a positive sum whose
// low four bits are 8 counting 16 less), clamped to 0 .. 255, is the key, the least of the three. One-cycle mode's alpha compare against the blend alpha then drops
// keyed pixels; a pixel kept has the cycle's A input for its colour.
TEST(RdpTexture, ChromaKeyAlphaFromWidthsCentresAndScales) {
    struct Key {
        int width, center, scale;
    };
    struct Case {
        const char* name;
        Key r, g, b;
        int threshold;
        bool plus_one = false;  // D is one rather than zero: the sum passes 16 bits
    };
    const Case cases[] = {
        {"narrow key around mid grey", {0x020, 132, 255}, {0x020, 132, 255}, {0x020, 132, 255}, 1},
        {"wide red, green ignored", {0x180, 140, 128}, {0x0FF, 0, 0}, {0x0C0, 132, 100}, 64},
        {"every pixel kept", {0x0FF, 0, 0}, {0x0FF, 0, 0}, {0x0FF, 0, 0}, 255},
        {"none kept", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
        {"a sum past 16 bits wraps", {0xFFF, 132, 255}, {0xFFF, 0, 255}, {0xFFF, 0, 255}, 120, true},
    };
    std::mt19937 rng(31);
    const uint32_t kMarker = 0x0A0B0C00u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Texture4 tex{kTexRgba, kBits16, {}};
        tex.raw.push_back(0x8421u);  // mid grey: 16 16 16
        for (int i = 1; i < 16; ++i) tex.raw.push_back(uint32_t(rng() & 0xFFFF));
        store_texture(rig, tex, kTexture);
        CommandList list = setup();
        list.push_back(set_other_modes(fill_modes()));
        list.push_back(set_fill_color(kMarker));
        list.push_back(fill_rect(0, 0, 15 << 2, 3 << 2));
        push_load(list, kBits16, false);
        TileSetup t;
        t.size = kBits16;
        list.push_back(set_tile(t));
        list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
        list.push_back(set_key_r(uint32_t(c.r.width), uint32_t(c.r.center), uint32_t(c.r.scale)));
        list.push_back(set_key_gb(uint32_t(c.g.width), uint32_t(c.b.width), uint32_t(c.g.center), uint32_t(c.g.scale),
                                  uint32_t(c.b.center), uint32_t(c.b.scale)));
        list.push_back(set_blend_color(uint32_t(c.threshold)));
        Modes m;
        m.key = true;
        m.alpha_compare = true;
        list.push_back(set_other_modes(m));
        const Cycle keyed{1, 6, 6, uint8_t(c.plus_one ? 6 : 7), 7, 7, 7, 1};  // (texel - centre) x scale (+ 1)
        list.push_back(set_combine(keyed, keyed));
        TexRect r;
        r.xl = 4 << 2;
        r.yl = 4 << 2;
        list.push_back(texture_rect(r));
        rig.run(list);
        int kept = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            Rgba texel = from5551(tex.raw[i]);
            const int values[3] = {texel.r, texel.g, texel.b};
            const Key keys[3] = {c.r, c.g, c.b};
            int key = 255, out[3];
            for (int ch = 0; ch < 3; ++ch) {
                int sum = (values[ch] - keys[ch].center) * keys[ch].scale + (c.plus_one ? 0x10000 : 0) + 0x80;
                sum = ((sum + 0x10000) & 0x1FFFF) - 0x10000;  // 17 bits, signed
                const int magnitude = sum > 0 && (sum & 0xF) == 8 ? sum - 16 : std::abs(sum);
                key = std::min(key, std::clamp(16 * keys[ch].width - magnitude, 0, 255));
                out[ch] = values[ch];
            }
            Rgba got = pixel(rig, kImage, i & 3, i >> 2);
            if (key < c.threshold) {
                EXPECT_EQ(got, (Rgba{0x0A, 0x0B, 0x0C, 0})) << "texel " << i << " key " << key;
            } else {
                ++kept;
                EXPECT_EQ(got, (Rgba{out[0], out[1], out[2], 0})) << "texel " << i << " key " << key;
            }
        }
        if (c.threshold == 255) {
            EXPECT_EQ(kept, 16);
        } else if (c.r.width == 0) {
            EXPECT_EQ(kept, 0);
        } else {
            EXPECT_GT(kept, 0);  // the grey texel at least
            EXPECT_LT(kept, 16);
        }
    }
}

// An I8 texture whose texel (s, t) is 16 t + s + 1, drawn on one line of 8 pixels from s10.5 `s`.
std::vector<int> sampled_row(const TileSetup& tile, uint32_t sl, uint32_t sh, int32_t s, uint32_t t_row = 1) {
    Rig rig;
    Texture4 tex{kTexI, kBits8, {}};
    for (uint32_t i = 0; i < 16; ++i) tex.raw.push_back(16 * (i >> 2) + (i & 3) + 1);
    store_texture(rig, tex, kTexture);
    CommandList list = setup();
    push_load(list, kBits8, false);
    TileSetup t = tile;
    t.fmt = kTexI;
    t.size = kBits8;
    list.push_back(set_tile(t));
    list.push_back(set_tile_size(0, sl, 0, sh, 3 << 2));
    list.push_back(set_other_modes(Modes{}));
    list.push_back(set_combine(kTexelCycle, kTexelCycle));
    TexRect r;
    r.xl = 8 << 2;
    r.yl = 1 << 2;
    r.s = s;
    r.t = int32_t(t_row) << 5;
    list.push_back(texture_rect(r));
    rig.run(list);
    std::vector<int> row;
    for (uint32_t x = 0; x < 8; ++x) {
        int v = pixel(rig, kImage, x, 0).r;
        row.push_back(v == 0 ? -1 : (v - 1) & 15);  // the texel's s
        EXPECT_EQ((v - 1) >> 4, int(t_row)) << "t at pixel " << x;
    }
    return row;
}

TEST(RdpTexture, ClampMirrorMaskShiftAndOffsetTable) {
    struct Case {
        const char* name;
        bool clamp, mirror;
        uint32_t mask, shift, sl, sh;
        int32_t s;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"wrap", false, false, 2, 0, 0, 3 << 2, 0, {0, 1, 2, 3, 0, 1, 2, 3}},
        {"mirror", false, true, 2, 0, 0, 3 << 2, 0, {0, 1, 2, 3, 3, 2, 1, 0}},
        {"no mask clamps", false, false, 0, 0, 0, 3 << 2, 0, {0, 1, 2, 3, 3, 3, 3, 3}},
        {"clamp before mask", true, false, 2, 0, 0, 3 << 2, 0, {0, 1, 2, 3, 3, 3, 3, 3}},
        {"mask 1", false, false, 1, 0, 0, 3 << 2, 0, {0, 1, 0, 1, 0, 1, 0, 1}},
        {"mirror mask 1", false, true, 1, 0, 0, 3 << 2, 0, {0, 1, 1, 0, 0, 1, 1, 0}},
        {"shift right 1", false, false, 2, 1, 0, 3 << 2, 0, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"shift left 1", false, false, 2, 15, 0, 3 << 2, 0, {0, 2, 0, 2, 0, 2, 0, 2}},
        {"origin 1 wraps", false, false, 2, 0, 1 << 2, 4 << 2, 0, {3, 0, 1, 2, 3, 0, 1, 2}},
        {"origin 2 clamps", true, false, 0, 0, 2 << 2, 5 << 2, 0, {0, 0, 0, 1, 2, 3, 3, 3}},
        {"negative start mirrored", false, true, 2, 0, 0, 3 << 2, -2 << 5, {1, 0, 0, 1, 2, 3, 3, 2}},
        {"negative start clamped", true, false, 2, 0, 0, 3 << 2, -3 << 5, {0, 0, 0, 0, 1, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileSetup t;
        t.clamp_s = c.clamp;
        t.mirror_s = c.mirror;
        t.mask_s = c.mask;
        t.shift_s = c.shift;
        t.mask_t = 2;
        EXPECT_EQ(sampled_row(t, c.sl, c.sh, c.s), c.want);
    }
}

// The flipped rectangle steps s down the lines and t along them: pixel (x, y) shows texel (y, x).
TEST(RdpTexture, FlippedRectangleSwapsSAndT) {
    Rig rig;
    Texture4 tex{kTexI, kBits8, {}};
    for (uint32_t i = 0; i < 16; ++i) tex.raw.push_back(i * 10 + 5);
    store_texture(rig, tex, kTexture);
    CommandList list = setup();
    push_load(list, kBits8, false);
    TileSetup t;
    t.fmt = kTexI;
    t.size = kBits8;
    list.push_back(set_tile(t));
    list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
    list.push_back(set_other_modes(Modes{}));
    list.push_back(set_combine(kTexelCycle, kTexelCycle));
    TexRect r;
    r.xl = 4 << 2;
    r.yl = 4 << 2;
    r.flip = true;
    list.push_back(texture_rect(r));
    rig.run(list);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) ASSERT_EQ(pixel(rig, kImage, x, y).r, int(tex.raw[x * 4 + y])) << x << "," << y;
}

// A 2 x 2 I8 texture 0, 64 / 128, 255 sampled at fractions (in 32nds) of its first texel.
TEST(RdpTexture, BilinearThreeTexelWeightsAverageAndPointSampling) {
    struct Case {
        int sf, tf;
        bool bilinear, mid;
        int want;  // worked by hand from the three-texel equations
    };
    const Case cases[] = {
        {0, 0, true, false, 0},      {8, 0, true, false, 16},     {0, 16, true, false, 64},
        {8, 8, true, false, 48},     {24, 16, true, false, 128},  {16, 16, true, false, 96},
        {31, 31, true, false, 245},  {16, 16, true, true, 112},   {24, 16, true, true, 128},
        {24, 16, false, false, 0},   {16, 16, false, true, 0},
    };
    Rig rig;
    rig.put8(kTexture + 0, 0);
    rig.put8(kTexture + 1, 64);
    rig.put8(kTexture + 8, 128);
    rig.put8(kTexture + 9, 255);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CommandList list = setup();
        push_load(list, kBits8, false);
        TileSetup t;
        t.fmt = kTexI;
        t.size = kBits8;
        list.push_back(set_tile(t));
        list.push_back(set_tile_size(0, 0, 0, 1 << 2, 1 << 2));
        Modes m;
        m.bilinear = c.bilinear;
        m.mid_texel = c.mid;
        list.push_back(set_other_modes(m));
        list.push_back(set_combine(kTexelCycle, kTexelCycle));
        TexRect r;
        r.xh = uint32_t(i) << 2;
        r.xl = uint32_t(i + 1) << 2;
        r.yl = 1 << 2;
        r.s = c.sf;
        r.t = c.tf;
        list.push_back(texture_rect(r));
        rig.run(list);
        EXPECT_EQ(pixel(rig, kImage, uint32_t(i), 0).r, c.want) << "case " << i;
    }
}

// Copy mode moves the raw 16-bit texels, four a cycle, and skips those with a clear alpha bit when
// the alpha compare is on; the rectangle includes its right and bottom edges. Flipped, s steps
// down the lines and t a cycle along them, and the four pixels of a cycle still read s, s + 1, ...
TEST(RdpTexture, CopyModeWritesRawTexelsWithAlphaCompare) {
    for (bool flip : {false, true})
        for (bool compare : {false, true}) {
            SCOPED_TRACE(testing::Message() << "flip " << flip << " compare " << compare);
            Rig rig;
            std::vector<uint16_t> texels(64);
            for (uint32_t i = 0; i < 64; ++i) {
                texels[i] = static_cast<uint16_t>(0x1234u * (i + 1) | ((i % 3) ? 1 : 0));
                rig.put16(kTexture + i * 2, texels[i]);
            }
            constexpr uint32_t kDst = 0x180000, kDstW = 16;
            for (uint32_t i = 0; i < kDstW * 16; ++i) rig.put16(kDst + i * 2, 0xABCD);
            CommandList list = {set_color_image(kSize16, kDstW, kDst), set_scissor(0, 0, kDstW << 2, 16 << 2),
                                set_texture_image(kTexRgba, kBits16, 8, kTexture)};
            TileSetup t;
            t.size = kBits16;
            t.line = 2;
            list.push_back(set_tile(t));
            list.push_back(load_tile(0, 0, 0, 7 << 2, 7 << 2));
            Modes m;
            m.cycle = 2;
            m.alpha_compare = compare;
            list.push_back(set_other_modes(m));
            TexRect r;
            r.xh = 2 << 2;
            r.yh = 1 << 2;
            r.xl = 9 << 2;  // eight pixels wide, edges included
            r.yl = 2 << 2;  // two lines
            r.dsdx = 4 << 10;
            r.dtdy = flip ? 4 << 10 : 1 << 10;
            r.dsdx = flip ? 1 << 10 : 4 << 10;
            r.flip = flip;
            list.push_back(texture_rect(r));
            rig.run(list);
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < kDstW; ++x) {
                    bool inside = x >= 2 && x <= 9 && y >= 1 && y <= 2;
                    uint32_t s = flip ? y - 1 + ((x - 2) & 3) : x - 2, tt = flip ? ((x - 2) >> 2) * 4 : y - 1;
                    uint16_t want = 0xABCD;
                    if (inside) {
                        uint16_t texel = texels[tt * 8 + s];
                        if (!compare || (texel & 1)) want = texel;
                    }
                    ASSERT_EQ(rig.u16(kDst + (y * kDstW + x) * 2), want) << x << "," << y;
                }
        }
}

// Copy mode into a `width`-pixel image at `dst` (four lines under the scissor), tile 0 holding
// one row of `texels` texels at kTexture: the list less its rectangle.
CommandList copy_mode_of_one_row(uint32_t image_size, uint32_t width, uint32_t dst, uint32_t format, uint32_t bits,
                                 uint32_t texels) {
    CommandList list = {set_color_image(image_size, width, dst), set_scissor(0, 0, width << 2, 4 << 2),
                        set_texture_image(format, bits, texels, kTexture)};
    TileSetup t;
    t.fmt = format;
    t.size = bits;
    t.line = (texels << bits >> 1) / 8;  // 64-bit words of the row
    list.push_back(set_tile(t));
    list.push_back(load_tile(0, 0, 0, (texels - 1) << 2, 0));
    Modes m;
    m.cycle = 2;
    list.push_back(set_other_modes(m));
    return list;
}

// A copy-mode line that runs past the end of memory writes the pixels inside it, whole cycles and
// the part of one, and none past it; a line wholly inside, next to it, all of its pixels.
TEST(RdpTexture, CopyModeLineAtTheEndOfMemoryWritesThePixelsInside) {
    Rig rig;
    for (uint32_t i = 0; i < 16; ++i) rig.put16(kTexture + i * 2, static_cast<uint16_t>(0x1001u + i * 0x0102u));
    constexpr uint32_t kDstW = 16, kDst = kRdramSize - (kDstW + 6) * 2;  // line 1 keeps six pixels inside
    CommandList list = copy_mode_of_one_row(kSize16, kDstW, kDst, kTexRgba, kBits16, 16);
    TexRect r;
    r.xl = (kDstW - 1) << 2;
    r.yl = 1 << 2;  // lines 0 and 1, both reading row 0
    r.dsdx = 4 << 10;
    r.dtdy = 0;
    list.push_back(texture_rect(r));
    rig.run(list);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < (y == 0 ? kDstW : 6); ++x)
            EXPECT_EQ(rig.u16(kDst + (y * kDstW + x) * 2), 0x1001u + x * 0x0102u) << x << "," << y;
}

// Copy mode of 8-bit texels: a cycle's first two 16-bit lanes carry the four texels, two each, and
// the last two the TMEM halfwords holding texels s + 2 and s + 3. A 16-bit image takes four lanes
// as four pixels, an 8-bit image their eight bytes as eight pixels.
TEST(RdpTexture, CopyModeOf8BitTexelsMovesFourLanes) {
    struct Case {
        const char* name;
        uint32_t image_size;
        std::vector<uint32_t> want;  // the first cycle's pixels
    };
    const Case cases[] = {
        {"16-bit image", kSize16, {0x1021, 0x3243, 0x3243, 0x3243}},
        {"8-bit image", kBits8, {0x10, 0x21, 0x32, 0x43, 0x32, 0x43, 0x32, 0x43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const uint8_t texels[8] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
        for (uint32_t i = 0; i < 8; ++i) rig.put8(kTexture + i, texels[i]);
        constexpr uint32_t kDst = 0x180000, kDstW = 16;
        CommandList list = copy_mode_of_one_row(c.image_size, kDstW, kDst, kTexI, kBits8, 8);
        TexRect r;
        r.xl = static_cast<uint32_t>(c.want.size() - 1) << 2;  // one cycle, its right edge included
        r.yl = 0;
        r.dsdx = 4 << 10;
        r.dtdy = 1 << 10;
        list.push_back(texture_rect(r));
        rig.run(list);
        for (uint32_t x = 0; x < c.want.size(); ++x)
            EXPECT_EQ(c.image_size == kSize16 ? rig.u16(kDst + x * 2) : rig.u8(kDst + x), c.want[x]) << x;
    }
}

// I8 4 x 4 textures of one value each, at TMEM word 8 k, for tiles 0 .. 2.
void push_flat_tiles(Rig& rig, CommandList& list, const std::vector<uint8_t>& values) {
    for (uint32_t k = 0; k < values.size(); ++k) {
        uint32_t addr = kTexture + k * 0x100;
        for (uint32_t i = 0; i < 32; ++i) rig.put8(addr + i, values[k]);
        list.push_back(set_texture_image(kTexRgba, kBits16, 4, addr));
        TileSetup lt;
        lt.tile = 7;
        lt.size = kBits16;
        lt.tmem = 8 * k;
        list.push_back(set_tile(lt));
        list.push_back(load_tile(7, 0, 0, 3 << 2, 3 << 2));
        TileSetup t;
        t.tile = k;
        t.fmt = kTexI;
        t.size = kBits8;
        t.tmem = 8 * k;
        list.push_back(set_tile(t));
        list.push_back(set_tile_size(k, 0, 0, 3 << 2, 3 << 2));
    }
}

// Two-cycle mode with LOD on: a triangle's level and fraction, (T1 - T0) x LOD + T0 blending the
// flat levels 200, 40 and 10. The step is the larger of the coordinate's differences with the next
// pixel in the span's drawing order and with the pixel one line down, a negative one counting as
// its ones' complement; the one line down adds s, t and w and their steps per line kept to half a
// unit. Texture rectangles have no levels past their tile.
TEST(RdpTexture, TwoCycleLodPicksLevelsAndFraction) {
    struct Case {
        const char* name;
        bool left_major;
        double dsdx, t, dtdy;  // s10.5 a pixel or a line
        bool detail;
        uint32_t min_level;
        Cycle first;
        int want;
    };
    const Cycle texel1{15, 15, 31, 2, 7, 7, 7, 2};
    const Cycle lod_blend{2, 1, 13, 1, 7, 7, 7, 1};
    const Case cases[] = {
        {"1.5 texels: levels 0 and 1", true, 48, 0, 0, false, 0, lod_blend, combine(40, 200, 128, 200)},
        {"3 texels: levels 1 and 2", true, 96, 0, 0, false, 0, lod_blend, combine(10, 40, 128, 40)},
        {"1 texel: level 0, fraction 0", true, 32, 0, 0, false, 0, lod_blend, 200},
        {"past the last level: its tile, full", true, 200, 0, 0, false, 0, lod_blend, 10},
        {"-1.5 texels: a step of 47", true, -48, 0, 0, false, 0, lod_blend, combine(40, 200, 120, 200)},
        {"drawn right to left: the left pixel", false, -48, 0, 0, false, 0, lod_blend, combine(40, 200, 128, 200)},
        {"line below from halves: 47, not 48", true, 0, 0.75, 47.3, false, 0, lod_blend, combine(40, 200, 120, 200)},
        {"magnified: texel 1 from texel 0's tile", true, 16, 0, 0, false, 0, texel1, 200},
        {"magnified with detail: the step", true, 8, 0, 0, true, 0, lod_blend, combine(40, 200, 64, 200)},
        {"magnified with detail: the minimum", true, 8, 0, 0, true, 20, lod_blend, combine(40, 200, 160, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        CommandList list = setup();
        push_flat_tiles(rig, list, {200, 40, 10});
        list.push_back(set_prim_color(0, 0, c.min_level));
        Modes m;
        m.cycle = 1;
        m.lod = true;
        m.detail = c.detail;
        list.push_back(set_other_modes(m));
        const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};  // the first cycle's result
        list.push_back(set_combine(c.first, pass));
        // An 16 x 8 block, its major edge left or right.
        Tri tri = c.left_major ? edges(true, 0, 8 * 4, 8 * 4, 0, 0, 16, 0, 16, 0)
                               : edges(false, 0, 8 * 4, 8 * 4, 16, 0, 0, 0, 0, 0);
        tri.texture = true;
        tri.levels = 2;
        tri.stw[0] = fx(512);
        tri.stw[1] = fx(c.t);
        tri.dstw_dx[0] = fx(c.dsdx);
        tri.dstw_de[1] = tri.dstw_dy[1] = fx(c.dtdy);
        list.push_back(triangle(tri));
        rig.run(list);
        EXPECT_EQ(pixel(rig, kImage, 4, 0).r, c.want);
    }
}

// Two-cycle mode without LOD: texel 1 comes from the tile after texel 0's. With LOD on, a texture
// rectangle stays on its tile with a full fraction, whatever its steps.
TEST(RdpTexture, TwoCycleRectangleTexel1AndLod) {
    const Cycle texel1{15, 15, 31, 2, 7, 7, 7, 2};
    const Cycle lod_blend{2, 1, 13, 1, 7, 7, 7, 1};
    for (bool lod : {false, true}) {
        SCOPED_TRACE(lod);
        Rig rig;
        CommandList list = setup();
        push_flat_tiles(rig, list, {200, 40, 10});
        Modes m;
        m.cycle = 1;
        m.lod = lod;
        list.push_back(set_other_modes(m));
        const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};
        list.push_back(set_combine(lod ? lod_blend : texel1, pass));
        TexRect r;
        r.xl = 2 << 2;
        r.yl = 1 << 2;
        r.dsdx = 3 << 10;
        list.push_back(texture_rect(r));
        rig.run(list);
        EXPECT_EQ(pixel(rig, kImage, 0, 0).r, lod ? 200 : 40);
    }
}

// Two-cycle mode runs the texture unit a pixel ahead: the second cycle's texel 1 is the next
// pixel's texel 0 (the first cycle's texel 1 stays the pixel's own, from the next tile).
TEST(RdpTexture, TwoCycleSecondCycleTexel1IsTheNextPixelsTexel0) {
    Rig rig;
    Texture4 tex{kTexRgba, kBits16, {}};
    for (uint32_t i = 0; i < 16; ++i) tex.raw.push_back(0x0843u * i + 1);  // a grey ramp along s
    store_texture(rig, tex, kTexture);
    CommandList list = setup();
    push_load(list, kBits16, false);
    TileSetup t;
    t.size = kBits16;
    list.push_back(set_tile(t));
    list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
    Modes m;
    m.cycle = 1;
    list.push_back(set_other_modes(m));
    const Cycle texel0{15, 15, 31, 1, 7, 7, 7, 1};
    const Cycle texel1{15, 15, 31, 2, 7, 7, 7, 2};
    list.push_back(set_combine(texel0, texel1));
    TexRect r;
    r.xl = 4 << 2;
    r.yl = 1 << 2;
    list.push_back(texture_rect(r));
    rig.run(list);
    for (uint32_t x = 0; x < 3; ++x) {
        Rgba want = from5551(tex.raw[x + 1]);
        want.a = 0;
        EXPECT_EQ(pixel(rig, kImage, x, 0), want) << x;
    }
}

// One pixel drawn from tile 0 (4 x 4 texels at TMEM 0) into a 32-bit image, its colour texel 0,
// under one state whose TMEM changes between draws as a load changes it.
struct OneTexelPixel {
    std::vector<uint32_t> words = std::vector<uint32_t>(16, 0);
    std::array<uint8_t, rdp::kTmemSize> tmem{};
    uint64_t version = rdp::next_state_serial();
    rdp::RenderState st;

    OneTexelPixel() {
        st.serial = rdp::next_state_serial();
        st.tmem = tmem.data();
        st.tmem_version = &version;
        st.modes.rgb_dither_sel = st.modes.alpha_dither_sel = 3;
        st.combine[1] = rdp::CombinerCycle{15, 15, 31, 1, 7, 7, 7, 1};  // texel 0
        st.color = rdp::ImageState{0, 0, rdp::kSize32, 4};
        st.tiles[0].line = 1;
        st.tiles[0].sh = st.tiles[0].th = 3 << 2;
    }
    OneTexelPixel(const OneTexelPixel&) = delete;
    // Writes a halfword at TMEM byte `at`, renews the version as a load does, and draws the pixel.
    Rgba draw_after_load(uint32_t at, uint16_t half) {
        tmem[at] = static_cast<uint8_t>(half >> 8);
        tmem[at + 1] = static_cast<uint8_t>(half);
        version = rdp::next_state_serial();
        const rdp::RdramView mem{reinterpret_cast<uint8_t*>(words.data()), 64, nullptr, 0};
        rdp::SpanAttributes attrs;
        attrs.texture = true;
        rdp::draw_span(mem, st, 0, 0, 1, attrs);
        return pixel_of(words[0]);
    }
};

// A thread keeps what a state's samplers read last (the bilinear filter's four texels) from one
// span to the next of the same state. A TMEM changed since, under the same state, must be read
// anew: one pixel at the same coordinate, drawn before and after the texel under it changes.
TEST(RdpTexture, SamplersKeepNoTexelsOfATmemChangedSince) {
    OneTexelPixel draw;
    draw.st.modes.sample_type = 1;
    draw.st.tiles[0].size = rdp::kSize16;
    for (const uint16_t texel : {0xF801u, 0x07C1u, 0x003Fu}) {
        const Rgba want = from5551(texel);
        EXPECT_EQ(draw.draw_after_load(0, texel), (Rgba{want.r, want.g, want.b, 0})) << std::hex << texel;
    }
}

// A state's samplers read colour indexes through the palette decoded for it: a palette loaded
// since, under the same state, must be decoded anew. One CI8 pixel drawn before and after the
// palette entry it indexes changes.
TEST(RdpTexture, SamplersKeepNoPaletteOfATmemChangedSince) {
    OneTexelPixel draw;
    draw.st.modes.en_tlut = true;
    draw.st.tiles[0].format = 2;  // colour indexes
    draw.st.tiles[0].size = rdp::kSize8;
    draw.tmem[0] = 9;  // the pixel's texel: entry 9
    for (const uint16_t entry : {0xF801u, 0x07C1u, 0x003Fu}) {
        const Rgba want = from5551(entry);
        EXPECT_EQ(draw.draw_after_load(0x800 + 9 * 8, entry), (Rgba{want.r, want.g, want.b, 0})) << std::hex << entry;
    }
}

// Loads of texels may overwrite the palette in TMEM's high half, and a batch's rectangles keep
// the TMEM of their time: one reading the palette after such a load reads the entry it wrote,
// though the load after it leaves it a copy of TMEM. CI8 pixels of one index drawn before that load
// (the entry LOAD_TLUT put), after it, and after a load of their texels again.
TEST(RdpTexture, TexelLoadsIntoTheHighHalfRenewTheBatchsPalette) {
    constexpr uint32_t kOverwrite = kTexture + 0x1000;
    constexpr uint16_t kWritten = 0x07C1;
    struct Case {
        const char* name;
        uint32_t tmem, line;  // the load's tile: TMEM word and row length in words
        Command load;         // 16-bit texels of kWritten, four a row of game memory
    };
    const Case cases[] = {
        {"tile at the high half", 0x100, 1, load_tile(6, 0, 0, 3 << 2, 0)},
        {"tile whose fifth row reaches it", 0xFC, 1, load_tile(6, 0, 0, 3 << 2, 4 << 2)},
        {"block across the halves' border", 0xF8, 1, load_block(6, 0, 0, 39, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (uint32_t i = 0; i < 40; ++i) rig.put16(kOverwrite + i * 2, kWritten);
        Texture4 tex{kTexCi, kBits8, std::vector<uint32_t>(16, 0)};  // every texel entry 0
        store_texture(rig, tex, kTexture);
        CommandList list = setup();
        const std::vector<uint16_t> pal = push_palette(rig, list, 7);
        push_ci8_tile(list);
        Modes m;
        m.tlut = true;
        list.push_back(set_other_modes(m));
        list.push_back(set_combine(kTexelCycle, kTexelCycle));
        auto draw_at = [&](uint32_t x) {
            TexRect r;
            r.xh = x << 2;
            r.xl = (x + 1) << 2;
            r.yl = 1 << 2;
            list.push_back(texture_rect(r));
        };
        push_load(list, kBits8, false);
        draw_at(0);
        list.push_back(set_texture_image(kTexRgba, kBits16, 4, kOverwrite));
        TileSetup lt;
        lt.tile = 6;
        lt.size = kBits16;
        lt.tmem = c.tmem;
        lt.line = c.line;
        list.push_back(set_tile(lt));
        list.push_back(c.load);
        draw_at(1);
        push_load(list, kBits8, false);
        draw_at(2);
        rig.run(list);
        const Rgba before = from5551(pal[0]), after = from5551(kWritten);
        EXPECT_EQ(pixel(rig, kImage, 0, 0), (Rgba{before.r, before.g, before.b, 0}));
        for (uint32_t x : {1u, 2u}) EXPECT_EQ(pixel(rig, kImage, x, 0), (Rgba{after.r, after.g, after.b, 0})) << x;
    }
}

// The perspective divide: a triangle with constant s, t and w, its texture (IA16, intensity 32 s)
// read bilinear, so that each pixel's intensity is the s10.5 coordinate itself, less the tile's
// origin. The console divides the whole parts of s and w through its reciprocal table, the
// product rounded down: each row's exact quotient s x 0x8000 / w, fractions included, differs.
TEST(RdpTexture, PerspectiveDivideTakesWholePartsThroughTheReciprocalTable) {
    struct Case {
        double s, w;
        uint32_t origin;  // the tile's first texel, so that the coordinate lands inside the texture
        bool clamp;
        int want;         // the coordinate less the origin, in 32nds of a texel
    } cases[] = {
        {280, 17920, 12, false, 127},   // 511: exact 512, the point at 0x4600 lies below 2^28 / w
        {15, 160, 92, false, 127},      // 3071: exact 3072
        {-40, 201, 0, false, 134},      // -6522 (texel 4 of the masked 8): exact -6521
        {3.75, 64.5, 45, false, 96},    // 1536: the whole parts 3 / 64 move in jumps of 16 texels
        {100, 16384.99, 3, false, 104}, // 200: exact 199.99
        {3, 2, 0, false, 7},            // 49152 is kept to 0x7FFF: texel 7, a 32nd short of 0
        {0, -5, 0, true, 224},          // w behind the eye: the largest coordinate, clamped
        {-50, -5, 0, true, 224},
    };
    Rig rig;
    for (uint32_t t = 0; t < 8; ++t)
        for (uint32_t s = 0; s < 8; ++s) rig.put16(kTexture + (t * 8 + s) * 2, static_cast<uint16_t>((32 * s) << 8 | (32 * t)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        SCOPED_TRACE(c.w);
        Tri tri = edges(true, 2 * 4, 12 * 4, 12 * 4, 2, 0, 12, -1, 2, 0);
        tri.texture = true;
        tri.stw[0] = fx(c.s), tri.stw[2] = fx(c.w);
        CommandList list = setup();
        TileSetup t;
        t.fmt = kTexIa;
        t.clamp_s = c.clamp;
        t.mask_s = 3;
        const CommandList texture = texture_16bit_tile(kTexture, 8, 8, t, c.origin);
        list.insert(list.end(), texture.begin(), texture.end());
        Modes m;
        m.persp = true;
        m.bilinear = true;
        list.push_back(set_other_modes(m));
        list.push_back(set_combine(kTexelCycle, kTexelCycle));
        list.push_back(triangle(tri));
        rig.run(list);
        std::vector<bool> lit = reference_coverage(tri, 0, 0, kW << 2, kW << 2, kW);
        int checked = 0;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                if (lit[y * kW + x]) {
                    ASSERT_EQ(pixel(rig, kImage, x, y).r, c.want) << x << "," << y;
                    ++checked;
                }
        EXPECT_GT(checked, 30);
    }
}

// The divide without its checks (inside_texture_coord) against texture_coord, for runs of pixels
// whose s, t and w step evenly: quotients_inside passes a run only where every pixel's coordinates
// come out the same, at the edges it guards (w's whole part down to 1 and past it to 0 and below,
// s and t at the largest whole parts, values past 32 bits) and over random runs; and the reciprocals
// it reads at w's least whole part never rise with w.
TEST(RdpTexture, DivideWithoutChecksMatchesTheCheckedOneOverEveryRunItPasses) {
    using rdp::perspective::kReciprocals;
    for (int32_t w = 2; w < rdp::perspective::kWholeParts; ++w)
        ASSERT_LE(kReciprocals.scaled[w], kReciprocals.scaled[w - 1]) << w;
    struct Run {
        int64_t first[3], step[3];  // s, t, w (s15.16) of the first pixel, and per pixel
        int pixels;
    };
    // Every pixel's divides agree where the run passes; whether it passed.
    auto check = [](const Run& r) {
        int64_t last[3];
        for (int c = 0; c < 3; ++c) last[c] = r.first[c] + (r.pixels - 1) * r.step[c];
        const bool inside = rdp::quotients_inside(r.first, last);
        for (int n = 0; inside && n < r.pixels; ++n) {
            const int64_t s = r.first[0] + n * r.step[0], t = r.first[1] + n * r.step[1], w = r.first[2] + n * r.step[2];
            const rdp::TexCoord want = rdp::texture_coord(true, s, t, w), got = rdp::inside_texture_coord(s, t, w);
            EXPECT_EQ(got.s, want.s) << n;
            EXPECT_EQ(got.t, want.t) << n;
        }
        return inside;
    };
    constexpr int64_t k1 = 0x10000;  // 1.0 in s15.16
    const struct Case {
        Run run;
        bool inside;
    } cases[] = {
        {{{0x7FFF * k1 + 0xFFFF, -0x7FFF * k1, 0x7FFF * k1 + 0xFFFF}, {0, 0, 0}, 1}, true},  // the quotient 0x7FFF
        {{{-0x8000 * k1, 0, 0x7FFF * k1}, {0, 0, 0}, 1}, false},        // s's whole part -0x8000 passes no run
        {{{0xFFFF, 0xFFFF, k1}, {0, 0, 0}, 1}, true},                   // w's whole part 1: s and t under 1
        {{{k1, 0, k1}, {0, 0, 0}, 1}, false},                           // 2^28 / 2^13: past 0x7FFF
        {{{0, 0, 2 * k1}, {0, 0, -k1}, 2}, true},                       // w stepping down to 1 ...
        {{{0, 0, 2 * k1}, {0, 0, -k1}, 3}, false},                      // ... and to 0
        {{{0, 0, 5 * k1}, {0, 0, -4 * k1}, 3}, false},                  // ... and past it to -3
        {{{100 * k1, -100 * k1, 300 * k1}, {k1, -k1, -k1}, 100}, true}, // quotients near 0x7FFF at the end
        {{{100 * k1, -100 * k1, 300 * k1}, {k1, -k1, -2 * k1}, 100}, false},
        {{{0, 0, 0x7FFF0000}, {0, 0, k1}, 2}, false},                   // w past 32 bits: its whole part wraps
        {{{int64_t{INT32_MIN}, 0, 0x7FFF0000}, {0, 0, 0}, 1}, false},   // s at -0x8000 still
        {{{-0x7FFF * k1, 0, 0x7FFF0000}, {-2 * k1, 0, 0}, 2}, false},   // s past 32 bits below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.first[2]);
        EXPECT_EQ(check(c.run), c.inside);
    }
    // Random runs, their whole parts anywhere in 16 bits and their steps of any size below.
    std::mt19937 rng(16);
    auto whole = [&](int32_t lo, int32_t hi) {
        return int64_t{std::uniform_int_distribution<int32_t>(lo, hi)(rng)} * k1 + (rng() & 0xFFFF);
    };
    int passed = 0, runs = 20000;
    for (int i = 0; i < runs; ++i) {
        Run r{};
        r.first[2] = whole(-8, 0x7FFF);
        const int32_t reach = 1 << std::uniform_int_distribution<int>(0, 15)(rng);
        for (int c = 0; c < 2; ++c) r.first[c] = whole(-reach, reach - 1);
        const int32_t step = 1 << std::uniform_int_distribution<int>(4, 26)(rng);
        for (int c = 0; c < 3; ++c) r.step[c] = std::uniform_int_distribution<int32_t>(-step, step)(rng);
        r.pixels = std::uniform_int_distribution<int>(1, 64)(rng);
        passed += check(r);
    }
    EXPECT_GT(passed, runs / 10);
    EXPECT_LT(passed, runs * 9 / 10);
}

// Two-cycle mode's LOD measured with its neighbours' divides unchecked, for runs of pixels whose own
// divides and neighbours' quotients_inside and lod_neighbours_inside pass, against the checked
// measure: random runs across w near the eye, large s and t, both drawing directions.
TEST(RdpTexture, LodNeighboursDivideWithoutChecksWhereTheirRunsPassThem) {
    std::mt19937 rng(64);
    auto any = [&](int32_t lo, int32_t hi) { return int64_t{std::uniform_int_distribution<int32_t>(lo, hi)(rng)}; };
    rdp::RenderState st;
    st.modes.cycle_type = rdp::kTwoCycle;
    int passed = 0;
    for (int i = 0; i < 20000; ++i) {
        rdp::SpanAttributes a{};
        a.perspective = true;
        a.right_to_left = (i & 1) != 0;
        const int32_t reach = 1 << any(8, 30);
        for (int k = 0; k < 3; ++k) {
            a.tex[k] = any(k == 2 ? 0 : -reach, reach - 1);
            a.tex_dx[k] = any(-(1 << 20), 1 << 20);
            a.tex_dy[k] = any(-(1 << 22), 1 << 22);
        }
        const int pixels = static_cast<int>(any(1, 40));
        int64_t first[3], last[3];
        for (int k = 0; k < 3; ++k) first[k] = a.tex[k] - a.tex_dx[k], last[k] = a.tex[k] + pixels * a.tex_dx[k];
        rdp::LodPlan checked = rdp::plan_lod(st, a), unchecked = checked;
        if (!rdp::quotients_inside(first, last) || !rdp::lod_neighbours_inside(checked, first, last)) continue;
        ++passed;
        unchecked.neighbours_inside = true;
        for (int n = -1; n <= pixels; ++n) {
            const int64_t v[3] = {a.tex[0] + n * a.tex_dx[0], a.tex[1] + n * a.tex_dx[1], a.tex[2] + n * a.tex_dx[2]};
            const rdp::TexCoord c = rdp::texture_coord(true, v[0], v[1], v[2]);
            ASSERT_EQ(rdp::lod::two_cycle_lod(unchecked, v, c), rdp::lod::two_cycle_lod(checked, v, c)) << i << "," << n;
        }
    }
    EXPECT_GT(passed, 1000);
}

// A band of the colour image drawn earlier in the same list is loaded and copied elsewhere: the load
// sees the drawing, on one thread and on the pool.
TEST(RdpTexture, LoadReadsColourImageDrawnEarlierInTheList) {
    constexpr uint32_t kSrc = 0x100000, kDst = 0x180000, kSrcW = 32;
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Rig rig(threads);
        Modes shade;
        shade.rgb_dither = 3;
        CommandList list = {set_color_image(kSize16, kSrcW, kSrc), set_scissor(0, 0, kSrcW << 2, 32 << 2),
                            set_other_modes(fill_modes()), set_fill_color(0x07C107C1u), fill_rect(0, 0, 31 << 2, 31 << 2),
                            set_other_modes(shade), set_combine(kShadeCycle, kShadeCycle)};
        Tri tri = edges(true, 3 * 4, 28 * 4, 28 * 4, 3, 0.2, 3, 1, 3, 0);
        tri.shade = true;
        tri.rgba[0] = fx(250), tri.rgba[2] = fx(20), tri.rgba[3] = fx(255);
        tri.drgba_dx[1] = fx(7), tri.drgba_de[2] = fx(6);
        list.push_back(triangle(tri));
        // Then the band of rows 0 .. 15 goes to a second image by copy mode.
        list.push_back(set_texture_image(kTexRgba, kBits16, kSrcW, kSrc));
        TileSetup t;
        t.size = kBits16;
        t.line = kSrcW * 2 / 8;
        list.push_back(set_tile(t));
        list.push_back(load_tile(0, 0, 0, 31 << 2, 15 << 2));
        list.push_back(set_color_image(kSize16, kSrcW, kDst));
        Modes copy;
        copy.cycle = 2;
        list.push_back(set_other_modes(copy));
        TexRect r;
        r.xl = 31 << 2;
        r.yl = 15 << 2;
        r.dsdx = 4 << 10;
        list.push_back(texture_rect(r));
        rig.run(list);
        int shaded = 0;
        for (uint32_t i = 0; i < kSrcW * 16; ++i) {
            uint16_t src = rig.u16(kSrc + i * 2);
            ASSERT_EQ(rig.u16(kDst + i * 2), src) << i;
            shaded += src != 0x07C1;
        }
        EXPECT_GT(shaded, 50);
    }
}

// Hostile tiles and loads: huge sizes, TMEM addresses at the top, sources at and past the end of
// game memory, every palette index. The kit reads and writes nothing outside its memories.
TEST(RdpTexture, HostileTilesLoadsAndIndexesStayInBounds) {
    Rig rig;
    CommandList list = setup();
    for (uint32_t size : {kBits4, kBits8, kBits16, kBits32})
        for (uint32_t addr : {kRdramSize - 8, kRdramSize - 1, 0xFFFFFFu, 0xFFFFFFFFu}) {
            list.push_back(set_texture_image(kTexRgba, size, 1024, addr));
            TileSetup t;
            t.tile = 1;
            t.size = size;
            t.tmem = 511;
            t.line = 511;
            list.push_back(set_tile(t));
            list.push_back(load_tile(1, 0xFF0, 0xFF0, 0xFFF, 0xFFF));
            list.push_back(load_tile(1, 0, 0, 64 << 2, 8 << 2));
            list.push_back(load_block(1, 0, 0, 0xFFF, 0x7FF));
            list.push_back(load_tlut(1, 0, 0, 0xFFF, 0));
        }
    for (uint32_t fmt : {kTexRgba, kTexYuv, kTexCi, kTexIa, kTexI})
        for (uint32_t size : {kBits4, kBits8, kBits16, kBits32})
            for (bool tlut : {false, true}) {
                TileSetup t;
                t.fmt = fmt;
                t.size = size;
                t.tmem = 511;
                t.line = 511;
                t.palette = 15;
                t.mask_s = t.mask_t = 15;
                t.shift_s = 11;
                t.shift_t = 10;
                t.mirror_s = true;
                list.push_back(set_tile(t));
                list.push_back(set_tile_size(0, 0, 0, 0xFFF, 0xFFF));
                Modes m;
                m.tlut = tlut;
                m.bilinear = true;
                m.lod = true;
                m.persp = true;
                m.cycle = 1;
                list.push_back(set_other_modes(m));
                list.push_back(set_combine(kTexelCycle, kTexelCycle));
                TexRect r;
                r.xl = 16 << 2;
                r.yl = 16 << 2;
                r.s = -0x8000;
                r.t = 0x7FFF;
                r.dsdx = 0x7FFF;
                r.dtdy = -0x8000;
                list.push_back(texture_rect(r));
                Tri tri = edges(true, 0, 40, 40, 0, 0, 10, 0.5, 10, 0);
                tri.texture = true;
                tri.levels = 7;
                tri.tile = 7;
                tri.stw[0] = INT32_MAX, tri.stw[1] = INT32_MIN, tri.stw[2] = 0;
                tri.dstw_dx[0] = INT32_MIN, tri.dstw_dx[2] = -65536;
                tri.dstw_de[1] = INT32_MAX, tri.dstw_dy[0] = INT32_MAX;
                list.push_back(triangle(tri));
                m.cycle = 2;
                list.push_back(set_other_modes(m));
                r.dsdx = 4 << 10;
                list.push_back(texture_rect(r));
            }
    rig.run(list);
    SUCCEED();
}

}  // namespace
}  // namespace rdp_test
