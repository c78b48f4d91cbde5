#pragma once
// From the AI rate to the device rate: a 32-tap Kaiser-windowed sinc (or linear interpolation), then a
// gain and a soft clip that keeps every output below full scale.
#include <cstdint>
#include <vector>

namespace zrv::audio {

constexpr int kSincPhases = 1024;
constexpr int kSincTaps = 32;
// Taps before the interpolation point come from the frames already consumed.
constexpr int kPastTaps = 15;
constexpr int kForwardTaps = kSincTaps - kPastTaps;
constexpr float kDefaultGain = 0.75f;

struct OutputSettings {
    float gain = kDefaultGain;
    bool use_sinc = true;
    std::vector<float> sinc_table;  // kSincPhases rows of kSincTaps, each row summing to 1
};

// `ZRV_AUDIO_GAIN` as given (null when unset): clamped to 0.1 .. 1.0; unreadable text counts as 0.
float gain_from_text(const char* text);
// From the environment: `ZRV_AUDIO_GAIN`, and `ZRV_AUDIO_LINEAR` for the linear path (no table).
OutputSettings output_settings_from_environment();

std::vector<float> build_sinc_table();
inline int sinc_row(double phase) {
    const int row = static_cast<int>(phase * kSincPhases);
    return row < kSincPhases - 1 ? row : kSincPhases - 1;
}

// Linear up to 0.6, then bending towards 1.0 without reaching it.
float soft_clip(float v);

}  // namespace zrv::audio
