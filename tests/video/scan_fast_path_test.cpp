// The retraces that cost no read-back (scan repeat, stale buffers of the frame governor), the
// governor's pattern and adjustment, the buffer gate, and scan-outs that merge when they fall
// behind, on a recording kit with fake callbacks, clocks and waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/game_memory.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/video/command_lists.h"
#include "tests/video/scan_kit.h"
#include "video/automatic_scale.h"
#include "video/buffer_gate.h"
#include "video/deglitch.h"
#include "video/frame_governor.h"
#include "video/glue_switches.h"
#include "video/null_renderer.h"
#include "video/rdp_glue.h"
#include "video/rdp_kit.h"
#include "video/rdp_start.h"
#include "video/rdp_thread.h"
#include "video/rdp_vk.h"
#include "video/rdp_work_queue.h"
#include "video/scan_repeat.h"
#include "video/vi_scanout.h"

using namespace zrv::video;
using zrv::test::ScanKit;

namespace {

constexpr uint32_t kBuffer = 0x100000;

std::vector<std::string> shown;  // "frame" or "none", one per retrace that reached the window
void on_frame(const uint8_t*, uint32_t, uint32_t, uint64_t) { shown.push_back("frame"); }
void on_no_frame(uint64_t) { shown.push_back("none"); }

uint64_t fake_ns = 0;
uint64_t fake_now_ns() { return fake_ns; }
int gate_waits = 0;
// Plays a wait in which nothing arrives: the clock jumps by the whole limit at once, and the lock
// stays held.
void fake_gate_wait(std::unique_lock<std::mutex>&, std::chrono::milliseconds limit) {
    ++gate_waits;
    fake_ns += static_cast<uint64_t>(std::chrono::nanoseconds(limit).count());
}

// A 320 x 240 16-bit picture of 240 lines at `origin`.
RdpWorkItem retrace(uint32_t origin = kBuffer, uint32_t v_current = 0) {
    RdpWorkItem item;
    item.kind = kWorkScanout;
    n64os::ViRegisterSnapshot& r = item.vi_regs;
    r.status = 0x3202;
    r.origin = origin;
    r.width = 320;
    r.v_current = v_current;
    // The two halves of v_start are 0x25 and 0x205, 480 half-lines apart, which gives the 240
    // lines. Those of h_start are 640 apart, and the x scale of 0x200, one half, makes 320 pixels
    // of them.
    r.h_start = 0x006C02EC;
    r.v_start = 0x00250205;
    r.x_scale = 0x200;
    r.y_scale = 0x400;
    return item;
}

using zrv::test::list;
// The low bits 0x13F are the width less one, 319, so the image is 320 pixels wide.
std::vector<uint32_t> set_color_image(uint32_t address) { return {0xFF10013Fu, address}; }
// The lower right corner (20, 20) comes in the first word and the upper left (10, 10) in the
// second, both in quarter pixels, hence the extra shift by 2.
const std::vector<uint32_t> kFillRect = {0xF6000000u | (20 << 14) | (20 << 2), (10 << 14) | (10 << 2)};

// Runs vi_scanout, the governor and the gate on the test's own thread. The back end keeps its
// state in globals, so SetUp saves the kit and the switches, puts in a recording kit, fake clocks
// and fresh state, and TearDown undoes it.
class FastPath : public testing::Test {
protected:
    void SetUp() override {
        saved_kit = rdp_kit();
        saved_switches = run_switches;
        // Saved but not cleared: tests set single fields of the glue switches, and TearDown
        // restores the whole set.
        saved_glue = glue_switches();
        set_rdp_kit(&kit);
        rdp_rdram = mem.rdram();
        rdp_rdram_size = 0x800000;
        run_switches = BackEndSwitches{};
        set_rdp_thread_clocks({fake_now_ns, nullptr});
        set_gate_wait(fake_gate_wait);
        reset_rdp_thread_state();
        reset_deglitch();
        frame_callback = on_frame;
        no_frame_callback = on_no_frame;
        shown.clear();
        fake_ns = 0;
        gate_waits = 0;
    }
    void TearDown() override {
        frame_callback = nullptr;
        no_frame_callback = nullptr;
        buffer_gate_on.store(false);
        origin_history.clear();
        // Items a test leaves behind would otherwise be taken by the next test, since the queue is
        // global.
        rdp_work_queue.clear();
        deglitch_settings().on = false;
        glue_switches() = saved_glue;
        run_switches = saved_switches;
        set_gate_wait(nullptr);
        set_rdp_thread_clocks({});
        rdp_rdram = nullptr;
        rdp_rdram_size = 0;
        set_rdp_kit(saved_kit);
        reset_rdp_thread_state();
    }
    // Counts the scan-outs the kit really performed; a retrace answered with the last picture adds
    // none.
    size_t scanouts() const { return size_t(std::count(kit.calls.begin(), kit.calls.end(), "scanout")); }
    // A new item is a command list by default, so only its words have to be set.
    void perform(const std::vector<uint32_t>& words) {
        RdpWorkItem item;
        item.words = words;
        perform_work_item(item);
    }

    ScanKit kit;
    zrv::test::GameMemory mem;
    RdpKit* saved_kit = nullptr;
    BackEndSwitches saved_switches;
    GlueSwitches saved_glue;
};

using Shown = std::vector<std::string>;

// A repeat must be followed by a real scan-out, so five equal retraces alternate and cost three.
// The third and fifth are not even candidates, which keeps that count at 2. The kit still moves to
// a new frame context on all five.
TEST_F(FastPath, UnchangedRetraceIsRepeatedOnceThenScannedOutAgain) {
    for (int i = 0; i < 5; ++i) vi_scanout(retrace());
    EXPECT_EQ(shown, (Shown{"frame", "none", "frame", "none", "frame"}));
    EXPECT_EQ(scanouts(), 3u);
    EXPECT_EQ(std::count(kit.calls.begin(), kit.calls.end(), "frame context"), 5);
    EXPECT_EQ(scan_repeat().repeats, 2u);
    EXPECT_EQ(scan_repeat().repeat_candidates, 2u);
}

TEST_F(FastPath, DrawingIntoTheShownBufferOrNewBytesPreventTheRepeat) {
    vi_scanout(retrace());
    // The memo is dropped because the list names the shown buffer as its colour image; no hash is
    // needed for that.
    perform(list({set_color_image(kBuffer), kFillRect}));  // the pixels it draws need not differ
    vi_scanout(retrace());
    perform(list({set_color_image(0x400000), kFillRect}));  // another buffer, far away
    vi_scanout(retrace());
    EXPECT_EQ(shown, (Shown{"frame", "frame", "none"}));
    EXPECT_EQ(scan_repeat().repeat_candidates, 1u);

    // This retrace follows a repeat and is scanned out for that reason, which leaves a fresh memo
    // for the memory write below.
    vi_scanout(retrace());
    // Written straight to memory, with no list that names the buffer. The retrace therefore still
    // becomes a candidate, the second, and only the hash of the picture's bytes turns it down.
    recomp::store_u32(mem.rdram(), 0x80000000u | (kBuffer + 1000), 0x12345678);
    vi_scanout(retrace());
    EXPECT_EQ(shown, (Shown{"frame", "frame", "none", "frame", "frame"}));
    EXPECT_EQ(scan_repeat().repeat_candidates, 2u);  // the hash saw the change

    // Nine buffers drawn since the memo: any of them might be shown.
    vi_scanout(retrace());
    // The buffers lie 0x40000 apart, more than the 0x25800 bytes of a 320 x 240 16-bit picture, so
    // no two of them overlap.
    for (uint32_t i = 0; i < 9; ++i) perform(list({set_color_image(0x400000 + i * 0x40000), kFillRect}));
    vi_scanout(retrace());
    EXPECT_EQ(shown.back(), "frame");
}

TEST_F(FastPath, OnlyTheFieldBitOfTheCurrentLineCounts) {
    vi_scanout(retrace(kBuffer, 0x100));
    vi_scanout(retrace(kBuffer, 0x2FE));  // upper bits differ, same field
    // Scanned out only because the retrace before was a repeat. It is needed here: without it the
    // next retrace would be a real scan-out whatever its field, and the last check would prove
    // nothing.
    vi_scanout(retrace(kBuffer, 0x2FE));
    vi_scanout(retrace(kBuffer, 0x2FF));  // the other field
    EXPECT_EQ(shown, (Shown{"frame", "none", "frame", "frame"}));
}

// Three conditions that each rule the repeat out: no known range of memory to compare, a filter
// that works on the pictures, and no way to tell the window to keep its picture.
TEST_F(FastPath, NoRepeatWithoutASpanWithDeglitchOrWithoutTheNoFrameCallback) {
    RdpWorkItem blank = retrace();
    blank.vi_regs.status = 0x3200;  // no pixel type: nothing is read from memory
    for (int i = 0; i < 3; ++i) vi_scanout(blank);
    EXPECT_EQ(scan_repeat().repeat_candidates, 0u);
    EXPECT_FALSE(scan_repeat().memo_valid);

    run_switches.deglitch = true;
    deglitch_settings().on = true;
    for (int i = 0; i < 4; ++i) vi_scanout(retrace());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "none"), 0);
    run_switches.deglitch = false;
    deglitch_settings().on = false;

    // Without the callback a repeat could not reach the window, so all three equal retraces are
    // scanned out.
    no_frame_callback = nullptr;
    const size_t before = scanouts();
    for (int i = 0; i < 3; ++i) vi_scanout(retrace());
    EXPECT_EQ(scanouts(), before + 3);
}

// The first retrace has no memo yet; each of the other three is a candidate, is scanned out all
// the same and is compared with the last picture. The limit of one repeat in a row does not apply,
// as none is shown.
TEST_F(FastPath, VerificationScansEveryCandidateOutAndCountsItEqual) {
    glue_switches().scan_verify = true;
    for (int i = 0; i < 4; ++i) vi_scanout(retrace());
    EXPECT_EQ(shown, (Shown{"frame", "frame", "frame", "frame"}));
    EXPECT_EQ(scan_repeat().repeat_candidates, 3u);
    EXPECT_EQ(scan_repeat().verify_equal, 3u);
    EXPECT_EQ(scan_repeat().verify_bad, 0u);

    // The kit's picture changes behind an unchanged buffer: a bad result with its lines.
    vi_scanout(retrace());
    // Only the size changes. Pictures of different sizes are not compared pixel by pixel, so the
    // line reports ndiff=0 and maxd=0 with dims=0, while verify_max_diff takes 999 in place of a
    // measured difference.
    kit.width = 640;
    testing::internal::CaptureStdout();
    vi_scanout(retrace());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(scan_repeat().verify_bad, 1u);
    EXPECT_EQ(scan_repeat().verify_max_diff, 999u);
    // The span is 248 rows of 640 bytes, 158720: the 240 lines and 8 spare rows. The register line
    // starts with status, origin and width, 0x140 being 320.
    EXPECT_NE(out.find("[verify] ndiff=0 maxd=0 dims=0 span=158720 "), std::string::npos) << out;
    EXPECT_NE(out.find("\n  regs novo: 00003202 00100000 00000140 "), std::string::npos) << out;
}

// The digest as written out word by word, to check the lanes against.
uint64_t reference_hash(const uint8_t* bytes, uint64_t length) {
    // Puts eight bytes together with the lowest address as the lowest byte.
    auto word = [&](uint64_t i) {
        uint64_t w = 0;
        for (int k = 7; k >= 0; --k) w = (w << 8) | bytes[8 * i + k];
        return w;
    };
    auto mix = [](uint64_t x) {
        x *= 0x9E3779B97F4A7C15ull;
        return x ^ (x >> 32);
    };
    uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    // A span of 100 has 12 whole words in 3 blocks, so the last 4 bytes are left out. A span of 24
    // has no block at all, and its 3 words go through the loop for the remainder.
    const uint64_t words = length / 8, blocks = length / 32;
    for (uint64_t i = 0; i < blocks * 4; ++i) lane[i % 4] = mix(lane[i % 4] ^ word(i));
    // Built from lanes 1 to 3 only. Words beyond the last full block change lane 0 alone, so
    // taking this value before their loop is as good as after it.
    const uint64_t h = lane[1] * 3 ^ lane[2] * 5 ^ lane[3] * 7;
    for (uint64_t i = blocks * 4; i < words; ++i) lane[0] = mix(lane[0] ^ word(i));
    // The length goes in as bytes, so two spans with the same whole words but different tails
    // still differ.
    return h ^ lane[0] ^ length;
}

TEST_F(FastPath, BufferHashFollowsItsLanesAndReadsNoPartialWord) {
    uint8_t* base = mem.rdram() + 0x10000;
    for (int i = 0; i < 128; ++i) base[i] = static_cast<uint8_t>(i * 37 + 11);
    for (uint32_t span : {24u, 100u}) {
        EXPECT_EQ(buffer_hash(mem.rdram(), 0x800000, 0x10000, span), reference_hash(base, span)) << span;
    }
    // With nothing read, the digest is the combination of lanes 1 to 3 at their starting values,
    // then lane 0 as it starts; the length of 0 adds nothing.
    EXPECT_EQ(buffer_hash(mem.rdram(), 0x800000, 0x10000, 0), 0x342A5C0EAC6E5763ull ^ 0x243F6A8885A308D3ull);
    const uint64_t h100 = buffer_hash(mem.rdram(), 0x800000, 0x10005, 100);  // the start is 8-aligned
    // The span of 100 reads bytes 0 to 95. Byte 97 is in the partial word and may change unseen;
    // byte 95 is the last one that counts.
    base[97] ^= 0xFF;
    EXPECT_EQ(buffer_hash(mem.rdram(), 0x800000, 0x10000, 100), h100);
    base[95] ^= 0xFF;
    EXPECT_NE(buffer_hash(mem.rdram(), 0x800000, 0x10000, 100), h100);
    // Without memory, or with a start at its very end, the result is 0 and nothing is read.
    EXPECT_EQ(buffer_hash(nullptr, 0x800000, 0, 100), 0u);
    EXPECT_EQ(buffer_hash(mem.rdram(), 0x800000, 0x800000, 100), 0u);
}

TEST(ScanoutSpan, RowsTimesPixelsClippedToMemory) {
    n64os::ViRegisterSnapshot r = retrace().vi_regs;
    // The v_start fields are 480 half-lines apart: 240 rows, and 8 spare ones make 248. The low
    // bits of the status give 2 bytes per pixel for 2 and 4 bytes for 3.
    EXPECT_EQ(scanout_span(r, 0x800000), 248u * 2 * 320);
    r.status = 0x3203;
    EXPECT_EQ(scanout_span(r, 0x800000), 248u * 4 * 320);
    r.origin = 0x7FF000;
    // From 0x7FF000 only 0x1000 bytes are left before the end of memory at 0x800000.
    EXPECT_EQ(scanout_span(r, 0x800000), 0x1000u);
    r.origin = 0x800000;
    EXPECT_EQ(scanout_span(r, 0x800000), 0u);
    r = retrace().vi_regs;
    r.v_start = 0x02050025;  // reversed: only the 8 spare rows
    EXPECT_EQ(scanout_span(r, 0x800000), 8u * 2 * 320);
    // The eight spare rows would fit in memory even at this width, so the 0 comes from the width
    // itself being refused.
    r.width = 0x1000;
    EXPECT_EQ(scanout_span(r, 0x800000), 0u);
}

// ---- Frame governor ----

class Governor : public FastPath {
protected:
    void SetUp() override {
        FastPath::SetUp();
        run_switches.governor = true;
        // A game at 30 frames a second: 33.3 ms per frame, of which the governor spends 26.0 ms.
        run_switches.frame_period_ms = 100.0 / 3.0;
    }
    // Frame costs and counts as after a long run, with one scan-out per drawn frame.
    void settle(double frame_cost_ms, double scanout_cost_ms) {
        FrameGovernor& g = frame_governor();
        g.frame_cost_ms = frame_cost_ms;
        g.frame_cost_samples = 8;
        g.interval_ema_ms = 40;  // frames come late
        scanout_counters().scanout_cost_ms = scanout_cost_ms;
        rdp_thread_counters().sync_full_count.store(150);
    }
    // Eight calls lead to one adjustment of the fraction, as the steps of 0.05 in the budget test
    // show. Returns whatever the governor printed meanwhile.
    std::string adjust_eight_times() {
        testing::internal::CaptureStdout();
        for (int i = 0; i < 8; ++i) governor_adjust(1.0);
        return testing::internal::GetCapturedStdout();
    }
};

// Each call moves the governor's pattern on by a frame, so it is asked exactly once per frame.
std::vector<bool> skips(int frames) {
    std::vector<bool> out;
    for (int i = 0; i < frames; ++i) out.push_back(governor_skips_frame());
    return out;
}

TEST_F(Governor, ForcedHalfDrawsEverySecondFrameAndNeverAdapts) {
    frame_governor().gov_force = 0.5;
    // The first two frames are drawn; from then on every second one is skipped.
    EXPECT_EQ(skips(6), (std::vector<bool>{false, false, true, false, true, false}));
    settle(5, 1);
    EXPECT_EQ(adjust_eight_times(), "");
    EXPECT_DOUBLE_EQ(frame_governor().gov_fraction, 0.5);

    reset_frame_governor();
    // A forced value above 1 acts as 1: every frame is drawn, even at costs of 80 and 5 ms that
    // would make the adaptive mode skip.
    frame_governor().gov_force = 1.5;
    settle(80, 5);
    EXPECT_EQ(adjust_eight_times(), "");
    EXPECT_DOUBLE_EQ(frame_governor().gov_fraction, 1.0);
    EXPECT_EQ(skips(3), (std::vector<bool>{false, false, false}));
}

TEST_F(Governor, FractionFollowsTheBudget) {
    // The fraction is the 26 ms budget over the cost of a frame and its scan-out. For 20 + 5 ms
    // that is above 1 and stays at 1.0; for 40 + 5 it is 26/45, about 0.58; for 100 + 5 it would
    // be 0.25 and is held at the floor of 0.34. Cuts take effect in one adjustment, unlike rises.
    struct Case {
        double frame_cost, expected;
    } cases[] = {{20, 1.0}, {40, 26.0 / 45.0}, {100, 0.34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_cost);
        reset_frame_governor();
        settle(c.frame_cost, 5);
        const std::string out = adjust_eight_times();
        EXPECT_NEAR(frame_governor().gov_fraction, c.expected, 1e-9);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.expected < 1 ? 1 : 0) << out;
    }
    // From 0.34, a cheap frame raises the fraction by at most 0.05 per adjustment.
    settle(5, 1);
    const std::string out = adjust_eight_times();
    EXPECT_NEAR(frame_governor().gov_fraction, 0.39, 1e-9);
    EXPECT_EQ(out, "");
    EXPECT_EQ(adjust_eight_times(), "");  // 0.44: still within 0.1 of the line printed last
    // The fraction is now 0.49, which is 0.15 from the 0.34 of the last line, so a new line is
    // due.
    const std::string third = adjust_eight_times();
    EXPECT_NE(third.find("[gov    1.00s] desenhando 49% dos quadros (custo do quadro 5.0 ms + scanout 1.0 ms x 1.00; "
                         "orcamento 26.0 ms de 33.3)\n"),
              std::string::npos)
        << third;
}

TEST_F(Governor, SixtyHertzModeDrawsEveryFrameAndLeavesNoStaleBuffer) {
    run_switches = back_end_switches({.fps60 = true, .performance = true});
    // The forced half would skip frames in the normal mode; here it must have no effect.
    frame_governor().gov_force = 0.5;
    const std::vector<uint32_t> cimgs = {kBuffer};
    for (int i = 0; i < 6; ++i) {
        FrameEndFacts f;
        f.skipped = governor_skips_frame();
        EXPECT_FALSE(f.skipped);
        f.cimgs = &cimgs;
        governor_frame_end(f);
    }
    EXPECT_TRUE(frame_governor().stale_cimgs.empty());
}

TEST_F(Governor, RetraceIntoAStaleBufferShowsTheLastFrameAgain) {
    frame_governor().stale_cimgs = {kBuffer};
    // The origin a game shows may lie some lines into the buffer: 8 KB past its start still counts
    // as the stale buffer, 20 KB does not.
    vi_scanout(retrace(kBuffer + 8 * 1024));
    vi_scanout(retrace(kBuffer + 20 * 1024));
    EXPECT_EQ(shown, (Shown{"none", "frame"}));
    EXPECT_EQ(frame_governor().stale_ticks, 1u);
    EXPECT_EQ(scanouts(), 1u);
}

TEST_F(Governor, SkippedFramesMakeTheirBuffersStaleUntilADrawnFrameDrawsThemAgain) {
    std::vector<uint32_t> cimgs;
    for (uint32_t i = 0; i < 10; ++i) {
        // Ten different buffers for a list that holds eight: 0x100000 and 0x140000 drop out and
        // 0x180000 comes to the front.
        cimgs = {0x100000 + i * 0x40000};
        FrameEndFacts f;
        f.skipped = true;
        f.cimgs = &cimgs;
        governor_frame_end(f);
    }
    FrameGovernor& g = frame_governor();
    ASSERT_EQ(g.stale_cimgs.size(), 8u);
    EXPECT_EQ(g.stale_cimgs.front(), 0x180000u);  // the two oldest were pushed out
    // The fifth buffer of the loop. Drawing it brings it up to date, so it leaves the list and
    // seven stay.
    cimgs = {0x200000};
    FrameEndFacts drawn;
    drawn.cimgs = &cimgs;
    drawn.now_ns = 30'000'000;
    drawn.enqueue_ms = 4;
    drawn.wait_ms = 1;  // the GPU kept up: the CPU time is the cost
    governor_frame_end(drawn);
    EXPECT_EQ(g.stale_cimgs.size(), 7u);
    EXPECT_EQ(g.skipped_frames, 10u);
    EXPECT_EQ(g.drawn_frames, 1u);
    EXPECT_DOUBLE_EQ(g.frame_cost_ms, 5);
    // The span from 10 to 70 ms is 60 ms, under the cap of 66.7, so it counts in full. The cost
    // moves 12 % of the way from 5 to 60, to 11.6 ms, and the interval 10 % of the way from 30 to
    // 40, to 31 ms.
    drawn.now_ns = 70'000'000;
    drawn.frame_start_ns = 10'000'000;
    drawn.wait_ms = 20;  // waited for the GPU: the whole span counts, capped at two periods
    governor_frame_end(drawn);
    EXPECT_DOUBLE_EQ(g.frame_cost_ms, 5 + (60 - 5) * 0.12);
    EXPECT_DOUBLE_EQ(g.interval_ema_ms, 30 + (40 - 30) * 0.1);  // the first interval as it is, then 10 %
}

// ---- Buffer gate ----

class Gate : public FastPath {
protected:
    void SetUp() override {
        FastPath::SetUp();
        buffer_gate_on.store(true);
    }
};

TEST_F(Gate, ListForABufferNotPendingPassesAtOnce) {
    // The history holds origins noted but not yet scanned out. The list draws into another buffer,
    // so it has nothing to wait for and the entry stays.
    origin_history = {0x200000};
    hold_at_buffer_gate(list({set_color_image(kBuffer), kFillRect}));
    EXPECT_EQ(gate_waits, 0);
    EXPECT_EQ(gate_counters().gate_holds.load(), 0u);
    EXPECT_EQ(origin_history, (std::deque<uint32_t>{0x200000}));
}

TEST_F(Gate, PendingBuffersScanOutIsPulledForwardAndTheRestKeepTheirOrder) {
    origin_history = {kBuffer, 0x200000};
    RdpWorkItem other_list;
    other_list.words = {1, 0x27000000u};
    RdpWorkItem capture;
    capture.kind = kWorkCapture;
    rdp_work_queue.push_back(other_list);
    rdp_work_queue.push_back(retrace(0x300000));
    rdp_work_queue.push_back(capture);
    // The origin is 0x280 bytes, one line of 320 16-bit pixels, past the buffer the list draws
    // into. The gate must find it although the two addresses are not equal.
    rdp_work_queue.push_back(retrace(0x200280));
    hold_at_buffer_gate(list({set_color_image(0x200000), kFillRect}));
    // Performed ahead of the three items queued before it, so that the old picture is read before
    // the list draws over it. Its origin then leaves the history.
    EXPECT_EQ(kit.origin, 0x200280u);
    ASSERT_EQ(rdp_work_queue.size(), 3u);
    EXPECT_EQ(rdp_work_queue[0].kind, uint32_t(kWorkCommandList));
    EXPECT_EQ(rdp_work_queue[1].vi_regs.origin, 0x300000u);
    EXPECT_EQ(rdp_work_queue[2].kind, uint32_t(kWorkCapture));
    EXPECT_EQ(origin_history, (std::deque<uint32_t>{kBuffer}));
    EXPECT_EQ(gate_counters().early_scanouts.load(), 1u);
    EXPECT_EQ(gate_counters().gate_holds.load(), 1u);
    EXPECT_EQ(gate_waits, 0);
}

TEST_F(Gate, ScanOutThatNeverComesCostsThirtyMillisecondsThenTheGateGivesUp) {
    origin_history = {kBuffer};
    testing::internal::CaptureStdout();
    perform(list({set_color_image(kBuffer), kFillRect}));
    // After 15 steps exactly 30 ms have passed, which is still within the limit; the 16th brings
    // 32 ms and ends the wait.
    EXPECT_EQ(gate_waits, 16);  // 2 ms steps while no more than 30 ms have passed
    EXPECT_TRUE(origin_history.empty());
    EXPECT_EQ(gate_counters().gate_timeouts.load(), 1u);
    EXPECT_EQ(gate_counters().gate_holds.load(), 1u);
    EXPECT_EQ(std::count(kit.calls.begin(), kit.calls.end(), "scanout"), 0);

    // Time-outs 41 and 42 in one list: the gate switches off once, with one line.
    gate_counters().gate_timeouts.store(40);
    origin_history = {kBuffer, 0x200000};
    gate_waits = 0;
    perform(list({set_color_image(kBuffer), set_color_image(0x200000), kFillRect}));
    EXPECT_FALSE(buffer_gate_on.load());
    EXPECT_EQ(gate_counters().gate_timeouts.load(), 42u);
    EXPECT_TRUE(origin_history.empty());

    // Off: lists pass at once.
    origin_history = {kBuffer};
    gate_waits = 0;
    perform(list({set_color_image(kBuffer), kFillRect}));
    EXPECT_EQ(gate_waits, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The only output of the whole test: neither the first time-out nor the 42nd prints anything
    // of its own.
    const std::string line = "[rdp-vk] portao de buffer DESLIGADO (scanouts nao chegam)\n";
    EXPECT_EQ(out, line);
}

// ---- A scan-out slower than the retraces ----

// The RDP thread is played by the test on a simulated clock that only scan-outs move (25 ms each,
// as ZRV_FAKE_SCAN_MS=25); a frame's end is where the game's DP message goes out.
constexpr double kRetraceMs = 1000.0 / 60;
constexpr double kSlowScanoutMs = 25;
double sim_ms = 0;
std::vector<double> dp_at_ms;

// Producer and RDP thread take turns on one real thread, and run_rdp_thread performs queued items
// up to a given simulated time. The hooks of the kit drive the clock: a scan-out adds its 25 ms,
// and the timeline wait at a frame's end notes when the DP message would leave.
class Backlog : public FastPath {
protected:
    void SetUp() override {
        FastPath::SetUp();
        rdp_ready.store(true);
        // A submission waiting at the barrier would block the same thread that has to perform the
        // scan-outs.
        glue_switches().no_vi_barrier = true;
        glue_switches().no_scan_repeat = true;  // every performed retrace is a real scan-out
        kit.on_scanout = [] { sim_ms += kSlowScanoutMs; };
        kit.on_timeline_wait = [] { dp_at_ms.push_back(sim_ms); };
        sim_ms = 0;
        dp_at_ms.clear();
    }
    void TearDown() override {
        // Cleared before the base class empties the queue and takes the kit and memory away.
        rdp_ready.store(false);
        FastPath::TearDown();
    }
    // The RDP thread until `until_ms`: items in queue order, idle once the queue is empty.
    static void run_rdp_thread(double until_ms) {
        // An item is started only before `until_ms` but runs to its end, so the clock may pass
        // that time, as with a real scan-out in progress. An empty queue lets the clock jump
        // forward to it.
        RdpWorkItem item;
        while (sim_ms < until_ms && rdp_work_take(item)) perform_work_item(item);
        sim_ms = std::max(sim_ms, until_ms);
    }
    static size_t queued(uint32_t kind) {
        return static_cast<size_t>(std::count_if(rdp_work_queue.begin(), rdp_work_queue.end(),
                                                 [&](const RdpWorkItem& item) { return item.kind == kind; }));
    }
};

TEST_F(Backlog, SixtyRetracesKeepTheQueueShortAndTheFramesOnTime) {
    // Each retrace: its scan-out, then one whole frame of the game.
    const std::vector<uint32_t> frame = list({set_color_image(0x200000), kFillRect, {0xE9000000u, 0}});
    std::vector<double> queued_at_ms;
    size_t scanouts_waiting = 0, lists_waiting = 0;
    const uint64_t scanouts_before = scanout_counters().scanouts.load();
    // The scan-out of retrace 0 runs until 25 ms, so its frame's message leaves then. The retrace
    // of 16.7 ms waits meanwhile and is scanned out until 50 ms. Retraces come faster than that,
    // so waiting scan-outs soon have to merge instead of piling up.
    for (int r = 0; r < 60; ++r) {
        const double now = r * kRetraceMs;
        run_rdp_thread(now);
        rdp_vk_queue_scanout(retrace().vi_regs);
        rdp_vk_submit_commands(frame.data(), frame.size());
        queued_at_ms.push_back(now);
        scanouts_waiting = std::max(scanouts_waiting, queued(kWorkScanout));
        lists_waiting = std::max(lists_waiting, queued(kWorkCommandList));
    }
    // Performs what is still queued after the last retrace, so that the counts below are complete.
    run_rdp_thread(1e9);

    // At most two scan-outs deep: the one being performed and one waiting.
    EXPECT_EQ(scanouts_waiting, 1u);
    EXPECT_LE(lists_waiting, 3u);
    ASSERT_EQ(dp_at_ms.size(), queued_at_ms.size());
    double latest = 0;
    // The delay of a frame runs from the retrace that queued it to its DP message.
    for (size_t i = 0; i < dp_at_ms.size(); ++i) latest = std::max(latest, dp_at_ms[i] - queued_at_ms[i]);
    EXPECT_LE(latest, 2 * kSlowScanoutMs) << "a frame waits for the scan-out in progress and one more at most";
    // Every retrace reached the window once: scanned out, or the last picture again.
    const auto nones = static_cast<uint64_t>(std::count(shown.begin(), shown.end(), "none"));
    EXPECT_EQ(shown.size(), 60u);
    EXPECT_GT(nones, 0u);
    EXPECT_EQ(nones, merged_scanouts.load());
    EXPECT_EQ(shown.size() - nones, scanout_counters().scanouts.load() - scanouts_before);

    testing::internal::CaptureStdout();
    rdp_vk_print_stats();
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("[rdp-vk] scanouts atrasados: " + std::to_string(nones) +
                          " retracos mostraram o quadro anterior (fundidos no retraco seguinte)\n"),
              std::string::npos)
        << report;
}

TEST_F(Backlog, AtAnAutomaticScaleOnlyTheRacesPicturesFallingBehindStepItDown) {
    // At 2x, every scan-out as slow, so that a third of the retraces show the previous picture: a
    // second of the menus' picture (320 x 480, 640 x 948 at 2x), then the race's (320 x 240), whose
    // third late second steps the scale down.
    struct Scene {
        unsigned width, height;
        int seconds;
        size_t want_steps;
    };
    // The counts wanted are totals since the start of the test, checked after each scene. The time
    // runs on from scene to scene, so the last one continues the race before it.
    const Scene scenes[] = {{640, 948, 1, 0}, {640, 474, 3, 0}, {640, 474, 1, 1}};
    const std::vector<uint32_t> frame = list({set_color_image(0x200000), kFillRect, {0xE9000000u, 0}});
    const uint64_t screens_before = screens_queued_count.load();
    reset_automatic_scale(true, 2);
    testing::internal::CaptureStdout();
    double now = 0;
    for (const Scene& scene : scenes) {
        kit.width = scene.width;
        kit.height = scene.height;
        for (int r = 0; r < 60 * scene.seconds; ++r, now += kRetraceMs) {
            run_rdp_thread(now);
            rdp_vk_queue_scanout(retrace().vi_regs);
            // No renderer runs in this test, so the count of queued screens is advanced by hand.
            screens_queued_count.fetch_add(1);
            rdp_vk_submit_commands(frame.data(), frame.size());
        }
        run_rdp_thread(now);
        EXPECT_EQ(static_cast<size_t>(std::count(kit.calls.begin(), kit.calls.end(), "scale 1")), scene.want_steps)
            << scene.width << " x " << scene.height << " until " << now << " ms";
    }
    run_rdp_thread(1e9);
    const std::string out = testing::internal::GetCapturedStdout();
    // The scenes last 5 seconds, 300 retraces, so more than 75 must have merged.
    EXPECT_GT(merged_scanouts.load(), 60u * 5 / 4) << "a quarter of the retraces or more showed the previous picture";
    EXPECT_EQ(automatic_scale().scale, 1);
    EXPECT_NE(out.find("] escala interna automatica reduzida de 2x para 1x: scanouts atrasados nas ultimas 3 janelas"),
              std::string::npos)
        << out;
    // The scale and the screen counter are not among the things the fixture restores.
    reset_automatic_scale(false, 1);
    screens_queued_count.store(screens_before);
}

TEST_F(Backlog, MergedRetracesKeepTheirTimesInOrderAndTheListsTheirPlaces) {
    const std::vector<uint32_t> sync = list({{0xE9000000u, 0}});
    for (uint32_t r = 0; r < 7; ++r) {
        rdp_vk_queue_scanout(retrace(kBuffer + r).vi_regs);
        // Each list ends a frame and stands between two scan-outs. Merging must still reach past
        // it without moving it.
        rdp_vk_submit_commands(sync.data(), sync.size());
    }
    std::vector<RdpWorkItem> items;
    for (RdpWorkItem item; rdp_work_take(item);) items.push_back(std::move(item));
    // The lists in their order, and one scan-out, the newest retrace's, where that retrace queued it.
    ASSERT_EQ(items.size(), 8u);
    // Six lists come first, then the surviving scan-out at index 6, then the list of the seventh
    // retrace.
    for (size_t i : {0, 1, 2, 3, 4, 5, 7}) EXPECT_EQ(items[i].kind, uint32_t(kWorkCommandList)) << i;
    const RdpWorkItem& scan = items[6];
    ASSERT_EQ(scan.kind, uint32_t(kWorkScanout));
    EXPECT_EQ(scan.vi_regs.origin, kBuffer + 6);
    EXPECT_EQ(merged_scanouts.load(), 6u);
    ASSERT_EQ(scan.merged_vi_times_us.size(), kMaxMergedTimes) << "only the newest times are kept";
    EXPECT_TRUE(std::is_sorted(scan.merged_vi_times_us.begin(), scan.merged_vi_times_us.end()));
    EXPECT_LE(scan.merged_vi_times_us.back(), scan.vi_time_us);
    // Performed: the merged retraces first, each as the last picture again, then the scan-out.
    perform_work_item(items[6]);
    // Six retraces were merged but only the kept times are answered, so the window gets four
    // repeats and then the new picture.
    EXPECT_EQ(shown, (Shown{"none", "none", "none", "none", "frame"}));
}

TEST_F(Backlog, WithTheGateOnAPendingBuffersScanOutKeepsItsPlace) {
    buffer_gate_on.store(true);
    // The gate looks for the scan-out of this buffer in the queue. If a later retrace swallowed
    // it, a list drawing into the buffer would wait for a scan-out that no longer exists.
    origin_history = {kBuffer};
    rdp_vk_queue_scanout(retrace(kBuffer).vi_regs);
    rdp_vk_queue_scanout(retrace(0x200000).vi_regs);
    rdp_vk_queue_scanout(retrace(0x300000).vi_regs);  // merges the one before, not the pending one
    ASSERT_EQ(rdp_work_queue.size(), 2u);
    EXPECT_EQ(rdp_work_queue[0].vi_regs.origin, kBuffer);
    EXPECT_EQ(rdp_work_queue[1].vi_regs.origin, 0x300000u);
    EXPECT_EQ(merged_scanouts.load(), 1u);
}

}  // namespace
