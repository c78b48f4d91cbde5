#pragma once
// Seeded scenes of many small triangles, built as a display microcode would build them: edges
// and attribute gradients from three vertices. Shared by the tests and the benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "tests/rdp/rdp_commands.h"

namespace rdp_test {

struct Vertex {
    double x, y, r, g, b, a, z;
    double s = 0, t = 0, w = 0x7FFF;  // s and t in s10.5 texels, w 0x7FFF at the nearest
};

inline int32_t to_fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

inline Tri triangle_from_vertices(Vertex v0, Vertex v1, Vertex v2, bool shade, bool depth, bool texture = false) {
    Vertex v[3] = {v0, v1, v2};
    std::sort(v, v + 3, [](const Vertex& a, const Vertex& b) { return a.y < b.y; });
    const Vertex &a = v[0], &b = v[1], &c = v[2];
    auto slope = [](const Vertex& p, const Vertex& q) { return q.y > p.y ? (q.x - p.x) / (q.y - p.y) : 0.0; };
    Tri t;
    t.yh = static_cast<int32_t>(std::floor(a.y * 4));
    t.ym = static_cast<int32_t>(std::floor(b.y * 4));
    t.yl = static_cast<int32_t>(std::floor(c.y * 4));
    double dxh = slope(a, c), dxm = slope(a, b), dxl = slope(b, c);
    double y0 = std::floor(t.yh / 4.0);
    double xh = a.x + dxh * (y0 - a.y);
    t.xh = to_fixed(xh);
    t.dxhdy = to_fixed(dxh);
    t.xm = to_fixed(a.x + dxm * (y0 - a.y));
    t.dxmdy = to_fixed(dxm);
    t.xl = to_fixed(b.x + dxl * (t.ym / 4.0 - b.y));
    t.dxldy = to_fixed(dxl);
    t.left_major = b.x > a.x + dxh * (b.y - a.y);

    double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    auto gradients = [&](double va, double vb, double vc, int32_t& start, int32_t& ddx, int32_t& dde, int32_t& ddy) {
        double dx = 0, dy = 0;
        if (std::fabs(det) > 1e-9) {
            dx = ((vb - va) * (c.y - a.y) - (vc - va) * (b.y - a.y)) / det;
            dy = ((vc - va) * (b.x - a.x) - (vb - va) * (c.x - a.x)) / det;
        }
        start = to_fixed(va + dx * (xh - a.x) + dy * (y0 - a.y));
        ddx = to_fixed(dx);
        dde = to_fixed(dy + dx * dxh);
        ddy = to_fixed(dy);
    };
    t.shade = shade;
    if (shade) {
        gradients(a.r, b.r, c.r, t.rgba[0], t.drgba_dx[0], t.drgba_de[0], t.drgba_dy[0]);
        gradients(a.g, b.g, c.g, t.rgba[1], t.drgba_dx[1], t.drgba_de[1], t.drgba_dy[1]);
        gradients(a.b, b.b, c.b, t.rgba[2], t.drgba_dx[2], t.drgba_de[2], t.drgba_dy[2]);
        gradients(a.a, b.a, c.a, t.rgba[3], t.drgba_dx[3], t.drgba_de[3], t.drgba_dy[3]);
    }
    t.depth = depth;
    if (depth) gradients(a.z, b.z, c.z, t.z, t.dzdx, t.dzde, t.dzdy);
    t.texture = texture;
    if (texture) {
        // s w and t w are linear on the screen; the divide by w gives s and t back.
        auto sw = [](const Vertex& v) { return v.s * v.w / 0x8000; };
        auto tw = [](const Vertex& v) { return v.t * v.w / 0x8000; };
        gradients(sw(a), sw(b), sw(c), t.stw[0], t.dstw_dx[0], t.dstw_de[0], t.dstw_dy[0]);
        gradients(tw(a), tw(b), tw(c), t.stw[1], t.dstw_dx[1], t.dstw_de[1], t.dstw_dy[1]);
        gradients(a.w, b.w, c.w, t.stw[2], t.dstw_dx[2], t.dstw_de[2], t.dstw_dy[2]);
    }
    return t;
}

// A frame as a racing game draws it: a 16-bit 320 x 240 image, a clear, then `count` small shaded
// triangles without depth.
inline CommandList race_like_list(uint32_t seed, unsigned count, uint32_t image) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(0, 320), py(0, 240), size(3, 14), col(0, 255);
    CommandList list = {set_color_image(kSize16, 320, image), set_scissor(0, 0, 320 << 2, 240 << 2),
                        set_other_modes(fill_modes()), set_fill_color(0x00010001u), fill_rect(0, 0, 319 << 2, 239 << 2)};
    Modes m;
    m.rgb_dither = 0;
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(kShadeCycle, kShadeCycle));
    for (unsigned i = 0; i < count; ++i) {
        double cx = px(rng), cy = py(rng), s = size(rng);
        Vertex v[3];
        for (Vertex& vv : v) vv = Vertex{cx + (col(rng) / 255 - 0.5) * 2 * s, cy + (col(rng) / 255 - 0.5) * 2 * s,
                                         col(rng), col(rng), col(rng), 255, 0};
        list.push_back(triangle(triangle_from_vertices(v[0], v[1], v[2], true, false)));
    }
    list.push_back(sync_full());
    return list;
}

// One texture of 16-bit texels, `width` x `height`, as a display list sets it up: loaded whole from
// `addr` into TMEM from 0 through tile 7 by LOAD_TILE, then `tile` set over it (its texel size and
// row length those of the load) and sized to the whole texture, its first texel at s `first_s`.
inline CommandList texture_16bit_tile(uint32_t addr, uint32_t width, uint32_t height, TileSetup tile, uint32_t first_s = 0) {
    TileSetup load;
    load.tile = 7;
    load.size = kBits16;
    load.line = width * 2 / 8;  // 64-bit TMEM words a row
    tile.size = load.size;
    tile.line = load.line;
    return {set_texture_image(kTexRgba, kBits16, width, addr),
            set_tile(load),
            load_tile(7, 0, 0, (width - 1) << 2, (height - 1) << 2),
            set_tile(tile),
            set_tile_size(tile.tile, first_s << 2, 0, (first_s + width - 1) << 2, (height - 1) << 2)};
}

// Textures for textured_race_list, seeded: a palette, a CI4, a CI8 and an RGBA16 texture of
// 32 x 32, one after the other from `addr`.
constexpr uint32_t kRacePalette = 0, kRaceCi4 = 0x200, kRaceCi8 = 0x400, kRaceRgba16 = 0x800;
template <class Memory>
void store_race_textures(Memory& rig, uint32_t addr, uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < 0x1000; i += 2) rig.put16(addr + i, static_cast<uint16_t>(rng() | 1));
}

// How much of the race-like frame draws, for the benchmark's split of its time: commands and loads
// only (every primitive but the clear outside the scissor); edges, shade and the write; plus texturing; everything
// (two-cycle fog in every other block).
enum class RaceStages { kSetup, kRaster, kTexture, kAll };

// The race-like frame as the game textures it: state blocks of 50 triangles, each loading a CI4, CI8
// or RGBA16 texture (and the palette) and drawing shaded, perspective-textured triangles, bilinear,
// in one cycle or in two with fog; then HUD pictures as texture rectangles, point sampled.
inline CommandList textured_race_list(uint32_t seed, unsigned count, uint32_t image, uint32_t textures,
                                      RaceStages stages = RaceStages::kAll) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(0, 320), py(0, 240), size(3, 14), col(0, 255), uv(0, 32 * 32), ww(0x3000, 0x7FFF);
    CommandList list = {set_color_image(kSize16, 320, image), set_scissor(0, 0, 320 << 2, 240 << 2),
                        set_other_modes(fill_modes()), set_fill_color(0x00010001u), fill_rect(0, 0, 319 << 2, 239 << 2),
                        set_fog_color(0x8090A0FFu)};
    if (stages == RaceStages::kSetup) list.push_back(set_scissor(0, 0, 0, 0));
    const bool textured = stages >= RaceStages::kTexture;
    const Cycle modulate = textured ? Cycle{1, 15, 4, 7, 1, 7, 4, 7} : kShadeCycle;  // texel 0 x shade
    const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};
    for (unsigned i = 0; i < count; ++i) {
        if (i % 50 == 0) {
            unsigned block = i / 50;
            uint32_t kind = block % 3;
            uint32_t fmt = kind == 2 ? kTexRgba : kTexCi, size = kind == 0 ? kBits4 : kind == 1 ? kBits8 : kBits16;
            uint32_t offset = kind == 0 ? kRaceCi4 : kind == 1 ? kRaceCi8 : kRaceRgba16;
            uint32_t bytes = 32 * 32 * (4u << size) / 8;
            if (kind != 2) {
                list.push_back(set_texture_image(kTexRgba, kBits16, 256, textures + kRacePalette));
                TileSetup pt;
                pt.tile = 7;
                pt.tmem = 0x100;
                list.push_back(set_tile(pt));
                list.push_back(load_tlut(7, 0, 0, 255 << 2, 0));
            }
            list.push_back(set_texture_image(kTexRgba, kBits16, 1, textures + offset));
            TileSetup lt;
            lt.tile = 7;
            lt.size = kBits16;
            list.push_back(set_tile(lt));
            uint32_t line = 32 * (4u << size) / 64;
            list.push_back(load_block(7, 0, 0, bytes / 2 - 1, (2048 + line - 1) / line));
            TileSetup t;
            t.fmt = fmt;
            t.size = size;
            t.line = line;
            t.mask_s = t.mask_t = 5;
            t.mirror_t = block & 1;
            list.push_back(set_tile(t));
            list.push_back(set_tile_size(0, 0, 0, 31 << 2, 31 << 2));
            Modes m;
            m.rgb_dither = 0;
            m.persp = m.bilinear = true;
            m.tlut = kind != 2;
            if ((block & 1) && stages == RaceStages::kAll) {
                m.cycle = 1;
                m.m1a[0] = 3, m.m1b[0] = 2, m.m2a[0] = 0, m.m2b[0] = 0;  // fog by shade alpha
            }
            list.push_back(set_other_modes(m));
            list.push_back(set_combine(modulate, (block & 1) && stages == RaceStages::kAll ? pass : modulate));
        }
        double cx = px(rng), cy = py(rng), s = size(rng);
        Vertex v[3];
        for (Vertex& vv : v)
            vv = Vertex{cx + (col(rng) / 255 - 0.5) * 2 * s, cy + (col(rng) / 255 - 0.5) * 2 * s, col(rng), col(rng), col(rng),
                        col(rng), 0, uv(rng), uv(rng), ww(rng)};
        list.push_back(triangle(triangle_from_vertices(v[0], v[1], v[2], true, false, true)));
    }
    // HUD: the RGBA16 texture in 32 x 16 pictures.
    const CommandList hud_texture = texture_16bit_tile(textures + kRaceRgba16, 32, 16, TileSetup{});
    list.insert(list.end(), hud_texture.begin(), hud_texture.end());
    Modes hud;
    hud.alpha_compare = true;
    list.push_back(set_other_modes(hud));
    list.push_back(set_combine(textured ? kTexelCycle : kShadeCycle, textured ? kTexelCycle : kShadeCycle));
    for (uint32_t k = 0; k < 6; ++k) {
        TexRect r;
        r.xh = (8 + 50 * k) << 2;
        r.yh = 8 << 2;
        r.xl = r.xh + (32 << 2);
        r.yl = r.yh + (16 << 2);
        list.push_back(texture_rect(r));
    }
    list.push_back(sync_full());
    return list;
}

// A menu frame as the front end draws it: a 16-bit 640 x 480 image, a clear, then 480 pictures of 32
// x 20 texels laid edge to edge, each loaded on its own (SET_TEX_IMAGE, SET_TILE, LOAD_TILE) and drawn
// as a one-cycle, point-sampled texture rectangle with the alpha compare. The pictures are RGBA16,
// 1,280 bytes each, one after the other from `textures` (store_menu_textures).
constexpr unsigned kMenuPictures = 480;
constexpr uint32_t kMenuPictureBytes = 32 * 20 * 2;
template <class Memory>
void store_menu_textures(Memory& rig, uint32_t addr, uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < kMenuPictures * kMenuPictureBytes; i += 2) rig.put16(addr + i, static_cast<uint16_t>(rng() | 1));
}
inline CommandList menu_list(uint32_t image, uint32_t textures) {
    CommandList list = {set_color_image(kSize16, 640, image), set_scissor(0, 0, 640 << 2, 480 << 2),
                        set_other_modes(fill_modes()), set_fill_color(0x00010001u), fill_rect(0, 0, 639 << 2, 479 << 2)};
    Modes m;
    m.alpha_compare = true;
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(kTexelCycle, kTexelCycle));
    for (unsigned k = 0; k < kMenuPictures; ++k) {
        list.push_back(set_texture_image(kTexRgba, kBits16, 32, textures + k * kMenuPictureBytes));
        TileSetup t;
        t.size = kBits16;
        t.line = 8;
        list.push_back(set_tile(t));
        list.push_back(load_tile(0, 0, 0, 31 << 2, 19 << 2));
        TexRect r;
        r.xh = (32 * (k % 20)) << 2;
        r.yh = (20 * (k / 20)) << 2;
        r.xl = r.xh + (32 << 2);
        r.yl = r.yh + (20 << 2);
        list.push_back(texture_rect(r));
    }
    list.push_back(sync_full());
    return list;
}

// A list that touches every path drawn here: 32-bit with depth and blending, then 16-bit with
// dither, fog in two cycles and fill triangles; triangles cross the band boundaries.
inline CommandList mixed_list(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(0, 160), py(0, 120), col(0, 255), zz(0, 30000);
    CommandList list = {set_z_image(0x300000), set_color_image(kSize16, 160, 0x300000),
                        set_scissor(0, 0, 160 << 2, 120 << 2), set_other_modes(fill_modes()),
                        set_fill_color(0xFFFCFFFCu), fill_rect(0, 0, 159 << 2, 119 << 2),
                        set_color_image(kSize32, 160, 0x100000), set_fill_color(0x102030E0u),
                        fill_rect(0, 0, 159 << 2, 119 << 2)};
    Modes depth;
    depth.z_compare = depth.z_update = true;
    depth.force_blend = depth.image_read = true;
    depth.m1a[0] = 0, depth.m1b[0] = 2, depth.m2a[0] = 1, depth.m2b[0] = 0;
    list.push_back(set_other_modes(depth));
    list.push_back(set_combine(kShadeCycle, kShadeCycle));
    auto random_vertex = [&] { return Vertex{px(rng), py(rng), col(rng), col(rng), col(rng), col(rng), zz(rng)}; };
    for (int i = 0; i < 60; ++i)
        list.push_back(triangle(triangle_from_vertices(random_vertex(), random_vertex(), random_vertex(), true, true)));
    Modes fog;
    fog.cycle = 1;
    fog.rgb_dither = 1;
    fog.m1a[0] = 3, fog.m1b[0] = 2, fog.m2a[0] = 0, fog.m2b[0] = 0;
    list.push_back(set_color_image(kSize16, 160, 0x200000));
    list.push_back(set_other_modes(fog));
    list.push_back(set_fog_color(0x80A0C0FFu));
    for (int i = 0; i < 60; ++i)
        list.push_back(triangle(triangle_from_vertices(random_vertex(), random_vertex(), random_vertex(), true, false)));
    list.push_back(set_other_modes(fill_modes()));
    list.push_back(set_fill_color(0xF801F801u));
    for (int i = 0; i < 20; ++i)
        list.push_back(triangle(triangle_from_vertices(random_vertex(), random_vertex(), random_vertex(), false, false)));
    list.push_back(sync_full());
    return list;
}

}  // namespace rdp_test
