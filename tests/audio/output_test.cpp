/*
 * Tests the path from queued AI buffers to device samples. The pure pieces are checked alone: sinc
 * table, gain, top-up size and format mapping. Production is called directly on the test thread,
 * with the AI's position, phase and history set by hand where needed, to check interpolation,
 * clipping, conversion and silence counts. Last, a fake device runs under the real output thread,
 * which opens it, tops it up and closes it; with no usable device, the wall-clock model consumes
 * the AI instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "audio/frame_producer.h"
#include "audio/output_device.h"
#include "audio/resampler.h"
#include "tests/audio/audio_fixture.h"

namespace zrv::test {
namespace {

using namespace zrv::audio;

constexpr uint32_t kOutputRing = 0x803F0400u;
constexpr uint32_t kOutputOther = 0x80300000u;

TEST(SincTable, RowsFollowThePhaseAndEachSumsToOne) {
    EXPECT_EQ(sinc_row(0.0), 0);
    // The phase is scaled by 1024 rows and truncated: 0.9999 gives 1023.9, row 1023, so a phase
    // below 1 stays inside the table.
    EXPECT_EQ(sinc_row(0.5), 512);
    EXPECT_EQ(sinc_row(0.9999), 1023);
    const std::vector<float> table = build_sinc_table();
    ASSERT_EQ(table.size(), 1024u * 32u);
    for (int row = 0; row < kSincPhases; ++row) {
        double sum = 0;
        // Weights summing to one keep a constant signal at its own level whatever the phase, which
        // the Producer tests rely on.
        for (int t = 0; t < kSincTaps; ++t) sum += table[row * kSincTaps + t];
        ASSERT_NEAR(sum, 1.0, 1e-5) << "row " << row;
    }
    // Phase 0 falls on an input frame: its tap carries nearly everything.
    EXPECT_GT(table[kPastTaps], 0.9f);
}

TEST(SincTable, TapsFollowTheKaiserWindowedSinc) {
    // Computed from the filter's definition (cut-off 0.92, Kaiser beta 7.5 over 16 frames a side, each
    // row divided by its sum): a window of another shape or width moves these by 1e-5 and more.
    struct Tap {
        int row, tap;
        double value;
    };
    // Row 512 lies halfway between two frames, so its taps mirror each other (15 with 16, 0 with
    // 31). Row 1023 is almost on the next frame, so the main weight has moved from tap 15 to tap
    // 16.
    const Tap taps[] = {
        {0, 0, -0.000166566404},  {0, 1, 0.000257234763},  {0, 14, 0.0780956995},  {0, 15, 0.920095827},
        {0, 16, 0.0780956995},    {0, 31, 0.0},            {512, 0, 0.000115627339}, {512, 14, -0.191326105},
        {512, 15, 0.629430284},   {512, 16, 0.629430284},  {512, 31, 0.000115627339}, {1023, 15, 0.0790286434},
        {1023, 16, 0.920041779},  {1023, 30, 0.000255188417},
    };
    const std::vector<float> table = build_sinc_table();
    for (const Tap& t : taps) {
        // The tolerance is one part in a million, with a floor of 1e-9 for values under 0.001;
        // without the floor the 0.0 tap would demand an exact match.
        EXPECT_NEAR(table[t.row * kSincTaps + t.tap], t.value, 1e-6 * std::max(std::fabs(t.value), 1e-3))
            << "row " << t.row << " tap " << t.tap;
    }
}

TEST(OutputGain, EnvironmentTextIsClampedAndUnreadableTextIsTheMinimum) {
    // The range is 0.1 to 1.0, with 0.75 when unset. NaN needs its own cases because ordered
    // comparisons with it are false, so a plain clamp can let it through.
    const struct {
        const char* text;
        float gain;
    } cases[] = {{nullptr, 0.75f}, {"0.5", 0.5f}, {"5", 1.0f}, {"0", 0.1f}, {"abc", 0.1f}, {"nan", 0.1f}, {"-nan", 0.1f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(gain_from_text(c.text), c.gain) << (c.text ? c.text : "(unset)");
}

TEST(OutputTopUp, AboutFiftyMillisecondsNeverMoreThanTheDeviceHolds) {
    // A twentieth of a second: 48000 / 20 = 2400 and 44100 / 20 = 2205. A 1056-frame buffer is
    // smaller than the target and wins.
    EXPECT_EQ(top_up_target(48000, 4800), 2400u);
    EXPECT_EQ(top_up_target(48000, 1056), 1056u);
    EXPECT_EQ(top_up_target(44100, 100000), 2205u);
}

// Calls production with no device or output thread, so AI state can be set and read between calls.
// Settings and producer state are members because the silence count must carry from one batch to
// the next.
class Producer : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // Must follow the base SetUp, whose AI reset would clear it. It marks the AI as driven by
        // a device, not by the wall clock.
        ai().output_open = true;
        settings.sinc_table = build_sinc_table();
    }
    // Runs production with the AI mutex held, as the output thread does.
    std::vector<float> produce(uint32_t frames, uint32_t channels, double step = 22000.0 / 48000.0) {
        // -9 lies outside the clipped output range, so a sample left unwritten can't pass for
        // sound or silence.
        std::vector<float> out(frames * channels, -9.0f);
        std::lock_guard<std::mutex> lock(ai_mutex());
        produce_frames(ai(), settings, {48000, channels, SampleFormat::Float32}, step, reinterpret_cast<uint8_t*>(out.data()), frames,
                       producer);
        return out;
    }
    // Past taps read this history before the first queued frame. Filling it with the queued value
    // makes the input constant, so interpolation returns that value from the first frame on.
    void fill_history(int16_t left, int16_t right) {
        for (int i = 0; i < kHistoryFrames; ++i) {
            ai().history_left[i] = left;
            ai().history_right[i] = right;
        }
    }
    OutputSettings settings;
    ProducerState producer;
};

// 32767 / 32768 at gain 0.75 is about 0.75, above the 0.6 knee. The excess becomes (0.75 - 0.6) /
// 0.4 = 0.375, giving 0.6 + 0.4 x tanh(0.375) = 0.7434. The right side, -0.5 x 0.75 = -0.375,
// stays linear.
TEST_F(Producer, FullScaleIsSoftClippedAndSixChannelsGetLeftRightAndZeros) {
    for (uint32_t i = 0; i < 64; ++i) poke_frame(kOutputRing, i, 32767, -16384);
    fill_history(32767, -16384);
    set_next_buffer(kOutputRing, 64 * 4);
    for (bool sinc : {true, false}) {
        settings.use_sinc = sinc;
        const std::vector<float> out = produce(2, 6);
        for (int f = 0; f < 2; ++f) {
            EXPECT_NEAR(out[f * 6 + 0], 0.6f + 0.4f * std::tanh(0.375f), 1e-4) << sinc;
            EXPECT_NEAR(out[f * 6 + 0], 0.7434f, 1e-4);
            EXPECT_NEAR(out[f * 6 + 1], -0.375f, 1e-4);  // below 0.6: untouched
            for (int c = 2; c < 6; ++c) EXPECT_EQ(out[f * 6 + c], 0.0f);
        }
    }
    EXPECT_LE(soft_clip(1e9f), 1.0f);
    EXPECT_GE(soft_clip(-1e9f), -1.0f);
}

TEST_F(Producer, SixteenBitDevicesGetRoundedSamplesAndMonoDevicesTheLeftChannel) {
    for (uint32_t i = 0; i < 32; ++i) poke_frame(kOutputRing, i, 8192, -8192);
    fill_history(8192, -8192);
    set_next_buffer(kOutputRing, 32 * 4);
    settings.use_sinc = false;
    int16_t out[3] = {0, 0, 99};
    std::lock_guard<std::mutex> lock(ai_mutex());
    produce_frames(ai(), settings, {48000, 2, SampleFormat::Int16}, 0.5, reinterpret_cast<uint8_t*>(out), 1, producer);
    EXPECT_EQ(out[0], 6144);  // 0.1875 x 32767, rounded
    EXPECT_EQ(out[1], -6144);
    // One mono frame is one sample, so the 99 after it must survive.
    int16_t mono[2] = {0, 99};
    produce_frames(ai(), settings, {48000, 1, SampleFormat::Int16}, 0.5, reinterpret_cast<uint8_t*>(mono), 1, producer);
    EXPECT_EQ(mono[0], 6144);
    EXPECT_EQ(mono[1], 99);
}

TEST(MixFormats, EachSharedModeFormatMapsToTheSamplesWritten) {
    // With tag 0xFFFE the sub-format decides what the tag decides otherwise: 1 selects integers, 3
    // selects float. For 32-bit integer containers, 24 valid bits select Int24In32, while 0 valid
    // bits are taken as all 32.
    struct Case {
        uint16_t tag;
        uint32_t sub_format;
        uint16_t bits, valid_bits;
        bool supported;
        SampleFormat sample;
    };
    const Case cases[] = {
        {1, 0, 16, 16, true, SampleFormat::Int16},        {3, 0, 32, 32, true, SampleFormat::Float32},
        {0xFFFE, 3, 32, 32, true, SampleFormat::Float32}, {0xFFFE, 1, 16, 16, true, SampleFormat::Int16},
        {0xFFFE, 1, 24, 24, true, SampleFormat::Int24},   {0xFFFE, 1, 32, 24, true, SampleFormat::Int24In32},
        {0xFFFE, 1, 32, 32, true, SampleFormat::Int32},   {0xFFFE, 1, 32, 0, true, SampleFormat::Int32},
        {1, 0, 24, 24, true, SampleFormat::Int24},        {1, 0, 32, 32, true, SampleFormat::Int32},
        {1, 0, 8, 8, false, {}},                           {3, 0, 64, 64, false, {}},
        {0xFFFE, 3, 64, 64, false, {}},                    {0xFFFE, 2, 16, 16, false, {}},
        {2, 0, 16, 16, false, {}},
    };
    for (const Case& c : cases) {
        SampleFormat got = SampleFormat::Int16;
        EXPECT_EQ(sample_format_of(c.tag, c.sub_format, c.bits, c.valid_bits, got), c.supported)
            << std::hex << c.tag << " " << c.sub_format << std::dec << " " << c.bits << "/" << c.valid_bits;
        if (c.supported) {
            EXPECT_EQ(got, c.sample) << c.bits << "/" << c.valid_bits;
        }
    }
    EXPECT_EQ(sample_bytes(SampleFormat::Int24), 3u);
    EXPECT_STREQ(sample_format_name(SampleFormat::Int24In32), "int24 em 32 bits");
}

TEST_F(Producer, EveryDeviceFormatGetsTheSameSoundAtItsOwnScale) {
    // A constant 8192 at gain 0.75: v = 0.1875 on the left, -0.1875 on the right, exactly.
    for (uint32_t i = 0; i < 32; ++i) poke_frame(kOutputRing, i, 8192, -8192);
    fill_history(8192, -8192);
    settings.use_sinc = false;
    struct Case {
        SampleFormat sample;
        std::vector<uint8_t> left;  // little-endian bytes of 0.1875; the right is its negation
        std::vector<uint8_t> right;
    };
    // Integer scales: 0.1875 x 2^23 = 1572864 = 0x180000, and 0.1875 x 2^31 = 0x18000000.
    // Int24In32 holds its 24 bits in the upper three bytes with a zero byte below, so here it
    // matches Int32. The float 0.1875 is 0x3E400000.
    const Case cases[] = {
        {SampleFormat::Int16, {0x00, 0x18}, {0x00, 0xE8}},                        // +-6144
        {SampleFormat::Int24, {0x00, 0x00, 0x18}, {0x00, 0x00, 0xE8}},            // +-1572864
        {SampleFormat::Int24In32, {0x00, 0x00, 0x00, 0x18}, {0x00, 0x00, 0x00, 0xE8}},
        {SampleFormat::Int32, {0x00, 0x00, 0x00, 0x18}, {0x00, 0x00, 0x00, 0xE8}},  // +-402653184
        {SampleFormat::Float32, {0x00, 0x00, 0x40, 0x3E}, {0x00, 0x00, 0x40, 0xBE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sample_format_name(c.sample));
        const uint32_t bytes = sample_bytes(c.sample);
        for (uint32_t channels : {1u, 2u, 6u}) {
            // Each pass needs a full queue and a fresh position; the reset also clears output_open
            // and the history, so both are set again.
            ai_state_reset(false);
            ai().output_open = true;
            set_next_buffer(kOutputRing, 32 * 4);
            fill_history(8192, -8192);
            const uint32_t frames = 3;
            std::vector<uint8_t> out(frames * channels * bytes + 1, 0xAA);
            {
                // Scoped so that the mutex is free again before the next pass queues a buffer.
                std::lock_guard<std::mutex> lock(ai_mutex());
                produce_frames(ai(), settings, {48000, channels, c.sample}, 0.5, out.data(), frames, producer);
            }
            for (uint32_t f = 0; f < frames; ++f) {
                const auto sample = [&](uint32_t channel) {
                    const auto at = out.begin() + static_cast<std::ptrdiff_t>((f * channels + channel) * bytes);
                    return std::vector<uint8_t>(at, at + bytes);
                };
                EXPECT_EQ(sample(0), c.left) << channels << " channels, frame " << f;
                if (channels >= 2) {
                    EXPECT_EQ(sample(1), c.right) << channels << " channels";
                }
                for (uint32_t ch = 2; ch < channels; ++ch)
                    EXPECT_EQ(sample(ch), std::vector<uint8_t>(bytes, 0)) << "channel " << ch;
            }
            EXPECT_EQ(out.back(), 0xAA) << "nothing written past the frames";
        }
    }
}

TEST_F(Producer, ForwardTapsPastBothBuffersHoldTheLastFrame) {
    // Three frames queued against the same three frames followed by the last one written out again.
    poke_frames(kOutputRing, {{1000, -300}, {-2000, 600}, {3000, 900}});
    poke_frames(kOutputOther, {{1000, -300}, {-2000, 600}, {3000, 900}});
    for (uint32_t i = 3; i < 40; ++i) poke_frame(kOutputOther, i, 3000, 900);
    for (bool sinc : {true, false}) {
        settings.use_sinc = sinc;
        float held_left, held_right, written_left, written_right;
        // Position 2 is the last queued frame, so its forward taps run past the end at once; from
        // position 0 only the later sinc taps do.
        for (uint32_t position : {0u, 2u}) {
            ai_state_reset(false);
            ai().output_open = true;
            set_next_buffer(kOutputRing, 12);
            ai().position = position;
            ai().phase = 0.3;
            interpolate_frame(ai(), settings, held_left, held_right);
            ai_state_reset(false);
            ai().output_open = true;
            set_next_buffer(kOutputOther, 40 * 4);
            ai().position = position;
            ai().phase = 0.3;
            interpolate_frame(ai(), settings, written_left, written_right);
            EXPECT_FLOAT_EQ(held_left, written_left) << sinc << " " << position;
            EXPECT_FLOAT_EQ(held_right, written_right) << sinc << " " << position;
        }
    }
}

TEST_F(Producer, ForwardTapsCrossIntoTheNextBuffer) {
    poke_frames(kOutputRing, {{100, 1}, {200, 2}});
    for (uint32_t i = 0; i < 20; ++i) poke_frame(kOutputOther, i, static_cast<int16_t>(300 + 100 * i), 3);
    // The same left ramp, 100 to 2200, in a single buffer. The right values differ between the two
    // layouts, so only the left is compared.
    for (uint32_t i = 0; i < 22; ++i) poke_frame(0x80320000u, i, static_cast<int16_t>(100 + 100 * i), 3);
    for (bool sinc : {true, false}) {
        settings.use_sinc = sinc;
        ai_state_reset(false);
        ai().output_open = true;
        set_next_buffer(kOutputRing, 8);
        set_next_buffer(kOutputOther, 80);
        // This is the last frame of the first buffer: linear mode must blend 200 with the 300 that
        // begins the next one, and sinc reaches further in.
        ai().position = 1;
        ai().phase = 0.6;
        float split_left, split_right, whole_left, whole_right;
        interpolate_frame(ai(), settings, split_left, split_right);
        ai_state_reset(false);
        ai().output_open = true;
        set_next_buffer(0x80320000u, 88);
        ai().position = 1;
        ai().phase = 0.6;
        interpolate_frame(ai(), settings, whole_left, whole_right);
        EXPECT_FLOAT_EQ(split_left, whole_left) << sinc;
    }
}

TEST_F(Producer, SilenceCountsOnlyAfterTheFirstDelivery) {
    testing::internal::CaptureStdout();
    // Nothing has been queued yet, so these ten silent frames stay out of the count.
    std::vector<float> out = produce(10, 2);
    EXPECT_EQ(producer.silent_frames, 0u);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    poke_frames(kOutputRing, {{5000, 5000}, {5000, 5000}});
    set_next_buffer(kOutputRing, 8);
    out = produce(20, 2, 1.0);  // one AI frame per device frame: two frames, then 18 of silence
    // The silence continues over a second batch: 18 + 5 = 23 frames, still reported as one gap.
    produce(5, 2, 1.0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ai().counters.frames_consumed, 2u);
    EXPECT_EQ(producer.silent_frames, 23u);
    EXPECT_NE(out[0], 0.0f);
    EXPECT_EQ(out[4], 0.0f);
    // One silence, however many batches it spans.
    size_t lines = 0;
    for (size_t at = log.find("AI sem dados"); at != std::string::npos; at = log.find("AI sem dados", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

TEST_F(Producer, TheStepConsumesAiFramesAtTheAiRate) {
    audio_set_frequency(22000);
    // 30000 frames outlast the 22000 that one second consumes, so the queue can't cap the result;
    // the tolerance of one frame allows for rounding in the summed phase.
    set_next_buffer(kOutputRing, 30000 * 4);
    produce(48000, 2, 22000.0 / 48000.0);
    EXPECT_NEAR(static_cast<double>(ai().counters.frames_consumed), 22000.0, 1.0);
}

// A 48 kHz stereo float device that plays instantly, so the thread tops it up on every wake-up.
struct FakeDevice : OutputDevice {
    // Static because the factory creates the device out of the test's reach, and atomic because
    // the output thread writes these while the test reads them.
    static inline std::atomic<int> opened{0};
    static inline std::atomic<int> started{0};
    static inline std::atomic<int> closed{0};
    static inline std::atomic<bool> open_held{false};  // open() waits until the test lets it go
    // Minus one means no failure. A value n lets n calls succeed and fails the next: from 3, the
    // calls see 3, 2 and 1, then 0 fails and leaves -1.
    static inline std::atomic<int> padding_calls_before_failure{-1};
    static inline std::atomic<uint32_t> first_request{0};
    static inline std::atomic<int> requests{0};
    static void reset() {
        opened = started = closed = requests = 0;
        open_held = false;
        padding_calls_before_failure = -1;
        first_request = 0;
    }
    static std::unique_ptr<OutputDevice> make() { return std::make_unique<FakeDevice>(); }

    bool open(MixFormat& format, uint32_t& buffer_frames) override {
        while (open_held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        opened += 1;
        format = {48000, 2, SampleFormat::Float32};
        buffer_frames = 4800;
        return true;
    }
    bool start() override {
        started += 1;
        return true;
    }
    void wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    bool queued_frames(uint32_t& frames) override {
        if (padding_calls_before_failure.load() >= 0 && padding_calls_before_failure-- == 0) return false;
        // An empty queue on each query makes the thread ask for the whole target and count the
        // device as drained.
        frames = 0;
        return true;
    }
    uint8_t* get_buffer(uint32_t frames) override {
        if (requests++ == 0) first_request = frames;
        buffer.assign(frames * 2, 0.0f);
        return reinterpret_cast<uint8_t*>(buffer.data());
    }
    void release_buffer(uint32_t) override {}
    void close() override { closed += 1; }
    std::vector<float> buffer;
};

class OutputThread : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        FakeDevice::reset();
        set_output_device_factory(&FakeDevice::make);
    }
    template <typename Done>
    static bool wait_until(Done done) {
        // Gives up after 300 x 10 ms = 3 s, then asks once more so that a late success still
        // counts.
        for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
};

TEST_F(OutputThread, TopsTheDeviceUpToFiftyMillisecondsAndConsumesTheAi) {
    audio_set_frequency(22000);
    testing::internal::CaptureStdout();
    audio_output_init(std::nullopt, true);
    EXPECT_TRUE(ai().output_open);
    set_next_buffer(kOutputRing, 4000 * 4);
    EXPECT_TRUE(wait_until([this] {
        // The lock is held only for one look, so the output thread can take it between polls.
        std::lock_guard<std::mutex> lock(ai_mutex());
        return ai().counters.frames_consumed == 4000;
    }));
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(FakeDevice::first_request.load(), 2400u);
    EXPECT_EQ(FakeDevice::closed.load(), 1);
    EXPECT_NE(log.find("saida real: sim"), std::string::npos) << log;
    EXPECT_NE(log.find("vezes sem quadros no dispositivo: "), std::string::npos);
    EXPECT_EQ(log.find("vezes sem quadros no dispositivo: 0\n"), std::string::npos) << "an empty device while playing counts";
}

TEST_F(OutputThread, ADeviceFailingWhilePlayingHandsTheAiToTheWallClock) {
    FakeDevice::padding_calls_before_failure = 3;
    audio_set_frequency(22000);
    testing::internal::CaptureStdout();
    audio_output_init(std::nullopt, true);
    EXPECT_TRUE(wait_until([] {
        std::lock_guard<std::mutex> lock(ai_mutex());
        return !ai_state().output_open;
    }));
    EXPECT_TRUE(wait_until([] { return FakeDevice::closed.load() == 1; }));
    // Queued after the handover, so all 2200 consumed frames (100 ms at 22000 Hz) come from the
    // wall-clock model.
    set_next_buffer(kOutputRing, 4096 * 4);
    FakeAudioClock::advance_ms(100);
    status();
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ai().counters.frames_consumed, 2200u);
    EXPECT_NE(log.find("o dispositivo falhou durante a reproducao; usando o modelo nulo"), std::string::npos) << log;
}

TEST_F(OutputThread, ADeviceOpeningAfterTheTwoSecondWaitIsReleasedUnused) {
    FakeDevice::open_held = true;
    audio_output_init(std::nullopt, true);  // gives up after its two seconds
    EXPECT_FALSE(ai().output_open);
    // Must be let go before shutdown, which joins a thread still waiting inside open() and would
    // otherwise block for good.
    FakeDevice::open_held = false;
    testing::internal::CaptureStdout();
    audio_output_shutdown();  // joins the thread once the device has opened
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(FakeDevice::opened.load(), 1);
    // Opened and closed, but neither started nor asked for a buffer: the late device is given up
    // without playing.
    EXPECT_EQ(FakeDevice::started.load(), 0);
    EXPECT_EQ(FakeDevice::requests.load(), 0);
    EXPECT_EQ(FakeDevice::closed.load(), 1);
}

TEST_F(OutputThread, NoAudioOutStartsNoThreadAndTheWallClockDrivesTheAi) {
    testing::internal::CaptureStdout();
    audio_output_init(std::nullopt, false);
    audio_set_frequency(22000);
    set_next_buffer(kOutputRing, 4096 * 4);
    FakeAudioClock::advance_ms(100);
    length();
    audio_output_shutdown();
    const std::string log = testing::internal::GetCapturedStdout();
    // The fixture's factory is installed, so zero opens shows that the false flag alone keeps the
    // device away.
    EXPECT_EQ(FakeDevice::opened.load(), 0);
    EXPECT_EQ(ai().counters.frames_consumed, 2200u);
    EXPECT_NE(log.find("saida real: nao"), std::string::npos) << log;
}

}  // namespace
}  // namespace zrv::test
