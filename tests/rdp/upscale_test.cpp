// Upscaling: game memory stays the console's at every scale, the upscaled images follow the same
// edges at their resolution, the scan-out shows them (or what game code wrote since), the
// super-sampled read-back, the memory bound, and sharp textures at 1x and 4x.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/rdp/rdp_reference.h"
#include "tests/rdp/rdp_scenes.h"

namespace rdp_test {
namespace {

constexpr uint32_t k2x = rdp::kUpscaling2x, k4x = rdp::kUpscaling4x, k8x = rdp::kUpscaling8x;
constexpr uint32_t kTextures = 0x300000;

// The VI showing a 16- or 32-bit image of 320 x 240 at kOrigin, one pixel per pixel fetched.
void show_320x240(Rig& rig, uint32_t size) {
    rig.cp.set_vi_register(rdp::kViStatus, size == kSize32 ? 0x3003 : 0x3002);
    rig.cp.set_vi_register(rdp::kViOrigin, kOrigin);
    rig.cp.set_vi_register(rdp::kViWidth, 320);
    rig.cp.set_vi_register(rdp::kViHStart, 0x006C02EC);
    rig.cp.set_vi_register(rdp::kViVStart, 0x00230203);
    rig.cp.set_vi_register(rdp::kViXScale, 0x200);
    rig.cp.set_vi_register(rdp::kViYScale, 0x400);
}

struct ScaledPicture {
    std::vector<rdp::RGBA> px;
    unsigned w = 0, h = 0;
    const rdp::RGBA& at(unsigned x, unsigned y) const { return px[size_t{y} * w + x]; }
};
ScaledPicture scan(Rig& rig) {
    ScaledPicture p;
    rig.cp.scanout_sync(p.px, p.w, p.h, ScanoutOff().options);
    return p;
}
bool same(const rdp::RGBA& a, const rdp::RGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A pixel of an upscaled 16-bit image as the scan-out shows it with every stage off.
rdp::RGBA upscaled_rgba16(const rdp::UpscaledImage& img, unsigned x, unsigned y) {
    const uint32_t a = (y * img.width + x) * 2;
    uint16_t v;
    std::memcpy(&v, img.bytes.data() + (a ^ 2), 2);
    return rdp::RGBA{vi_channel(v >> 11), vi_channel(v >> 6), vi_channel(v >> 1), 255};
}
uint32_t upscaled_word(const rdp::UpscaledImage& img, unsigned x, unsigned y) {
    uint32_t v;
    std::memcpy(&v, img.bytes.data() + (size_t{y} * img.width + x) * 4, 4);
    return v;
}

TEST(RdpUpscale, GameMemoryIsTheConsolesAtEveryScaleAndThePoolDrawsAsOneThread) {
    const CommandList lists[] = {mixed_list(3), textured_race_list(9, 150, kOrigin, kTextures)};
    for (const CommandList& list : lists) {
        Rig native(1);
        store_race_textures(native, kTextures, 5);
        native.run(list);
        for (uint32_t flags : {k2x, k4x, k8x}) {
            SCOPED_TRACE(flags);
            Rig one(1, flags), pooled(4, flags);
            for (Rig* rig : {&one, &pooled}) {
                store_race_textures(*rig, kTextures, 5);
                rig->run(list);
                EXPECT_TRUE(rig->words == native.words);
                EXPECT_TRUE(rig->cp.hidden_rdram() == native.cp.hidden_rdram());
            }
            for (uint32_t image : {0x100000u, 0x200000u, 0x300000u}) {
                rdp::UpscaledImage a, b;
                const bool drawn = one.cp.upscaled_image(image, a);
                ASSERT_EQ(pooled.cp.upscaled_image(image, b), drawn);
                EXPECT_TRUE(a.bytes == b.bytes && a.hidden == b.hidden) << std::hex << image;
            }
            rdp::UpscaledImage frame;
            ASSERT_TRUE(one.cp.upscaled_image(0x100000, frame));
            const unsigned scale = flags == k2x ? 2 : flags == k4x ? 4 : 8;
            EXPECT_EQ(one.cp.upscale(), scale);
            EXPECT_EQ(frame.width % scale, 0u);
        }
    }
}

TEST(RdpUpscale, FillRectangleScansOutAsBlocks) {
    Rig native(1), rig(2, k4x);
    const CommandList list = {set_color_image(kSize16, 320, kOrigin), set_scissor(0, 0, 320 << 2, 240 << 2),
                              set_other_modes(fill_modes()), set_fill_color(0x07C107C1u),
                              fill_rect(0, 0, 319 << 2, 239 << 2), set_fill_color(0xF801003Eu),
                              fill_rect(10 << 2, 7 << 2, 13 << 2, 12 << 2), sync_full()};
    native.run(list);
    rig.run(list);
    show_320x240(native, kSize16);
    show_320x240(rig, kSize16);
    const ScaledPicture small = scan(native), big = scan(rig);
    ASSERT_EQ(small.w, 320u);
    ASSERT_EQ(big.w, 1280u);
    ASSERT_EQ(big.h, 960u);
    for (unsigned y = 0; y < 20; ++y)
        for (unsigned x = 0; x < 20; ++x)
            for (unsigned j = 0; j < 4; ++j)
                for (unsigned i = 0; i < 4; ++i)
                    ASSERT_TRUE(same(big.at(x * 4 + i, y * 4 + j), small.at(x, y))) << x << "," << y;
    // The fill's two colours alternate by pixel, so the blocks do too.
    EXPECT_FALSE(same(big.at(40, 28), big.at(44, 28)));
}

// Fill-mode triangles start their lines at any upscaled pixel: each pixel a line fills takes the
// fill word's half of its console pixel (the high half for even ones) and that half's low bit as
// its hidden bits, over a clear whose halves are neither.
TEST(RdpUpscale, FillTrianglesGiveEachPixelItsConsolePixelsHalfAtEveryScale) {
    constexpr uint32_t kClear = 0x5554AAAAu, kFill = 0xF801003Eu;
    CommandList list = {set_color_image(kSize16, 64, kOrigin), set_scissor(0, 0, 64 << 2, 32 << 2),
                        set_other_modes(fill_modes()), set_fill_color(kClear), fill_rect(0, 0, 63 << 2, 31 << 2),
                        set_fill_color(kFill)};
    list.push_back(triangle(triangle_from_vertices(Vertex{3.3, 1.2, 0, 0, 0, 0, 0}, Vertex{60.7, 9.9, 0, 0, 0, 0, 0},
                                                   Vertex{10.1, 30.6, 0, 0, 0, 0, 0}, false, false)));
    list.push_back(sync_full());
    for (uint32_t flags : {k2x, k4x}) {
        SCOPED_TRACE(flags);
        const unsigned scale = flags == k2x ? 2 : 4;
        Rig rig(1, flags);
        rig.run(list);
        rdp::UpscaledImage img;
        ASSERT_TRUE(rig.cp.upscaled_image(kOrigin, img));
        unsigned filled = 0;
        for (unsigned y = 0; y < img.height; ++y)
            for (unsigned x = 0; x < img.width; ++x) {
                const uint32_t a = (y * img.width + x) * 2;
                uint16_t v;
                std::memcpy(&v, img.bytes.data() + (a ^ 2), 2);
                const uint16_t clear = static_cast<uint16_t>(x / scale & 1 ? kClear : kClear >> 16);
                const uint16_t fill = static_cast<uint16_t>(x / scale & 1 ? kFill : kFill >> 16);
                ASSERT_TRUE(v == clear || v == fill) << x << "," << y;
                filled += v == fill;
                const unsigned hidden = (img.hidden[a >> 3] >> ((a >> 1 & 3) * 2)) & 3;
                ASSERT_EQ(hidden, v & 1 ? 3u : 0u) << x << "," << y;
            }
        EXPECT_GT(filled, 100u * scale * scale);
    }
}

// Vertices on quarter pixels with slopes that fixed point holds exactly: the triangle drawn at 4x
// covers the samples the edge walk finds for the same vertices four times as far apart.
TEST(RdpUpscale, TriangleCoversTheReferenceEdgeWalkAtFourTimesTheResolution) {
    const Vertex a{3.25, 1.25, 0, 0, 0, 0, 0}, b{13.75, 5.25, 0, 0, 0, 0, 0}, c{5.5, 9.25, 0, 0, 0, 0, 0};
    auto times4 = [](Vertex v) {
        v.x *= 4;
        v.y *= 4;
        return v;
    };
    constexpr int kSize = 24;
    Rig rig(1, k4x);
    CommandList list = {set_color_image(kSize32, kSize, kImage), set_scissor(0, 0, kSize << 2, kSize << 2),
                        set_other_modes(fill_modes()), set_fill_color(0), fill_rect(0, 0, (kSize - 1) << 2, (kSize - 1) << 2)};
    Modes m;
    list.push_back(set_other_modes(m));
    list.push_back(set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}));
    list.push_back(set_prim_color(0xFFFFFFFFu));
    list.push_back(triangle(triangle_from_vertices(a, b, c, false, false)));
    list.push_back(sync_full());
    rig.run(list);
    rdp::UpscaledImage img;
    ASSERT_TRUE(rig.cp.upscaled_image(kImage, img));
    ASSERT_EQ(img.width, 4u * kSize);
    const Tri big = triangle_from_vertices(times4(a), times4(b), times4(c), false, false);
    const std::vector<bool> lit = reference_coverage(big, 0, 0, 4 * kSize << 2, 4 * kSize << 2, 4 * kSize);
    int count = 0;
    for (unsigned y = 0; y < 4 * kSize; ++y)
        for (unsigned x = 0; x < 4 * kSize; ++x) {
            const bool drawn = upscaled_word(img, x, y) >> 8 != 0;
            ASSERT_EQ(drawn, lit[y * 4 * kSize + x]) << x << "," << y;
            count += drawn;
        }
    EXPECT_GT(count, 400);
}

// An edge's x wraps round past 2048 console pixels either way, at every scale: a triangle whose
// right edge lies at 2040 fills the rows, one whose right edge lies at 2060 (round at -2036) draws
// nothing, and the upscaled image shows what game memory holds.
TEST(RdpUpscale, EdgesWrapPast2048ConsolePixelsAtEveryScale) {
    struct Case {
        const char* name;
        double right;
        bool drawn;
    };
    const Case cases[] = {{"right edge at 2040", 2040, true}, {"right edge at 2060", 2060, false}};
    constexpr int kSize = 16;
    for (const Case& c : cases)
        for (uint32_t flags : {0u, k4x}) {
            SCOPED_TRACE(testing::Message() << c.name << (flags ? " at 4x" : " at 1x"));
            Rig rig(1, flags);
            CommandList list = {set_color_image(kSize32, kSize, kImage), set_scissor(0, 0, kSize << 2, kSize << 2),
                                set_other_modes(fill_modes()), set_fill_color(0),
                                fill_rect(0, 0, (kSize - 1) << 2, (kSize - 1) << 2)};
            list.push_back(set_other_modes(Modes{}));
            list.push_back(set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}));
            list.push_back(set_prim_color(0xFFFFFFFFu));
            // Right major edge at `right`, left edge at x = 1, lines 2 to 6.
            list.push_back(triangle(edges(false, 2 << 2, 6 << 2, 6 << 2, c.right, 0, 1, 0, 1, 0)));
            list.push_back(sync_full());
            rig.run(list);
            for (int x = 0; x < kSize; ++x)
                EXPECT_EQ(rig.u32(kImage + (4 * kSize + x) * 4) >> 8 != 0, c.drawn && x >= 1) << x;
            rdp::UpscaledImage img;
            if (flags == 0 || !rig.cp.upscaled_image(kImage, img)) continue;
            for (unsigned x = 0; x < 4 * kSize; ++x)
                EXPECT_EQ(upscaled_word(img, x, 4 * 4 + 1) >> 8 != 0, c.drawn && x >= 4) << x;
        }
}

// On the line where a major edge wraps round, the line starts at the pixel holding the edge where
// it lies furthest out before the wrap, at every scale: a right major edge from 2041.5 moving four
// pixels a line wraps on line 3's last sub-scanline (at 4x on upscaled row 14's third), and the
// shade, stepping 1/32 a pixel from that edge, goes on down the rows as on the rows above rather
// than from the far side of the wrap, 4096 pixels away.
TEST(RdpUpscale, TheLineWhereTheMajorEdgeWrapsStartsWhereTheEdgeLayBeforeTheWrap) {
    constexpr int kSize = 16;
    for (uint32_t flags : {0u, k4x}) {
        SCOPED_TRACE(flags ? "at 4x" : "at 1x");
        Rig rig(1, flags);
        CommandList list = {set_color_image(kSize32, kSize, kImage), set_scissor(0, 0, kSize << 2, kSize << 2),
                            set_other_modes(fill_modes()), set_fill_color(0),
                            fill_rect(0, 0, (kSize - 1) << 2, (kSize - 1) << 2), set_other_modes(Modes{}),
                            set_combine(kShadeCycle, kShadeCycle)};
        Tri t = edges(false, 2 << 2, 4 << 2, 4 << 2, 2041.5, 4, 1, 0, 1, 0);
        t.shade = true;
        t.rgba[0] = fx(192);
        t.rgba[3] = fx(255);
        t.drgba_dx[0] = fx(1.0 / 32);
        list.push_back(triangle(t));
        list.push_back(sync_full());
        rig.run(list);
        // The picture: game memory at 1x, the upscaled image at 4x; a pixel drawn has its alpha.
        rdp::UpscaledImage img;
        const unsigned n = flags ? 4 : 1;
        if (flags) {
            ASSERT_TRUE(rig.cp.upscaled_image(kImage, img));
        }
        auto pixel = [&](unsigned x, unsigned y) {
            return flags ? upscaled_word(img, x, y) : rig.u32(kImage + (y * kSize + x) * 4);
        };
        const unsigned wrap_row = flags ? 14 : 3;
        for (unsigned x = n; x < kSize * n; ++x) ASSERT_NE(pixel(x, wrap_row) & 0xFF, 0u) << x;
        for (unsigned y = 2 * n + 1; y <= wrap_row; ++y)
            for (unsigned x = n; x < kSize * n; ++x) {
                const uint32_t above = pixel(x, y - 1), here = pixel(x, y);
                if (!(above & 0xFF) || !(here & 0xFF)) continue;
                EXPECT_LE(std::abs(static_cast<int>(here >> 24) - static_cast<int>(above >> 24)), 1) << x << "," << y;
            }
    }
}

// Fill-mode rectangles beside fractional scissor edges: a line is left out when both the rectangle's
// edges lie left of the scissor's left edge or both at or right of its right edge, and the
// rectangle's last sub-scanline is never drawn. The upscaled image shows each console pixel as a
// block of what game memory holds.
TEST(RdpUpscale, FillRectanglesBesideFractionalScissorEdgesAtEveryScale) {
    struct Case {
        const char* name;
        uint32_t sc_xh, sc_yh, sc_xl, sc_yl;  // 10.2
        uint32_t xh, yh, xl, yl;              // 10.2
        int x0, y0, x1, y1;                   // the pixels drawn, inclusive; none when x1 < x0
    };
    constexpr uint32_t kFull = 16 << 2;
    const Case cases[] = {
        {"ending at 5.00, scissor from 5.50", 22, 0, kFull, kFull, 8, 4, 20, 8, 0, 0, -1, -1},
        {"ending at 5.50, scissor from 5.50", 22, 0, kFull, kFull, 8, 4, 22, 8, 5, 1, 5, 2},
        {"from 10.00, scissor to 10.00", 0, 0, 40, kFull, 40, 4, 48, 8, 0, 0, -1, -1},
        {"from 10.75, scissor to 10.50", 0, 0, 42, kFull, 43, 4, 48, 8, 0, 0, -1, -1},
        {"from 10.25, scissor to 10.50", 0, 0, 42, kFull, 41, 4, 48, 8, 10, 1, 10, 2},
        {"down to 4.00, scissor from 4.75", 0, 19, kFull, kFull, 8, 8, 20, 16, 0, 0, -1, -1},
        {"down to 4.00, scissor from 4.50", 0, 18, kFull, kFull, 8, 8, 20, 16, 2, 4, 5, 4},
    };
    constexpr unsigned kSize = 16;
    constexpr uint32_t kColor = 0x11223344u;
    for (const Case& c : cases)
        for (uint32_t flags : {0u, k4x}) {
            SCOPED_TRACE(testing::Message() << c.name << (flags ? " at 4x" : " at 1x"));
            Rig rig(1, flags);
            rig.run({set_color_image(kSize32, kSize, kImage), set_scissor(0, 0, kFull, kFull),
                     set_other_modes(fill_modes()), set_fill_color(0), fill_rect(0, 0, kFull - 4, kFull - 4),
                     set_scissor(c.sc_xh, c.sc_yh, c.sc_xl, c.sc_yl), set_fill_color(kColor),
                     fill_rect(c.xh, c.yh, c.xl, c.yl), sync_full()});
            rdp::UpscaledImage img;
            if (flags) {
                ASSERT_TRUE(rig.cp.upscaled_image(kImage, img));
            }
            for (unsigned y = 0; y < kSize; ++y)
                for (unsigned x = 0; x < kSize; ++x) {
                    const bool inside = int(x) >= c.x0 && int(x) <= c.x1 && int(y) >= c.y0 && int(y) <= c.y1;
                    const uint32_t held = rig.u32(kImage + (y * kSize + x) * 4);
                    ASSERT_EQ(held, inside ? kColor : 0u) << x << "," << y;
                    for (unsigned j = 0; flags && j < 4; ++j)
                        for (unsigned i = 0; i < 4; ++i) ASSERT_EQ(upscaled_word(img, x * 4 + i, y * 4 + j), held) << x << "," << y;
                }
        }
}

TEST(RdpUpscale, ScanOutShowsTheWholeUpscaledFrameAndWhatGameCodeWroteSince) {
    Rig rig(4, k4x);
    CommandList list = race_like_list(11, 300, kOrigin);
    rig.send(list);
    rig.cp.wait_for_timeline(rig.cp.signal_timeline());
    show_320x240(rig, kSize16);
    const ScaledPicture frame = scan(rig);
    ASSERT_EQ(frame.w, 1280u);
    rdp::UpscaledImage img;
    ASSERT_TRUE(rig.cp.upscaled_image(kOrigin, img));
    ASSERT_GE(img.height, 960u);
    for (unsigned y = 0; y < 960; ++y)
        for (unsigned x = 0; x < 1280; ++x) ASSERT_TRUE(same(frame.at(x, y), upscaled_rgba16(img, x, y))) << x << "," << y;

    // Game code paints one pixel after the frame: its block shows it, the rest stays upscaled.
    rig.put16(kOrigin + (100 * 320 + 50) * 2, 0xF801);
    const ScaledPicture next = scan(rig);
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 4; ++i) {
            const rdp::RGBA& p = next.at(200 + i, 400 + j);
            EXPECT_EQ(p.r, vi_channel(31));
            EXPECT_EQ(p.g, 0);
        }
    EXPECT_TRUE(same(next.at(204, 400), upscaled_rgba16(img, 204, 400)));
    EXPECT_TRUE(same(next.at(199, 403), upscaled_rgba16(img, 199, 403)));

    // Drawn over again, the pixel game code wrote is taken up into the upscaled image first.
    Modes blend;
    blend.force_blend = blend.image_read = true;
    blend.m1a[0] = 1, blend.m1b[0] = 0, blend.m2a[0] = 1, blend.m2b[0] = 0;  // memory x a + memory x (1 - a)
    rig.run({set_other_modes(blend), set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}),
             set_prim_color(0xFFFFFF80u), fill_rect(48 << 2, 98 << 2, 53 << 2, 103 << 2), sync_full()});
    ASSERT_TRUE(rig.cp.upscaled_image(kOrigin, img));
    const rdp::RGBA kept = upscaled_rgba16(img, 201, 401);
    EXPECT_EQ(kept.r, vi_channel(31));
    EXPECT_EQ(kept.g, 0);
}

// A pixel game code wrote shows wherever it lies in the fetched line: the scan-out compares a line's
// pixels with what the kit drew many at a time, in whole words, so pixels at either side of such a
// block and in words the block shares with its neighbours (the line starting mid-word at an odd x
// offset) each show as they are, and their neighbours as upscaled. A picture this large is kept for
// an invalid VI by streamed stores beside the caller's copy.
TEST(RdpUpscale, EachPixelGameCodeWroteShowsWhereverItLiesInTheLine) {
    Rig rig(1, k4x);
    rig.send(race_like_list(11, 300, kOrigin));
    rig.cp.wait_for_timeline(rig.cp.signal_timeline());
    rdp::UpscaledImage img;
    ASSERT_TRUE(rig.cp.upscaled_image(kOrigin, img));
    constexpr uint32_t y = 100;
    for (const uint32_t x_offset : {0u, 1u}) {
        show_320x240(rig, kSize16);
        rig.cp.set_vi_register(rdp::kViXScale, (x_offset << 26) | 0x200);
        for (const uint32_t x : {27u, 28u, 29u, 60u, 319u}) {
            const uint32_t addr = kOrigin + (y * 320 + x) * 2;
            const uint16_t drawn = rig.u16(addr);
            rig.put16(addr, 0xF801);
            const ScaledPicture p = scan(rig);
            const unsigned c = 4 * (x - x_offset);
            for (unsigned k = 0; k < 4; ++k) {
                EXPECT_EQ(p.at(c + k, 4 * y).r, vi_channel(31)) << x_offset << " " << x;
                EXPECT_EQ(p.at(c + k, 4 * y + 3).g, 0) << x_offset << " " << x;
            }
            for (const unsigned beside : {c - 1, c + 4}) {
                if (beside < p.w) {
                    EXPECT_TRUE(same(p.at(beside, 4 * y), upscaled_rgba16(img, beside + 4 * x_offset, 4 * y)))
                        << x_offset << " " << x << " " << beside;
                }
            }
            rig.put16(addr, drawn);
        }
    }
    // The picture kept for a VI that shows nothing valid is the one last shown, byte for byte.
    rdp::ScanoutOptions keep = ScanoutOff().options;
    keep.persist_frame_on_invalid_input = true;
    ScaledPicture shown, kept;
    rig.cp.scanout_sync(shown.px, shown.w, shown.h, keep);
    rig.cp.set_vi_register(rdp::kViHStart, 0);
    rig.cp.scanout_sync(kept.px, kept.w, kept.h, keep);
    ASSERT_EQ(kept.w, shown.w);
    ASSERT_EQ(kept.h, shown.h);
    EXPECT_EQ(0, std::memcmp(kept.px.data(), shown.px.data(), shown.px.size() * sizeof(rdp::RGBA)));
}

// A batch long enough for the pool is drawn as it comes, the upscaler taking its primitives a few at
// a time: pixels game code wrote before it, in rows only its later primitives reach, are taken up
// all the same, before the native pass draws over them, as on one thread.
TEST(RdpUpscale, PixelsGameCodeWroteAreTakenUpWhereABatchDrawnAsItComesReachesThem) {
    Modes blend;
    blend.force_blend = blend.image_read = true;
    blend.m1a[0] = 1, blend.m1b[0] = 0, blend.m2a[0] = 1, blend.m2b[0] = 0;  // memory x a + memory x (1 - a)
    CommandList bands = {set_other_modes(blend), set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}),
                         set_prim_color(0xFFFFFF80u)};
    for (int32_t y = 0; y < 240; y += 10) bands.push_back(fill_rect(0, y << 2, 319 << 2, (y + 9) << 2));
    bands.push_back(sync_full());
    const uint32_t rows[] = {5, 100, 230};
    rdp::UpscaledImage images[2];
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Rig rig(threads, k4x);
        rig.run(race_like_list(11, 300, kOrigin));
        for (uint32_t y : rows) rig.put16(kOrigin + (y * 320 + 50) * 2, 0xF801);
        rig.run(bands);
        rig.cp.wait_for_upscaled(rig.cp.signal_timeline());
        rdp::UpscaledImage& img = images[threads > 1];
        ASSERT_TRUE(rig.cp.upscaled_image(kOrigin, img));
        for (uint32_t y : rows) {
            const rdp::RGBA kept = upscaled_rgba16(img, 201, y * 4 + 1);
            EXPECT_EQ(kept.r, vi_channel(31)) << y;
            EXPECT_EQ(kept.g, 0) << y;
        }
    }
    EXPECT_TRUE(images[0].bytes == images[1].bytes && images[0].hidden == images[1].hidden);
}

// Loads between the primitives of one batch, at 1x and 4x, on one thread and the pool: each
// rectangle shows the texture loaded just before it, and a load from the colour image reads what the
// fill before it drew there, in game memory and in the upscaled picture alike.
TEST(RdpUpscale, EachRectangleShowsTheTextureLoadedBeforeItAndALoadReadsWhatWasDrawn) {
    constexpr uint16_t kGreen = 0x07C1, kBlue = 0x003F, kRed = 0xF801, kGround = 0x0001;
    auto load = [](CommandList& list, uint32_t addr, uint32_t width, uint32_t x, uint32_t y) {
        list.push_back(set_texture_image(kFmtRgba, kSize16, width, addr));
        TileSetup lt;
        lt.tile = 7;
        lt.size = kSize16;
        list.push_back(set_tile(lt));
        list.push_back(load_tile(7, x << 2, y << 2, (x + 3) << 2, (y + 3) << 2));
    };
    auto rect = [](CommandList& list, uint32_t x) {
        TexRect r;
        r.xh = x << 2;
        r.xl = (x + 4) << 2;
        r.yl = 4 << 2;
        list.push_back(texture_rect(r));
    };
    for (uint32_t flags : {0u, k4x})
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(threads));
            Rig rig(threads, flags);
            for (uint32_t i = 0; i < 16; ++i) {
                rig.put16(kTextures + i * 2, kGreen);
                rig.put16(kTextures + 0x100 + i * 2, kBlue);
            }
            CommandList list = {set_color_image(kSize16, 320, kOrigin), set_scissor(0, 0, 320 << 2, 240 << 2),
                                set_other_modes(fill_modes()), set_fill_color(0x00010001u),
                                fill_rect(0, 0, 319 << 2, 239 << 2), set_fill_color(0xF801F801u),
                                fill_rect(32 << 2, 8 << 2, 35 << 2, 11 << 2), set_other_modes(Modes{}),
                                set_combine(kTexelCycle, kTexelCycle)};
            TileSetup t;
            t.size = kSize16;
            list.push_back(set_tile(t));
            list.push_back(set_tile_size(0, 0, 0, 3 << 2, 3 << 2));
            load(list, kTextures, 4, 0, 0);
            rect(list, 0);
            load(list, kTextures + 0x100, 4, 0, 0);
            rect(list, 8);
            load(list, kOrigin, 320, 32, 8);  // the red square the fill drew
            rect(list, 16);
            list.push_back(sync_full());
            rig.run(list);
            const uint16_t want[] = {kGreen, kGround, kBlue, kGround, kRed};
            for (uint32_t k = 0; k < 5; ++k)
                for (uint32_t y = 0; y < 4; ++y)
                    EXPECT_EQ(rig.u16(kOrigin + (y * 320 + k * 4 + 1) * 2), want[k]) << k << "," << y;
            show_320x240(rig, kSize16);
            const ScaledPicture p = scan(rig);
            const unsigned n = p.w / 320;
            ASSERT_EQ(n, flags ? 4u : 1u);
            for (uint32_t k = 0; k < 5; ++k) {
                const rdp::RGBA& c = p.at((k * 4 + 2) * n, 2 * n);
                EXPECT_EQ(c.r, vi_channel(want[k] >> 11)) << k;
                EXPECT_EQ(c.g, vi_channel(want[k] >> 6)) << k;
                EXPECT_EQ(c.b, vi_channel(want[k] >> 1)) << k;
            }
        }
}

TEST(RdpUpscale, SuperSampledReadBackAveragesTheUpscaledPixels) {
    // A white triangle from x = 2 to 10.5 over black, lines 2 to 8, with depth: native pixel 10 is
    // half covered.
    CommandList list = {set_z_image(0x200000), set_color_image(kSize16, 32, 0x200000), set_scissor(0, 0, 32 << 2, 16 << 2),
                        set_other_modes(fill_modes()), set_fill_color(0xFFFCFFFCu), fill_rect(0, 0, 31 << 2, 15 << 2),
                        set_color_image(kSize32, 32, kImage), set_fill_color(0), fill_rect(0, 0, 31 << 2, 15 << 2)};
    Modes m;
    m.z_compare = m.z_update = true;
    list.push_back(set_other_modes(m));
    list.push_back(set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}));
    list.push_back(set_prim_color(0xFFFFFFFFu));
    Tri t = edges(true, 8, 32, 32, 2, 0, 10.5, 0, 10.5, 0);
    t.depth = true;
    t.z = 0x10000000;
    list.push_back(triangle(t));
    list.push_back(sync_full());

    Rig native(1), rig(4, k4x | rdp::kSuperSampledReadBack);
    native.run(list);
    rig.run(list);
    rdp::UpscaledImage img;
    ASSERT_TRUE(rig.cp.upscaled_image(kImage, img));
    for (unsigned x : {9u, 10u, 11u}) {
        uint32_t sum = 0;
        for (unsigned j = 0; j < 4; ++j)
            for (unsigned i = 0; i < 4; ++i) sum += upscaled_word(img, x * 4 + i, 4 * 4 + j) >> 24;
        EXPECT_EQ(rig.u32(kImage + (4 * 32 + x) * 4) >> 24, (sum + 8) / 16) << x;
    }
    EXPECT_EQ(rig.u32(kImage + (4 * 32 + 10) * 4) >> 24, 128u);  // two of its four columns are white
    EXPECT_EQ(native.u32(kImage + (4 * 32 + 10) * 4) >> 24, 255u);
    // Depth stays the console's.
    for (uint32_t a = 0x200000; a < 0x200000 + 32 * 16 * 2; a += 4) ASSERT_EQ(rig.u32(a), native.u32(a)) << std::hex << a;
}

TEST(RdpUpscale, MemoryBoundDropsTheLeastRecentlyDrawnAndExhaustionDrawsNatively) {
    auto fill = [](uint32_t image) {
        return CommandList{set_color_image(kSize16, 64, image), set_scissor(0, 0, 64 << 2, 64 << 2),
                           set_other_modes(fill_modes()), set_fill_color(0xF801F801u), fill_rect(0, 0, 63 << 2, 63 << 2),
                           sync_full()};
    };
    // A 64 x 64 16-bit image at 2x is 32 KB of pixels, 4 KB of hidden bits and 8 KB of shadow.
    Rig rig(1, k2x);
    rig.cp.set_upscaled_memory_limit(100 * 1024);
    for (uint32_t image : {0x100000u, 0x110000u, 0x120000u}) rig.run(fill(image));
    rdp::UpscaledImage img;
    EXPECT_FALSE(rig.cp.upscaled_image(0x100000, img));
    EXPECT_TRUE(rig.cp.upscaled_image(0x110000, img));
    EXPECT_TRUE(rig.cp.upscaled_image(0x120000, img));
    EXPECT_EQ(rig.cp.upscale(), 2u);

    Rig native(1), starved(1, k2x);
    starved.cp.set_upscaled_memory_limit(16 * 1024);
    testing::internal::CaptureStdout();
    for (uint32_t image : {0x100000u, 0x110000u}) {
        native.run(fill(image));
        starved.run(fill(image));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[rdp-kit] sem memoria para as imagens ampliadas: desenho so na resolucao nativa\n");
    EXPECT_EQ(starved.cp.upscale(), 1u);
    EXPECT_TRUE(starved.words == native.words);
    show_320x240(starved, kSize16);
    EXPECT_EQ(scan(starved).w, 320u);
}

// A running processor changes its scale between frames: the next frame comes at the new scale, byte for
// byte as a processor made at that scale draws it, and game memory stays the console's throughout.
TEST(RdpUpscale, ScaleChangedBetweenFramesDrawsTheNextFrameAsAProcessorMadeAtThatScale) {
    const CommandList frame = textured_race_list(4, 150, kOrigin, kTextures);
    Rig native(1);
    store_race_textures(native, kTextures, 3);
    native.run(frame);
    show_320x240(native, kSize16);
    const ScaledPicture native_picture = scan(native);

    Rig running(2, k4x);
    store_race_textures(running, kTextures, 3);
    running.run(frame);
    show_320x240(running, kSize16);
    EXPECT_EQ(scan(running).w, 1280u);
    struct Step {
        unsigned scale;
        uint32_t fresh_flags;
    };
    for (const Step step : {Step{2, k2x}, Step{1, 0}, Step{4, k4x}}) {
        SCOPED_TRACE(step.scale);
        running.cp.set_upscale(step.scale);
        EXPECT_EQ(running.cp.upscale(), step.scale);
        EXPECT_EQ(running.cp.flags() & (k2x | k4x | k8x), step.fresh_flags);
        running.run(frame);
        EXPECT_TRUE(running.words == native.words);
        EXPECT_TRUE(running.cp.hidden_rdram() == native.cp.hidden_rdram());
        Rig fresh(2, step.fresh_flags);
        store_race_textures(fresh, kTextures, 3);
        fresh.run(frame);
        show_320x240(fresh, kSize16);
        const ScaledPicture want = step.scale == 1 ? native_picture : scan(fresh), got = scan(running);
        ASSERT_EQ(got.w, 320u * step.scale);
        ASSERT_EQ(got.h, want.h);
        size_t differ = 0;
        for (size_t i = 0; i < got.px.size(); ++i) differ += same(got.px[i], want.px[i]) ? 0 : 1;
        EXPECT_EQ(differ, 0u);
    }
}

// With a full-scale width of 320 at 4x, an image twice as wide is drawn and scanned out at 2x and the
// widest one the RDP takes (1,024 pixels) natively only: byte for byte what a processor made at that scale
// draws and shows, game memory the console's.
TEST(RdpUpscale, ImagesWiderThanTheFullScaleWidthComeAtHalfTheScaleForEachDoubling) {
    struct Case {
        uint32_t width;
        unsigned scale;
        uint32_t flags;
    };
    for (const Case c : {Case{320, 4, k4x}, Case{640, 2, k2x}, Case{1024, 1, 0}}) {
        SCOPED_TRACE(c.width);
        CommandList frame = textured_race_list(5, 150, kOrigin, kTextures);
        frame[0] = set_color_image(kSize16, c.width, kOrigin);
        Rig bounded(2, k4x), fresh(2, c.flags);
        bounded.cp.set_full_scale_width(320);
        for (Rig* r : {&bounded, &fresh}) {
            store_race_textures(*r, kTextures, 3);
            r->run(frame);
            show_320x240(*r, kSize16);
            r->cp.set_vi_register(rdp::kViWidth, c.width);
            r->cp.set_vi_register(rdp::kViXScale, 0x200 * c.width / 320);
        }
        EXPECT_TRUE(bounded.words == fresh.words);
        EXPECT_TRUE(bounded.cp.hidden_rdram() == fresh.cp.hidden_rdram());
        rdp::UpscaledImage got, want;
        ASSERT_EQ(bounded.cp.upscaled_image(kOrigin, got), c.scale > 1);
        if (c.scale > 1) {
            ASSERT_TRUE(fresh.cp.upscaled_image(kOrigin, want));
            EXPECT_EQ(got.width, c.width * c.scale);
            EXPECT_TRUE(got.bytes == want.bytes);
            EXPECT_TRUE(got.hidden == want.hidden);
        }
        const ScaledPicture shown = scan(bounded), made = scan(fresh);
        ASSERT_EQ(shown.h, 240u * c.scale);
        ASSERT_EQ(shown.w, made.w);
        size_t differ = 0;
        for (size_t i = 0; i < shown.px.size(); ++i) differ += same(shown.px[i], made.px[i]) ? 0 : 1;
        EXPECT_EQ(differ, 0u);
    }
}

// Random command words drawn at 2x stay inside game memory's view (between guard bytes) and give the
// same game memory as at 1x; the scan-out of what they left is whole.
TEST(RdpUpscale, RandomWordsStayInsideTheViewAndMatchTheNativeDrawing) {
    constexpr uint32_t kGuard = 4096;
    std::vector<uint32_t> native((kRdramSize + 2 * kGuard) / 4, 0xA5A5A5A5u), upscaled = native;
    for (std::vector<uint32_t>* memory : {&native, &upscaled}) {
        rdp::CommandProcessor cp(memory->data(), kGuard, kRdramSize, kRdramSize / 8, memory == &native ? 0 : k2x, 3);
        auto send = [&](const Command& c) { cp.enqueue_command(static_cast<unsigned>(c.size()), c.data()); };
        std::mt19937 rng(4242);
        const unsigned lengths[] = {2, 4, 8, 12, 24, 28, 40, 44};
        for (int i = 0; i < 1200; ++i) {
            Command c(lengths[rng() % 8]);
            for (uint32_t& w : c) w = rng();
            if (i % 16 == 0) send(set_scissor(rng() % 256, rng() % 256, rng() % 1024, rng() % 1024));
            if (i % 100 == 0) send(set_color_image(2 + rng() % 2, 1 + rng() % 640, rng() % kRdramSize));
            const uint32_t op = c[0] >> 24 & 0x3F;
            if ((op == 0x2D || op == 0x3F) && rng() % 4) continue;
            send(c);
        }
        send(sync_full());
        cp.set_vi_register(rdp::kViStatus, 0x3002);
        cp.set_vi_register(rdp::kViOrigin, kRdramSize - 8);
        cp.set_vi_register(rdp::kViWidth, 640);
        cp.set_vi_register(rdp::kViHStart, 0x006C02EC);
        cp.set_vi_register(rdp::kViVStart, 0x00230203);
        cp.set_vi_register(rdp::kViXScale, 0x400);
        cp.set_vi_register(rdp::kViYScale, 0x400);
        std::vector<rdp::RGBA> pixels;
        unsigned w = 0, h = 0;
        cp.scanout_sync(pixels, w, h);
        EXPECT_EQ(pixels.size(), size_t{w} * h);
    }
    for (uint32_t i = 0; i < kGuard / 4; ++i) {
        ASSERT_EQ(upscaled[i], 0xA5A5A5A5u) << i;
        ASSERT_EQ(upscaled[upscaled.size() - 1 - i], 0xA5A5A5A5u) << i;
    }
    EXPECT_TRUE(native == upscaled);
}

// Sharp textures: a SET_OTHER_MODES asking for bilinear sampling is drawn point-sampled at 1x and
// at 4x; without them the game's choice stands.
TEST(RdpUpscale, SharpTexturesSamplePointsAtEveryScale) {
    for (uint32_t flags : {0u, k4x})
        for (bool sharp : {false, true}) {
            SCOPED_TRACE(std::to_string(flags) + (sharp ? " sharp" : ""));
            Rig rig(1, flags);
            rig.cp.set_point_textures(sharp);
            // An I8 texture of 2 x 2 texels: 0, 64 over 128, 255, rows 8 bytes apart.
            rig.put8(0x200000 + 0, 0);
            rig.put8(0x200000 + 1, 64);
            rig.put8(0x200000 + 8, 128);
            rig.put8(0x200000 + 9, 255);
            CommandList list = {set_color_image(kSize32, kW, kImage), set_scissor(0, 0, kW << 2, kW << 2),
                                set_texture_image(kTexRgba, kBits16, 4, 0x200000)};
            TileSetup lt;
            lt.tile = 7;
            lt.size = kBits16;
            list.push_back(set_tile(lt));
            list.push_back(load_tile(7, 0, 0, 3 << 2, 1 << 2));
            TileSetup t;
            t.fmt = kTexI;
            t.size = kBits8;
            list.push_back(set_tile(t));
            list.push_back(set_tile_size(0, 0, 0, 1 << 2, 1 << 2));
            Modes m;
            m.bilinear = true;
            list.push_back(set_other_modes(m));
            list.push_back(set_combine(kTexelCycle, kTexelCycle));
            TexRect r;
            r.xl = 1 << 2;
            r.yl = 1 << 2;
            r.s = 8;
            r.t = 8;
            list.push_back(texture_rect(r));
            list.push_back(sync_full());
            rig.run(list);
            // Bilinear at (8, 8) 32nds past the first texel gives 48; point sampling the texel, 0.
            const uint32_t want = sharp ? 0 : 48;
            EXPECT_EQ(rig.u32(kImage) >> 24, want);
            if (flags) {
                rdp::UpscaledImage img;
                ASSERT_TRUE(rig.cp.upscaled_image(kImage, img));
                EXPECT_EQ(upscaled_word(img, 0, 0) >> 24, want);
            }
        }
}

}  // namespace
}  // namespace rdp_test
