/*
 * Owns the single AiState with its mutex and moves playback forward one frame at a time. Both
 * consumers, the wall-clock model here and the output thread's frame producer, go through
 * consume_ai_frame, so history, counters, capture and slot promotion behave the same for either.
 * The wall-clock model turns elapsed time into owed frames and pays them from the queued buffers.
 * Callers hold ai_mutex around the consuming calls.
 */
#include "audio/ai_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "audio/wav_file.h"

namespace zrv::audio {

namespace {

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<NanosecondClock> clock_source{&steady_ns};

AiState& make_state() {
    // Never destroyed: the output thread and late game calls may still reach it while statics go.
    static AiState* state = [] {
        auto* s = new AiState;
        s->null_clock_ns = steady_ns();
        return s;
    }();
    return *state;
}

// The wall-clock model's clock starts with the program, before any game call.
[[maybe_unused]] const bool audio_output_statics_init = (make_state(), true);

}  // namespace

AiState& ai_state() { return make_state(); }

std::mutex& ai_mutex() {
    // Leaked for the same reason as the state: a late caller must still find a live mutex while
    // statics are destroyed.
    static std::mutex* m = new std::mutex;
    return *m;
}

// A null clock restores steady_ns. null_clock_ns keeps its stamp from the old clock, so call
// ai_state_reset afterwards to avoid subtracting times of two epochs.
void set_ai_clock(NanosecondClock clock) { clock_source.store(clock ? clock : &steady_ns); }
int64_t ai_clock_ns() { return clock_source.load()(); }

// Resets field by field because the atomics make AiState non-assignable. It takes no lock itself.
void ai_state_reset(bool capture_active) {
    AiState& ai = ai_state();
    ai.output_open = false;
    ai.current = {};
    ai.current_valid.store(false, std::memory_order_relaxed);
    ai.position = 0;
    ai.phase = 0;
    ai.next = {};
    ai.next_valid = false;
    ai.ai_rate.store(kRateBeforeAnyCall);
    ai.null_clock_ns = ai_clock_ns();
    ai.null_debt = 0;
    for (int i = 0; i < kHistoryFrames; ++i) ai.history_left[i] = ai.history_right[i] = 0;
    ai.history_next = 0;
    // Log times start near 0, so -1 marks "not yet".
    ai.first_delivery = -1;
    ai.last_delivery = 0;
    ai.last_status_time = -1;
    ai.consumed_at_last_length = 0;
    ai.counters = {};
    ai.stale = {};
    ai.capture_active = capture_active;
    ai.capture_full_told = false;
    ai.capture = {};
}

void consume_ai_frame(AiState& ai) {
    const uint32_t word = ai_frame_word(ai.current, ai.position);
    const int left = frame_left(word);
    const int right = frame_right(word);
    ai.history_left[ai.history_next] = static_cast<float>(left);
    ai.history_right[ai.history_next] = static_cast<float>(right);
    // history_next is the slot written next, which makes it the oldest frame in the ring; after
    // slot 31 it returns to 0.
    ai.history_next = (ai.history_next + 1) % kHistoryFrames;

    check_stale_frame(ai.stale, ai.current.base, ai.current.frames, ai.position, word, left, right,
                      ai.ai_rate.load(std::memory_order_relaxed));

    AiCounters& c = ai.counters;
    // The samples are widened to int, so the magnitude of -32768 is 32768 and not an overflow.
    c.peak = std::max({c.peak, std::abs(left), std::abs(right)});
    c.sum_squares += static_cast<double>(left) * left + static_cast<double>(right) * right;
    if (left != 0 || right != 0) c.nonzero_frames += 1;
    c.frames_consumed += 1;

    if (ai.capture_active) {
        if (capture_has_room(ai.capture.size())) {
            ai.capture.push_back(static_cast<int16_t>(left));
            ai.capture.push_back(static_cast<int16_t>(right));
        } else if (!ai.capture_full_told) {
            ai.capture_full_told = true;
            std::printf("[audio] captura WAV chegou ao limite de 4 GiB do formato: o resto nao sera gravado\n");
            std::fflush(stdout);
        }
    }

    ai.position += 1;
    // Promotion happens within the same call, so the caller's next frame comes from the new buffer
    // without a gap. The phase is left alone, which keeps the resampling continuous across the
    // boundary.
    if (ai.position >= ai.current.frames) {
        ai.position = 0;
        if (ai.next_valid) {
            ai.current = ai.next;
            ai.next_valid = false;
        } else {
            ai.current_valid.store(false, std::memory_order_relaxed);
        }
    }
}

// Example: at 32000 Hz, 10 ms add 320 frames of debt. The fraction below one frame stays in
// null_debt, so frequent short calls lose no time.
void null_audio_model(AiState& ai) {
    const int64_t now = ai_clock_ns();
    ai.null_debt += static_cast<double>(ai.ai_rate.load(std::memory_order_relaxed)) *
                    static_cast<double>(now - ai.null_clock_ns) / 1e9;
    ai.null_clock_ns = now;
    while (ai.null_debt >= 1 && ai.current_valid.load(std::memory_order_relaxed)) {
        ai.null_debt -= 1;
        consume_ai_frame(ai);
    }
    // Time that passes with nothing queued is not owed later.
    if (!ai.current_valid.load(std::memory_order_relaxed)) ai.null_debt = 0;
}

}  // namespace zrv::audio
