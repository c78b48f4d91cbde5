// Fill mode: rectangles and triangles written with the fill colour, clipped by the scissor.
#include <gtest/gtest.h>

#include "tests/rdp/rdp_reference.h"

namespace rdp_test {
namespace {


TEST(RdpFillRect, SixteenBitWritesTheFillWordHalvesToAlternatePixels) {
    Rig rig;
    rig.run({set_color_image(kSize16, 320, kImage), set_scissor(0, 0, 320 << 2, 240 << 2),
             set_other_modes(fill_modes()), set_fill_color(0xF80107C1u), fill_rect(10 << 2, 20 << 2, 19 << 2, 29 << 2)});
    for (uint32_t y = 18; y < 32; ++y)
        for (uint32_t x = 8; x < 22; ++x) {
            bool inside = x >= 10 && x <= 19 && y >= 20 && y <= 29;  // both corners drawn in fill mode
            uint16_t expect = !inside ? 0 : (x & 1) ? 0x07C1 : 0xF801;
            ASSERT_EQ(rig.u16(kImage + (y * 320 + x) * 2), expect) << x << "," << y;
        }
    // The fill colour's low bit is the pixel's coverage: both hidden bits follow it.
    uint32_t a = kImage + (20 * 320 + 10) * 2;
    EXPECT_EQ((rig.cp.hidden_rdram()[a >> 3] >> (((a >> 1) & 3) * 2)) & 3, 3);
}

TEST(RdpFillRect, ThirtyTwoBitClippedByAFractionalScissor) {
    Rig rig;
    // Scissor 12.25 .. 17.5 across, 21.5 .. 25.75 down: fill mode truncates the scissor's left edge
    // and draws the pixel holding its right edge; a line counts when one of its quarter lines is
    // inside.
    rig.run({set_color_image(kSize32, 64, kImage), set_scissor(49, 86, 70, 103), set_other_modes(fill_modes()),
             set_fill_color(0x11223344u), fill_rect(10 << 2, 20 << 2, 19 << 2, 29 << 2)});
    for (uint32_t y = 16; y < 34; ++y)
        for (uint32_t x = 6; x < 24; ++x) {
            bool inside = x >= 12 && x <= 17 && y >= 21 && y <= 25;
            ASSERT_EQ(rig.u32(kImage + (y * 64 + x) * 4), inside ? 0x11223344u : 0u) << x << "," << y;
        }
}

// A 32-bit pixel's two halfwords each take their hidden bits from their own low bit, whether a
// line starts or ends inside an 8-byte block or covers it whole.
TEST(RdpFillRect, ThirtyTwoBitHiddenBitsFollowEachHalfword) {
    for (const uint32_t left : {3u, 4u})
        for (const uint32_t right : {9u, 10u}) {
            SCOPED_TRACE(testing::Message() << "pixels " << left << " .. " << right);
            Rig rig;
            rig.run({set_color_image(kSize32, 16, kImage), set_scissor(0, 0, 16 << 2, 8 << 2),
                     set_other_modes(fill_modes()), set_fill_color(0x11223345u),
                     fill_rect(left << 2, 2 << 2, right << 2, 3 << 2)});
            const std::vector<uint8_t> hidden = rig.cp.hidden_rdram();
            auto bits = [&](uint32_t a) { return (hidden[a >> 3] >> (((a >> 1) & 3) * 2)) & 3; };
            for (uint32_t y = 1; y < 5; ++y)
                for (uint32_t x = 0; x < 16; ++x) {
                    const bool inside = x >= left && x <= right && y >= 2 && y <= 3;
                    const uint32_t a = kImage + (y * 16 + x) * 4;
                    ASSERT_EQ(rig.u32(a), inside ? 0x11223345u : 0u) << x << "," << y;
                    ASSERT_EQ(bits(a), 0u) << x << "," << y;
                    ASSERT_EQ(bits(a + 2), inside ? 3u : 0u) << x << "," << y;
                }
        }
}

TEST(RdpFillRect, FractionalRectangleAndInterlacedScissor) {
    Rig rig;
    // Rectangle 2.5 .. 5.75 by 1.25 .. 3.5 (its left edge truncated to pixel 2); the scissor keeps
    // odd lines only.
    rig.run({set_color_image(kSize32, 16, kImage), set_scissor(0, 0, 16 << 2, 16 << 2, true, true),
             set_other_modes(fill_modes()), set_fill_color(0xFFFFFFFFu), fill_rect(10, 5, 23, 14)});
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x <= 5 && (y == 1 || y == 3);
            ASSERT_EQ(rig.u32(kImage + (y * 16 + x) * 4), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
}

struct TriCase {
    const char* name;
    Tri tri;
    int sc_xh = 0, sc_yh = 0, sc_xl = 64 << 2, sc_yl = 64 << 2;
    bool empty = false;
};

TEST(RdpFillTriangle, CoversTheReferenceEdgeWalk) {
    const TriCase cases[] = {
        {"left major", edges(true, 8, 40, 80, 10, 0, 10, 2, 26, -1.6)},
        {"right major", edges(false, 8, 40, 80, 50, 0, 50, -2, 34, 1.6)},
        {"flat top", edges(true, 20, 20, 60, 10, 1, 30, 0, 30, -1)},
        {"flat bottom", edges(true, 20, 60, 60, 20, -1, 20, 1, 0, 0)},
        {"sub-pixel y starts", edges(true, 21, 51, 82, 8.3, 0.37, 8.3, 1.71, 21.1, -1.03)},
        {"sub-pixel right major", edges(false, 23, 57, 129, 40.6, -0.25, 40.6, -1.5, 27.85, 0.6)},
        {"equal y draws nothing", edges(true, 40, 40, 40, 10, 0, 30, 0, 30, 0), 0, 0, 64 << 2, 64 << 2, true},
        {"steeper than a pixel a line", edges(true, 4, 24, 60, 2, 3.5, 2, 5.25, 28.25, -2.75)},
        {"negative y start", edges(true, -10, 30, 70, 5, 0.5, 5, 1.5, 19.88, -0.9)},
        {"clipped by a fractional scissor", edges(true, 8, 40, 80, 10, 0, 10, 2, 26, -1.6), 53, 38, 91, 150},
    };
    for (const TriCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.run({set_color_image(kSize16, 64, kImage), set_scissor(c.sc_xh, c.sc_yh, c.sc_xl, c.sc_yl),
                 set_other_modes(fill_modes()), set_fill_color(0xFFFFFFFFu), triangle(c.tri)});
        std::vector<bool> expect = reference_fill(c.tri, c.sc_xh, c.sc_yh, c.sc_xl, c.sc_yl, 64);
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                bool drawn = rig.u16(kImage + static_cast<uint32_t>(y * 64 + x) * 2) != 0;
                ASSERT_EQ(drawn, expect[static_cast<size_t>(y * 64 + x)]) << x << "," << y;
                count += drawn;
            }
        EXPECT_EQ(count == 0, c.empty);
    }
}

// A line whose edges both lie at or right of the scissor's right edge is left out, though neither
// lies beyond it: a sliver on that edge draws nothing, one on the left edge or a quarter pixel left
// of the right edge draws its column.
TEST(RdpFillTriangle, SliverOnAScissorEdge) {
    struct Case {
        const char* name;
        double x;
        int sc_xh, sc_xl;  // 10.2
        int column;        // the column drawn on lines 4 .. 11, none when negative
    };
    const Case cases[] = {
        {"on the right edge", 20, 0, 20 << 2, -1},
        {"a quarter pixel left of the right edge", 19.75, 0, 20 << 2, 19},
        {"on the left edge", 20, 20 << 2, 64 << 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.run({set_color_image(kSize16, 64, kImage), set_scissor(c.sc_xh, 0, c.sc_xl, 64 << 2),
                 set_other_modes(fill_modes()), set_fill_color(0xFFFFFFFFu),
                 triangle(edges(true, 16, 48, 48, c.x, 0, c.x, 0, c.x, 0))});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x == c.column && y >= 4 && y <= 11;
                ASSERT_EQ(rig.u16(kImage + static_cast<uint32_t>(y * 64 + x) * 2) != 0, inside) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace rdp_test
