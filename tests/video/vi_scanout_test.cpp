/*
 * Feeds hand-made retrace items to vi_scanout and checks what it asks of the graphics kit and what
 * it delivers. A ScanKit stands in as the kit and logs its calls as text, while record_frame takes
 * the place of the window and keeps the time and first red byte of a delivered picture. The
 * fixture swaps these in through process-wide state, along with a settable clock, and puts that
 * state back afterwards. The display-order tests first number drawn frames, then retrace their
 * buffers, because the order is judged by those numbers. The last two tests check plain functions
 * and need no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "n64os/src/host/paths.h"
#include "tests/kit/temp_folder.h"
#include "tests/video/scan_kit.h"
#include "video/deglitch.h"
#include "video/frame_capture.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/rdp_work_queue.h"
#include "video/vi_scanout.h"

using namespace zrv::video;
namespace fs = std::filesystem;

namespace {

using zrv::test::ScanKit;

// Filled by record_frame and cleared in SetUp. Both lists grow together, so entry i of one belongs
// to entry i of the other.
std::vector<uint64_t> delivered_times;
std::vector<uint8_t> delivered_reds;  // first pixel's red: the buffer's megabyte
void record_frame(const uint8_t* rgba, uint32_t, uint32_t, uint64_t vi_time_us) {
    delivered_times.push_back(vi_time_us);
    delivered_reds.push_back(rgba[0]);
}

// Time in seconds as the code under test sees it. Tests set it by hand, so a screenshot falls due
// without waiting.
double fake_log_now = 0;
double fake_log_seconds() { return fake_log_now; }

// Builds a scan-out item whose fourteen registers hold 100 to 113, so a swapped or skipped
// register shows up in the call log. The registers are written as an array starting at status,
// which relies on them being fourteen consecutive 32-bit fields with status first.
RdpWorkItem retrace(uint64_t vi_time_us) {
    RdpWorkItem item;
    item.kind = kWorkScanout;
    uint32_t* regs = &item.vi_regs.status;
    for (uint32_t i = 0; i < 14; ++i) regs[i] = 100 + i;
    item.vi_time_us = vi_time_us;
    return item;
}

// Keeps the tests independent although the kit, the clocks, the switches and the frame callback
// are globals. What SetUp replaces must be put back in TearDown, or the next test would run with a
// pointer to a destroyed kit.
class ViScanoutTest : public ::testing::Test {
protected:
    ScanKit kit;
    RdpKit* saved_kit = nullptr;
    void SetUp() override {
        saved_kit = rdp_kit();
        set_rdp_kit(&kit);
        set_rdp_thread_clocks({nullptr, fake_log_seconds});
        reset_deglitch();
        // Restarts frame numbering, so the first number_drawn_frame call of a test gives number 1.
        reset_display_order();
        saved_switches = run_switches;
        delivered_times.clear();
        delivered_reds.clear();
        frame_callback = record_frame;
    }
    void TearDown() override {
        frame_callback = nullptr;
        capture_armed.store(false);
        set_rdp_thread_clocks({});
        set_rdp_kit(saved_kit);
        vi_log() = ViLog{};
        run_switches = saved_switches;
        reset_display_order();
    }
    BackEndSwitches saved_switches;
    // Counts real scan-outs in the call log. A repeated picture is delivered without one, so this
    // can be lower than the number of deliveries.
    size_t scanouts() const { return size_t(std::count(kit.calls.begin(), kit.calls.end(), "scanout")); }
};

TEST_F(ViScanoutTest, RegistersGoOutInOrderBeforeEachScanOut) {
    // The counter lives as long as the process, so the test compares against its starting value
    // instead of expecting 1.
    const uint64_t before = scanout_counters().scanouts.load();
    vi_scanout(retrace(7));
    std::vector<std::string> expected;
    for (int i = 0; i < 14; ++i) expected.push_back("reg " + std::to_string(i) + "=" + std::to_string(100 + i));
    expected.push_back("scanout");
    expected.push_back("frame context");
    EXPECT_EQ(kit.calls, expected);
    EXPECT_EQ(delivered_times, (std::vector<uint64_t>{7}));
    EXPECT_EQ(scanout_counters().scanouts.load(), before + 1);
}

TEST_F(ViScanoutTest, EachScanOutFillsTheStorageOfThePictureBefore) {
    // Without the deglitch filter a picture leaves at once; with it, one picture later.
    for (bool deglitch : {false, true}) {
        // Drops any picture the filter holds from the round before, so both rounds start alike.
        reset_deglitch();
        deglitch_settings().on = deglitch;
        // Four retraces are enough for storage to come back even when the filter keeps a picture
        // for one extra retrace.
        for (uint64_t t = 0; t < 4; ++t) vi_scanout(retrace(t));
        // The storage handed to the kit must already hold a 320 x 240 picture of 4 bytes per
        // pixel, 307200 bytes, so no new allocation is needed.
        EXPECT_GE(kit.capacity_given, size_t{320} * 240 * 4) << "deglitch " << deglitch;
    }
    deglitch_settings().on = false;
    reset_deglitch();
}

TEST_F(ViScanoutTest, NoWindowOrEmptyPictureDeliversNothingButTheFrameContextAdvances) {
    frame_callback = nullptr;
    vi_scanout(retrace(1));
    // The exact list shows that without a window neither registers nor a scan-out are sent.
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"frame context"}));

    frame_callback = record_frame;
    kit.calls.clear();
    kit.width = kit.height = 0;
    vi_scanout(retrace(2));
    EXPECT_TRUE(delivered_times.empty());
    EXPECT_EQ(kit.calls.back(), "frame context");
}

TEST_F(ViScanoutTest, ModeChangesAreLoggedButOriginAndLineAreNot) {
    // Switches logging on with no earlier mode remembered, so the first retrace counts as a
    // change.
    vi_log() = ViLog{true, {}, 0};
    frame_callback = nullptr;
    testing::internal::CaptureStdout();
    RdpWorkItem item = retrace(1);
    vi_scanout(item);
    item.vi_regs.origin += 0x1000;
    item.vi_regs.v_current ^= 1;
    vi_scanout(item);
    item.vi_regs.width = 640;
    vi_scanout(item);
    const std::string out = testing::internal::GetCapturedStdout();
    // Two lines for three retraces: the first mode and the new width. The second retrace changes
    // just origin and v_current, which move during normal display and would otherwise flood the
    // log.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("WIDTH=640 "), std::string::npos) << out;
}

TEST_F(ViScanoutTest, DueScreenshotIsTakenFromTheScanOutEvenWithoutAWindow) {
    zrv::test::TempFolder dir;
    frame_callback = nullptr;
    const std::string path = n64os::host::path_utf8(dir.path() / "shot.png");
    capture_index = 0;
    rdp_vk_set_capture(path, 1.0);
    rdp_vk_set_capture_series(0, 1);
    rdp_thread_counters().sync_full_count.store(1);
    // Half a second before the shot is due, so this retrace must write nothing.
    fake_log_now = 0.5;
    vi_scanout(retrace(1));
    EXPECT_FALSE(fs::exists(dir.path() / "shot.png"));
    fake_log_now = 1.0;
    kit.width = kit.height = 0;  // a due retrace without a picture is counted and the shot stays due
    vi_scanout(retrace(2));
    EXPECT_EQ(empty_pictures_while_due, 1u);
    EXPECT_TRUE(capture_armed.load());
    kit.width = 320;
    kit.height = 240;
    testing::internal::CaptureStdout();
    vi_scanout(retrace(3));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(dir.path() / "shot.png"));
    EXPECT_FALSE(capture_armed.load());
    rdp_thread_counters().sync_full_count.store(0);
}

// Two buffers, at 1 MB (A) and 2 MB (B); the pictures' red tells them apart.
constexpr uint32_t kBufferA = 0x100000, kBufferB = 0x200000;

// A retrace that shows the buffer at origin, the other registers keeping the values retrace gives
// them.
RdpWorkItem retrace_of(uint32_t origin, uint64_t vi_time_us) {
    RdpWorkItem item = retrace(vi_time_us);
    item.vi_regs.origin = origin;
    return item;
}

TEST_F(ViScanoutTest, OlderBufferAfterANewerOneShowsThePreviousFrameOnceThenItself) {
    run_switches.display_order = true;
    for (int i = 0; i < 4; ++i) number_drawn_frame({});  // frames 1 to 4 drew no colour image
    number_drawn_frame({kBufferA});                       // 5
    number_drawn_frame({kBufferB});                       // 6
    // The four frames without a colour image used up numbers 1 to 4 but left no table entries.
    ASSERT_EQ(display_order().cimg_seq_table.size(), 2u);
    EXPECT_EQ(display_order().cimg_seq_table[0].seq, 5u);

    vi_scanout(retrace_of(kBufferB + 0x280, 1));  // the origin lies just inside B
    vi_scanout(retrace_of(kBufferA, 2));          // back to the older frame: B again, no scan-out
    vi_scanout(retrace_of(kBufferA, 3));          // never twice in a row: A is scanned out
    // B is number 6 and A is 5. The second retrace asks for A after 6 was shown, so B's red 0x20
    // is delivered again under the new time 2. The third asks for A once more and gets 0x10.
    EXPECT_EQ(delivered_reds, (std::vector<uint8_t>{0x20, 0x20, 0x10}));
    EXPECT_EQ(delivered_times, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(scanouts(), 2u);
    // The frame context advances for the repeated picture too: three retraces, two scan-outs.
    EXPECT_EQ(std::count(kit.calls.begin(), kit.calls.end(), "frame context"), 3);
    EXPECT_EQ(display_order().last_shown_seq, 5u);

    // A buffer 16 KB past a colour image's start is not that image.
    vi_scanout(retrace_of(kBufferB + 0x4000, 4));
    EXPECT_EQ(scanouts(), 3u);
}

TEST_F(ViScanoutTest, ModeChangeLetsTheOlderBufferThroughAndTheDitherBitDoesNot) {
    run_switches.display_order = true;
    number_drawn_frame({kBufferA});
    number_drawn_frame({kBufferB});
    vi_scanout(retrace_of(kBufferB, 1));
    RdpWorkItem older = retrace_of(kBufferA, 2);
    older.vi_regs.status ^= 0x10000;  // the dither filter alone is no new mode
    vi_scanout(older);
    // A is number 1 and B is 2, so A is still held back and B is repeated.
    EXPECT_EQ(delivered_reds, (std::vector<uint8_t>{0x20, 0x20}));

    vi_scanout(retrace_of(kBufferB, 3));
    older = retrace_of(kBufferA, 4);
    // A changed scale is a new mode. Without it this retrace would repeat B just as the one at
    // time 2 did; with it A goes out at once and the last shown number drops to 1.
    older.vi_regs.x_scale += 1;
    vi_scanout(older);
    EXPECT_EQ(delivered_reds, (std::vector<uint8_t>{0x20, 0x20, 0x20, 0x10}));
    EXPECT_EQ(display_order().last_shown_seq, 1u);
}

TEST_F(ViScanoutTest, EmptyPictureKeepsThePreviousFrameAndOrderOffKeepsNone) {
    run_switches.display_order = true;
    vi_scanout(retrace_of(kBufferA, 1));
    kit.width = kit.height = 0;
    vi_scanout(retrace_of(kBufferB, 2));
    EXPECT_EQ(delivered_times, (std::vector<uint64_t>{1}));
    const DisplayOrder& o = display_order();
    EXPECT_EQ(o.prev_width, 320u);
    EXPECT_EQ(o.prev_height, 240u);
    // The empty retrace must leave the stored picture whole, since it is what a later repeat would
    // deliver.
    ASSERT_EQ(o.prev_frame.size(), 320u * 240 * 4);
    EXPECT_EQ(o.prev_frame[0], 0x10);

    // The first half filled prev_frame, so it has to be emptied before checking that the
    // switched-off order stores nothing.
    reset_display_order();
    run_switches.display_order = false;
    kit.width = 320;
    kit.height = 240;
    vi_scanout(retrace_of(kBufferA, 3));
    EXPECT_TRUE(display_order().prev_frame.empty());
}

TEST_F(ViScanoutTest, FrameNumberingKeepsEightColourImagesAtMost) {
    run_switches.display_order = true;
    // Nine frames draw A plus a new address each. A and the first seven new ones fill the eight
    // slots, so slot 7 dates from frame 7, while A's number is renewed up to 9.
    for (uint32_t i = 0; i < 9; ++i) number_drawn_frame({kBufferA, 0x300000 + i * 0x40000});
    const DisplayOrder& o = display_order();
    EXPECT_EQ(o.frame_seq, 9u);
    ASSERT_EQ(o.cimg_seq_table.size(), DisplayOrder::kMaxCimgs);  // a ninth address is not kept
    EXPECT_EQ(o.cimg_seq_table[0].address, kBufferA);
    EXPECT_EQ(o.cimg_seq_table[0].seq, 9u);
    EXPECT_EQ(o.cimg_seq_table[7].seq, 7u);
}

TEST(ScanoutOptions, ViOffSwitchesOffExactlyTheNamedStages) {
    const rdp::ScanoutOptions o = scanout_options("divot,gamma", false);
    EXPECT_TRUE(o.vi.aa && o.vi.scale && o.vi.serrate && o.vi.dither_filter);
    // The word gamma switches off two stages, gamma and its dither. Names may be parted by commas,
    // as here, or by spaces, as below.
    EXPECT_FALSE(o.vi.divot_filter || o.vi.gamma || o.vi.gamma_dither);
    EXPECT_TRUE(o.persist_frame_on_invalid_input);
    EXPECT_TRUE(o.upscale_deinterlacing);
    const rdp::ScanoutOptions all_off = scanout_options("aa scale serrate dither divot gamma", true);
    EXPECT_FALSE(all_off.vi.aa || all_off.vi.scale || all_off.vi.serrate || all_off.vi.dither_filter ||
                 all_off.vi.divot_filter || all_off.vi.gamma || all_off.vi.gamma_dither || all_off.upscale_deinterlacing);
}

TEST(ScanoutCost, FirstSampleThenTenPercentTowardsTheCappedValue) {
    // With no samples so far the value is taken as it is, even above the cap of 100.
    EXPECT_DOUBLE_EQ(next_scanout_cost(0, 0, 250), 250);
    EXPECT_DOUBLE_EQ(next_scanout_cost(10, 1, 20), 11);
    // The sample is capped first, then a tenth of the distance is added: 10 + (100 - 10) / 10 =
    // 19.
    EXPECT_DOUBLE_EQ(next_scanout_cost(10, 5, 500), 19);  // 500 counts as 100
}

}  // namespace
