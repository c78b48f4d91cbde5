// Coverage: each pixel's samples inside the edges, stored with the pixel, and the modes that read
// it (coverage destinations, anti-aliased blending, colour on coverage, coverage times alpha, the
// alpha compare and the depth test), each against a reference evaluated here. A stored coverage
// stands for one sample more than its value (7: all eight).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/rdp/rdp_reference.h"

namespace rdp_test {
namespace {

constexpr int kSide = 24;
constexpr uint32_t kDepthImage = 0x200000;

uint32_t hidden_bits(Rig& rig, uint32_t a) { return (rig.cp.hidden_rdram()[a >> 3] >> (((a >> 1) & 3) * 2)) & 3; }

// The stored coverage of pixel (x, y) of a kSide-wide image.
uint32_t stored_coverage(Rig& rig, uint32_t size, int x, int y) {
    const uint32_t i = static_cast<uint32_t>(y * kSide + x);
    if (size == kSize32) return (rig.u32(kImage + i * 4) & 0xFF) >> 5;
    const uint32_t a = kImage + i * 2;
    return ((rig.u16(a) & 1u) << 2) | hidden_bits(rig, a);
}

// One cycle drawing the primitive colour, the blender passing it unless the pixel blends: then
// (pixel x its alpha + memory x memory's coverage) / (the sum), as for anti-aliased opaque surfaces.
Modes coverage_modes(uint32_t cvg_dest) {
    Modes m;
    m.image_read = true;
    m.cvg_dest = cvg_dest;
    m.m1a[0] = 0;
    m.m1b[0] = 0;
    m.m2a[0] = 1;
    m.m2b[0] = 1;
    return m;
}
constexpr Cycle kPrimCycle{15, 15, 31, 3, 7, 7, 7, 3};

CommandList start(uint32_t size, const Modes& m) {
    return {set_color_image(size, kSide, kImage), set_scissor(0, 0, kSide << 2, kSide << 2), set_other_modes(m),
            set_combine(kPrimCycle, kPrimCycle)};
}

// Two triangles sharing a sloped edge: a left one from x = 2 and a right one to x = 21, lines 2.5
// to 20.25.
Tri left_of_edge() { return edges(true, 10, 81, 81, 2, 0, 7.1, 0.37, 0, 0); }
Tri right_of_edge() { return edges(false, 10, 81, 81, 21, 0, 7.1, 0.37, 0, 0); }

TEST(RdpCoverage, EdgePixelsCarryTheirSamplesInHiddenRdramAndAlphaBits) {
    // A rectangle as a triangle: x 4.125 .. 7.375, lines 2.5 .. 6.25; no edge meets a sample.
    // Without anti-aliasing a pixel is drawn when its sample point (its left edge on the line's
    // first quarter line) is inside: not column 4, not line 2. Clamp without a blend stores the
    // pixel's own samples less one. Counted by hand: sub-scanlines 0 and 2 sample quarter pixels 0
    // and 2, sub-scanlines 1 and 3 quarters 1 and 3; column 7 keeps 7.0 and 7.25 (1 of 2 on each),
    // line 6 has sub-scanline 0 alone. -1: not drawn.
    const int expect[7][4] = {
        {-1, -1, -1, -1},
        {-1, -1, -1, -1},
        {-1, -1, -1, -1},  // line 2: its first quarter line lies above the triangle
        {-1, 7, 7, 3},     // whole lines: eight samples (7), four in column 7
        {-1, 7, 7, 3},
        {-1, 7, 7, 3},
        {-1, 1, 1, 0},  // line 6: sub-scanline 0 alone
    };
    for (uint32_t size : {uint32_t{kSize16}, uint32_t{kSize32}}) {
        SCOPED_TRACE(size == kSize16 ? "16-bit" : "32-bit");
        Rig rig;
        CommandList list = start(size, coverage_modes(0));
        list.push_back(set_prim_color(0xFFFFFFFFu));
        list.push_back(triangle(edges(true, 10, 25, 25, 4.125, 0, 7.375, 0, 0, 0)));
        rig.run(list);
        for (int y = 0; y < 9; ++y)
            for (int x = 2; x < 10; ++x) {
                const int want = y < 7 && x >= 4 && x < 8 ? expect[y][x - 4] : -1;
                ASSERT_EQ(stored_coverage(rig, size, x, y), static_cast<uint32_t>(std::max(want, 0))) << x << "," << y;
                const uint32_t i = static_cast<uint32_t>(y * kSide + x);
                const bool drawn = size == kSize16 ? (rig.u16(kImage + i * 2) & ~1u) != 0 : rig.u32(kImage + i * 4) >> 8 != 0;
                ASSERT_EQ(drawn, want >= 0) << x << "," << y;
            }
    }
}

// Memory colour and coverage of a 32-bit image before and after two triangles sharing an edge.
struct Pixel {
    int r = 0, g = 0, b = 0;
    uint32_t cvg = 0;
};
Pixel pixel32(Rig& rig, int x, int y) {
    uint32_t w = rig.u32(kImage + static_cast<uint32_t>(y * kSide + x) * 4);
    return Pixel{int(w >> 24), int((w >> 16) & 0xFF), int((w >> 8) & 0xFF), (w & 0xFF) >> 5};
}
void put_pixel(Rig& rig, int x, int y, const Pixel& p) {
    rig.put32(kImage + static_cast<uint32_t>(y * kSide + x) * 4,
              (uint32_t(p.r) << 24) | (uint32_t(p.g) << 16) | (uint32_t(p.b) << 8) | (p.cvg << 5));
}
void paint(Rig& rig, const Pixel& p) {
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) put_pixel(rig, x, y, p);
}
std::vector<int> samples_of(const Tri& t) { return reference_samples(t, 0, 0, kSide << 2, kSide << 2, kSide); }
Command prim_color(const Pixel& c) {
    return set_prim_color((uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | 0xFF);
}
// A partly covered pixel of colour c and n samples completing memory's coverage: anti-aliasing
// weighs the pixel by its alpha from coverage (n x 32, top five bits: 4 per sample) and memory by
// `mem_samples` samples (4 each), and divides by the sum; stored with coverage cvg. Memory counts as
// one sample without the depth compare, and as the samples its coverage stores with it (both
// surfaces' slopes alike).
Pixel aa_blend(const Pixel& c, int n, const Pixel& mem, int mem_samples, uint32_t cvg) {
    const int a = std::min(n * 32, 255) >> 3, b = 4 * mem_samples;
    return Pixel{(c.r * a + mem.r * b) / (a + b), (c.g * a + mem.g * b) / (a + b), (c.b * a + mem.b * b) / (a + b), cvg};
}
std::vector<bool> sample_points_of(const Tri& t) { return reference_coverage(t, 0, 0, kSide << 2, kSide << 2, kSide); }

TEST(RdpCoverage, DestinationModesAtASharedEdge) {
    const std::vector<int> na = samples_of(left_of_edge());
    const std::vector<int> nb = samples_of(right_of_edge());
    const std::vector<bool> da = sample_points_of(left_of_edge());
    const std::vector<bool> db = sample_points_of(right_of_edge());
    const Pixel background{10, 20, 30, 3};
    const char* names[] = {"clamp", "wrap", "zap", "save"};
    int shared = 0;
    for (uint32_t dest = 0; dest < 4; ++dest) {
        SCOPED_TRACE(names[dest]);
        Rig rig;
        paint(rig, background);
        CommandList list = start(kSize32, coverage_modes(dest));
        list.push_back(set_prim_color(0xFF0000FFu));
        list.push_back(triangle(left_of_edge()));
        list.push_back(set_prim_color(0x0000FFFFu));
        list.push_back(triangle(right_of_edge()));
        rig.run(list);
        shared = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const size_t i = static_cast<size_t>(y * kSide + x);
                shared += na[i] > 0 && nb[i] > 0;
                ASSERT_EQ(na[i] + nb[i] > 8, false);
                ASSERT_FALSE(da[i] && db[i]);  // the sample point lies on one side of the edge
                uint32_t cvg = background.cvg;
                int r = background.r;
                for (int t = 0; t < 2; ++t) {
                    if (!(t == 0 ? da[i] : db[i])) continue;
                    const int n = t == 0 ? na[i] : nb[i];
                    switch (dest) {
                    case 0: cvg = static_cast<uint32_t>(n - 1); break;  // no blend: its own samples
                    case 1: cvg = (cvg + n) & 7; break;
                    case 2: cvg = 7; break;
                    default: break;
                    }
                    r = t == 0 ? 255 : 0;  // without anti-aliasing the colour replaces memory's
                }
                Pixel p = pixel32(rig, x, y);
                ASSERT_EQ(p.cvg, cvg) << x << "," << y << " samples " << na[i] << "+" << nb[i];
                ASSERT_EQ(p.r, r) << x << "," << y;
            }
    }
    EXPECT_GE(shared, 15);  // the edge splits a pixel on each line
}

// Anti-aliased opaque surfaces: a partly covered pixel whose samples and memory's together make no
// more than a whole pixel blends with memory and adds the coverages; one that overflows (a whole
// pixel, or an edge over a finished surface) replaces memory and stores its own samples. Over
// memory of one sample the first edge blends with it; the second triangle's edge then completes the
// pixels the first one began.
TEST(RdpCoverage, AntiAliasedBlendingAtASharedEdge) {
    const std::vector<int> na = samples_of(left_of_edge());
    const std::vector<int> nb = samples_of(right_of_edge());
    for (bool color_on_cvg : {false, true}) {
        SCOPED_TRACE(color_on_cvg ? "colour on coverage" : "always colour");
        Rig rig;
        const Pixel background{40, 80, 120, 0};
        paint(rig, background);
        Modes m = coverage_modes(0);
        m.antialias = m.alpha_cvg_sel = true;
        m.color_on_cvg = color_on_cvg;
        const Pixel colors[2] = {{200, 100, 0, 0}, {0, 60, 250, 0}};
        CommandList list = start(kSize32, m);
        for (int i = 0; i < 2; ++i) {
            list.push_back(prim_color(colors[i]));
            list.push_back(triangle(i == 0 ? left_of_edge() : right_of_edge()));
        }
        rig.run(list);
        int mixed = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const size_t i = static_cast<size_t>(y * kSide + x);
                Pixel want = background;
                for (int t = 0; t < 2; ++t) {
                    const int n = t == 0 ? na[i] : nb[i];
                    if (n == 0) continue;
                    const Pixel& c = colors[t];
                    const bool overflow = want.cvg + n > 7;
                    if (overflow) {
                        want = Pixel{c.r, c.g, c.b, static_cast<uint32_t>(n - 1)};
                        continue;
                    }
                    const uint32_t cvg = std::min<uint32_t>(want.cvg + n, 7);
                    if (color_on_cvg) {
                        want.cvg = cvg;  // no overflow: the coverage alone
                        continue;
                    }
                    want = aa_blend(c, n, want, 1, cvg);
                }
                const Pixel got = pixel32(rig, x, y);
                ASSERT_EQ(got.r, want.r) << x << "," << y;
                ASSERT_EQ(got.g, want.g) << x << "," << y;
                ASSERT_EQ(got.b, want.b) << x << "," << y;
                ASSERT_EQ(got.cvg, want.cvg) << x << "," << y;
                mixed += na[i] > 0 && nb[i] > 0 && got.b > 120;
            }
        if (!color_on_cvg) {
            EXPECT_GE(mixed, 15);
        }
    }
}

// Coverage times alpha: the samples scaled by the combined alpha in 256ths, truncated, so a covered
// pixel may keep none; alpha from coverage hands the blender that scaled product (for a whole pixel
// the alpha itself). The blend is forced, memory weighed by its coverage: A is the alpha's top three
// of five bits, memory (no coverage, a flat surface) one sample, 4 in 32nds. A pixel left with no
// sample is still drawn by its sample point, unless anti-aliasing is on.
TEST(RdpCoverage, CoverageTimesAlpha) {
    const Pixel background{40, 80, 120, 0};
    for (bool antialias : {false, true})
        for (uint32_t alpha : {0u, 20u, 100u, 160u, 255u}) {
            SCOPED_TRACE(antialias ? "anti-aliased" : "sample point");
            SCOPED_TRACE(alpha);
            Rig rig;
            paint(rig, background);
            Modes m = coverage_modes(0);
            m.cvg_x_alpha = m.alpha_cvg_sel = true;
            m.force_blend = true;
            m.antialias = antialias;
            CommandList list = start(kSize32, m);
            list.push_back(set_prim_color(0xC8640000u | alpha));
            list.push_back(fill_rect(4 << 2, 4 << 2, 8 << 2, 8 << 2));
            rig.run(list);
            const uint32_t samples = alpha * 8 / 256;
            const Pixel p = pixel32(rig, 5, 5);
            if (antialias && samples == 0) {
                EXPECT_EQ(p.r, background.r);  // not drawn
                EXPECT_EQ(p.cvg, background.cvg);
                continue;
            }
            const int a = static_cast<int>(alpha >> 3) & 0x1C;
            EXPECT_EQ(p.cvg, samples);  // clamp: memory's none and the pixel's scaled samples
            EXPECT_EQ(p.r, (200 * a + background.r * 4) >> 5);
            EXPECT_EQ(p.g, (100 * a + background.g * 4) >> 5);
        }
}

// The dithered alpha compare draws a pixel when its alpha reaches a random threshold: over a flat
// alpha the share drawn follows the alpha; the threshold compare uses the blend colour's alpha.
TEST(RdpCoverage, AlphaCompareThresholdAndDither) {
    for (bool dither : {false, true})
        for (uint32_t alpha : {0u, 64u, 200u, 255u}) {
            SCOPED_TRACE(dither ? "dither" : "threshold");
            SCOPED_TRACE(alpha);
            Rig rig;
            Modes m;
            m.alpha_compare = true;
            m.dither_alpha = dither;
            CommandList list = start(kSize32, m);
            list.push_back(set_blend_color(0x00000080u));
            list.push_back(set_prim_color(0xFFFFFF00u | alpha));
            list.push_back(fill_rect(0, 0, kSide << 2, kSide << 2));
            rig.run(list);
            int drawn = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) drawn += pixel32(rig, x, y).r == 255;
            const double share = double(drawn) / (kSide * kSide);
            if (!dither)
                EXPECT_EQ(share, alpha >= 0x80 ? 1.0 : 0.0);
            else
                EXPECT_NEAR(share, (alpha + 1) / 256.0, alpha == 0 || alpha == 255 ? 0.01 : 0.08);
        }
}

// The depth test reads coverage. Over the cleared depth memory's surface is hidden: an edge pixel
// replaces it and stores its own samples whatever coverage the colour image held. At the shared edge
// the second triangle lies on the first (same depth) and completes its pixels: coplanar, they pass
// and blend with memory, each weighed by its samples, and add the coverages. Not in front, such a
// pixel keeps all its samples in interpenetrating mode too (its scaling of a pixel in front is
// RdpDepth's). A whole pixel at that depth over a finished surface overflows it and is not nearer:
// it does not pass in either mode.
TEST(RdpCoverage, DepthTestDependsOnCoverage) {
    const std::vector<int> na = samples_of(left_of_edge());
    const std::vector<int> nb = samples_of(right_of_edge());
    for (uint32_t z_mode : {0u, 1u}) {
        SCOPED_TRACE(z_mode == 0 ? "opaque" : "interpenetrating");
        Rig rig;
        const Pixel background{40, 80, 120, 7};
        paint(rig, background);
        Modes m = coverage_modes(0);
        m.antialias = m.alpha_cvg_sel = true;
        m.z_compare = m.z_update = true;
        m.z_mode = z_mode;
        // Depth cleared to the farthest value, then the colour image again.
        CommandList list = {set_color_image(kSize16, kSide, kDepthImage), set_scissor(0, 0, kSide << 2, kSide << 2),
                            set_other_modes(fill_modes()), set_fill_color(0xFFFCFFFCu),
                            fill_rect(0, 0, (kSide - 1) << 2, (kSide - 1) << 2)};
        for (const Command& c : start(kSize32, m)) list.push_back(c);
        list.push_back(set_z_image(kDepthImage));
        const Pixel colors[3] = {{200, 100, 0, 0}, {0, 60, 250, 0}, {255, 255, 255, 0}};
        for (int i = 0; i < 2; ++i) {
            Tri t = i == 0 ? left_of_edge() : right_of_edge();
            t.depth = true;
            t.z = 0x2000 << 16;
            list.push_back(prim_color(colors[i]));
            list.push_back(triangle(t));
        }
        // A whole rectangle at the same depth over the left triangle's inside (primitive depth).
        Modes prim = m;
        prim.z_prim = true;
        list.push_back(set_other_modes(prim));
        list.push_back(set_prim_depth(0x2000, 0));
        list.push_back(set_prim_color(0xFFFFFFFFu));
        list.push_back(fill_rect(3 << 2, 6 << 2, 5 << 2, 8 << 2));
        rig.run(list);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const size_t i = static_cast<size_t>(y * kSide + x);
                Pixel want = background;
                bool hidden = true;  // the cleared depth
                for (int t = 0; t < 3; ++t) {
                    const int n = t == 0 ? na[i] : t == 1 ? nb[i] : (x >= 3 && x < 5 && y >= 6 && y < 8 ? 8 : 0);
                    if (n == 0) continue;
                    const bool overflow = want.cvg + n > 7;
                    const Pixel& c = colors[t];
                    if (hidden) {
                        want = Pixel{c.r, c.g, c.b, static_cast<uint32_t>(n - 1)};
                        hidden = false;
                        continue;
                    }
                    if (overflow) continue;  // coplanar, not nearer: fails over a finished surface
                    want = aa_blend(c, n, want, static_cast<int>(want.cvg) + 1, std::min<uint32_t>(want.cvg + n, 7));
                }
                const Pixel got = pixel32(rig, x, y);
                ASSERT_EQ(got.r, want.r) << x << "," << y << " samples " << na[i] << "+" << nb[i] << " cvg " << got.cvg;
                ASSERT_EQ(got.b, want.b) << x << "," << y;
                ASSERT_EQ(got.cvg, want.cvg) << x << "," << y;
            }
        // The fixture shows each rule: an edge over the background keeps its own samples, and the
        // rectangle does not land on the left triangle's inside.
        EXPECT_EQ(pixel32(rig, 3, 2).cvg, 3u);  // two sub-scanlines of line 2: four samples
        EXPECT_EQ(pixel32(rig, 3, 7).r, 200);
    }
}

}  // namespace
}  // namespace rdp_test
