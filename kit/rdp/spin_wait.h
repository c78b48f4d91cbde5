#pragma once
// Watching for a condition a short while before sleeping on it. Waking a sleeping thread is a system
// call for the waker and a trip through the scheduler for the sleeper (in a virtual machine, through
// the host as well): tens of microseconds, more than a small batch or a small frame takes to draw.
// A thread that expects the condition soon watches for it first and sleeps only once the watch is
// over, and then its waker, finding nobody asleep, makes no system call either.
#include <emmintrin.h>

#include <chrono>

namespace rdp {

// How long a thread watches before it sleeps.
constexpr auto kSpinWatch = std::chrono::microseconds(200);

// Spins until `ready` holds or the watch is over; whether it holds.
template <class Ready>
bool spin_until(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + kSpinWatch;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= end) return ready();
    }
}

}  // namespace rdp
