#pragma once
// Holds a command list back until the scan-outs of the retraces already counted are queued, so a
// frame's commands never overtake the scan-out of an earlier retrace.
#include <atomic>
#include <cstdint>

namespace zrv::video {

extern std::atomic<uint64_t> vi_barrier_waits;
extern std::atomic<uint64_t> vi_barrier_overruns;

// Called on the SP Task Thread before each command list is queued.
void vi_barrier_wait();

// The barrier's clock and its way of giving way; tests replace them (null members restore the
// steady clock and the processor yield).
struct ViBarrierTiming {
    int64_t (*now_ns)() = nullptr;
    void (*yield)() = nullptr;
};
void set_vi_barrier_timing(const ViBarrierTiming& timing);

}  // namespace zrv::video
