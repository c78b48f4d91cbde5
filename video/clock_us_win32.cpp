// The microsecond clock over QueryPerformanceCounter.
#include "video/clock_us.h"

#include <windows.h>

namespace zrv::video {

int64_t clock_us() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Multiplied in double because the 64-bit integer product would overflow at large counts;
    // 25,000,000 ticks at 10,000,000 a second give 2,500,000.
    return static_cast<int64_t>(static_cast<double>(now.QuadPart) * 1000000.0 / frequency);
}

}  // namespace zrv::video
