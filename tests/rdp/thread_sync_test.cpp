// The lock and condition variable of the tile pool and the command ring (thread_sync.h): the lock
// keeps other threads out while they queue on it, and a notification reaches a thread asleep on the
// condition, one at a time and all at once. A lost wake-up hangs here until the test's time-out.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kit/rdp/thread_sync.h"

namespace {

TEST(RdpThreadSync, LockKeepsEveryOtherThreadOutWhileItIsHeld) {
    rdp::Mutex mutex;
    uint64_t counter = 0;  // plain: a lost exclusion shows as a lost increment
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard lock(mutex);
                const uint64_t before = counter;
                // Held a little while, so that the others find it taken and sleep on it.
                for (volatile int spin = 0; spin < (i % 64 == 0 ? 2000 : 10); ++spin) {
                }
                counter = before + 1;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, uint64_t{kThreads} * kRounds);
}

TEST(RdpThreadSync, NotificationWakesTheSleeperOfEachHandOffAndAllAtOnce) {
    rdp::Mutex mutex;
    rdp::CondVar turn_changed;
    int turn = 0;  // whose turn: 0 or 1, under the lock
    constexpr int kHandOffs = 2000;
    auto player = [&](int me) {
        for (int i = 0; i < kHandOffs; ++i) {
            std::unique_lock lock(mutex);
            turn_changed.wait(lock, [&] { return turn == me; });
            turn = 1 - me;
            turn_changed.notify_one();
        }
    };
    std::thread other(player, 1);
    player(0);
    other.join();

    bool go = false;
    int woken = 0;
    std::vector<std::thread> waiters;
    for (int t = 0; t < 3; ++t)
        waiters.emplace_back([&] {
            std::unique_lock lock(mutex);
            turn_changed.wait(lock, [&] { return go; });
            ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely asleep by now
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    turn_changed.notify_all();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
}

}  // namespace
