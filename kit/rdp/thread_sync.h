#pragma once
// The lock and the condition variable of the tile pool and the command ring. Natively they are the
// standard ones. The Windows build's standard ones come from its threads library, which sleeps and
// wakes on kernel events: under Wine each such wait or wake is a round trip to the Wine server, and
// a wake-up and back took 300-660 us on a busy machine. The Windows build's own ones sleep on an
// address instead (WaitOnAddress: a futex under Wine, 15-85 us a wake-up as natively).
//
// They are not the system's slim lock either: the command ring takes its lock once a command, about
// 1,800 times a race frame, and under Wine an uncontended acquire and release of the system's lock
// are two calls into its library that cost 46-59 ns together (the release always looks for waiters
// to wake), where one atomic exchange each way costs 13-15 ns. So the lock is a word taken with one
// exchange inline, and only a thread that finds it taken goes to the system to sleep.
#include <condition_variable>
#include <mutex>
#ifdef _WIN32
#include <atomic>
#include <cstdint>
#endif

namespace rdp {

#ifdef _WIN32
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock() {
        uint32_t free = kFree;
        if (!state_.compare_exchange_strong(free, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
            lock_contended();
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kTakenWithSleepers) wake_one();
    }

private:
    friend class CondVar;
    // Free; taken and no thread sleeps on it; taken, and a thread may sleep on it.
    static constexpr uint32_t kFree = 0, kTaken = 1, kTakenWithSleepers = 2;
    void lock_contended();
    void wake_one();
    std::atomic<uint32_t> state_{kFree};
};

class CondVar {
public:
    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    void notify_one();
    void notify_all();
    // May return without a notification, as the standard one may.
    void wait(std::unique_lock<Mutex>& lock);
    template <class Ready>
    void wait(std::unique_lock<Mutex>& lock, Ready ready) {
        while (!ready()) wait(lock);
    }

private:
    // A notification renews the count, so that a waiter that read it before sleeps only while it
    // is unchanged; notifiers wake the system's sleepers only when there are any.
    std::atomic<uint32_t> notifications_{0};
    std::atomic<uint32_t> sleepers_{0};
};
#else
using Mutex = std::mutex;
using CondVar = std::condition_variable;
#endif

}  // namespace rdp
