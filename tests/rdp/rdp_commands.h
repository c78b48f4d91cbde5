#pragma once
// Builders of RDP command words and a drawing rig over a small game memory, for the RDP tests.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/rdp/rdp.h"

namespace rdp_test {

using Command = std::vector<uint32_t>;
using CommandList = std::vector<Command>;

// Half the console's 8 MB view: every image of the tests fits, and each rig is quicker to make.
constexpr uint32_t kRdramSize = 4u << 20;

enum : uint32_t { kFmtRgba = 0, kSize16 = 2, kSize32 = 3 };

inline Command set_color_image(uint32_t size, uint32_t width, uint32_t addr) {
    return {0x3F000000u | (kFmtRgba << 21) | (size << 19) | ((width - 1) & 0x3FF), addr};
}
inline Command set_z_image(uint32_t addr) { return {0x3E000000u, addr}; }
// Edges in 10.2 fixed point.
inline Command set_scissor(uint32_t xh, uint32_t yh, uint32_t xl, uint32_t yl, bool field = false, bool odd = false) {
    return {0x2D000000u | (xh << 12) | yh, (field ? 1u << 25 : 0u) | (odd ? 1u << 24 : 0u) | (xl << 12) | yl};
}
inline Command fill_rect(uint32_t xh, uint32_t yh, uint32_t xl, uint32_t yl) {
    return {0x36000000u | (xl << 12) | yl, (xh << 12) | yh};
}
inline Command set_fill_color(uint32_t c) { return {0x37000000u, c}; }
inline Command set_fog_color(uint32_t c) { return {0x38000000u, c}; }
inline Command set_blend_color(uint32_t c) { return {0x39000000u, c}; }
inline Command set_prim_color(uint32_t c, uint32_t lod_frac = 0, uint32_t min_level = 0) {
    return {0x3A000000u | (min_level << 8) | lod_frac, c};
}
inline Command set_env_color(uint32_t c) { return {0x3B000000u, c}; }
inline Command set_prim_depth(uint32_t z, uint32_t dz) { return {0x2E000000u, (z << 16) | dz}; }
inline Command sync_full() { return {0x29000000u, 0}; }

// Other modes, by field.
struct Modes {
    uint32_t cycle = 0;           // 0 one-cycle, 1 two-cycle, 2 copy, 3 fill
    uint32_t rgb_dither = 3;      // 3 = none
    uint32_t alpha_dither = 3;    // 3 = none
    uint32_t m1a[2] = {}, m1b[2] = {}, m2a[2] = {}, m2b[2] = {};
    bool force_blend = false, image_read = false, z_update = false, z_compare = false, z_prim = false;
    uint32_t z_mode = 0;
    uint32_t cvg_dest = 0;
    bool alpha_compare = false, dither_alpha = false;
    // Coverage.
    bool antialias = false, color_on_cvg = false, alpha_cvg_sel = false, cvg_x_alpha = false;
    // Texturing.
    bool persp = false, detail = false, sharpen = false, lod = false, tlut = false, tlut_ia = false;
    bool bilinear = false, mid_texel = false;
    bool bi_lerp0 = false, bi_lerp1 = false, convert_one = false;  // per cycle: filter YUV, else convert
    bool key = false;
};
inline Command set_other_modes(const Modes& m) {
    uint32_t w0 = 0x2F000000u | (m.cycle << 20) | (m.rgb_dither << 6) | (m.alpha_dither << 4) | (m.persp ? 1u << 19 : 0u) |
                  (m.detail ? 1u << 18 : 0u) | (m.sharpen ? 1u << 17 : 0u) | (m.lod ? 1u << 16 : 0u) |
                  (m.tlut ? 1u << 15 : 0u) | (m.tlut_ia ? 1u << 14 : 0u) | (m.bilinear ? 1u << 13 : 0u) |
                  (m.mid_texel ? 1u << 12 : 0u) | (m.bi_lerp0 ? 1u << 11 : 0u) | (m.bi_lerp1 ? 1u << 10 : 0u) |
                  (m.convert_one ? 1u << 9 : 0u) | (m.key ? 1u << 8 : 0u);
    uint32_t w1 = (m.m1a[0] << 30) | (m.m1a[1] << 28) | (m.m1b[0] << 26) | (m.m1b[1] << 24) | (m.m2a[0] << 22) |
                  (m.m2a[1] << 20) | (m.m2b[0] << 18) | (m.m2b[1] << 16) | (m.force_blend ? 1u << 14 : 0u) |
                  (m.z_mode << 10) | (m.cvg_dest << 8) | (m.image_read ? 1u << 6 : 0u) |
                  (m.z_update ? 1u << 5 : 0u) | (m.z_compare ? 1u << 4 : 0u) | (m.z_prim ? 1u << 2 : 0u) |
                  (m.alpha_compare ? 1u : 0u) | (m.dither_alpha ? 2u : 0u) | (m.antialias ? 1u << 3 : 0u) |
                  (m.color_on_cvg ? 1u << 7 : 0u) | (m.alpha_cvg_sel ? 1u << 13 : 0u) | (m.cvg_x_alpha ? 1u << 12 : 0u);
    return {w0, w1};
}
inline Modes fill_modes() {
    Modes m;
    m.cycle = 3;
    return m;
}

// Texture set-up. Formats: 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I; sizes 0 4-bit .. 3 32-bit.
enum : uint32_t { kTexRgba = 0, kTexYuv = 1, kTexCi = 2, kTexIa = 3, kTexI = 4 };
enum : uint32_t { kBits4 = 0, kBits8 = 1, kBits16 = 2, kBits32 = 3 };
inline Command set_texture_image(uint32_t fmt, uint32_t size, uint32_t width, uint32_t addr) {
    return {0x3D000000u | (fmt << 21) | (size << 19) | ((width - 1) & 0x3FF), addr};
}
struct TileSetup {
    uint32_t tile = 0, fmt = 0, size = 0, line = 1, tmem = 0, palette = 0;
    bool clamp_s = false, mirror_s = false, clamp_t = false, mirror_t = false;
    uint32_t mask_s = 0, shift_s = 0, mask_t = 0, shift_t = 0;
};
inline Command set_tile(const TileSetup& t) {
    return {0x35000000u | (t.fmt << 21) | (t.size << 19) | (t.line << 9) | t.tmem,
            (t.tile << 24) | (t.palette << 20) | (t.clamp_t ? 1u << 19 : 0u) | (t.mirror_t ? 1u << 18 : 0u) |
                (t.mask_t << 14) | (t.shift_t << 10) | (t.clamp_s ? 1u << 9 : 0u) | (t.mirror_s ? 1u << 8 : 0u) |
                (t.mask_s << 4) | t.shift_s};
}
// Coordinates in 10.2 (LOAD_BLOCK: texels, and dxt in 1.11).
inline Command tile_command(uint32_t op, uint32_t tile, uint32_t sl, uint32_t tl, uint32_t sh, uint32_t th) {
    return {(op << 24) | ((sl & 0xFFF) << 12) | (tl & 0xFFF), (tile << 24) | ((sh & 0xFFF) << 12) | (th & 0xFFF)};
}
inline Command set_tile_size(uint32_t tile, uint32_t sl, uint32_t tl, uint32_t sh, uint32_t th) {
    return tile_command(0x32, tile, sl, tl, sh, th);
}
inline Command load_tile(uint32_t tile, uint32_t sl, uint32_t tl, uint32_t sh, uint32_t th) {
    return tile_command(0x34, tile, sl, tl, sh, th);
}
inline Command load_block(uint32_t tile, uint32_t sl, uint32_t tl, uint32_t sh, uint32_t dxt) {
    return tile_command(0x33, tile, sl, tl, sh, dxt);
}
inline Command load_tlut(uint32_t tile, uint32_t sl, uint32_t tl, uint32_t sh, uint32_t th) {
    return tile_command(0x30, tile, sl, tl, sh, th);
}
// The 4 KB at `addr` loaded into the whole of TMEM (palette half included), through tile 7.
inline void load_whole_tmem(CommandList& list, uint32_t addr) {
    list.push_back(set_texture_image(kTexRgba, kBits16, 1, addr));
    TileSetup load;
    load.tile = 7;
    load.size = kBits16;
    list.push_back(set_tile(load));
    list.push_back(load_block(7, 0, 0, 2047, 0));
}
// Chroma key: widths in 4.8, centre and scale per channel.
inline Command set_key_r(uint32_t width, uint32_t center, uint32_t scale) {
    return {0x2B000000u, ((width & 0xFFF) << 16) | ((center & 0xFF) << 8) | (scale & 0xFF)};
}
inline Command set_key_gb(uint32_t width_g, uint32_t width_b, uint32_t center_g, uint32_t scale_g, uint32_t center_b,
                          uint32_t scale_b) {
    return {0x2A000000u | ((width_g & 0xFFF) << 12) | (width_b & 0xFFF),
            ((center_g & 0xFF) << 24) | ((scale_g & 0xFF) << 16) | ((center_b & 0xFF) << 8) | (scale_b & 0xFF)};
}
// The YUV conversion's six signed 9-bit factors.
inline Command set_convert(const int (&k)[6]) {
    auto u9 = [](int v) { return static_cast<uint32_t>(v) & 0x1FF; };
    return {0x2C000000u | (u9(k[0]) << 13) | (u9(k[1]) << 4) | (u9(k[2]) >> 5),
            (u9(k[2]) << 27) | (u9(k[3]) << 18) | (u9(k[4]) << 9) | u9(k[5])};
}

// Corners in 10.2, s and t in s10.5, steps in s5.10.
struct TexRect {
    uint32_t tile = 0, xh = 0, yh = 0, xl = 0, yl = 0;
    int32_t s = 0, t = 0, dsdx = 1 << 10, dtdy = 1 << 10;
    bool flip = false;
};
inline Command texture_rect(const TexRect& r) {
    return {((r.flip ? 0x25u : 0x24u) << 24) | (r.xl << 12) | r.yl, (r.tile << 24) | (r.xh << 12) | r.yh,
            (static_cast<uint32_t>(r.s & 0xFFFF) << 16) | static_cast<uint32_t>(r.t & 0xFFFF),
            (static_cast<uint32_t>(r.dsdx & 0xFFFF) << 16) | static_cast<uint32_t>(r.dtdy & 0xFFFF)};
}

// One combiner cycle's selectors: colour A, B, C, D and alpha A, B, C, D.
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
inline Command set_combine(const Cycle& c0, const Cycle& c1) {
    uint32_t w0 = 0x3C000000u | (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ac << 9) | (c1.a << 5) | c1.c;
    uint32_t w1 = (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ac << 18) | (c0.d << 15) | (c0.ab << 12) |
                  (c0.ad << 9) | (c1.d << 6) | (c1.ab << 3) | c1.ad;
    return {w0, w1};
}
// Colour and alpha = shade: D inputs only.
constexpr Cycle kShadeCycle{15, 15, 31, 4, 7, 7, 7, 4};
// Colour and alpha = texel 0; texel 0's alpha as the colour.
constexpr Cycle kTexelCycle{15, 15, 31, 1, 7, 7, 7, 1};
constexpr Cycle kTexelAlphaCycle{6, 15, 8, 7, 7, 7, 7, 1};

// A triangle as its command gives it.
struct Tri {
    bool left_major = false;
    int32_t yh = 0, ym = 0, yl = 0;  // s11.2
    int32_t xh = 0, dxhdy = 0, xm = 0, dxmdy = 0, xl = 0, dxldy = 0;  // s15.16
    bool shade = false;
    int32_t rgba[4] = {}, drgba_dx[4] = {}, drgba_de[4] = {}, drgba_dy[4] = {};
    bool depth = false;
    int32_t z = 0, dzdx = 0, dzde = 0, dzdy = 0;
    bool texture = false;
    uint32_t tile = 0, levels = 0;
    int32_t stw[3] = {}, dstw_dx[3] = {}, dstw_de[3] = {}, dstw_dy[3] = {};  // s, t, w
};
// Four channels' values, gradients along x, along the major edge and along y, as the command packs
// them: integer halves of value and DvDx, their fractions, then the same for DvDe and DvDy.
inline void push_coefficients(Command& w, const int32_t* v, const int32_t* dx, const int32_t* de, const int32_t* dy) {
    auto pair = [](const int32_t* c, int k, bool frac) {
        auto half = [&](int i) { return frac ? static_cast<uint32_t>(c[i]) & 0xFFFF : static_cast<uint32_t>(c[i]) >> 16; };
        return (half(2 * k) << 16) | half(2 * k + 1);
    };
    const int32_t* groups[4] = {v, dx, de, dy};
    for (int g = 0; g < 4; g += 2)
        for (int frac = 0; frac < 2; ++frac)
            for (int gg = g; gg < g + 2; ++gg)
                for (int k = 0; k < 2; ++k) w.push_back(pair(groups[gg], k, frac));
}
inline Command triangle(const Tri& t) {
    uint32_t op = 0x08u | (t.shade ? 4u : 0u) | (t.texture ? 2u : 0u) | (t.depth ? 1u : 0u);
    Command w = {(op << 24) | (t.left_major ? 1u << 23 : 0u) | (t.levels << 19) | (t.tile << 16) |
                     (static_cast<uint32_t>(t.yl) & 0x3FFF),
                 ((static_cast<uint32_t>(t.ym) & 0x3FFF) << 16) | (static_cast<uint32_t>(t.yh) & 0x3FFF),
                 static_cast<uint32_t>(t.xl), static_cast<uint32_t>(t.dxldy),
                 static_cast<uint32_t>(t.xh), static_cast<uint32_t>(t.dxhdy),
                 static_cast<uint32_t>(t.xm), static_cast<uint32_t>(t.dxmdy)};
    if (t.shade) push_coefficients(w, t.rgba, t.drgba_dx, t.drgba_de, t.drgba_dy);
    if (t.texture) {
        int32_t v[4] = {t.stw[0], t.stw[1], t.stw[2], 0}, dx[4] = {t.dstw_dx[0], t.dstw_dx[1], t.dstw_dx[2], 0};
        int32_t de[4] = {t.dstw_de[0], t.dstw_de[1], t.dstw_de[2], 0}, dy[4] = {t.dstw_dy[0], t.dstw_dy[1], t.dstw_dy[2], 0};
        push_coefficients(w, v, dx, de, dy);
    }
    if (t.depth) {
        w.push_back(static_cast<uint32_t>(t.z));
        w.push_back(static_cast<uint32_t>(t.dzdx));
        w.push_back(static_cast<uint32_t>(t.dzde));
        w.push_back(static_cast<uint32_t>(t.dzdy));
    }
    return w;
}

// Scan-out options with every VI stage off: one pixel per pixel fetched, as stored.
struct ScanoutOff {
    rdp::ScanoutOptions options;
    ScanoutOff() {
        rdp::ScanoutOptions::Vi& v = options.vi;
        v.aa = v.scale = v.dither_filter = v.divot_filter = v.serrate = v.gamma = v.gamma_dither = false;
    }
};

// A 16-bit pixel's 5-bit channel as the VI shows it, every stage off: in the top five of eight bits.
inline uint8_t vi_channel(uint32_t q) { return static_cast<uint8_t>((q & 31) << 3); }

// Game memory and a command processor over it.
struct Rig {
    explicit Rig(unsigned threads = 1, uint32_t flags = 0)
        : words(kRdramSize / 4, 0), cp(words.data(), 0, kRdramSize, kRdramSize / 8, flags, threads) {}

    void send(const Command& c) { cp.enqueue_command(static_cast<unsigned>(c.size()), c.data()); }
    void send(const CommandList& list) {
        for (const Command& c : list) send(c);
    }
    void run(const CommandList& list) {
        send(list);
        cp.wait_for_timeline(cp.signal_timeline());
    }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
    uint16_t u16(uint32_t addr) {
        uint16_t v;
        std::memcpy(&v, bytes() + (addr ^ 2), 2);
        return v;
    }
    uint32_t u32(uint32_t addr) { return words[addr / 4]; }
    void put16(uint32_t addr, uint16_t v) { std::memcpy(bytes() + (addr ^ 2), &v, 2); }
    void put32(uint32_t addr, uint32_t v) { words[addr / 4] = v; }
    void put8(uint32_t addr, uint8_t v) { bytes()[addr ^ 3] = v; }
    uint8_t u8(uint32_t addr) { return bytes()[addr ^ 3]; }

    std::vector<uint32_t> words;
    rdp::CommandProcessor cp;
};

}  // namespace rdp_test
