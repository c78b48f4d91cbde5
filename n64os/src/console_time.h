#pragma once
// Console time: the CPU count register (46.875 MHz) derived from the host's monotonic clock, measured
// from one start time fixed before the program's entry function runs. The start time also anchors
// the VI Thread's retrace schedule.
#include <chrono>
#include <cstdint>

namespace n64os {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

constexpr uint64_t kCountHz = 46875000;

TimePoint get_start();
// Moves the start time back, so that console time reads as if the program had run that much longer
// (tests reach large counts without waiting). Not for use once event or timer threads run.
void shift_start_time_back(std::chrono::nanoseconds by);
// Nanoseconds since the start time.
uint64_t time_since_start();

// Tick arithmetic, in integers as the console's library rounds: ((ns / 1000) * 46875) / 1000 and back.
constexpr uint64_t ns_to_ticks(uint64_t ns) { return ((ns / 1000) * 46875) / 1000; }
constexpr uint64_t ticks_to_ns(uint64_t ticks) { return ((ticks * 1000) / 46875) * 1000; }
TimePoint ticks_to_time_point(uint64_t ticks);

uint32_t osGetCount();
uint64_t osGetTime();

// Sleeps until the time point in whole milliseconds (a remainder is taken up to the next millisecond);
// returns at once when it is not ahead.
void sleep_until(TimePoint t);
void sleep_milliseconds(uint32_t ms);

}  // namespace n64os
