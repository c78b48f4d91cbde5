// The flicker analysis on grey frames, whose luma-grid distances are plain level differences, with
// a fake log clock and the colour images noted by the RDP thread's walk of real command lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"
#include "tests/video/command_lists.h"
#include "tests/video/png_decode.h"
#include "tests/video/scan_kit.h"
#include "video/deglitch.h"
#include "video/flicker_analysis.h"
#include "video/glue_switches.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"
#include "video/vi_scanout.h"

using namespace zrv::video;
namespace fs = std::filesystem;

namespace {

// Drives the flicker analysis the way the RDP thread does and judges it by its counters, log lines
// and PNG dumps. Command lists go in first and leave their colour images and draw count in the
// flicker inputs; the next delivered frame takes these over, is compared with the frames before it
// and goes on to the window callback. An intruder is known once the following frame arrives, and a
// pair once two more have, so the tests feed frames beyond the odd ones. The fixture points global
// settings, clock, kit and memory at its own objects for each test and puts them back afterwards.
double fake_log_s = 0;
double fake_log_seconds() { return fake_log_s; }

// Keeps addresses so that a test can tell a frame passed straight through from a copy. They must
// not be read: the pixels may be gone by then.
std::vector<const uint8_t*> delivered_pixels;
void record_frame(const uint8_t* rgba, uint32_t, uint32_t, uint64_t) { delivered_pixels.push_back(rgba); }

// At 80x60 each pixel is one cell of the luma grid. The channel weights 77 + 150 + 29 add up to
// 256, so a grey level comes out unchanged.
std::vector<uint8_t> grey(uint8_t level) { return std::vector<uint8_t>(80 * 60 * 4, level); }

// Moves on by one character after each hit, so overlapping matches would count too.
size_t count_of(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

std::vector<uint32_t> set_color_image(uint32_t address) { return {0xFF10013Fu, address}; }
// Coordinates are in quarter pixels with x starting at bit 12, so 20 << 14 is x = 20. The first
// word holds the lower right corner (20, 20), the second the upper left (10, 10).
const std::vector<uint32_t> kFillRect = {0xF6000000u | (20 << 14) | (20 << 2), (10 << 14) | (10 << 2)};
// Parentheses matter here: they make eight copies of the word, the length of a plain triangle
// command, where braces would make a list of two words.
const std::vector<uint32_t> kTriangle(8, 0x08000000u);

class Flicker : public testing::Test {
protected:
    void SetUp() override {
        saved_glue = glue_switches();
        saved_kit = rdp_kit();
        set_rdp_kit(&kit);
        rdp_rdram = mem.rdram();
        // A folder name switches the analysis on; the test for the off state clears it.
        glue_switches().flicker = n64os::host::path_utf8(dir.path());
        // The threshold is in grey levels: steps of 10 count as jumps.
        glue_switches().flicker_t = 8.0;
        set_rdp_thread_clocks({nullptr, fake_log_seconds});
        // Variables set in the caller's environment would add trace or jump lines to the captured
        // output.
        n64os::host::unset_env("ZRV_FLICKER_LOG");
        n64os::host::unset_env("ZRV_FLICKER_TRACE");
        reset_rdp_thread_state();
        reset_deglitch();
        frame_callback = record_frame;
        delivered_pixels.clear();
        current_vi_regs = {};
        fake_log_s = 0;
    }
    // The kit and memory pointers must be taken back here, because the fixture members they point
    // to are destroyed right after.
    void TearDown() override {
        frame_callback = nullptr;
        deglitch_settings().on = false;
        glue_switches() = saved_glue;
        n64os::host::unset_env("ZRV_FLICKER_LOG");
        n64os::host::unset_env("ZRV_FLICKER_TRACE");
        set_rdp_thread_clocks({});
        rdp_rdram = nullptr;
        set_rdp_kit(saved_kit);
        reset_rdp_thread_state();
        reset_deglitch();
        current_vi_regs = {};
    }
    // Performs the list in a direct call, without the queue, so its effect on the flicker inputs
    // can be checked on return.
    void perform(const std::vector<uint32_t>& words) {
        RdpWorkItem item;
        item.words = words;
        perform_work_item(item);
    }
    // A frame leaving for the window after the retrace at `origin`.
    void frame(uint8_t level, uint32_t origin = 0x100000, uint32_t status = 0x3216) {
        // The registers are set before the delivery, because the analysis reports the origin and
        // status that go with each frame.
        current_vi_regs.origin = origin;
        current_vi_regs.status = status;
        const std::vector<uint8_t> pixels = grey(level);
        deliver_frame(pixels.data(), 80, 60, 0);
        // The clock moves after the delivery: in a run starting at 0, frame n is stamped n - 1
        // seconds.
        fake_log_s += 1.0;
    }
    void frames(const std::vector<uint8_t>& levels) {
        for (uint8_t level : levels) frame(level);
    }
    std::string file(const std::string& name) const { return n64os::host::path_utf8(dir.path() / name); }
    bool exists(const std::string& name) const { return fs::exists(dir.path() / name); }

    zrv::test::TempFolder dir;
    zrv::test::ScanKit kit;
    zrv::test::GameMemory mem;
    GlueSwitches saved_glue;
    RdpKit* saved_kit = nullptr;
};

using zrv::test::list;

}  // namespace

TEST_F(Flicker, OffMakesNoCopyMovesNoCounterAndCallsTheWindowDirectly) {
    // The state is reset again after the folder is cleared, so that the test starts with the
    // analysis off.
    glue_switches().flicker.clear();
    reset_rdp_thread_state();
    perform(list({set_color_image(0x100000), kFillRect}));
    const std::vector<uint8_t> pixels = grey(100);
    deliver_frame(pixels.data(), 80, 60, 0);
    // The same address shows that the callback got the caller's own pixels.
    EXPECT_EQ(delivered_pixels, (std::vector<const uint8_t*>{pixels.data()}));
    EXPECT_EQ(flicker_counters().analysed.load(), 0u);
    EXPECT_TRUE(flicker_inputs().cimgs.empty());
    EXPECT_EQ(flicker_inputs().draw_commands, 0u);
}

TEST_F(Flicker, SingleIntruderIsLoggedWithItsColourImagesAndDumped) {
    testing::internal::CaptureStdout();
    fake_log_s = 1.0;
    perform(list({set_color_image(0x100000), kFillRect, kFillRect, kTriangle}));
    frame(100, 0x100000, 0x3216);
    // Two colour images before one frame: both must be listed, the last one as current, with the
    // two draws summed over both.
    perform(list({set_color_image(0x200000), kFillRect, set_color_image(0x300000), kTriangle}));
    frame(140, 0x200000, 0x3217);
    perform(list({set_color_image(0x100000), kFillRect, kFillRect}));
    frame(100, 0x100000, 0x3216);
    const std::string out = testing::internal::GetCapturedStdout();

    // The line appears when the third frame arrives but carries the intruder's own time: the clock
    // starts at 1.0, so frame 2 is at 2.00.
    EXPECT_NE(out.find("[flicker    2.00s] quadro #2 intruso: d(ant,x)=40.0 d(x,prox)=40.0 d(ant,prox)=0.0; VI_ORIGIN "
                       "ant=0x100000 x=0x200000 prox=0x100000 STATUS x=0x3217\n"
                       "[flicker]    color images desenhadas ANTES do scanout do quadro x: 200000 300000  | color "
                       "image corrente 0x300000, 2 comandos de desenho\n"
                       "[flicker]    color images desenhadas ANTES do scanout do quadro prox: 100000  | color image "
                       "corrente 0x100000, 2 comandos de desenho\n"),
              std::string::npos)
        << out;
    for (const char* name : {"ant", "x", "prox"}) {
        const zrv::test::DecodedPng png = zrv::test::decode_png(file(std::string("flicker_0001_") + name + ".png"));
        // Stops the test before a pixel is read from an image that failed to decode.
        ASSERT_EQ(png.width, 80) << name;
        EXPECT_EQ(png.at(0, 0)[0], std::string(name) == "x" ? 140 : 100) << name;
    }
    EXPECT_EQ(flicker_counters().analysed.load(), 3u);
    // One jump for three frames: the step back from 140 to 100 has not added a second one.
    EXPECT_EQ(flicker_counters().jumps.load(), 1u);
    EXPECT_EQ(flicker_counters().intruders.load(), 1u);
    EXPECT_EQ(flicker_counters().pairs.load(), 0u);
    // Off unless asked: jumps are counted but not logged.
    EXPECT_EQ(out.find("[flick-jump"), std::string::npos);
}

TEST_F(Flicker, TheFortyFirstIntruderIsLoggedButNotDumped) {
    // Alternating levels make every frame from the third an intruder between two alike neighbours.
    std::vector<uint8_t> levels;
    // Each frame from the third on closes a group of three, so 43 frames give 43 - 2 = 41
    // intruders, the last being frame #42.
    for (int i = 0; i < 43; ++i) levels.push_back(i % 2 ? 140 : 100);
    testing::internal::CaptureStdout();
    frames(levels);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flicker_counters().intruders.load(), 41u);
    EXPECT_NE(out.find("quadro #42 intruso"), std::string::npos);
    // The last picture of the 40th set shows that the limit falls between sets and does not cut
    // one short.
    EXPECT_TRUE(exists("flicker_0040_prox.png"));
    EXPECT_FALSE(exists("flicker_0041_ant.png") || exists("flicker_0041_x.png") || exists("flicker_0041_prox.png"));
}

TEST_F(Flicker, PairOfIntrudersIsLoggedAndDumpedUpToTwenty) {
    testing::internal::CaptureStdout();
    frames({100, 140, 140, 100});
    std::string out = testing::internal::GetCapturedStdout();
    // Unlike the single intruder, a pair is stamped with the time of the frame that closes it: the
    // fourth, at 3.00.
    EXPECT_NE(out.find("[flicker2    3.00s] DOIS quadros intrusos #1: d(A,X)=40.0 d(Y,B)=40.0 d(A,B)=0.0 d(X,Y)=0.0\n"),
              std::string::npos)
        << out;
    for (const char* name : {"a", "x", "y", "b"}) {
        const zrv::test::DecodedPng png = zrv::test::decode_png(file(std::string("flicker2_0001_") + name + ".png"));
        ASSERT_EQ(png.width, 80) << name;
        const bool intruder = std::string(name) == "x" || std::string(name) == "y";
        EXPECT_EQ(png.at(0, 0)[0], intruder ? 140 : 100) << name;
    }
    // Every three frames more close the pattern again.
    testing::internal::CaptureStdout();
    // The closing 100 of one pair is the opening frame of the next, so 20 rounds add 20 pairs to
    // the first one.
    for (int i = 0; i < 20; ++i) frames({140, 140, 100});
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flicker_counters().pairs.load(), 21u);
    EXPECT_NE(out.find("DOIS quadros intrusos #21:"), std::string::npos);
    EXPECT_TRUE(exists("flicker2_0020_b.png"));
    EXPECT_FALSE(exists("flicker2_0021_a.png"));
}

TEST_F(Flicker, TraceWindowPrintsOneTickPerFrameInsideIt) {
    // Both ends belong to the window: 12.5, 12.75 and 13.0 give a tick, while 12.49 and 13.01 do
    // not.
    n64os::host::set_env("ZRV_FLICKER_TRACE", "12.5,13");
    const double times[] = {12.0, 12.4, 12.49, 12.5, 12.75, 13.0, 13.01};
    testing::internal::CaptureStdout();
    for (double t : times) {
        fake_log_s = t;
        perform(list({set_color_image(0x200000), kFillRect}));
        // The address has its top bit set, and the tick must print it without that bit, as
        // 0x200000.
        current_vi_regs.origin = 0x80200000;
        const std::vector<uint8_t> pixels = grey(100);
        deliver_frame(pixels.data(), 80, 60, 0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "[tick"), 3u) << out;
    // The frame number is 4 because frames before the window are counted too.
    EXPECT_NE(out.find("[tick   12.50s] #4 origin=0x200000 luma(grade)=0.0 desenhado: 200000 (cimg 200000, 1 cmds)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[tick   13.00s] #6 "), std::string::npos) << out;
}

TEST_F(Flicker, JumpLinesOnlyWhenAskedAndNoMoreThanFourHundred) {
    // Steps of 10 up and down with a flat top and bottom: jumps, but never an intruder.
    std::vector<uint8_t> levels;
    // A round has 26 levels up and 26 down, so the loop stops after 9 rounds with 468 frames. They
    // hold 450 steps of 10, enough to pass the limit of 400 lines.
    while (levels.size() < 420) {
        for (int l = 0; l <= 250; l += 10) levels.push_back(uint8_t(l));
        for (int l = 250; l >= 0; l -= 10) levels.push_back(uint8_t(l));
    }
    // Set after SetUp, which removes the variable.
    n64os::host::set_env("ZRV_FLICKER_LOG", "1");
    current_vi_regs.origin = 0x100000;
    testing::internal::CaptureStdout();
    perform(list({set_color_image(0x100000), kFillRect}));
    frame(levels[0]);
    frame(levels[1]);
    // This image belongs to the third frame. The line for frame #2 must still show 100000, with 0
    // draws because no list came between the first two frames.
    perform(list({set_color_image(0x140000), kFillRect}));
    frame(levels[2]);
    for (size_t i = 3; i < levels.size(); ++i) frame(levels[i]);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flicker_counters().intruders.load(), 0u);
    EXPECT_GT(flicker_counters().jumps.load(), 400u);
    // The limit holds back the lines, not the counter, which goes past 400.
    EXPECT_EQ(count_of(out, "[flick-jump"), 400u);
    EXPECT_NE(out.find("[flick-jump    1.00s] quadro #2: salto 10.0 (origin ant=0x100000 atual=0x100000, STATUS 0x3216); "
                       "desenhado antes deste scanout: (cimg 100000, 0 cmds de desenho)\n"),
              std::string::npos)
        << out.substr(0, 400);
}

TEST_F(Flicker, SameBufferRunsLandInTheirBucketsAndTheLastRunIsNotCounted) {
    // Two frames to fill the history, then runs of 1 to 7 frames on one buffer, then one more buffer.
    frame(100, 0x0FF000);
    frame(100, 0x0FF000);
    for (uint32_t run = 1; run <= 7; ++run) {
        for (uint32_t i = 0; i < run; ++i) {
            // Bits 12 to 23 name the buffer; the bits below and above do not.
            frame(100, 0x80000000u | (run << 16) | (i * 0x10));
        }
    }
    // Changing to this buffer ends the run of 7. Its own run is still open at the end and adds
    // nothing.
    frame(100, 0x300000);
    frame(100, 0x300000);
    const FlickerCounters& c = flicker_counters();
    std::vector<uint64_t> buckets;
    for (const auto& b : c.same_buffer_runs) buckets.push_back(b.load());
    // Runs of 1 to 5 have a bucket each, and the last bucket takes 6 and longer, here the runs of
    // 6 and 7. The sum of 7 shows that the opening frames on 0x0FF000 are left out as well.
    EXPECT_EQ(buckets, (std::vector<uint64_t>{1, 1, 1, 1, 1, 2}));
}

TEST_F(Flicker, WithTheFilterOnAReplacedIntruderIsARepeatAndNotCounted) {
    deglitch_settings() = DeglitchSettings{true, 8.0};
    for (uint8_t level : std::vector<uint8_t>{100, 140, 100, 100, 100}) deglitch_frame(grey(level), 80, 60, 0);
    EXPECT_EQ(deglitch_intruders.load(), 1u);
    // The filter holds back the newest frame, so five frames in give four out. The 140 has become
    // a repeat of its predecessor, and the analysis sees 100 four times.
    EXPECT_EQ(flicker_counters().analysed.load(), 4u);
    EXPECT_EQ(flicker_counters().intruders.load(), 0u);
    EXPECT_EQ(flicker_counters().jumps.load(), 0u);
}

TEST_F(Flicker, EachFrameTakesOverTheColourImagesAndDrawCount) {
    perform(list({set_color_image(0x100000), set_color_image(0x100000), kFillRect, set_color_image(0x200000),
                  kTriangle, set_color_image(0x100000), {0x24000000u, 0, 0, 0}}));
    // Setting the same image twice in a row gives one entry, but coming back to 0x100000 after
    // 0x200000 gives a new one.
    EXPECT_EQ(flicker_inputs().cimgs, (std::vector<uint32_t>{0x100000, 0x200000, 0x100000}));
    EXPECT_EQ(flicker_inputs().current_cimg, 0x100000u);
    // The fill, the triangle and the closing four-word command count as draws; setting a colour
    // image does not.
    EXPECT_EQ(flicker_inputs().draw_commands, 3u);
    frame(100);
    EXPECT_TRUE(flicker_inputs().cimgs.empty());
    EXPECT_EQ(flicker_inputs().draw_commands, 0u);
    // The last colour image stays the current one for the frames that set none.
    EXPECT_EQ(flicker_inputs().current_cimg, 0x100000u);
}

TEST_F(Flicker, LongOrUnopenableFolderIsUsedWholeAndTheAnalysisGoesOn) {
    std::string folder = n64os::host::path_utf8(dir.path());
    while (folder.size() < 700) folder += "/" + std::string(90, 'd');
    // The error code overload does not throw when the system refuses so long a path; either
    // outcome is accepted below.
    std::error_code ec;
    fs::create_directories(n64os::host::u8path(folder), ec);
    glue_switches().flicker = folder;
    testing::internal::CaptureStdout();
    frames({100, 140, 100});
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(folder.size(), 700u);
    for (const char* name : {"ant", "x", "prox"}) {
        const std::string path = folder + "/flicker_0001_" + name + ".png";
        const bool written = fs::exists(n64os::host::u8path(path), ec);
        // Both outcomes use the full path, so a folder name cut short would fail the check.
        EXPECT_TRUE(written || out.find("[rdp-vk] nao consegui abrir " + path + "\n") != std::string::npos)
            << name << "\n" << out;
    }

    // A file where the folder should be: every dump fails with the writer's line, the count goes on.
    const std::string blocked = file("not_a_folder");
    { std::FILE* f = n64os::host::open_file(blocked, "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
    glue_switches().flicker = blocked;
    testing::internal::CaptureStdout();
    // These continue from the last 100, giving 100, 140, 100, 140, 100. The middle 100 now lies
    // between two 140s and is the second intruder, and the last 140 is the third.
    frames({140, 100});
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flicker_counters().intruders.load(), 3u);
    EXPECT_NE(out.find("[rdp-vk] nao consegui abrir " + blocked + "/flicker_0003_prox.png\n"), std::string::npos) << out;
}
