// Plain spans (one-cycle, whole pixels, the combined colour written alone) are drawn by loops of
// their own, made per texel kind and filter, or else by the same loop working out per pixel what
// those read once per span. With image reads on, a span leaves the same bytes (the pixel still
// replaces memory, its coverage full) but takes the general per-pixel loop: each case draws its list
// both ways and the whole memory, hidden bits included, must agree, and each way must have been
// drawn by the loop the case is for. Drawn without image reads but with every span sent to the
// general loop (rdp::use_general_pixel_loop, which bench_rdp_kit measures the made loops against),
// the list leaves the same bytes again, no plain loop drawing. The noise modes, which no recorded
// console output covers, are among the cases, and so are blenders that take constant colours,
// forced or not.
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "kit/rdp/plain_span.h"
#include "tests/rdp/rdp_scenes.h"

namespace rdp_test {
namespace {

constexpr uint32_t kTexels = 0x200000;
constexpr uint32_t kWidth = 64;

enum class Combine { kTexel, kTexelTimesShade, kNoise, kPrimitive };
enum class Wrap { kMask, kMirror, kClampShifted, kWide };
// The blender's one cycle: passing the pixel; a forced blend of the blend colour with the pixel by
// the pixel's alpha (an opaque pixel stays as it is); a forced blend of the fog colour with the
// pixel by the shade's alpha; the blend colour alone, unforced.
enum class Blender { kPass, kBlendColourByAlpha, kFogByShadeAlpha, kBlendColourAlone };

struct PlainCase {
    const char* name;
    uint32_t image_size;  // kSize16 or kSize32
    uint32_t fmt, size;   // the tile's texels
    Wrap wrap;
    uint32_t rgb_dither, alpha_dither;
    bool alpha_compare, dither_alpha;
    bool bilinear, perspective, palette;
    Combine combine;
    bool image_at_end = false;  // the image runs past the end of memory
    // The loop the plain spans take: per pixel where they take noise.
    rdp::PlainLoopKind loop = rdp::PlainLoopKind::kMadeForTexels;
    // The first rectangle steps a texel a pixel, its rows read whole from a tile near TMEM's end.
    bool texel_a_pixel = false;
    Blender blender = Blender::kPass;
};

Cycle cycle_of(Combine c) {
    switch (c) {
    case Combine::kTexel: return kTexelCycle;
    case Combine::kTexelTimesShade: return {1, 15, 4, 7, 1, 7, 4, 7};
    case Combine::kNoise: return {7, 1, 3, 1, 7, 7, 7, 1};  // (noise - texel 0) x primitive + texel 0
    default: return {15, 15, 31, 3, 7, 7, 7, 3};
    }
}

// The case's list: texture rectangles (scaled, stepping s down, flipped, at quarter-pixel edges),
// a one-cycle fill rectangle (its texel sampled at the origin), a large shaded, textured triangle,
// and a rectangle again (without shade of its own after the shaded triangle).
CommandList plain_list(const PlainCase& c, bool image_read) {
    const uint32_t image = c.image_at_end ? kRdramSize - kWidth * 2 * 10 : kImage;
    CommandList list = {set_color_image(c.image_size, kWidth, image), set_scissor(0, 0, kWidth << 2, 48 << 2),
                        set_blend_color(0x3090C080u), set_fog_color(0xE0205870u), set_prim_color(0x40A06090u)};
    // TMEM filled whole from random halfwords: the palette's half too.
    load_whole_tmem(list, kTexels);
    TileSetup t;
    t.fmt = c.fmt;
    t.size = c.size;
    t.line = 8;
    t.mask_s = t.mask_t = 5;
    if (c.wrap == Wrap::kMirror) t.mirror_s = t.mirror_t = true, t.mask_s = 4;
    if (c.wrap == Wrap::kClampShifted) t.clamp_s = t.clamp_t = true, t.shift_s = 1, t.shift_t = 15, t.mask_s = 3;
    if (c.wrap == Wrap::kWide) t.mask_s = 6;  // wider than the rectangles' texels
    if (c.texel_a_pixel) t.tmem = 0x1F0;  // its rows run past TMEM's end and on from its start
    list.push_back(set_tile(t));
    list.push_back(set_tile_size(0, 4 << 2, 2 << 2, 27 << 2, 21 << 2));
    Modes m;
    m.rgb_dither = c.rgb_dither;
    m.alpha_dither = c.alpha_dither;
    m.alpha_compare = c.alpha_compare;
    m.dither_alpha = c.dither_alpha;
    m.bilinear = c.bilinear;
    m.persp = c.perspective;
    m.tlut = c.palette;
    m.image_read = image_read;
    constexpr uint32_t kPixel = 0, kBlendColour = 2, kFog = 3, kShadeAlpha = 2, kOneLessAlpha = 0;
    switch (c.blender) {
    case Blender::kPass: break;
    case Blender::kBlendColourByAlpha:
        m.force_blend = true;
        m.m1a[0] = m.m1a[1] = kBlendColour;
        break;
    case Blender::kFogByShadeAlpha:
        m.force_blend = true;
        m.m1a[0] = m.m1a[1] = kFog;
        m.m1b[0] = m.m1b[1] = kShadeAlpha;
        m.m2a[0] = m.m2a[1] = kPixel;
        m.m2b[0] = m.m2b[1] = kOneLessAlpha;
        break;
    case Blender::kBlendColourAlone: m.m1a[0] = m.m1a[1] = kBlendColour; break;
    }
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(cycle_of(c.combine), cycle_of(c.combine)));

    TexRect r;
    r.xh = 3 << 2, r.yh = 2 << 2, r.xl = 51 << 2, r.yl = 14 << 2;
    r.s = 5 << 5, r.t = 1 << 5, r.dsdx = c.texel_a_pixel ? 1 << 10 : 3 << 8;
    list.push_back(texture_rect(r));
    r.xh = (2 << 2) + 1, r.yh = (15 << 2) + 2, r.xl = (60 << 2) + 3, r.yl = 22 << 2;
    r.s = 40 << 5, r.dsdx = -(1 << 10), r.dtdy = 1 << 9;
    list.push_back(texture_rect(r));
    r.flip = true;
    r.xh = 40 << 2, r.yh = 23 << 2, r.xl = 63 << 2, r.yl = 47 << 2;
    list.push_back(texture_rect(r));
    list.push_back(fill_rect(30 << 2, 2 << 2, 38 << 2, 9 << 2));
    const double w = c.perspective ? 0x4000 : 0x7FFF;
    list.push_back(triangle(triangle_from_vertices(Vertex{1.3, 23.6, 250, 10, 128, 255, 0, 2, 3, w},
                                                   Vertex{38.2, 25.1, 30, 200, 60, 90, 0, 900, 40, w * 0.7},
                                                   Vertex{12.7, 47.5, 140, 90, 240, 180, 0, 60, 700, w * 0.9}, true,
                                                   false, true)));
    // A rectangle after the shaded triangle, in the same state: its pixels have no shade of their own.
    r.flip = false;
    r.xh = 20 << 2, r.yh = 30 << 2, r.xl = 44 << 2, r.yl = 40 << 2;
    list.push_back(texture_rect(r));
    list.push_back(sync_full());
    return list;
}

// The spans each kind of plain loop drew (the kit tells them through its hook).
std::atomic<unsigned> plain_spans[2];
void count_plain_span(rdp::PlainLoopKind kind) { ++plain_spans[static_cast<unsigned>(kind)]; }

struct Memory {
    std::vector<uint32_t> words;
    std::vector<uint8_t> hidden;
    unsigned spans[2] = {};  // by kind of plain loop
};
Memory draw(const CommandList& list, bool general_loop = false) {
    Rig rig;
    rdp::use_general_pixel_loop(general_loop);
    std::mt19937 rng(77);
    for (uint32_t a = 0; a < 4096; a += 2) rig.put16(kTexels + a, static_cast<uint16_t>(rng()));
    for (std::atomic<unsigned>& n : plain_spans) n = 0;
    rdp::set_plain_span_hook(&count_plain_span);
    rig.run(list);
    rdp::set_plain_span_hook(nullptr);
    rdp::use_general_pixel_loop(false);
    return Memory{rig.words, rig.cp.hidden_rdram(), {plain_spans[0], plain_spans[1]}};
}

TEST(RdpPlainSpans, LeaveTheBytesOfTheGeneralLoop) {
    const PlainCase cases[] = {
        {"rgba16, magic square, alpha compare", kSize16, kTexRgba, kBits16, Wrap::kMask, 0, 0, true, false, false, false,
         false, Combine::kTexel},
        {"rgba16 mirrored, bayer, inverted alpha dither", kSize16, kTexRgba, kBits16, Wrap::kMirror, 1, 1, true, false,
         false, false, false, Combine::kTexel},
        {"noise dithers and the noise threshold", kSize16, kTexRgba, kBits16, Wrap::kMask, 2, 2, true, true, false, false,
         false, Combine::kTexel, false, rdp::PlainLoopKind::kPerPixel},
        {"the combiner's noise input, ia8", kSize16, kTexIa, kBits8, Wrap::kMask, 3, 3, false, false, false, false, false,
         Combine::kNoise, false, rdp::PlainLoopKind::kPerPixel},
        {"ia8 clamped and shifted, shaded", kSize16, kTexIa, kBits8, Wrap::kClampShifted, 0, 3, true, false, false, false,
         false, Combine::kTexelTimesShade},
        {"i4 mirrored, shaded", kSize16, kTexI, kBits4, Wrap::kMirror, 1, 0, true, false, false, false, false,
         Combine::kTexelTimesShade},
        {"ci8 through the palette", kSize16, kTexCi, kBits8, Wrap::kMask, 0, 0, true, false, false, false, true,
         Combine::kTexel},
        {"ci4 through the palette, shaded", kSize16, kTexCi, kBits4, Wrap::kClampShifted, 3, 3, false, false, false,
         false, true, Combine::kTexelTimesShade},
        {"rgba32 texels, 32-bit image", kSize32, kTexRgba, kBits32, Wrap::kMask, 0, 0, true, false, false, false, false,
         Combine::kTexel},
        {"ia16, 32-bit image, noise dither", kSize32, kTexIa, kBits16, Wrap::kMirror, 2, 2, true, true, false, false,
         false, Combine::kTexelTimesShade, false, rdp::PlainLoopKind::kPerPixel},
        {"bilinear, shaded", kSize16, kTexRgba, kBits16, Wrap::kMask, 0, 0, false, false, true, false, false,
         Combine::kTexelTimesShade},
        {"bilinear ci8 texels alone", kSize16, kTexCi, kBits8, Wrap::kMirror, 1, 0, true, false, true, false, true,
         Combine::kTexel},
        {"perspective, point sampled", kSize16, kTexRgba, kBits16, Wrap::kMask, 0, 0, false, false, false, true, false,
         Combine::kTexel},
        {"primitive colour alone", kSize16, kTexRgba, kBits16, Wrap::kMask, 1, 1, true, false, false, false, false,
         Combine::kPrimitive},
        {"image past the end of memory", kSize16, kTexRgba, kBits16, Wrap::kMask, 0, 0, true, false, false, false, false,
         Combine::kTexel, true},
        {"rgba16 a texel a pixel, rows past TMEM's end, no dither", kSize16, kTexRgba, kBits16, Wrap::kWide, 3, 3, true,
         false, false, false, false, Combine::kTexel, false, rdp::PlainLoopKind::kMadeForTexels, true},
        {"rgba16 a texel a pixel, bayer", kSize16, kTexRgba, kBits16, Wrap::kWide, 1, 0, true, false, false, false, false,
         Combine::kTexel, false, rdp::PlainLoopKind::kMadeForTexels, true},
        {"rgba16 blended by force with the blend colour", kSize16, kTexRgba, kBits16, Wrap::kMask, 0, 0, true, false,
         false, false, false, Combine::kTexel, false, rdp::PlainLoopKind::kMadeForTexels, false,
         Blender::kBlendColourByAlpha},
        {"ia8 shaded, the blend colour by alpha, noise alpha dither", kSize16, kTexIa, kBits8, Wrap::kMirror, 1, 2, false,
         false, false, false, false, Combine::kTexelTimesShade, false, rdp::PlainLoopKind::kPerPixel, false,
         Blender::kBlendColourByAlpha},
        {"bilinear ia16, fog by shade alpha, 32-bit image", kSize32, kTexIa, kBits16, Wrap::kMask, 0, 0, true, false, true,
         false, false, Combine::kTexelTimesShade, false, rdp::PlainLoopKind::kMadeForTexels, false,
         Blender::kFogByShadeAlpha},
        {"ci8 through the palette, the blend colour alone", kSize16, kTexCi, kBits8, Wrap::kMask, 1, 1, true, false,
         false, false, true, Combine::kTexel, false, rdp::PlainLoopKind::kMadeForTexels, false,
         Blender::kBlendColourAlone},
        {"rgba16 a texel a pixel, blended by force", kSize16, kTexRgba, kBits16, Wrap::kWide, 1, 0, false, false, false,
         false, false, Combine::kTexel, false, rdp::PlainLoopKind::kMadeForTexels, true, Blender::kBlendColourByAlpha},
        // Bilinear kinds with loops of their own, each with the blender and the combiner its loop is made for.
        {"bilinear rgba32 blended by force", kSize16, kTexRgba, kBits32, Wrap::kMirror, 1, 0, true, false, true, false,
         false, Combine::kTexel, false, rdp::PlainLoopKind::kMadeForTexels, false, Blender::kBlendColourByAlpha},
        {"bilinear i8 clamped and shifted, the blend colour alone", kSize16, kTexI, kBits8, Wrap::kClampShifted, 0, 0,
         true, false, true, false, false, Combine::kTexel, false, rdp::PlainLoopKind::kMadeForTexels, false,
         Blender::kBlendColourAlone},
        {"bilinear i4 texels alone", kSize16, kTexI, kBits4, Wrap::kMirror, 0, 3, true, false, true, false, false,
         Combine::kTexel},
        {"bilinear ci4 through the palette, shaded", kSize16, kTexCi, kBits4, Wrap::kMask, 1, 1, false, false, true,
         false, true, Combine::kTexelTimesShade},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Memory plain = draw(plain_list(c, false)), general = draw(plain_list(c, true));
        const Memory forced = draw(plain_list(c, false), true);
        // A forced blend stores memory's coverage and the pixel's together where it reads them: at
        // the partly covered edges the list with image reads is another one.
        const bool forced_blend = c.blender == Blender::kBlendColourByAlpha || c.blender == Blender::kFogByShadeAlpha;
        for (const Memory* other : {&general, &forced}) {
            if (other == &general && forced_blend) continue;
            ASSERT_EQ(plain.words.size(), other->words.size());
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < plain.words.size(); ++i)
                if (plain.words[i] != other->words[i] && differing++ == 0) first = i;
            EXPECT_EQ(differing, 0u) << (other == &forced ? "general loop forced" : "image reads")
                                     << ": first at byte 0x" << std::hex << first * 4;
            EXPECT_TRUE(plain.hidden == other->hidden);
        }
        // Each way took the loops the case is for: its plain spans the one kind, and with image
        // reads none.
        const unsigned expected = static_cast<unsigned>(c.loop);
        EXPECT_GT(plain.spans[expected], 0u);
        EXPECT_EQ(plain.spans[expected ^ 1], 0u);
        EXPECT_EQ(general.spans[0] + general.spans[1], 0u);
        EXPECT_EQ(forced.spans[0] + forced.spans[1], 0u);
        // The list draws: the image is not left as it was.
        EXPECT_NE(plain.words, Memory{draw({sync_full()})}.words);
    }
}

}  // namespace
}  // namespace rdp_test
