// The AI calls of the game's sound driver and the sample rate the runtime passes on.
#include "audio/ai_interface.h"

#include <algorithm>
#include <cstdio>

#include "audio/ai_state.h"
#include "audio/audio_output.h"
#include "common/game_memory.h"
#include "n64os/src/log_clock.h"
#include "n64os/src/os_call.h"

namespace zrv::audio {

namespace {

constexpr uint32_t kStatusPlaying = 0x40000000u;
constexpr uint32_t kStatusFull = 0xC0000000u;
// The pump runs once per game frame; a longer gap means the game frame was late.
constexpr double kStallSeconds = 0.12;
constexpr uint64_t kLoggedStalls = 30;
// The driver mixes at most this many frames per pump run; a larger advance is heard as a gap.
constexpr uint64_t kMixLimitFrames = 2048;
constexpr uint64_t kLoggedAdvances = 20;

constexpr uint64_t kLoggedOutside = 10;

// A buffer the game can hand over: a cached or uncached address (0x80000000 to 0xBFFFFFFF) whose
// frames all lie in the game memory there is.
bool in_game_memory(uint32_t address, uint32_t offset, uint32_t frames) {
    constexpr uint32_t kSegmentMask = 0xC0000000u, kDirectSegments = 0x80000000u;
    if ((address & kSegmentMask) != kDirectSegments) return false;
    return uint64_t{offset} + uint64_t{frames} * 4 <= recomp::kGameMemoryCommit;
}

void advance_null_model_if_no_output(AiState& ai) {
    if (!ai.output_open) null_audio_model(ai);
}

}  // namespace

void osAiSetNextBuffer(uint8_t* rdram, recomp::CpuContext* ctx) {
    const uint32_t address = n64os::arg_word(rdram, ctx, 0);
    const uint32_t length = n64os::arg_word(rdram, ctx, 1);
    std::lock_guard<std::mutex> lock(ai_mutex());
    AiState& ai = ai_state();
    advance_null_model_if_no_output(ai);
    const double now = n64os::log_clock_seconds();
    ai.counters.set_next_calls += 1;
    if (ai.first_delivery < 0) ai.first_delivery = now;
    ai.last_delivery = now;
    const bool current_valid = ai.current_valid.load(std::memory_order_relaxed);
    if (current_valid && ai.next_valid) {
        ai.counters.refused += 1;
        n64os::return_s32(ctx, -1);
        return;
    }
    const uint32_t frames = length >> 2;
    if (frames == 0) {
        n64os::return_s32(ctx, 0);
        return;
    }
    // The cached (0x80...) and uncached (0xA0...) views of an address are one buffer.
    const uint32_t offset = address & 0x1FFFFFFFu;
    if (!in_game_memory(address, offset, frames)) {
        // The output would read past game memory: the buffer is refused as one that finds the AI full is.
        if (ai.counters.refused_outside++ < kLoggedOutside) {
            std::printf("[audio %7.2fs] osAiSetNextBuffer recusado: 0x%08X + %u bytes fora da memoria do jogo\n", now,
                        address, length);
            std::fflush(stdout);
        }
        n64os::return_s32(ctx, -1);
        return;
    }
    const AiBuffer buffer{rdram + offset, frames};
    ai.counters.frames_queued += frames;
    if (current_valid) {
        ai.next = buffer;
        ai.next_valid = true;
    } else {
        ai.current = buffer;
        ai.current_valid.store(true, std::memory_order_relaxed);
        ai.position = 0;
        ai.phase = 0;
        ai.null_clock_ns = ai_clock_ns();
        ai.null_debt = 0;
    }
    n64os::return_s32(ctx, 0);
}

void osAiGetStatus(uint8_t*, recomp::CpuContext* ctx) {
    std::lock_guard<std::mutex> lock(ai_mutex());
    AiState& ai = ai_state();
    advance_null_model_if_no_output(ai);
    const double now = n64os::log_clock_seconds();
    AiCounters& c = ai.counters;
    c.status_calls += 1;
    if (ai.last_status_time >= 0) {
        const double gap = now - ai.last_status_time;
        c.max_stall = std::max(c.max_stall, gap);
        if (gap > kStallSeconds) {
            c.stalls += 1;
            if (c.stalls <= kLoggedStalls) {
                std::printf("[audio %7.2fs] bomba de audio do jogo parada por %.0f ms (quadro do jogo atrasado)\n", now,
                            gap * 1000.0);
                std::fflush(stdout);
            }
        }
    }
    ai.last_status_time = now;
    uint32_t status = 0;
    if (ai.current_valid.load(std::memory_order_relaxed)) status = ai.next_valid ? kStatusFull : kStatusPlaying;
    n64os::return_u32_sign_extended(ctx, status);
}

void osAiGetLength(uint8_t*, recomp::CpuContext* ctx) {
    std::lock_guard<std::mutex> lock(ai_mutex());
    AiState& ai = ai_state();
    advance_null_model_if_no_output(ai);
    AiCounters& c = ai.counters;
    const uint64_t advance = c.frames_consumed - ai.consumed_at_last_length;
    ai.consumed_at_last_length = c.frames_consumed;
    c.max_advance = std::max(c.max_advance, static_cast<uint32_t>(advance));
    if (advance > kMixLimitFrames) {
        c.advances += 1;
        if (c.advances <= kLoggedAdvances) {
            const uint32_t rate = ai.ai_rate.load(std::memory_order_relaxed);
            std::printf("[audio %7.2fs] a AI andou %llu quadros (%.0f ms) entre duas leituras: acima do limite de "
                        "mistura do jogo (2048)\n",
                        n64os::log_clock_seconds(), static_cast<unsigned long long>(advance),
                        advance * 1000.0 / (rate == 0 ? 1.0 : rate));
            std::fflush(stdout);
        }
    }
    uint32_t length = 0;
    if (ai.current_valid.load(std::memory_order_relaxed)) length = (ai.current.frames - ai.position) * 4;
    n64os::return_s32(ctx, static_cast<int32_t>(length));
}

void audio_set_frequency(uint32_t rate) {
    std::lock_guard<std::mutex> lock(ai_mutex());
    AiState& ai = ai_state();
    advance_null_model_if_no_output(ai);
    const uint32_t effective = rate == 0 ? kRateBeforeAnyCall : rate;
    ai.ai_rate.store(effective);
    std::printf("[audio %7.2fs] frequencia = %u Hz\n", n64os::log_clock_seconds(), effective);
    std::fflush(stdout);
}

}  // namespace zrv::audio
