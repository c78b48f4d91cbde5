/*
 * Makes the caller wait, yielding the processor between checks, until the count of queued screens
 * reaches the retrace count read on entry. It does not wait at all when the lag is too large, and
 * it stops after 20 ms, counting an overrun.
 */
#include "video/vi_barrier.h"

#include <chrono>
#include <thread>

#include "shell/host_counters.h"
#include "video/glue_switches.h"
#include "video/null_renderer.h"

namespace zrv::video {

std::atomic<uint64_t> vi_barrier_waits{0};
std::atomic<uint64_t> vi_barrier_overruns{0};

namespace {

// A lag of this many retraces or more means the scan-outs are not coming (no Gfx Thread progress):
// waiting would only stall the microcode.
constexpr uint64_t kGiveUpLag = 4;
constexpr int64_t kMaxWaitNs = 20'000'000;

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
void processor_yield() { std::this_thread::yield(); }

ViBarrierTiming timing{steady_now_ns, processor_yield};

}  // namespace

void set_vi_barrier_timing(const ViBarrierTiming& t) {
    timing.now_ns = t.now_ns ? t.now_ns : steady_now_ns;
    timing.yield = t.yield ? t.yield : processor_yield;
}

void vi_barrier_wait() {
    if (glue_switches().no_vi_barrier) return;
    const uint64_t v = zrv::shell::vi_count();
    const uint64_t q = screens_queued();
    // q >= v is tested first because the unsigned v - q would wrap. With v = 10, q = 7 waits,
    // while q = 6 is a lag of 4 and returns.
    if (q >= v || v - q >= kGiveUpLag) return;
    vi_barrier_waits.fetch_add(1, std::memory_order_relaxed);
    const int64_t start = timing.now_ns();
    for (;;) {
        // v stays as read on entry, so retraces counted during the wait do not prolong it.
        if (screens_queued() >= v) return;
        if (timing.now_ns() - start > kMaxWaitNs) {
            vi_barrier_overruns.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        timing.yield();
    }
}

}  // namespace zrv::video
