// VI scan-out of 16- and 32-bit images to RGBA8.
#include <gtest/gtest.h>

#include "tests/rdp/rdp_commands.h"

namespace rdp_test {
namespace {


// Programs the same window for each test and leaves the pixel type, row width and horizontal step
// to the caller. The image must lie at kOrigin. Scales count 0x400 as one image pixel per step, so
// 640 screen pixels at 0x200 give a 320-pixel line, and 480 half-lines at a vertical 0x400 give
// 240 lines.
void set_vi(Rig& rig, uint32_t status, uint32_t width, uint32_t x_scale) {
    rig.cp.set_vi_register(rdp::kViStatus, status);
    rig.cp.set_vi_register(rdp::kViOrigin, kOrigin);
    rig.cp.set_vi_register(rdp::kViWidth, width);
    rig.cp.set_vi_register(rdp::kViHStart, 0x006C02EC);  // 108 .. 748: 640 screen pixels
    rig.cp.set_vi_register(rdp::kViVStart, 0x00230203);  // 35 .. 515: 480 half-lines
    rig.cp.set_vi_register(rdp::kViXScale, x_scale);
    rig.cp.set_vi_register(rdp::kViYScale, 0x400);
}

// Every stage off: one pixel per pixel fetched, as stored, each 5-bit channel in the top five bits
// (white shows as 248).
TEST(RdpScanout, SixteenBitImage) {
    Rig rig;
    // Red follows x, green y and blue their sum, so swapped channels, swapped axes or a wrong row
    // width would show.
    for (uint32_t y = 0; y < 240; ++y)
        for (uint32_t x = 0; x < 320; ++x)
            rig.put16(kOrigin + (y * 320 + x) * 2, static_cast<uint16_t>(((x & 31) << 11) | ((y & 31) << 6) | (((x + y) & 31) << 1)));
    // Full red with the alpha bit set: 31 << 3 is the 248 expected below. This pixel leaves the
    // pattern, which is why the comparison loop starts at x = 1.
    rig.put16(kOrigin, 0xF801);
    set_vi(rig, 0x3002, 320, 0x200);
    std::vector<rdp::RGBA> px;
    unsigned w = 0, h = 0;
    rig.cp.scanout_sync(px, w, h, ScanoutOff().options);
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 240u);
    ASSERT_EQ(px.size(), 320u * 240u);
    EXPECT_EQ(px[0].r, 248);
    EXPECT_EQ(px[0].g, 0);
    EXPECT_EQ(px[0].b, 0);
    EXPECT_EQ(px[0].a, 255);
    for (uint32_t y = 0; y < 240; ++y)
        for (uint32_t x = 1; x < 320; ++x) {
            const rdp::RGBA& p = px[y * 320 + x];
            ASSERT_EQ(p.r, vi_channel(x));
            ASSERT_EQ(p.g, vi_channel(y));
            ASSERT_EQ(p.b, vi_channel(x + y));
        }
}

TEST(RdpScanout, ThirtyTwoBitFieldDrawnByTheProcessor) {
    Rig rig;
    // Fill rectangles include their right and bottom edges, so the second covers 600 .. 639 by 200
    // .. 239 and the image's last pixel is its own.
    rig.send({set_color_image(kSize32, 640, kOrigin), set_scissor(0, 0, 640 << 2, 240 << 2),
              set_other_modes(fill_modes()), set_fill_color(0x336699FFu), fill_rect(0, 0, 639 << 2, 239 << 2),
              set_fill_color(0xFF800000u), fill_rect(600 << 2, 200 << 2, 639 << 2, 239 << 2)});
    set_vi(rig, 0x3003, 640, 0x400);
    std::vector<rdp::RGBA> px;
    unsigned w = 0, h = 0;
    rig.cp.scanout_sync(px, w, h);  // waits for the queued fills
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 240u);
    EXPECT_EQ(px[10].r, 0x33);
    EXPECT_EQ(px[10].g, 0x66);
    EXPECT_EQ(px[10].b, 0x99);
    const rdp::RGBA& corner = px[239 * 640 + 639];
    EXPECT_EQ(corner.r, 0xFF);
    EXPECT_EQ(corner.g, 0x80);
    // The second fill stores alpha 0, yet the picture comes out opaque.
    EXPECT_EQ(corner.a, 255);
}

TEST(RdpScanout, BlankViGivesNoPicture) {
    struct Case {
        uint32_t status, h_start, x_scale;
    };
    // One fault a row: pixel type 0, pixel type 1, a window that ends (108) before it starts
    // (748), and a zero horizontal step.
    const Case cases[] = {{0x3000, 0x006C02EC, 0x200}, {0x3001, 0x006C02EC, 0x200},
                          {0x3002, 0x02EC006C, 0x200}, {0x3002, 0x006C02EC, 0}};
    for (const Case& c : cases) {
        Rig rig;
        set_vi(rig, c.status, 320, c.x_scale);
        // Must follow set_vi, which writes its own horizontal window.
        rig.cp.set_vi_register(rdp::kViHStart, c.h_start);
        // Starts non-empty, with a size of 1 x 1, so that a scan-out leaving its outputs untouched
        // fails.
        std::vector<rdp::RGBA> px(5);
        unsigned w = 1, h = 1;
        rig.cp.scanout_sync(px, w, h);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
        EXPECT_TRUE(px.empty());
    }
}

}  // namespace
}  // namespace rdp_test
