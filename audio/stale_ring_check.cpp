/*
 * Compares each consumed frame with the word stored for the same index one lap earlier and counts
 * how long an audible match lasts. A run is tallied and logged only when a differing or quiet
 * frame ends it. All state sits in the caller's StaleRingCheck, so frames must arrive in play
 * order.
 */
#include "audio/stale_ring_check.h"

#include <cstdio>
#include <cstdlib>

#include "n64os/src/log_clock.h"

namespace zrv::audio {

namespace {
constexpr uint64_t kLoggedOccurrences = 40;
// Near-silence repeats by nature; only audible audio counts as a replay.
constexpr int kLoudness = 64;
}  // namespace

void check_stale_frame(StaleRingCheck& check, const uint8_t* base, uint32_t frames, uint32_t position,
                       uint32_t word, int left, int right, uint32_t ai_rate) {
    // Another buffer or length makes the stored words meaningless, so a run in progress is dropped
    // uncounted.
    if (base != check.shadow_base || check.shadow.size() != frames) {
        check.shadow_base = base;
        check.shadow.assign(frames, 0);
        check.run = 0;
    }
    if (word == check.shadow[position] && std::abs(left) + std::abs(right) > kLoudness) {
        if (check.run == 0) check.run_start = position;
        check.run += 1;
    } else {
        // A run of 64 frames counts as one occurrence, one of 63 leaves no trace.
        if (check.run >= kStaleRunFrames) {
            check.occurrences += 1;
            check.frames += check.run;
            if (check.occurrences <= kLoggedOccurrences) {
                const double rate = ai_rate == 0 ? 1.0 : static_cast<double>(ai_rate);
                std::printf("[audio %7.2fs] ANEL VELHO: %u quadros (%.0f ms) repetidos da volta anterior (posicao %u)\n",
                            n64os::log_clock_seconds(), check.run, check.run * 1000.0 / rate, check.run_start);
                std::fflush(stdout);
            }
        }
        check.run = 0;
    }
    check.shadow[position] = word;
}

}  // namespace zrv::audio
