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
};

inline int32_t to_fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

inline Tri triangle_from_vertices(Vertex v0, Vertex v1, Vertex v2, bool shade, bool depth) {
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
