/*
 * Tests the path of command lists, scan-outs and captures from their producers through one shared
 * work queue to the taker's side. The fixture replaces the barrier's clock and yield, so waits run
 * on simulated time, and sets the retrace lag through two global counters. The tests submit work,
 * take the items back and check their order, the merging of scan-outs, the joining of lists and
 * when the consumer is woken. Queue, counters and switches are globals, so whatever a test changes
 * has to be put back for the next one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/host_counters.h"
#include "tests/rsp/ucode_fixture.h"
#include "video/glue_switches.h"
#include "video/null_renderer.h"
#include "video/rdp_glue.h"
#include "video/rdp_work_queue.h"
#include "video/vi_barrier.h"

using namespace zrv::video;

namespace {

// A clock that moves 1 ms per yield; `on_yield` stands for the Gfx Thread catching up.
int64_t fake_now = 0;
int yields = 0;
// Counts clock reads, so that a count of 0 shows a submission never started to wait at the
// barrier.
int now_calls = 0;
// Scan-outs that each fake yield adds to screens_queued_count; 0 plays a Gfx Thread that never
// catches up.
int catch_up_per_yield = 0;

class WorkQueue : public testing::Test {
protected:
    void SetUp() override {
        fake_now = 0;
        yields = now_calls = catch_up_per_yield = 0;
        // First the clock, then the yield. Time is in nanoseconds, so 1'000'000 is 1 ms, and it
        // moves only when the barrier yields: a wait ends after a known number of yields and takes
        // no real time.
        set_vi_barrier_timing({[] { return ++now_calls, fake_now; },
                               [] {
                                   yields++;
                                   fake_now += 1'000'000;
                                   screens_queued_count.fetch_add(catch_up_per_yield);
                               }});
        set_lag(0);
        merged_scanouts.store(0);
    }
    void TearDown() override {
        set_vi_barrier_timing({});
        set_lag(0);
        glue_switches().no_vi_barrier = false;
    }
    // The lag is the distance from screens_queued_count to vi_counter: a lag of 3 puts them at 100
    // and 103, and three added scan-outs close it.
    static void set_lag(uint64_t lag) {
        screens_queued_count.store(100);
        zrv::shell::vi_counter.store(100 + lag);
    }
    zrv::test::FakeRdpBackEnd back_end;
};

// One record: the count 2, then the two words of the command. The length submitted is 3, since the
// count word belongs to the list.
const uint32_t kList[] = {2, 0xE9000000u, 0};

}  // namespace

// With a lag of 3 a list with content would wait, so the untouched clock shows that the empty one
// returns before the barrier.
TEST_F(WorkQueue, EmptyListQueuesNothingAndDoesNotWait) {
    set_lag(3);
    rdp_vk_submit_commands(kList, 0);
    EXPECT_TRUE(back_end.take_lists().empty());
    EXPECT_EQ(now_calls, 0);
}

// With a lag of 3 and no catching up, 20 yields bring the clock to exactly 20 ms, which is not yet
// past the limit; the 21st ends the wait as an overrun. With one scan-out per yield the counter
// goes from 100 to 103 and the wait ends after 3 yields.
TEST_F(WorkQueue, BarrierWaitsOnlyForALagOfOneToThreeRetraces) {
    struct Case {
        uint64_t lag;
        int catch_up;
        uint64_t waits, overruns;
    };
    const Case cases[] = {
        {0, 0, 0, 0},  // scan-outs up to date
        {3, 0, 1, 1},  // nothing arrives: gives up after 20 ms
        {3, 1, 1, 0},  // the three scan-outs arrive
        {4, 0, 0, 0},  // too far behind to wait for
    };
    for (const Case& c : cases) {
        set_lag(c.lag);
        catch_up_per_yield = c.catch_up;
        yields = 0;
        fake_now = 0;
        // The barrier's counters are global and keep counting from case to case, so only their
        // growth is compared.
        const uint64_t waits = vi_barrier_waits.load();
        const uint64_t overruns = vi_barrier_overruns.load();
        rdp_vk_submit_commands(kList, 3);
        EXPECT_EQ(vi_barrier_waits.load() - waits, c.waits) << c.lag;
        EXPECT_EQ(vi_barrier_overruns.load() - overruns, c.overruns) << c.lag;
        if (c.overruns) {
            EXPECT_EQ(yields, 21) << "until more than 20 ms have passed";
        }
        if (c.catch_up) {
            EXPECT_EQ(yields, 3);
        }
        EXPECT_EQ(back_end.take_lists().size(), 1u) << "the list is queued either way";
    }
    // The same lag made lists wait in the cases above; with the switch set the clock is not even
    // read.
    set_lag(3);
    glue_switches().no_vi_barrier = true;
    now_calls = 0;
    rdp_vk_submit_commands(kList, 3);
    EXPECT_EQ(now_calls, 0) << "switched off";
}

TEST_F(WorkQueue, NothingIsQueuedBeforeTheBackEndRuns) {
    rdp_ready.store(false);
    rdp_vk_submit_commands(kList, 3);
    rdp_vk_queue_scanout(n64os::ViRegisterSnapshot{});
    rdp_vk_queue_capture("x.png", 0x100, 320, 240, 16);
    RdpWorkItem item;
    EXPECT_FALSE(rdp_work_take(item));
    // TearDown does not touch this flag, so the test sets it back itself.
    rdp_ready.store(true);
}

// Each item carries its producer's running number in a field of its kind: a list in its third
// word, a scan-out in the origin, a capture in the address. The lag is 0 here, so the list
// producer is not slowed by the barrier.
TEST_F(WorkQueue, ItemsOfThreeProducersKeepTheirOrder) {
    constexpr uint32_t kPerProducer = 2000;
    std::thread producers[3];
    for (uint32_t p = 0; p < 3; p++) {
        producers[p] = std::thread([p] {
            for (uint32_t i = 0; i < kPerProducer; i++) {
                if (p == 0) {
                    const uint32_t words[3] = {2, 0xE7000000u, i};
                    rdp_vk_submit_commands(words, 3);
                } else if (p == 1) {
                    n64os::ViRegisterSnapshot s{};
                    s.origin = i;
                    rdp_vk_queue_scanout(s);
                } else {
                    rdp_vk_queue_capture("c.png", static_cast<int32_t>(i), 320, 240, 16);
                }
            }
        });
    }
    // Everything is queued before the first take, so scan-outs have had every chance to merge.
    for (std::thread& t : producers) t.join();
    // The next number expected of each kind, indexed by the work kind itself.
    uint32_t next[3] = {0, 0, 0};
    uint64_t last_time = 0;
    uint64_t scanouts = 0;
    RdpWorkItem item;
    while (rdp_work_take(item)) {
        uint32_t seq = 0;
        if (item.kind == kWorkCommandList) seq = item.words[2];
        if (item.kind == kWorkScanout) {
            // Scan-outs still waiting merge into the newest: the retraces left keep their order.
            ASSERT_GE(item.vi_regs.origin, next[kWorkScanout]);
            next[kWorkScanout] = item.vi_regs.origin + 1;
            EXPECT_GE(item.vi_time_us, last_time);
            last_time = item.vi_time_us;
            scanouts++;
            continue;
        }
        if (item.kind == kWorkCapture) {
            seq = static_cast<uint32_t>(item.capture_address);
            EXPECT_EQ(item.file_name, "c.png");
        }
        ASSERT_EQ(seq, next[item.kind]) << "kind " << item.kind;
        next[item.kind]++;
    }
    // This holds for scan-outs despite the gaps: the newest one survives merging, its origin is
    // 1999, and the entry ends at 2000 like the other two.
    EXPECT_EQ(next[0] + next[1] + next[2], 3 * kPerProducer);
    EXPECT_EQ(scanouts + merged_scanouts.load(), kPerProducer) << "every retrace is scanned out or merged";
}

TEST_F(WorkQueue, OriginHistoryKeepsTheThreeNewestWhileTheGateIsOn) {
    rdp_vk_note_origin(0x80100000u);
    EXPECT_TRUE(origin_history.empty()) << "gate off";
    buffer_gate_on.store(true);
    // The origins lose their 0x80000000 bits. The second 0x100000 is already in the history and
    // changes nothing, not even its place; 0x300000 makes three entries, and 0x400000 pushes out
    // 0x100000 as the oldest.
    for (uint32_t o : {0x80100000u, 0x80200000u, 0x80100000u, 0x80300000u, 0x80400000u}) rdp_vk_note_origin(o);
    EXPECT_EQ(origin_history, (std::deque<uint32_t>{0x200000u, 0x300000u, 0x400000u}));
    buffer_gate_on.store(false);
    origin_history.clear();
}

TEST_F(WorkQueue, ScanoutIsQueuedBeforeTheBarrierCountsIt) {
    // A command list held at the barrier by one retrace goes behind that retrace's scan-out.
    set_vi_barrier_timing({[] { return int64_t{0}; }, [] { std::this_thread::yield(); }});  // no time-out
    set_lag(1);
    NullRenderer renderer(nullptr);
    // The clock stands still, so only the new scan-out can release this thread. Were the retrace
    // counted before its scan-out was queued, the list could slip in ahead of it.
    std::thread submitter([] { rdp_vk_submit_commands(kList, 3); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    renderer.update_screen();
    submitter.join();
    RdpWorkItem first, second;
    ASSERT_TRUE(rdp_work_take(first));
    ASSERT_TRUE(rdp_work_take(second));
    EXPECT_EQ(first.kind, kWorkScanout);
    EXPECT_EQ(second.kind, kWorkCommandList);
}

// The seven submissions and the scan-out between them come back as five items: a, b and sync; a;
// the scan-out; a and cut; b.
TEST_F(WorkQueue, ListsQueuedTogetherAreTakenAsOneUpToAFrameEndAScanoutACutRecordOrTheGate) {
    const std::vector<uint32_t> a = {2, 0xE7000000u, 1}, b = {2, 0xE7000000u, 2, 2, 0xE7000000u, 3};
    const std::vector<uint32_t> cut = {4, 0xE4000000u, 0};  // claims four words, holds two
    const std::vector<uint32_t> sync = {2, 0xE9000000u, 0};
    auto submit = [](const std::vector<uint32_t>& w) { rdp_vk_submit_commands(w.data(), w.size()); };
    auto take = [] {
        RdpWorkItem item;
        rdp_work_wait_take(item);
        return item;
    };
    auto joined = [](std::initializer_list<std::vector<uint32_t>> lists) {
        std::vector<uint32_t> all;
        for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
        return all;
    };
    submit(a);
    submit(b);
    submit(sync);
    submit(a);
    rdp_vk_queue_scanout(n64os::ViRegisterSnapshot{});
    submit(a);
    submit(cut);
    submit(b);
    RdpWorkItem item = take();
    EXPECT_EQ(item.kind, kWorkCommandList);
    EXPECT_EQ(item.words, joined({a, b, sync}));
    EXPECT_EQ(take().words, a) << "a frame's end closes the list";
    EXPECT_EQ(take().kind, kWorkScanout);
    EXPECT_EQ(take().words, joined({a, cut})) << "nothing may follow a record that runs past its list";
    EXPECT_EQ(take().words, b);

    buffer_gate_on.store(true);
    submit(a);
    submit(b);
    EXPECT_EQ(take().words, a) << "the gate holds lists one by one";
    EXPECT_EQ(take().words, b);
    buffer_gate_on.store(false);
}

TEST(RdpWake, AFrameEndAScanoutOrACaptureWakesTheRdpThreadAtOnceOtherListsOnlyOnceEnoughWordsWait) {
    const std::vector<uint32_t> state = {2, 0xFC000000u, 0};  // SET_COMBINE: no frame end
    const std::vector<uint32_t> sync = {2, 0xE9000000u, 0};
    const std::vector<uint32_t> sync_third = {2, 0xFC000000u, 0, 0, 2, 0xE9000000u, 0};  // an empty record first
    const std::vector<uint32_t> sync_past_cut = {5, 0xE4000000u, 0, 2, 0xE9000000u};    // the cut swallows it
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<uint32_t> words;
        size_t quiet_before;
        bool wake;
        size_t quiet_after;
    };
    const Case cases[] = {
        {"a scan-out", kWorkScanout, {}, 5000, true, 0},
        {"a capture", kWorkCapture, {}, 100, true, 0},
        {"a list that ends a frame", kWorkCommandList, sync, 0, true, 0},
        {"a frame's end after other records", kWorkCommandList, sync_third, 8000, true, 0},
        {"a list without a frame's end", kWorkCommandList, state, 0, false, 3},
        {"one word short of the bound", kWorkCommandList, state, kQuietListWords - 4, false, kQuietListWords - 1},
        {"the words that reach the bound", kWorkCommandList, state, kQuietListWords - 3, true, 0},
        {"a SYNC_FULL inside a cut record", kWorkCommandList, sync_past_cut, 10, false, 15},
    };
    // The second argument is the number of words already waiting quietly, updated in place. A list
    // of 3 words takes it from 0 to 3, or from 3 below the bound to the bound itself, where the
    // thread is woken and the count returns to 0.
    for (const Case& c : cases) {
        RdpWorkItem item;
        item.kind = c.kind;
        item.words = c.words;
        size_t quiet = c.quiet_before;
        EXPECT_EQ(wakes_rdp_thread(item, quiet), c.wake) << c.what;
        EXPECT_EQ(quiet, c.quiet_after) << c.what;
    }
}
