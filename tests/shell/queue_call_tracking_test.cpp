/*
 * Checks the record kept of each thread's queue calls and the report that lists it. A thread
 * entering a call takes a slot, which holds the queue, the flags and whether the thread is still
 * inside; leaving the call adds to its count. The report prints a line per slot, with the blocked
 * time for threads inside a call and the number of calls since the previous report. Slots and
 * counts are process-wide, so each test runs in a child, and the report is parsed from its output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "shell/queue_call_tracking.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/shell/shell_test_util.h"

using zrv::test::Call;

namespace {

constexpr uint32_t kQueue = 0x80300000u;

std::vector<std::string> report_lines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : zrv::test::split_lines(output)) {
        // Slot lines have three spaces before the t. The header line, "[blk] threads", has one and
        // is skipped.
        if (line.rfind("[blk]   t", 0) == 0) lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(QueueCallTracking, SeventyThreadsFillSixtyFourSlotsTheLastShared) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        // One after another, so the slots are taken in a known order; host threads' sends go to the
        // external queue and return at once.
        for (int i = 0; i < 70; i++) {
            // Each thread uses a queue of its own, 0x20 apart. The last has i = 69, and 69 * 0x20
            // is 0x8A0, which gives the address 803008A0 expected in slot 63.
            std::thread([&] { Call(mem.rdram()).arg(kQueue + 0x20u * static_cast<uint32_t>(i)).arg(i).arg(0).run(zrv::shell::osSendMesg); })
                .join();
        }
        zrv::shell::blocked_threads_report();
        zrv::shell::blocked_threads_report();
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    ASSERT_EQ(r.exit_code, 0) << out;
    EXPECT_NE(out.find("[blk] threads do jogo com chamadas de fila (64):\n"), std::string::npos) << out;
    const auto lines = report_lines(out);
    // Two reports of 64 slots each. The first shows the calls made so far as new, the second shows
    // none.
    ASSERT_EQ(lines.size(), 128u) << out;
    std::set<std::string> tags;
    // Column 13 lies past the slot number, which ends at column 10. The number would make any two
    // lines differ, so the comparison has to start after it.
    for (int i = 0; i < 64; i++) tags.insert(lines[static_cast<size_t>(i)].substr(13, 12));
    EXPECT_EQ(tags.size(), 64u) << "every slot has a thread tag of its own";
    EXPECT_NE(lines[0].find(" (fora) q=80300000 flags=0  chamadas=1 (+1)"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("[blk]   t00 tid=", 0), 0u) << lines[0];
    // Slot 63: the 64th to 70th threads; its queue is the last caller's.
    EXPECT_NE(lines[63].find("t63 tid="), std::string::npos);
    // 63 threads fill slots 0 to 62, and the remaining 7 share the last one, so its count is 7.
    EXPECT_NE(lines[63].find(" (fora) q=803008A0 flags=0  chamadas=7 (+7)"), std::string::npos) << lines[63];
    // No activity between two reports: every slot shows (+0).
    for (size_t i = 64; i < 128; i++) EXPECT_NE(lines[i].find(" (+0)"), std::string::npos) << lines[i];
}

TEST(QueueCallTracking, AThreadInsideACallIsShownWithItsQueueAndBlockedTime) {
    auto r = zrv::test::run_in_child([] {
        std::atomic<int> step{0};
        std::thread waiting([&] {
            // Enter and leave are called directly, so the thread counts as blocked for as long as
            // the test likes, without a real queue to wait on.
            zrv::shell::queue_call_enter(zrv::shell::kQueueCallReceiving, 0x800AAA28u, 1);
            // step keeps the two threads in order: 1 means inside the call, 2 lets it leave, 3
            // means it has left. Without the wait for 3, the second report could still find the
            // thread inside.
            step = 1;
            while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            zrv::shell::queue_call_leave();
            step = 3;
        });
        while (step != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        zrv::shell::blocked_threads_report();
        step = 2;
        while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        zrv::shell::blocked_threads_report();
        waiting.join();
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    ASSERT_EQ(r.exit_code, 0) << out;
    const auto lines = report_lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    const auto blocked_at = lines[0].find(" RECV q=800AAA28 flags=1 bloqueado ha ");
    ASSERT_NE(blocked_at, std::string::npos) << lines[0];
    const double seconds = std::stod(lines[0].substr(blocked_at + std::string(" RECV q=800AAA28 flags=1 bloqueado ha ").size()));
    // The sleep was 300 ms. The lower bound leaves some slack for clock differences, and the upper
    // one is wide so that a busy machine still passes.
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 30.0);
    // A call is counted on leaving: 0 while the thread is inside, 1 in the second report. The
    // queue and flags of the finished call stay visible.
    EXPECT_NE(lines[0].find("s  chamadas=0 (+0)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" (fora) q=800AAA28 flags=1  chamadas=1 (+1)"), std::string::npos) << lines[1];
}

TEST(QueueCallTracking, ASkippedReceiveReturnsZeroAndRecordsNothing) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        // Skips a single receive and is cleared by it. The receive below asks to block, so it
        // returns promptly just because of this flag.
        zrv::shell::skip_next_receive = 1;
        Call call(mem.rdram());
        call.ctx.r2 = 0x55;
        call.arg(kQueue).arg(0).arg(1).run(zrv::shell::osRecvMesg);
        if (call.ctx.r2 != 0 || zrv::shell::skip_next_receive != 0) return 3;
        // No slot was taken either, so a skipped call can't appear in the report.
        if (zrv::shell::queue_call_threads.load() != 0) return 4;
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
}
