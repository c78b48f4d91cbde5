#include "n64os/src/log_clock.h"

#include <atomic>
#include <chrono>

namespace n64os {

namespace {
// Taken during static initialization, so it is the zero point of steady_seconds.
const auto program_start = std::chrono::steady_clock::now();
std::atomic<LogClockSource> clock_source{nullptr};
}  // namespace

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - program_start).count();
}

double log_clock_seconds() {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the source.
    LogClockSource s = clock_source.load(std::memory_order_relaxed);
    return s ? s() : steady_seconds();
}

void set_log_clock_source(LogClockSource source) { clock_source.store(source); }

}  // namespace n64os
