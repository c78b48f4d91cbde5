#pragma once
// The microsecond clock of the video output: every VI time stamped on a scan-out and every time the
// presenter schedules by is read from it.
#include <cstdint>

namespace zrv::video {

// Microseconds on the performance counter: counter x 1,000,000 / frequency, in double precision,
// truncated. The frequency is read once, on first use.
int64_t clock_us();

}  // namespace zrv::video
