#include "audio/frame_producer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "n64os/src/log_clock.h"

namespace zrv::audio {

namespace {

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
        if (index >= buffer->frames && !in_next && ai.next_valid) {
            index -= buffer->frames;
            buffer = &ai.next;
            in_next = true;
        }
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

template <typename Sample>
void write_frame(uint8_t* out, uint32_t i, uint32_t channels, float left, float right) {
    Sample samples[2];
    if constexpr (sizeof(Sample) == 4) {
        samples[0] = left;
        samples[1] = right;
    } else {
        samples[0] = static_cast<Sample>(std::lrintf(left * 32767.0f));
        samples[1] = static_cast<Sample>(std::lrintf(right * 32767.0f));
    }
    Sample* frame = reinterpret_cast<Sample*>(out) + static_cast<size_t>(i) * channels;
    frame[0] = samples[0];
    if (channels >= 2) frame[1] = samples[1];
    for (uint32_t c = 2; c < channels; ++c) frame[c] = 0;
}

}  // namespace

uint32_t top_up_target(uint32_t device_rate, uint32_t buffer_frames) {
    const auto target = static_cast<uint32_t>(device_rate * kTopUpSeconds);
    return target < buffer_frames ? target : buffer_frames;
}

void interpolate_frame(const AiState& ai, const OutputSettings& settings, float& left, float& right) {
    if (settings.use_sinc) {
        float x_left[kForwardTaps], x_right[kForwardTaps];
        read_ahead(ai, kForwardTaps, x_left, x_right);
        const float* taps = settings.sinc_table.data() + static_cast<size_t>(sinc_row(ai.phase)) * kSincTaps;
        float sum_left = 0, sum_right = 0;
        // The 15 most recently consumed frames, oldest first.
        for (int t = 0; t < kPastTaps; ++t) {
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
    left = (1 - p) * x_left[0] + p * x_left[1];
    right = (1 - p) * x_right[0] + p * x_right[1];
}

void produce_frames(AiState& ai, const OutputSettings& settings, const MixFormat& format, double step,
                    uint8_t* out, uint32_t frames, ProducerState& producer) {
    const float scale = (1.0f / 32768.0f) * settings.gain;
    for (uint32_t i = 0; i < frames; ++i) {
        float left = 0, right = 0;
        if (!ai.current_valid.load(std::memory_order_relaxed)) {
            if (ai.first_delivery >= 0) {
                producer.silent_frames += 1;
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
            while (ai.phase >= 1 && ai.current_valid.load(std::memory_order_relaxed)) {
                ai.phase -= 1;
                consume_ai_frame(ai);
            }
        }
        if (format.is_float) {
            write_frame<float>(out, i, format.channels, left, right);
        } else {
            write_frame<int16_t>(out, i, format.channels, left, right);
        }
    }
}

}  // namespace zrv::audio
