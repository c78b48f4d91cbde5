/*
 * Fills device buffers with sound resampled from the AI stream. For each device frame,
 * produce_frames interpolates at the current phase, applies gain and soft clip, advances the phase
 * by AI rate over device rate, consumes the AI frames passed and writes the result in the device's
 * sample format. Interpolation only peeks at the queued buffers and the history; consume_ai_frame
 * alone moves the position. The caller holds the AI mutex throughout, since the game's calls
 * change the same slots.
 */
#include "audio/frame_producer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "n64os/src/log_clock.h"

namespace zrv::audio {

namespace {

// The device is kept about 50 ms ahead: more adds delay, less leaves a late thread little margin.
constexpr double kTopUpSeconds = 0.05;
constexpr uint32_t kLoggedSilences = 30;

// Frames position + k for k = 0 .. count-1: the current buffer, then the next one, then the last
// frame read again.
void read_ahead(const AiState& ai, int count, float* left, float* right) {
    uint32_t index = ai.position;
    const AiBuffer* buffer = &ai.current;
    bool in_next = false;
    float l = 0, r = 0;
    for (int k = 0; k < count; ++k) {
        // With 100 frames in the current buffer and position 98, k = 0 and 1 read frames 98 and
        // 99, then index 100 becomes frame 0 of the next buffer. in_next lets this switch happen
        // once, as there is no third buffer.
        if (index >= buffer->frames && !in_next && ai.next_valid) {
            index -= buffer->frames;
            buffer = &ai.next;
            in_next = true;
        }
        // Past the end l and r keep their last values, which repeats the final frame instead of
        // dropping abruptly to zero.
        if (index < buffer->frames) {
            const uint32_t w = ai_frame_word(*buffer, index);
            l = frame_left(w);
            r = frame_right(w);
        }
        left[k] = l;
        right[k] = r;
        ++index;
    }
}

// The product is taken in double because a float cannot hold 2147483647 exactly.
int32_t scaled(float v, double full_scale) { return static_cast<int32_t>(std::lrint(v * full_scale)); }

// One sample at `at` in the device's format; the soft clip keeps |v| below 1, so none overflows.
void write_sample(uint8_t* at, SampleFormat format, float v) {
    switch (format) {
    case SampleFormat::Int16: {
        const auto x = static_cast<int16_t>(std::lrintf(v * 32767.0f));
        std::memcpy(at, &x, 2);
        break;
    }
    case SampleFormat::Int24: {
        // Packed in three bytes, lowest first. For v = -0.5 the value is 0xFFC00000, stored as 00
        // 00 C0; the dropped top byte only repeats the sign.
        const uint32_t x = static_cast<uint32_t>(scaled(v, 8388607.0));
        at[0] = static_cast<uint8_t>(x);
        at[1] = static_cast<uint8_t>(x >> 8);
        at[2] = static_cast<uint8_t>(x >> 16);
        break;
    }
    case SampleFormat::Int24In32: {
        // The 24 bits sit at the top of the 32-bit word with the low byte zero. Shifting as
        // unsigned keeps the bits of negative samples well defined.
        const uint32_t x = static_cast<uint32_t>(scaled(v, 8388607.0)) << 8;
        std::memcpy(at, &x, 4);
        break;
    }
    case SampleFormat::Int32: {
        const int32_t x = scaled(v, 2147483647.0);
        std::memcpy(at, &x, 4);
        break;
    }
    case SampleFormat::Float32:
        std::memcpy(at, &v, 4);
        break;
    }
}

// Left in channel 0, right in channel 1 when there is one, silence in the others.
void write_frame(uint8_t* out, uint32_t i, const MixFormat& format, float left, float right) {
    const uint32_t bytes = sample_bytes(format.sample);
    uint8_t* frame = out + static_cast<size_t>(i) * format.channels * bytes;
    write_sample(frame, format.sample, left);
    if (format.channels >= 2) write_sample(frame + bytes, format.sample, right);
    // All-zero bytes mean silence in every one of the five formats, so one memset serves them all.
    if (format.channels > 2) std::memset(frame + 2 * bytes, 0, (format.channels - 2) * bytes);
}

}  // namespace

// Maps a wave format description to a sample format; false leaves out untouched. An extensible tag
// defers to sub_format: 0xFFFE with sub_format 1, 32 bits and 24 valid bits gives Int24In32.
bool sample_format_of(uint16_t tag, uint32_t sub_format, uint16_t bits, uint16_t valid_bits, SampleFormat& out) {
    constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
    const uint32_t kind = tag == kTagExtensible ? sub_format : tag;
    // A missing or impossible valid-bit count means the whole container is used, so 32 bits with 0
    // valid become Int32.
    if (valid_bits == 0 || valid_bits > bits) valid_bits = bits;
    if (kind == kTagFloat) {
        if (bits != 32) return false;
        out = SampleFormat::Float32;
        return true;
    }
    if (kind != kTagPcm) return false;
    switch (bits) {
    case 16: out = SampleFormat::Int16; return true;
    case 24: out = SampleFormat::Int24; return true;
    case 32: out = valid_bits <= 24 ? SampleFormat::Int24In32 : SampleFormat::Int32; return true;
    default: return false;
    }
}

uint32_t sample_bytes(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16: return 2;
    case SampleFormat::Int24: return 3;
    default: return 4;
    }
}

const char* sample_format_name(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16: return "int16";
    case SampleFormat::Int24: return "int24";
    case SampleFormat::Int24In32: return "int24 em 32 bits";
    case SampleFormat::Int32: return "int32";
    case SampleFormat::Float32: return "float32";
    }
    return "?";
}

// At 48000 Hz the target is 2400 frames; a device buffer of 1056 caps it at 1056, so the top-up
// never asks for more than the buffer holds.
uint32_t top_up_target(uint32_t device_rate, uint32_t buffer_frames) {
    const auto target = static_cast<uint32_t>(device_rate * kTopUpSeconds);
    return target < buffer_frames ? target : buffer_frames;
}

// Needs a valid current buffer. The result is still on the 16-bit sample scale and can overshoot
// it with the sinc; produce_frames scales and clips it.
void interpolate_frame(const AiState& ai, const OutputSettings& settings, float& left, float& right) {
    if (settings.use_sinc) {
        float x_left[kForwardTaps], x_right[kForwardTaps];
        read_ahead(ai, kForwardTaps, x_left, x_right);
        // The phase selects one row of kSincTaps coefficients: the first kPastTaps weigh history,
        // the rest weigh frames from position onward.
        const float* taps = settings.sinc_table.data() + static_cast<size_t>(sinc_row(ai.phase)) * kSincTaps;
        float sum_left = 0, sum_right = 0;
        // The 15 most recently consumed frames, oldest first.
        for (int t = 0; t < kPastTaps; ++t) {
            // Adding kHistoryFrames keeps the index from going negative before the modulo. With
            // history_next = 3, t = 0 reads slot 20 and t = 14 reads slot 2, the newest.
            const int h = (ai.history_next + kHistoryFrames - kPastTaps + t) % kHistoryFrames;
            sum_left += taps[t] * ai.history_left[h];
            sum_right += taps[t] * ai.history_right[h];
        }
        for (int t = 0; t < kForwardTaps; ++t) {
            sum_left += taps[kPastTaps + t] * x_left[t];
            sum_right += taps[kPastTaps + t] * x_right[t];
        }
        left = sum_left;
        right = sum_right;
        return;
    }
    float x_left[2], x_right[2];
    read_ahead(ai, 2, x_left, x_right);
    // Past both buffers the frame itself stands in for the next one.
    const float p = static_cast<float>(ai.phase);
    // At phase 0.25 the output is 0.75 of the frame at position plus 0.25 of the one after it.
    left = (1 - p) * x_left[0] + p * x_left[1];
    right = (1 - p) * x_right[0] + p * x_right[1];
}

void produce_frames(AiState& ai, const OutputSettings& settings, const MixFormat& format, double step,
                    uint8_t* out, uint32_t frames, ProducerState& producer) {
    // Brings 16-bit samples to the range -1 to 1, with the gain folded into the same
    // multiplication.
    const float scale = (1.0f / 32768.0f) * settings.gain;
    for (uint32_t i = 0; i < frames; ++i) {
        float left = 0, right = 0;
        if (!ai.current_valid.load(std::memory_order_relaxed)) {
            // Silence before the game's first delivery is expected and is neither counted nor
            // logged.
            if (ai.first_delivery >= 0) {
                producer.silent_frames += 1;
                // in_silence limits the log to one line per gap, while silent_frames still counts
                // each frame.
                if (!producer.in_silence) {
                    producer.in_silence = true;
                    if (producer.silence_lines++ < kLoggedSilences) {
                        std::printf("[audio %7.2fs] AI sem dados: silencio ate o jogo enfileirar mais audio\n",
                                    n64os::log_clock_seconds());
                        std::fflush(stdout);
                    }
                }
            }
        } else {
            producer.in_silence = false;
            interpolate_frame(ai, settings, left, right);
            left = soft_clip(left * scale);
            right = soft_clip(right * scale);
            ai.phase += step;
            // At 32000 Hz into 48000 Hz the step is about 0.667, so phases run 0, 0.667, then
            // 1.333, which consumes one frame and leaves 0.333. A step above 1 can consume several
            // frames at once. The validity test stops the loop when both slots run dry; the next
            // delivery then restarts the phase at 0.
            while (ai.phase >= 1 && ai.current_valid.load(std::memory_order_relaxed)) {
                ai.phase -= 1;
                consume_ai_frame(ai);
            }
        }
        // Written in the silent case too, so that each requested frame of the device buffer gets
        // defined content.
        write_frame(out, i, format, left, right);
    }
}

}  // namespace zrv::audio
