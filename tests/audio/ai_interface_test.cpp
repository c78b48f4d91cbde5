/*
 * Tests the audio interface's two-slot buffer queue and the gate that skips audio calls, on a fake
 * clock that the tests advance by hand. With output_open set, elapsed time consumes nothing and
 * the slots stay put; otherwise queued frames drain at the AI rate whenever the interface is
 * called. The gate tests drive the shared retrace counter instead of the clock. A frame is four
 * bytes, which is why lengths are divided by four in the expectations.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "audio/ai_interface.h"
#include "audio/audio_gate_counts.h"
#include "audio/audio_output.h"
#include "n64os/src/host/host_os.h"
#include "shell/host_counters.h"
#include "tests/audio/audio_fixture.h"
#include "tests/kit/child_process.h"

namespace zrv::test {
namespace {

using zrv::audio::audio_gate;
using zrv::audio::audio_set_frequency;

constexpr uint32_t kRing = 0x803F0400u;
constexpr uint32_t kOther = 0x80300000u;

using AiQueue = AudioTest;

TEST_F(AiQueue, StatusFollowsTheSlotsAndAThirdBufferIsRefusedButCounted) {
    ai().output_open = true;  // nothing consumes
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(set_next_buffer(kRing, 400), 0u);
    // One filled slot sets the busy bit; a second also sets the top bit, which makes the 32-bit
    // value negative and is sign-extended to 64 bits.
    EXPECT_EQ(status(), 0x40000000u);
    EXPECT_EQ(set_next_buffer(kOther, 800), 0u);
    EXPECT_EQ(status(), 0xFFFFFFFFC0000000ull);  // negative as a 32-bit value, as the driver tests it

    FakeAudioClock::advance_ms(500);
    // Both slots are taken, so this call returns -1 and must leave them as they were: 400 bytes
    // are still 100 frames and 800 bytes still 200.
    EXPECT_EQ(set_next_buffer(0x80310000u, 1200), 0xFFFFFFFFu);
    EXPECT_EQ(ai().current.base, rdram + 0x3F0400);
    EXPECT_EQ(ai().current.frames, 100u);
    EXPECT_EQ(ai().next.base, rdram + 0x300000);
    EXPECT_EQ(ai().next.frames, 200u);
    EXPECT_EQ(ai().counters.set_next_calls, 3u);
    EXPECT_EQ(ai().counters.refused, 1u);
    // 100 + 200 frames; the 300 frames of the refused buffer are not included.
    EXPECT_EQ(ai().counters.frames_queued, 300u);
    EXPECT_DOUBLE_EQ(ai().first_delivery, 1.0);
    // The clock stood at 1.0 for the first call. The refused call half a second later still counts
    // as a delivery.
    EXPECT_DOUBLE_EQ(ai().last_delivery, 1.5);
}

TEST_F(AiQueue, FewerThanFourBytesQueueNothing) {
    for (uint32_t bytes : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(set_next_buffer(kRing, bytes), 0u) << bytes;
        EXPECT_EQ(status(), 0u) << bytes;
    }
    EXPECT_EQ(ai().counters.set_next_calls, 4u);
    EXPECT_EQ(ai().counters.frames_queued, 0u);
    EXPECT_DOUBLE_EQ(ai().first_delivery, 1.0);  // a delivery all the same
}

TEST_F(AiQueue, CachedAndUncachedAddressesAreOneBuffer) {
    ai().output_open = true;
    // The two addresses differ only in the segment bits and name the same physical memory, at
    // offset 0x3F0400.
    set_next_buffer(0x803F0400u, 16);
    set_next_buffer(0xA03F0400u, 16);
    EXPECT_EQ(ai().current.base, ai().next.base);
}

TEST_F(AiQueue, ABufferOutsideGameMemoryIsRefusedAndNeverRead) {
    ai().output_open = true;
    struct Case {
        uint32_t address, length;
        bool accepted;
    };
    const Case cases[] = {
        {0x00001000u, 64, false},                 // not a cached or uncached address
        {0xC0000000u, 64, false},                 // mapped segment
        {0x9FFFFFF0u, 16, true},                  // the last 16 bytes of game memory
        {0x9FFFFFF0u, 20, false},                 // one frame past its end
        {0xBFFFFF00u, 0x80000000u, false},        // a length that wraps the address space
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        // Each case starts from fresh counters and empty slots, so the expected counts are 0 or 1
        // whatever the order of the cases.
        zrv::audio::ai_state_reset(false);
        ai().output_open = true;
        EXPECT_EQ(set_next_buffer(c.address, c.length), c.accepted ? 0u : 0xFFFFFFFFu) << std::hex << c.address;
        EXPECT_EQ(status(), c.accepted ? 0x40000000u : 0u) << std::hex << c.address;
        // A bad address and a full queue both return -1 but have separate counters.
        EXPECT_EQ(ai().counters.refused, 0u) << "not counted as a full AI";
        EXPECT_EQ(ai().counters.refused_outside, c.accepted ? 0u : 1u);
        EXPECT_EQ(ai().counters.set_next_calls, 1u);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[audio    1.00s] osAiSetNextBuffer recusado: 0x00001000 + 64 bytes fora da memoria do jogo\n"),
              std::string::npos)
        << log;
}

TEST_F(AiQueue, LengthIsTheBytesLeftInTheCurrentBuffer) {
    EXPECT_EQ(length(), 0u);
    audio_set_frequency(20000);
    // 4800 bytes are queued; the 200 frames that pass take 800 of them, which leaves 4000.
    set_next_buffer(kRing, 1200 * 4);
    FakeAudioClock::advance_ms(10);  // 200 frames at 20000 Hz
    EXPECT_EQ(length(), 4000u);
}

TEST_F(AiQueue, RateZeroMeans32000AndIsLogged) {
    testing::internal::CaptureStdout();
    audio_set_frequency(0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ai().ai_rate.load(), 32000u);
    EXPECT_NE(out.find("frequencia = 32000 Hz"), std::string::npos) << out;
}

TEST_F(AiQueue, WithoutADeviceTheWallClockConsumesAtTheAiRate) {
    audio_set_frequency(22000);
    // Three idle seconds would be 66000 frames at this rate. Only the 100 ms after the buffer
    // arrives may count, which gives 2200.
    FakeAudioClock::advance_ms(3000);  // idle time is owed nothing
    set_next_buffer(kRing, 4096 * 4);
    FakeAudioClock::advance_ms(100);
    status();
    EXPECT_EQ(ai().counters.frames_consumed, 2200u);
    EXPECT_EQ(ai().position, 2200u);
}

TEST_F(AiQueue, TheNextBufferStartsAtItsFirstFrameWithThePhaseKept) {
    ai().output_open = true;
    poke_frames(kRing, {{1, 1}, {2, 2}});
    poke_frames(kOther, {{7, -7}, {8, -8}});
    set_next_buffer(kRing, 8);
    set_next_buffer(kOther, 8);
    // consume_ai_frame is called directly here, so the test takes the AI lock itself.
    std::lock_guard<std::mutex> lock(zrv::audio::ai_mutex());
    ai().phase = 0.25;
    // Each 8-byte buffer holds two frames, so two calls use up the first one and move the second
    // into the current slot.
    zrv::audio::consume_ai_frame(ai());
    zrv::audio::consume_ai_frame(ai());
    EXPECT_EQ(ai().current.base, rdram + 0x300000);
    EXPECT_FALSE(ai().next_valid);
    EXPECT_EQ(ai().position, 0u);
    EXPECT_DOUBLE_EQ(ai().phase, 0.25);
    zrv::audio::consume_ai_frame(ai());
    // history_next is the slot to be written next, so the newest frame is one before it. Adding
    // kHistoryFrames first keeps the index from going negative when history_next is 0.
    const int last = (ai().history_next + zrv::audio::kHistoryFrames - 1) % zrv::audio::kHistoryFrames;
    EXPECT_EQ(ai().history_left[last], 7.0f);
    EXPECT_EQ(ai().history_right[last], -7.0f);
}

TEST_F(AiQueue, LateCallsAreCountedAsStallsAndLargeAdvancesAsOverruns) {
    audio_set_frequency(22000);
    // 8000 frames outlast the 5500 that the test consumes, so the queue does not run dry in
    // between.
    set_next_buffer(kRing, 8000 * 4);
    status();
    // 50 ms between calls is within the tolerance; only the 200 ms gap below is expected to count
    // as a stall.
    FakeAudioClock::advance_ms(50);
    status();
    testing::internal::CaptureStdout();
    FakeAudioClock::advance_ms(200);  // 4400 frames
    status();
    length();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ai().counters.stalls, 1u);
    EXPECT_NEAR(ai().counters.max_stall, 0.2, 1e-9);
    EXPECT_EQ(ai().counters.advances, 1u);
    // The advance covers both steps, 1100 + 4400 frames or 250 ms, while the longest stall is the
    // 200 ms gap alone.
    EXPECT_EQ(ai().counters.max_advance, 5500u);
    EXPECT_NE(out.find("bomba de audio do jogo parada por 200 ms"), std::string::npos) << out;
    EXPECT_NE(out.find("a AI andou 5500 quadros (250 ms)"), std::string::npos) << out;
}

struct GateCase {
    const char* name;
    std::vector<uint64_t> retraces;
    std::vector<int> answers;
};

// An answer of 1 means skip. Calls at most one retrace apart alternate between running and
// skipping; calls two retraces apart all run, because a skip there would widen an existing gap.
TEST_F(AiQueue, GateRunsEveryOtherCallButNeverSkipsTwiceOrAfterAGap) {
    const GateCase cases[] = {
        {"one call per retrace", {100, 101, 102, 103}, {0, 1, 0, 1}},
        {"every second retrace", {100, 102, 104}, {0, 0, 0}},
        {"three calls in one retrace", {100, 100, 100}, {0, 1, 0}},
    };
    for (const GateCase& c : cases) {
        // Without the reset, the last answer and retrace of one case would decide the first answer
        // of the next.
        zrv::audio::audio_gate_reset();
        for (size_t i = 0; i < c.retraces.size(); ++i) {
            zrv::shell::vi_counter.store(c.retraces[i]);
            EXPECT_EQ(audio_gate(0), c.answers[i]) << c.name << ", call " << i;
        }
        EXPECT_EQ(zrv::audio::audio_gate_counts(0).calls, c.retraces.size()) << c.name;
        // The gate's argument selects a separate set of counts, so calls with 0 must leave those
        // of 1 untouched.
        EXPECT_EQ(zrv::audio::audio_gate_counts(1).calls, 0u) << c.name;
    }
}

TEST(AiGate, SwitchedOffByTheEnvironmentNeverSkipsAndCountsNothing) {
    // The switch is read once per process.
    const ProcessResult r = run_in_child([] {
        // Set before the first audio_gate call of the child. In the test process itself, an
        // earlier test may already have fixed the switch.
        n64os::host::set_env("ZRV_NO_AUDIO_GATE", "1");
        int skips = 0;
        for (uint64_t vi = 100; vi < 104; ++vi) {
            zrv::shell::vi_counter.store(vi);
            // Several calls within one retrace would include skips if the gate were on, so a sum
            // of zero shows that it is off.
            skips += audio_gate(0) + audio_gate(0) + audio_gate(1);
        }
        return skips == 0 && zrv::audio::audio_gate_counts(0).calls == 0 ? 0 : 1;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
}  // namespace zrv::test
