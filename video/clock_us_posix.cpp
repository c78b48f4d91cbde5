// The microsecond clock over the monotonic clock, which stands for the performance counter here.
#include "video/clock_us.h"

#include <time.h>

namespace zrv::video {

int64_t clock_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace zrv::video
