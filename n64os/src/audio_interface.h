#pragma once
// The audio interface (AI) as the game's console library reaches it, turned into the host's audio
// callbacks: the sample rate, buffers of stereo 16-bit frames, and how much is still to play.
#include <cstdint>

namespace n64os {

constexpr uint32_t kDefaultAudioRate = 48000;

// Back to 48,000 Hz (the host is told too); run by preinit.
void init_audio();
void ai_set_frequency(uint32_t rate);
uint32_t ai_frequency();
// Hands a buffer in game memory (`size` bytes) to the host as size / 2 samples; nothing for less than one.
void ai_set_next_buffer(uint8_t* rdram, uint32_t buffer, uint32_t size);
// Bytes still to play: the host's buffered frames x 4 (or 100 without a frames callback) less one
// retrace's worth at the current rate, never below 0.
uint32_t ai_get_length();

}  // namespace n64os
