// Cost of the audio output's resampling: one second of 48 kHz stereo float output from a looping
// 22 kHz ring through the sinc path, through the linear path, and through a bare loop that reads the
// same AI frames and writes them unfiltered, in the same run. The aim is under 1 % of one core.
// Usage: bench_audio_resampler [repeats]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "audio/ai_interface.h"
#include "audio/ai_state.h"
#include "audio/frame_producer.h"
#include "audio/resampler.h"
#include "common/cpu_context.h"
#include "common/game_memory.h"

namespace {

using namespace zrv::audio;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kDeviceRate = 48000;
constexpr uint32_t kAiRate = 22000;
constexpr uint32_t kRingAddress = 0x80001000u;
constexpr uint32_t kRingFrames = 4000;  // the size of the game's 16 KB ring
constexpr uint32_t kBatch = 480;        // 10 ms of device frames, as the output thread tops up

// Game memory up to the end of the ring.
std::vector<uint8_t> game_memory((kRingAddress - 0x80000000u) + kRingFrames * 4);

void requeue_ring() {
    recomp::CpuContext ctx{};
    ctx.r4 = recomp::sign_extend(kRingAddress);
    ctx.r5 = kRingFrames * 4;
    // Keeps both slots filled; a refusal is the usual answer.
    zrv::audio::osAiSetNextBuffer(game_memory.data(), &ctx);
    zrv::audio::osAiSetNextBuffer(game_memory.data(), &ctx);
}

// The same frames written as they are: the floor that any interpolation adds to.
void produce_bare(AiState& ai, double step, float* out, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        float left = 0, right = 0;
        if (ai.current_valid.load(std::memory_order_relaxed)) {
            const uint32_t w = ai_frame_word(ai.current, ai.position);
            left = frame_left(w) * (1.0f / 32768.0f);
            right = frame_right(w) * (1.0f / 32768.0f);
            ai.phase += step;
            while (ai.phase >= 1 && ai.current_valid.load(std::memory_order_relaxed)) {
                ai.phase -= 1;
                consume_ai_frame(ai);
            }
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
}

enum class Path { Sinc, Linear, Bare };

double one_second_ns(Path path, const OutputSettings& settings) {
    ai_state_reset(false);
    AiState& ai = ai_state();
    ai.output_open = true;
    ai.ai_rate.store(kAiRate);
    const double step = static_cast<double>(kAiRate) / kDeviceRate;
    const MixFormat format{kDeviceRate, 2, SampleFormat::Float32};
    ProducerState producer;
    std::vector<float> out(kBatch * 2);
    const auto start = Clock::now();
    for (uint32_t done = 0; done < kDeviceRate; done += kBatch) {
        requeue_ring();
        std::lock_guard<std::mutex> lock(ai_mutex());
        if (path == Path::Bare) {
            produce_bare(ai, step, out.data(), kBatch);
        } else {
            produce_frames(ai, settings, format, step, reinterpret_cast<uint8_t*>(out.data()), kBatch, producer);
        }
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (ai.counters.frames_consumed < kAiRate - 2) std::printf("(so %llu quadros da AI)\n",
                                                               static_cast<unsigned long long>(ai.counters.frames_consumed));
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    for (uint32_t i = 0; i < kRingFrames; ++i) {
        const double t = 2 * 3.14159265358979 * 440.0 * i / kAiRate;
        const auto s = static_cast<int16_t>(std::lrint(12000 * std::sin(t)));
        recomp::store_u32(game_memory.data(), kRingAddress + 4 * i,
                          (static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16) | static_cast<uint16_t>(s));
    }
    OutputSettings sinc;
    sinc.sinc_table = build_sinc_table();
    OutputSettings linear;
    linear.use_sinc = false;

    std::vector<double> sinc_ns, linear_ns, bare_ns;
    for (int r = 0; r < repeats; ++r) {
        sinc_ns.push_back(one_second_ns(Path::Sinc, sinc));
        linear_ns.push_back(one_second_ns(Path::Linear, linear));
        bare_ns.push_back(one_second_ns(Path::Bare, linear));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double s = median(sinc_ns), l = median(linear_ns), b = median(bare_ns);
    std::printf("um segundo de saida a 48000 Hz, estereo float, de um anel de 22000 Hz (mediana de %d):\n", repeats);
    std::printf("  sinc 32 pontos: %8.3f ms\n", s / 1e6);
    std::printf("  linear:         %8.3f ms\n", l / 1e6);
    std::printf("  sem filtro:     %8.3f ms\n", b / 1e6);
    std::printf("  sinc/sem filtro %.2fx, sinc/linear %.2fx; sinc usa %.3f%% de um nucleo (meta: abaixo de 1%%)\n", s / b,
                s / l, s / 1e9 * 100.0);
    return 0;
}
