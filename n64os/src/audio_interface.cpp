/*
 * Passes the game's audio calls to the host's callbacks, testing each for null before use. The
 * rate kept in sample_rate links the calls: ai_set_frequency stores it and ai_get_length subtracts
 * a sixtieth of it.
 */
#include "n64os/src/audio_interface.h"

#include <atomic>

#include "common/game_memory.h"
#include "n64os/src/runtime_callbacks.h"

namespace n64os {

namespace {
std::atomic<uint32_t> sample_rate{kDefaultAudioRate};
constexpr uint32_t kBytesPerFrame = 4;  // stereo, 16-bit
constexpr int64_t kBytesWithoutHost = 100;
}  // namespace

void init_audio() { ai_set_frequency(kDefaultAudioRate); }

void ai_set_frequency(uint32_t rate) {
    if (auto set = audio_callbacks().set_frequency) set(rate);
    sample_rate.store(rate);
}

uint32_t ai_frequency() { return sample_rate.load(); }

void ai_set_next_buffer(uint8_t* rdram, uint32_t buffer, uint32_t size) {
    // An odd last byte is dropped: 7 bytes make 3 samples.
    const uint32_t samples = size / 2;
    const auto queue = audio_callbacks().queue_samples;
    if (samples == 0 || queue == nullptr) return;
    // The samples are 16-bit words as the game wrote them; the host reads them in place.
    queue(reinterpret_cast<int16_t*>(rdram + recomp::mem_offset(buffer)), samples);
}

uint32_t ai_get_length() {
    const auto frames = audio_callbacks().get_frames_remaining;
    const int64_t buffered = frames ? static_cast<int64_t>(frames()) * kBytesPerFrame : kBytesWithoutHost;
    // Signed arithmetic lets the result drop below zero and be clamped: at 48000 with no frames
    // callback, 100 - 800 gives 0.
    const int64_t left = buffered - static_cast<int64_t>(sample_rate.load() / 60);
    return left < 0 ? 0 : static_cast<uint32_t>(left);
}

}  // namespace n64os
