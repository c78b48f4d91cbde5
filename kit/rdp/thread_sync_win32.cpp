#include <windows.h>
#include <emmintrin.h>

#include "kit/rdp/thread_sync.h"

namespace rdp {
namespace {

// A holder usually lets go within a few hundred nanoseconds (the ring's lock guards a copy of a few
// words): a thread that finds the lock taken watches it that long before it sleeps.
constexpr int kWatchBeforeSleep = 64;

void sleep_while(std::atomic<uint32_t>& word, uint32_t value) {
    // The system compares the word with `value` and sleeps only while they are equal.
    WaitOnAddress(&word, &value, sizeof(value), INFINITE);
}

}  // namespace

void Mutex::lock_contended() {
    for (int i = 0; i < kWatchBeforeSleep; ++i) {
        _mm_pause();
        uint32_t free = kFree;
        if (state_.load(std::memory_order_relaxed) == kFree &&
            state_.compare_exchange_weak(free, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // From here the lock is marked as having sleepers, so that its holder wakes one on release; taken
    // this way it stays so marked, which at worst costs its next release a needless wake.
    while (state_.exchange(kTakenWithSleepers, std::memory_order_acquire) != kFree) sleep_while(state_, kTakenWithSleepers);
}

void Mutex::wake_one() { WakeByAddressSingle(&state_); }

void CondVar::notify_one() {
    notifications_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) WakeByAddressSingle(&notifications_);
}

void CondVar::notify_all() {
    notifications_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) WakeByAddressAll(&notifications_);
}

void CondVar::wait(std::unique_lock<Mutex>& lock) {
    // Read under the lock: a notifier that changes the awaited state under it and notifies after
    // renews the count after this read, so that the sleep below ends or never begins. A notifier that
    // finds no sleeper counted renewed the count before this thread counted itself, and so before the
    // system compares it: the sleep does not begin either.
    const uint32_t seen = notifications_.load(std::memory_order_relaxed);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    lock.mutex()->unlock();
    sleep_while(notifications_, seen);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    lock.mutex()->lock();
}

}  // namespace rdp
