#include <gtest/gtest.h>

#include "n64os/src/console_time.h"
#include "n64os/src/replacements/event_replacements.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

using namespace n64os;

TEST(ConsoleTime, TickArithmetic) {
    EXPECT_EQ(ns_to_ticks(1'000'000), 46875u);
    EXPECT_EQ(ns_to_ticks(999), 0u);       // below a microsecond counts nothing
    EXPECT_EQ(ns_to_ticks(1'000), 46u);    // 46.875 truncated
    EXPECT_EQ(ticks_to_ns(46875), 1'000'000u);
    EXPECT_EQ(ticks_to_ns(46), 0u);        // whole microseconds only
    EXPECT_EQ(ticks_to_ns(47), 1'000u);
    EXPECT_GT(ns_to_ticks(92'000'000'000ull), 0xFFFFFFFFull);  // the 32-bit count wraps after ~91.6 s
}

TEST(ConsoleTime, CountZeroExtendsAndTimeDoesNotWrap) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        // 50 s of console time: bit 31 of the count is set (2.34e9 ticks).
        shift_start_time_back(std::chrono::seconds(50));
        zrv::test::Call count(mem.rdram());
        count.ctx.r2 = ~0ull;
        count.run(osGetCount_recomp);
        EXPECT_EQ(count.ctx.r2 >> 32, 0u);
        EXPECT_NE(count.ctx.r2 & 0x80000000u, 0u);

        // 100 s: past the 32-bit wrap (4.69e9 ticks). The count is the time's low word.
        shift_start_time_back(std::chrono::seconds(50));
        const uint64_t before = osGetTime();
        const uint32_t low = osGetCount();
        EXPECT_GT(before, 0xFFFFFFFFull);
        EXPECT_LT(low - static_cast<uint32_t>(before), 46875u * 1000);  // within a second of it
        zrv::test::Call time(mem.rdram());
        time.run(osGetTime_recomp);
        EXPECT_GE(time.v0v1(), before);
        EXPECT_EQ(time.ctx.r2, 1u);                                   // high word
        EXPECT_EQ(time.ctx.r3, recomp::sign_extend(static_cast<uint32_t>(time.v0v1())));  // low word, sign-extended
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
