#include "audio/resampler.h"

#include <cmath>
#include <cstdlib>

#include "n64os/src/host/host_os.h"

namespace zrv::audio {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Cut-off at 0.92 of the AI's Nyquist frequency, Kaiser window with beta 7.5 over 16 frames a side.
constexpr double kCutoff = 0.92;
constexpr double kBeta = 7.5;
constexpr double kHalfWidth = 16.0;

// Modified Bessel function of order zero, by its power series.
double bessel_i0(double z) {
    double sum = 0;
    double term = 1;  // (z/2)^k / k!
    for (int k = 0; k < 40; ++k) {
        if (k > 0) term *= (z / 2) / k;
        sum += term * term;
    }
    return sum;
}

}  // namespace

float gain_from_text(const char* text) {
    if (!text) return kDefaultGain;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // "nan" parses, but a NaN gain would pass the clamp and silence or poison every frame.
    if (end == text || std::isnan(value)) value = 0;
    return static_cast<float>(std::fmax(std::fmin(value, 1.0), 0.1));
}

OutputSettings output_settings_from_environment() {
    OutputSettings s;
    if (n64os::host::has_env("ZRV_AUDIO_GAIN")) s.gain = gain_from_text(n64os::host::get_env("ZRV_AUDIO_GAIN").c_str());
    s.use_sinc = !n64os::host::has_env("ZRV_AUDIO_LINEAR");
    if (s.use_sinc) s.sinc_table = build_sinc_table();
    return s;
}

std::vector<float> build_sinc_table() {
    std::vector<float> table(static_cast<size_t>(kSincPhases) * kSincTaps);
    const double i0_beta = bessel_i0(kBeta);
    for (int i = 0; i < kSincPhases; ++i) {
        const double f = static_cast<double>(i) / kSincPhases;
        double taps[kSincTaps];
        double sum = 0;
        for (int j = 0; j < kSincTaps; ++j) {
            const double x = (j - kPastTaps) - f;
            const double s = kCutoff * x;
            const double sinc = std::fabs(s) < 1e-9 ? kCutoff : kCutoff * std::sin(kPi * s) / (kPi * s);
            const double u = x / kHalfWidth;
            const double window = std::fabs(u) >= 1 ? 0.0 : bessel_i0(kBeta * std::sqrt(1 - u * u)) / i0_beta;
            taps[j] = sinc * window;
            sum += taps[j];
        }
        // Every phase passes DC at exactly unit gain.
        for (int j = 0; j < kSincTaps; ++j) table[static_cast<size_t>(i) * kSincTaps + j] = static_cast<float>(taps[j] / sum);
    }
    return table;
}

float soft_clip(float v) {
    const float a = std::fabs(v);
    if (a <= 0.6f) return v;
    const float bent = 0.6f + 0.4f * std::tanh((a - 0.6f) / 0.4f);
    return v < 0 ? -bent : bent;
}

}  // namespace zrv::audio
