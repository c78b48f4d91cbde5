// Window fit, the GDI and presenter letterboxes, and the presenter's small rules.
#include <gtest/gtest.h>

#include <cstdio>

#include "video/bmp_shot.h"
#include "video/display_fit.h"
#include "video/presenter_rules.h"

namespace zrv::video {
namespace {

// Checks window sizes, picture rectangles, presenter rules and screenshot bytes against values
// worked out by hand. The tests share no state and pass plain numbers, so no window or graphics
// device is created here. The window fit also prints a line when it shrinks the window, which is
// why its tests capture stdout around the call. The GDI and presenter letterboxes follow the same
// proportions, one in whole pixels and the other in floats, and the screenshot test reads the BMP
// header back byte by byte.
TEST(WindowFit, ShrinksBothSidesByOneFactorWhenTheWorkAreaIsTooSmall) {
    // Borders of a captioned, sizable window: 16 across, 39 down.
    testing::internal::CaptureStdout();
    const ClientSize fitted = fit_client_to_work_area(960, 720, 16, 39, 1366, 768);
    const std::string out = testing::internal::GetCapturedStdout();
    // s = min((1366 - 16 - 16) / 960, (768 - 16 - 39) / 720) = 713 / 720
    EXPECT_EQ(fitted.width, static_cast<int>(960 * (713.0 / 720)));
    // Repeats the calculation in double, so that any rounding before the cut to int is the same on
    // both sides.
    EXPECT_EQ(fitted.height, static_cast<int>(720 * (713.0 / 720)));
    // 960 * 713 / 720 = 950.67, cut to 950.
    EXPECT_EQ(fitted.width, 950);
    // 713 + 39 = 752 = 768 - 16, so the window height uses up the limit exactly.
    EXPECT_LE(fitted.height + 39, 768 - 16);
    EXPECT_EQ(out, "[window] a janela pedida nao cabe na area util 1366x768: janela de 950x713\n");
}

TEST(WindowFit, KeepsTheRequestedSizeWhenItFitsOrTheFactorIsTooSmall) {
    struct Case {
        int work_w, work_h;
    };
    // 992x775 is the exact fit: 992 - 32 = 960 and 775 - 55 = 720. At 300x199 the height gives 144
    // / 720 = 0.2, still too small a factor to apply; at 208x1000 the width alone gives 176 / 960
    // = 0.18.
    for (const Case c : {Case{1920, 1080}, Case{992, 775}, Case{300, 199}, Case{100, 100}, Case{208, 1000}}) {
        testing::internal::CaptureStdout();
        const ClientSize fitted = fit_client_to_work_area(960, 720, 16, 39, c.work_w, c.work_h);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.work_w;
        EXPECT_EQ(fitted.width, 960) << c.work_w;
        EXPECT_EQ(fitted.height, 720) << c.work_w;
    }
}

TEST(GdiLetterbox, KeepsTheFrameProportionsWithLineDoubling) {
    struct Case {
        uint32_t w, h;
        int cw, ch;
        PixelRect expected;
    };
    // 640x240 is treated as 640x480, while 400x240 keeps its 240 lines: 960 * 240 / 400 = 576
    // high, leaving (720 - 576) / 2 = 72 above. In the 3x2 client the spare column halves to 0, so
    // the picture sits at the left.
    const Case cases[] = {
        {640, 240, 960, 720, {0, 0, 960, 720}},     // height doubled: fills a 4:3 client
        {320, 240, 1280, 720, {160, 0, 960, 720}},  // pillar bars left and right
        {400, 240, 960, 720, {0, 72, 960, 576}},    // letter bars top and bottom
        {1, 1, 3, 2, {0, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        const PixelRect r = gdi_letterbox(c.w, c.h, c.cw, c.ch);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
    }
}

TEST(PresenterViewport, FitsOrStretches) {
    struct Case {
        uint32_t w, h;
        float sw, sh;
        bool stretch;
        Viewport expected;
    };
    // The first frame counts as 640x480 and becomes 1080 * 4 / 3 = 1440 wide, with (1920 - 1440) /
    // 2 = 240 at the left. Stretching the same frame ignores its proportions and fills the
    // surface.
    const Case cases[] = {
        {640, 240, 1920, 1080, false, {240, 0, 1440, 1080}},
        {640, 240, 1920, 1080, true, {0, 0, 1920, 1080}},
        {320, 240, 1000, 1000, false, {0, 125, 1000, 750}},
        {400, 240, 960, 720, false, {0, 72, 960, 576}},
    };
    for (const Case& c : cases) {
        const Viewport v = presenter_viewport(c.w, c.h, c.sw, c.sh, c.stretch);
        EXPECT_FLOAT_EQ(v.left, c.expected.left) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.top, c.expected.top) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.height, c.expected.height) << c.w << "x" << c.h;
    }
}

TEST(PresenterRules, FrameLatencyFromItsVariable) {
    // A null text gives the default of 2, unlike an empty one, which ends at the minimum of 1.
    // Numbers above 3 are held at 3.
    EXPECT_EQ(frame_latency_from_text(nullptr), 2);
    for (const char* text : {"0", "abc", "-4", "1", ""}) EXPECT_EQ(frame_latency_from_text(text), 1) << text;
    EXPECT_EQ(frame_latency_from_text("2"), 2);
    for (const char* text : {"3", "7", "100"}) EXPECT_EQ(frame_latency_from_text(text), 3) << text;
}

TEST(PresenterRules, DeviceLossResults) {
    // A failure code alone is not enough: 0x887A000A and 0x887A0001 below also have the top bit
    // set and must not count as a loss.
    for (uint32_t lost : {0x887A0005u, 0x887A0007u, 0x887A0006u, 0x887A0020u}) EXPECT_TRUE(is_device_lost(lost)) << lost;
    // S_OK, DXGI_STATUS_OCCLUDED, DXGI_ERROR_WAS_STILL_DRAWING, DXGI_ERROR_INVALID_CALL
    for (uint32_t kept : {0u, 0x087A0001u, 0x887A000Au, 0x887A0001u}) EXPECT_FALSE(is_device_lost(kept)) << kept;
}

TEST(PresenterRules, LatencyFloorAndFilterNames) {
    EXPECT_EQ(latency_floor_us(false, false), 17000);
    EXPECT_EQ(latency_floor_us(true, false), 33700);
    // With the first flag set, the second brings the floor back from 33700 to 17000.
    EXPECT_EQ(latency_floor_us(true, true), 17000);
    EXPECT_STREQ(filter_name(0), "nearest");
    EXPECT_STREQ(filter_name(1), "bilinear");
    EXPECT_STREQ(filter_name(2), "sharp");
    EXPECT_STREQ(filter_name(3), "bicubic");
    // A number past the named filters falls back to bicubic.
    EXPECT_STREQ(filter_name(9), "bicubic");
}

// Reads a little-endian word. The top byte is cast before its shift, since a byte of 0x80 or more
// shifted by 24 would not fit an int.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(BmpShot, HeaderPaddingAndBottomUpBgrRows) {
    // 961 * 3 = 2883 bytes, rounded up to a multiple of 4: one padding byte per row.
    EXPECT_EQ(bmp_row_size(961), 2884u);
    // 961 x 2 from rows with a pitch wider than the row: row 0 red, row 1 green.
    const uint32_t w = 961, h = 2, pitch = 4096;
    // A row uses 961 * 4 = 3844 of its 4096 bytes. The rest stays 0xEE, so stepping by the width
    // instead of the pitch would show up in the second row's colours.
    std::vector<uint8_t> rgba(pitch * h, 0xEE);
    for (uint32_t x = 0; x < w; x++) {
        const uint8_t row0[4] = {0xFF, 0x10, 0x20, 0x00};
        const uint8_t row1[4] = {0x01, 0xFF, 0x02, 0x80};
        std::copy(row0, row0 + 4, rgba.begin() + x * 4);
        std::copy(row1, row1 + 4, rgba.begin() + pitch + x * 4);
    }
    const std::vector<uint8_t> bmp = bmp_from_rgba(rgba.data(), w, h, pitch);
    // The 54 bytes are the 14-byte file header and the 40-byte info header.
    ASSERT_EQ(bmp.size(), 54u + 2884u * 2);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32_at(bmp, 2), 54u + 2884u * 2);
    EXPECT_EQ(u32_at(bmp, 10), 54u);
    EXPECT_EQ(u32_at(bmp, 14), 40u);
    EXPECT_EQ(u32_at(bmp, 18), 961u);
    // A positive height means that the rows are stored bottom-up.
    EXPECT_EQ(u32_at(bmp, 22), 2u);
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);
    EXPECT_EQ(u32_at(bmp, 30), 0u);
    EXPECT_EQ(u32_at(bmp, 34), 2884u * 2);
    // First stored row is the last source row (green), as blue, green, red; padding is zero.
    EXPECT_EQ(bmp[54], 0x02);
    EXPECT_EQ(bmp[55], 0xFF);
    EXPECT_EQ(bmp[56], 0x01);
    EXPECT_EQ(bmp[54 + 2883], 0);
    // The second stored row starts right after the padding, with the blue of source row 0; alpha
    // is dropped.
    EXPECT_EQ(bmp[54 + 2884], 0x20);
    EXPECT_EQ(bmp[54 + 2884 + 2], 0xFF);
    EXPECT_EQ(bmp[54 + 2884 * 2 - 1], 0);
}

}  // namespace
}  // namespace zrv::video
