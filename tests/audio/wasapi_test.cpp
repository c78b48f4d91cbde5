// The WASAPI output under Wine, driven by run_wasapi_test.sh: without a sound server, then playing into
// a PulseAudio null sink that parec records, then the recording itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/ai_interface.h"
#include "audio/ai_state.h"
#include "audio/audio_output.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {
namespace {

using namespace zrv::audio;

constexpr uint32_t kRingA = 0x803F0400u;
constexpr uint32_t kRingB = 0x80300000u;
constexpr uint32_t kRingFrames = 4000;  // 80 whole periods of 440 Hz at 22000 Hz
constexpr double kPi = 3.14159265358979323846;

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class Wasapi : public ::testing::Test {
protected:
    void SetUp() override { ai_state_reset(false); }

    uint32_t call(recomp::recomp_func_t* fn, uint32_t a0 = 0, uint32_t a1 = 0) {
        Call c(rdram);
        c.arg(a0).arg(a1).run(fn);
        return c.v0();
    }

    GameMemory memory;
    uint8_t* rdram = memory.rdram();
};

// Two rings of the same 440 Hz tone, told apart by the sign of the right channel, so that the
// capture shows the order in which they were queued.
int16_t tone(uint32_t i) { return static_cast<int16_t>(std::lrint(12000 * std::sin(2 * kPi * 440.0 * i / 22000.0))); }
int16_t right_of(uint32_t ring, uint32_t i) { return ring == kRingA ? tone(i) : static_cast<int16_t>(-tone(i)); }

TEST_F(Wasapi, WithoutASoundServerTheWallClockConsumes) {
    testing::internal::CaptureStdout();
    audio_set_frequency(22000);
    audio_output_init(std::nullopt, true);
    const bool open = ai_state().output_open;
    for (uint32_t i = 0; i < kRingFrames; ++i) recomp::store_u32(rdram, kRingA + 4 * i, 0x01000100u);
    call(osAiSetNextBuffer, kRingA, kRingFrames * 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint32_t left = call(osAiGetLength);
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(open);
    EXPECT_NE(log.find("[audio] WASAPI: GetDefaultAudioEndpoint falhou (0x80070490); usando o modelo nulo\n"),
              std::string::npos)
        << log;
    EXPECT_LT(left, kRingFrames * 4);
    EXPECT_NE(log.find("saida real: nao"), std::string::npos) << log;
}

TEST_F(Wasapi, NoAudioOutOpensNoDevice) {
    testing::internal::CaptureStdout();
    audio_output_init(std::nullopt, false);
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("WASAPI"), std::string::npos) << log;
}

TEST_F(Wasapi, PlaysTheQueuedToneAndCapturesItInOrder) {
    const std::string folder = env("ZRV_TEST_FOLDER");
    ASSERT_FALSE(folder.empty());
    // A name outside the ANSI code page: the path must reach the system wide.
    const std::string wav = folder + "/captura_\xC3\xA1udio_\xE2\x99\xAA.wav";
    for (uint32_t ring : {kRingA, kRingB}) {
        for (uint32_t i = 0; i < kRingFrames; ++i) {
            recomp::store_s16(rdram, ring + 4 * i, tone(i));
            recomp::store_s16(rdram, ring + 4 * i + 2, right_of(ring, i));
        }
    }
    testing::internal::CaptureStdout();
    audio_set_frequency(22000);
    audio_output_init(wav, true);
    const bool open = ai_state().output_open;
    std::vector<uint32_t> queued;
    // A second of the tone, however slowly a loaded machine plays it.
    auto consumed = [] {
        std::lock_guard<std::mutex> lock(ai_mutex());
        return ai_state().counters.frames_consumed;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (consumed() < 24000 && std::chrono::steady_clock::now() < give_up) {
        // The driver queues only while the status word is not negative.
        if (static_cast<int32_t>(call(osAiGetStatus)) >= 0) {
            const uint32_t ring = queued.size() % 3 == 2 ? kRingB : kRingA;
            if (call(osAiSetNextBuffer, ring, kRingFrames * 4) == 0) queued.push_back(ring);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(open) << log;
    EXPECT_NE(log.find("[audio] WASAPI ativo: "), std::string::npos) << log;
    EXPECT_NE(log.find("saida real: sim"), std::string::npos) << log;

    EXPECT_NE(log.find("[audio] WAV gravado em " + wav + " ("), std::string::npos) << log;
    const std::vector<uint8_t> file = read_file(std::filesystem::u8path(wav));
    ASSERT_GE(file.size(), 44u);
    auto u32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24; };
    EXPECT_EQ(u32(24), 22000u);
    const uint32_t frames = u32(40) / 4;
    ASSERT_EQ(file.size(), 44u + frames * 4);
    EXPECT_GE(frames, 24000u);
    ASSERT_LE(frames, queued.size() * kRingFrames);
    for (uint32_t f = 0; f < frames; ++f) {
        const uint32_t ring = queued[f / kRingFrames];
        const uint32_t i = f % kRingFrames;
        const auto left = static_cast<int16_t>(file[44 + 4 * f] | file[45 + 4 * f] << 8);
        const auto right = static_cast<int16_t>(file[46 + 4 * f] | file[47 + 4 * f] << 8);
        ASSERT_EQ(left, tone(i)) << "frame " << f;
        ASSERT_EQ(right, right_of(ring, i)) << "frame " << f;
    }
}

// Magnitude of one frequency in a stretch of 48 kHz samples.
double magnitude(const std::vector<float>& x, double hz) {
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double a = 2 * kPi * hz * n / 48000.0;
        re += x[n] * std::cos(a);
        im -= x[n] * std::sin(a);
    }
    return std::sqrt(re * re + im * im);
}

TEST(WasapiRecording, TheSinkHeardA440HzTone) {
    const std::vector<uint8_t> raw = read_file(env("ZRV_TEST_RECORDING"));
    // 16-bit stereo at 48 kHz: the left channel, from the first sound on.
    std::vector<float> left;
    for (size_t at = 0; at + 4 <= raw.size(); at += 4) left.push_back(static_cast<int16_t>(raw[at] | raw[at + 1] << 8));
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 100) ++first;
    ASSERT_GE(left.size() - first, 24000u) << "less than half a second of sound was recorded";
    // The program played at least 24000 frames at 22000 Hz, 1.09 s; most of it must have reached the
    // sink, not only its end after a stall of the server (which left 0.5 to 0.65 s). The margin is
    // for what its stop cuts off and for a busy machine's late wake-ups.
    const auto sounding = std::count_if(left.begin(), left.end(), [](float v) { return std::fabs(v) >= 100; });
    EXPECT_GE(sounding, 36000) << "less than 0.75 s of the tone reached the sink";
    const std::vector<float> stretch(left.begin() + first + 2400, left.begin() + first + 2400 + 19200);
    double best_hz = 0, best = 0;
    for (double hz = 100; hz <= 2000; hz += 10) {
        const double m = magnitude(stretch, hz);
        if (m > best) best = m, best_hz = hz;
    }
    EXPECT_NEAR(best_hz, 440.0, 10.0);
    EXPECT_GT(best, 10 * magnitude(stretch, 880.0));
}

}  // namespace
}  // namespace zrv::test
