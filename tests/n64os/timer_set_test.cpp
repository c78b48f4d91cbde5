/*
 * Checks a set of armed timers that hands them back by due value and, where those are equal, by
 * address. A timer is identified by its address, so arming it again replaces its entry, and
 * removing it leaves others with the same due value alone.
 */
#include <gtest/gtest.h>

#include "n64os/src/timer_set.h"

using n64os::ArmedTimer;
using n64os::TimerSet;

TEST(TimerSet, FiresByDueValueThenByAddress) {
    TimerSet set;
    // The three timers due at 500 go in out of address order, so insertion order cannot give the
    // expected result.
    set.insert(0x80100040u, 500);
    set.insert(0x80100020u, 500);
    set.insert(0x80100060u, 100);
    set.insert(0x80100000u, 500);
    const ArmedTimer expected[] = {{100, 0x80100060u}, {500, 0x80100000u}, {500, 0x80100020u}, {500, 0x80100040u}};
    for (const ArmedTimer& e : expected) {
        auto t = set.pop_first();
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(*t, e);
    }
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.pop_first().has_value());
}

TEST(TimerSet, RearmingReplacesTheOldEntry) {
    TimerSet set;
    set.insert(0x80100000u, 900);
    set.insert(0x80100020u, 500);
    set.insert(0x80100000u, 100);  // re-armed earlier while still armed
    // Two entries, not three: the one due at 900 went away when the same address was armed for
    // 100.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.pop_first(), (ArmedTimer{100, 0x80100000u}));
    EXPECT_EQ(set.pop_first(), (ArmedTimer{500, 0x80100020u}));
    EXPECT_TRUE(set.empty());
}

TEST(TimerSet, RemoveTakesOnlyThatTimer) {
    TimerSet set;
    set.insert(0x80100000u, 100);
    set.insert(0x80100020u, 100);
    EXPECT_TRUE(set.remove(0x80100000u));
    // A second removal finds nothing and says so, as does removing an address that was never
    // armed.
    EXPECT_FALSE(set.remove(0x80100000u));
    EXPECT_FALSE(set.remove(0x80100040u));
    EXPECT_EQ(set.pop_first(), (ArmedTimer{100, 0x80100020u}));
    EXPECT_TRUE(set.empty());
}
