#pragma once
// Device frames from the AI stream, independent of any device: interpolation at the play position,
// gain, soft clip, and the device's channel layout. Consumes AI frames as the play position passes them.
#include <cstdint>

#include "audio/ai_state.h"
#include "audio/resampler.h"

namespace zrv::audio {

// The shared-mode format a device mixes in.
struct MixFormat {
    uint32_t rate = 0;
    uint32_t channels = 0;
    bool is_float = false;  // 32-bit float samples; 16-bit integers otherwise
};

// The device is kept topped up to about 50 ms, never more than its buffer holds.
uint32_t top_up_target(uint32_t device_rate, uint32_t buffer_frames);

// What production keeps between batches (the output thread's own).
struct ProducerState {
    bool in_silence = false;
    uint32_t silence_lines = 0;
    uint64_t silent_frames = 0;  // frames of silence output after the game's first delivery
};

// AI mutex held. Writes `frames` device frames, interleaved, at `out`.
void produce_frames(AiState& ai, const OutputSettings& settings, const MixFormat& format, double step,
                    uint8_t* out, uint32_t frames, ProducerState& producer);

// The interpolated stereo sample at the play position, before gain (exposed for the benchmark and tests).
void interpolate_frame(const AiState& ai, const OutputSettings& settings, float& left, float& right);

}  // namespace zrv::audio
