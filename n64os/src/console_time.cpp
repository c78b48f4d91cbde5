/*
 * Measures console time as steady_clock's distance from one start point. get_start takes the shift
 * in start_shift_ns off that point on each call, so a shift affects both elapsed time and the time
 * points made from ticks.
 */
#include "n64os/src/console_time.h"

#include <atomic>
#include <thread>

namespace n64os {

namespace {
std::atomic<int64_t> start_shift_ns{0};
}

TimePoint get_start() {
    // Being local to the function, it is set on the first call, even one made during another
    // file's static set-up.
    static const TimePoint start = Clock::now();
    return start - std::chrono::nanoseconds(start_shift_ns.load(std::memory_order_relaxed));
}

namespace {
// Fixes the start time while static data is set up, before anything else can ask for it.
const TimePoint start_at_static_init = get_start();
}  // namespace

void shift_start_time_back(std::chrono::nanoseconds by) { start_shift_ns.fetch_add(by.count()); }

uint64_t time_since_start() {
    auto d = Clock::now() - get_start();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

TimePoint ticks_to_time_point(uint64_t ticks) {
    return get_start() + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ticks_to_ns(ticks)));
}

uint64_t osGetTime() { return ns_to_ticks(time_since_start()); }

// Keeps the low 32 bits, so the count wraps about every 91.6 seconds (2^32 / 46875000).
uint32_t osGetCount() { return static_cast<uint32_t>(osGetTime()); }

void sleep_until(TimePoint t) {
    const auto now = Clock::now();
    if (t <= now) return;
    const auto ahead = std::chrono::ceil<std::chrono::milliseconds>(t - now);
    std::this_thread::sleep_for(ahead);
}

void sleep_milliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace n64os
