/*
 * Drives frame capture from console memory to PNG files: pixel conversion, file naming, the
 * line-doubled copy of a field, and a timed series of screenshots. Pictures come from pattern(),
 * go out through the writer into a temporary folder, are decoded again and compared with opaque().
 * Messages are read by capturing stdout, so their exact text is part of what is checked. The
 * series keeps its state in globals (capture_index, capture_armed, the clocks), so each series
 * test sets capture_index to 0, then arms the path and start time, then sets the extra shots and
 * their spacing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "tests/kit/temp_folder.h"
#include "tests/video/png_decode.h"
#include "video/frame_capture.h"
#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"

using namespace zrv::video;
namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& p) { return n64os::host::path_utf8(p); }

using Decoded = zrv::test::DecodedPng;
Decoded decode(const fs::path& path) { return zrv::test::decode_png(utf8(path)); }

// A picture whose every pixel differs, with alpha left at 0 to show that captures are opaque.
std::vector<uint8_t> pattern(uint32_t width, uint32_t height) {
    // Widening to size_t first keeps the product out of 32-bit arithmetic. Red and blue hold the
    // low 16 bits of the pixel index and green holds the row: pixel 700 of a 320-wide picture
    // gives red 188, green 2, blue 2. Pixels 65,536 apart share red and blue but differ in row.
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = uint8_t(i / 4);
        rgba[i + 1] = uint8_t(i / 4 / width);
        rgba[i + 2] = uint8_t(i / 1024);
        rgba[i + 3] = 0;
    }
    return rgba;
}

// Taken by value, so the caller's picture keeps its zero alpha. The result is what a decoded
// capture must equal.
std::vector<uint8_t> opaque(std::vector<uint8_t> rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

// Log time in seconds, stepped by hand, so a series lasting over a second runs without waiting.
double fake_log_now = 0;
double fake_log_seconds() { return fake_log_now; }

TEST(FrameCapture, ColourImagesConvertFromBothPixelSizes) {
    std::vector<uint8_t> memory(0x800000);
    uint8_t* rdram = memory.data();
    const uint32_t base = recomp::kGameMemoryBase;
    // 16-bit pixels hold five bits each of red, green and blue, then one low bit. That bit is
    // clear in the blue and grey samples, yet their expected alpha is still 255.
    recomp::store_u16(rdram, base + 0x1000, 0xF801);  // red
    recomp::store_u16(rdram, base + 0x1002, 0x07C1);  // green
    recomp::store_u16(rdram, base + 0x1004, 0x003E);  // blue
    recomp::store_u16(rdram, base + 0x1006, 0x8420);  // 16 of 31 in every channel
    // Channels scale by 255/31 and truncate: 16 * 255 / 31 = 131.6 gives 131. Repeating the top
    // bits instead would give 132 and fail here.
    EXPECT_EQ(capture_pixels(rdram, 0x1000, 2, 2, 16),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 131, 131, 131, 255}));

    recomp::store_u32(rdram, base + 0x2000, 0x11223344);
    recomp::store_u32(rdram, base + 0x2004, 0xAABBCCDD);
    // The low bytes 0x44 and 0xDD are replaced by 255 rather than passed through as alpha.
    EXPECT_EQ(capture_pixels(rdram, 0x2000, 2, 1, 32), (std::vector<uint8_t>{0x11, 0x22, 0x33, 255, 0xAA, 0xBB, 0xCC, 255}));

    // Offsets wrap inside the 8 MB of console memory instead of reading past it.
    recomp::store_u16(rdram, base + 0x7FFFFE, 0xF801);
    recomp::store_u16(rdram, base + 0, 0x07C1);
    // 0xFFFFFE wraps to 0x7FFFFE, the last halfword of memory, and the second pixel then comes
    // from offset 0. The wrap has to apply to each pixel, not just to the start address.
    EXPECT_EQ(capture_pixels(rdram, 0xFFFFFE, 2, 1, 16), (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST(FrameCapture, SuffixGoesBeforeTheLastDot) {
    EXPECT_EQ(path_with_suffix("out/shot.png", "_01"), "out/shot_01.png");
    EXPECT_EQ(path_with_suffix("a.b.png", "_4x3"), "a.b_4x3.png");
    EXPECT_EQ(path_with_suffix("shot", "_4x3"), "shot_4x3");
    // A dot in a folder's name is not the file's.
    EXPECT_EQ(path_with_suffix("out.v2/shot", "_01"), "out.v2/shot_01");
    EXPECT_EQ(path_with_suffix("out.v2/shot.png", "_01"), "out.v2/shot_01.png");
    // A backslash ends a folder name as a slash does, so the dot in caps.d is passed over and the
    // suffix goes at the very end.
    EXPECT_EQ(path_with_suffix("C:\\caps.d\\shot", "_4x3"), "C:\\caps.d\\shot_4x3");
    EXPECT_EQ(path_with_suffix(".\\shot.png", "_02"), ".\\shot_02.png");
}

TEST(FrameCapture, FieldsAreAlsoWrittenLineDoubled) {
    zrv::test::TempFolder dir;
    // 320x240 is already 4:3 and gets one file. 640x240 is a field with half the lines, so it also
    // gets a 640x480 copy.
    const std::vector<uint8_t> full = pattern(320, 240), field = pattern(640, 240);
    testing::internal::CaptureStdout();
    write_capture_png(utf8(dir.path() / "full.png"), full, 320, 240);
    write_capture_png(utf8(dir.path() / "field.png"), field, 640, 240);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(dir.path() / "full_4x3.png"));
    EXPECT_NE(out.find("captura: " + utf8(dir.path() / "full.png") + " (320x240, "), std::string::npos) << out;
    EXPECT_NE(out.find("captura 4:3: " + utf8(dir.path() / "field_4x3.png") + " (640x480)"), std::string::npos) << out;

    const Decoded a = decode(dir.path() / "full.png");
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.rgba, opaque(full));
    const Decoded b = decode(dir.path() / "field.png");
    EXPECT_EQ(b.rgba, opaque(field));
    const Decoded c = decode(dir.path() / "field_4x3.png");
    // Fatal on mismatch, because the comparison below indexes rows up to 479.
    ASSERT_EQ(c.height, 480);
    const std::vector<uint8_t> o = opaque(field);
    for (uint32_t y : {0u, 1u, 2u, 3u, 478u, 479u}) {
        EXPECT_TRUE(std::equal(o.begin() + (y / 2) * 640 * 4, o.begin() + (y / 2 + 1) * 640 * 4,
                               c.rgba.begin() + y * 640 * 4))
            << "row " << y;
    }
}

TEST(FrameCapture, FailuresAreReportedAndTheFieldCopyIsStillWritten) {
    zrv::test::TempFolder dir;
    // A folder already holding the target name makes opening the file fail.
    fs::create_directories(dir.path() / "folder.png");
    testing::internal::CaptureStdout();
    write_capture_png(utf8(dir.path() / "folder.png"), pattern(640, 240), 640, 240);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[rdp-vk] nao consegui abrir " + utf8(dir.path() / "folder.png")), std::string::npos) << out;
    EXPECT_EQ(out.find("captura: "), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir.path() / "folder_4x3.png"));
#ifndef _WIN32
    // A full disk: the open succeeds, the data never lands.
    testing::internal::CaptureStdout();
    // At 320x240 no line-doubled copy is attempted, so the failure message is the whole output and
    // can be compared exactly.
    write_capture_png("/dev/full", pattern(320, 240), 320, 240);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[rdp-vk] falha ao gravar /dev/full\n");
#endif
}

TEST(FrameCapture, ScreenshotSeriesFollowsTheLogClockAfterAFirstWholeFrame) {
    zrv::test::TempFolder dir;
    set_rdp_thread_clocks({nullptr, fake_log_seconds});
    // The index picks the file name: 0 keeps the given path, 1 adds _01. It outlives a test, so a
    // leftover value would shift the names.
    capture_index = 0;
    rdp_vk_set_capture(utf8(dir.path() / "shot.png"), 10);
    rdp_vk_set_capture_series(2, 0.5);  // "--shot-count" 3
    const std::vector<uint8_t> picture = pattern(320, 240);
    std::vector<double> taken;
    uint64_t sync_full = 0;
    // The time is already past the 10 s start, so the missing whole frame alone holds the shot
    // back.
    EXPECT_FALSE(screenshot_due(10.5, 0));  // no whole frame drawn yet
    testing::internal::CaptureStdout();
    for (int tick = 0; tick <= 120; ++tick) {
        fake_log_now = 9.5 + tick / 60.0;
        // The count turns nonzero before 10 s, which leaves the clock to decide when the first
        // shot is due.
        if (fake_log_now >= 9.9) sync_full = 1;
        if (!screenshot_due(fake_log_now, sync_full)) continue;
        take_screenshot({}, 0, 0, fake_log_now);  // a retrace without a picture keeps it due
        take_screenshot(picture, 320, 240, fake_log_now);
        taken.push_back(fake_log_now);
    }
    testing::internal::GetCapturedStdout();
    set_rdp_thread_clocks({});
    // Fatal on mismatch because taken is indexed next. The 0.02 s tolerance covers one tick of
    // 1/60 s.
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_NEAR(taken[0], 10.0, 0.02);
    EXPECT_NEAR(taken[1], 10.5, 0.02);
    EXPECT_NEAR(taken[2], 11.0, 0.02);
    EXPECT_FALSE(capture_armed.load());
    for (const char* name : {"shot.png", "shot_01.png", "shot_02.png"}) {
        EXPECT_EQ(decode(dir.path() / name).rgba, opaque(picture)) << name;
    }
    // The loop runs on to 11.5 s, when a fourth shot would fall due, so its absence shows that the
    // series ended by count.
    EXPECT_FALSE(fs::exists(dir.path() / "shot_03.png"));

    // Without a dot the index goes at the end.
    capture_index = 0;
    rdp_vk_set_capture(utf8(dir.path() / "plain"), 0);
    rdp_vk_set_capture_series(1, 0);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 2; ++i) take_screenshot(pattern(640, 240), 640, 240, 0);
    testing::internal::GetCapturedStdout();
    // The index is added before the 4:3 suffix, giving plain_01_4x3. Two shots of a field thus
    // leave four files.
    for (const char* name : {"plain", "plain_01", "plain_4x3", "plain_01_4x3"}) {
        EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
    }
    capture_armed.store(false);
}

TEST(FrameCapture, AShotThatCannotBeWrittenLeavesTheSeriesRunning) {
    zrv::test::TempFolder dir;
    fs::create_directories(dir.path() / "s.png");
    capture_index = 0;
    rdp_vk_set_capture(utf8(dir.path() / "s.png"), 0);
    rdp_vk_set_capture_series(1, 0);
    testing::internal::CaptureStdout();
    // The first shot fails on the folder s.png but still uses up its turn, so the second goes to
    // s_01.png and the series disarms after two.
    for (int i = 0; i < 2; ++i) take_screenshot(pattern(320, 240), 320, 240, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[rdp-vk] nao consegui abrir " + utf8(dir.path() / "s.png")), std::string::npos) << out;
    EXPECT_EQ(decode(dir.path() / "s_01.png").rgba, opaque(pattern(320, 240)));
    EXPECT_FALSE(capture_armed.load());
}

TEST(FrameCapture, AShotNeverWrittenSaysWhyAtTheEndOfTheRun) {
    zrv::test::TempFolder dir;
    const std::string name = utf8(dir.path() / "shot.png");
    struct Case {
        double end_s;
        uint64_t sync_full;
        int empty_pictures;
        std::string why;
    };
    // The cases also fix which reason wins. The first has no whole frame either, yet reports the
    // early end; the second reports the missing frame rather than the missing retrace.
    const Case cases[] = {
        {4, 0, 0, "a execucao acabou em 4.00s, antes da hora da captura (5.00s)"},
        {9, 0, 0, "o RDP nao completou nenhum quadro (SYNC_FULL)"},
        {9, 30, 3, "nenhuma imagem tinha tamanho (3 scanouts vazios na hora da captura)"},
        {9, 30, 0, "nenhum retraco chegou depois da hora da captura (5.00s)"},
    };
    for (const Case& c : cases) {
        capture_index = 0;
        // Arming again must also clear the count of empty pictures: the last case follows one with
        // three and has to report none.
        rdp_vk_set_capture(name, 5);
        rdp_vk_set_capture_series(1, 1);
        for (int i = 0; i < c.empty_pictures; ++i) take_screenshot({}, 0, 0, 5 + i / 60.0);
        testing::internal::CaptureStdout();
        report_unwritten_screenshot(c.end_s, c.sync_full);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[rdp-vk] captura " + name + " nao gravada (2 por fazer): " + c.why + "\n");
    }
    // The first of two written: the second is named.
    testing::internal::CaptureStdout();
    // Continues the series armed by the last case. Writing its first shot moves the due time from
    // 5 s to 6 s, which is why a run ending at 5.5 s counts as too early.
    take_screenshot(pattern(320, 240), 320, 240, 5);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    report_unwritten_screenshot(5.5, 30);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[rdp-vk] captura " + utf8(dir.path() / "shot_01.png") +
                                                          " nao gravada (1 por fazer): a execucao acabou em 5.50s, "
                                                          "antes da hora da captura (6.00s)\n");
    // A finished series says nothing.
    testing::internal::CaptureStdout();
    take_screenshot(pattern(320, 240), 320, 240, 6);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    report_unwritten_screenshot(9, 30);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(capture_armed.load());
}

}  // namespace
