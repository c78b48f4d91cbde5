#pragma once
// Device frames from the AI stream, independent of any device: interpolation at the play position,
// gain, soft clip, and the device's channel layout. Consumes AI frames as the play position passes them.
#include <cstdint>

#include "audio/ai_state.h"
#include "audio/resampler.h"

namespace zrv::audio {

// The samples a device takes, little-endian: 16-bit integers, 24-bit integers packed in 3 bytes,
// 24 significant bits at the top of a 32-bit integer, 32-bit integers, 32-bit floats.
enum class SampleFormat : uint8_t { Int16, Int24, Int24In32, Int32, Float32 };

// The shared-mode format a device mixes in.
struct MixFormat {
    uint32_t rate = 0;
    uint32_t channels = 0;
    SampleFormat sample = SampleFormat::Int16;
};

// The sample format of a wave format: its tag (1 integer PCM, 3 float, 0xFFFE extensible, whose
// sub-format's first word then tells), its bits per sample and its valid bits (0: all of them).
// False for what the output cannot write (8-bit, 64-bit float, other tags).
bool sample_format_of(uint16_t tag, uint32_t sub_format, uint16_t bits, uint16_t valid_bits, SampleFormat& out);
uint32_t sample_bytes(SampleFormat format);
// As the device line of the log names it.
const char* sample_format_name(SampleFormat format);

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
