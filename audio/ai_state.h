#pragma once
// The host side of the audio interface: the two buffer slots, the play position, the wall-clock model
// that consumes frames when no device does, and the counters of the hand-off. One mutex guards it all.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/stale_ring_check.h"

namespace zrv::audio {

constexpr uint32_t kRateBeforeAnyCall = 32000;
constexpr int kHistoryFrames = 32;

// A buffer in game memory: `frames` words, each the left sample in its high half and the right in its
// low half (both signed).
struct AiBuffer {
    const uint8_t* base = nullptr;
    uint32_t frames = 0;
};

struct AiCounters {
    uint64_t set_next_calls = 0;
    uint64_t refused = 0;           // the AI was full
    uint64_t refused_outside = 0;   // the buffer did not lie in game memory
    uint64_t frames_queued = 0;
    uint64_t status_calls = 0;
    uint64_t stalls = 0;
    double max_stall = 0;  // seconds
    uint64_t advances = 0;
    uint32_t max_advance = 0;  // frames
    uint64_t frames_consumed = 0;
    int32_t peak = 0;
    double sum_squares = 0;
    uint64_t nonzero_frames = 0;
};

struct AiState {
    bool output_open = false;  // the output thread consumes; otherwise the wall-clock model does
    AiBuffer current;
    // Read by the output thread outside the lock to tell a starved device from an idle one.
    std::atomic<bool> current_valid{false};
    uint32_t position = 0;
    double phase = 0;  // 0 <= phase < 1, between the frame at `position` and the next
    AiBuffer next;
    bool next_valid = false;
    std::atomic<uint32_t> ai_rate{kRateBeforeAnyCall};
    int64_t null_clock_ns = 0;
    double null_debt = 0;  // frames owed by the wall-clock model
    float history_left[kHistoryFrames] = {};
    float history_right[kHistoryFrames] = {};
    int history_next = 0;
    double first_delivery = -1;  // log-clock seconds
    double last_delivery = 0;
    double last_status_time = -1;
    uint64_t consumed_at_last_length = 0;
    AiCounters counters;
    StaleRingCheck stale;
    bool capture_active = false;
    bool capture_full_told = false;
    std::vector<int16_t> capture;  // left, right per frame, at the AI rate
};

AiState& ai_state();
std::mutex& ai_mutex();

// Back to the state before any call, the capture armed or not; the clock restarts at now.
void ai_state_reset(bool capture_active);

// Monotonic nanoseconds for the wall-clock model; tests put a clock of their own in.
using NanosecondClock = int64_t (*)();
void set_ai_clock(NanosecondClock clock);
int64_t ai_clock_ns();

// AI mutex held. Consumes the frame at `position` of the current buffer, which must be valid.
void consume_ai_frame(AiState& ai);
// AI mutex held. Consumes what the wall clock says has played since the last advance.
void null_audio_model(AiState& ai);

// Frame i of a buffer as its left and right samples.
inline uint32_t ai_frame_word(const AiBuffer& b, uint32_t i) {
    uint32_t w;
    std::memcpy(&w, b.base + 4 * static_cast<size_t>(i), 4);
    return w;
}
inline int16_t frame_left(uint32_t word) { return static_cast<int16_t>(word >> 16); }
inline int16_t frame_right(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

}  // namespace zrv::audio
