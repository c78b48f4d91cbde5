/*
 * Runs the game's AI calls against a reset AI and hand-moved clocks, over the same rdram the poke
 * helpers write; SetUp installs global hooks that TearDown must undo, as they outlive the fixture
 * object.
 */
#include "tests/audio/audio_fixture.h"

#include "audio/audio_gate_counts.h"
#include "audio/output_device.h"
#include "n64os/src/log_clock.h"

namespace zrv::test {

void AudioTest::SetUp() {
    // The clock is static, so this overwrites the time an earlier test left; each test starts at
    // 1.00 s.
    FakeAudioClock::ns = 1'000'000'000;
    zrv::audio::set_ai_clock(&FakeAudioClock::now_ns);
    n64os::set_log_clock_source(&FakeAudioClock::now_seconds);
    zrv::audio::ai_state_reset(false);
    zrv::audio::audio_gate_reset();
}

void AudioTest::TearDown() {
    zrv::audio::set_output_device_factory(nullptr);
    zrv::audio::set_ai_clock(nullptr);
    n64os::set_log_clock_source(nullptr);
}

uint32_t AudioTest::set_next_buffer(uint32_t address, uint32_t length) {
    Call call(rdram);
    call.arg(address).arg(length).run(zrv::audio::osAiSetNextBuffer);
    return call.v0();
}

uint64_t AudioTest::status() {
    Call call(rdram);
    call.run(zrv::audio::osAiGetStatus);
    // The full 64-bit register, unlike the other two calls.
    return call.ctx.r2;
}

uint32_t AudioTest::length() {
    Call call(rdram);
    call.run(zrv::audio::osAiGetLength);
    return call.v0();
}

uint32_t frame_word(int16_t left, int16_t right) {
    // The uint16_t casts stop a negative right sample from sign-extending over the left: (1, -1)
    // gives 0x0001FFFF.
    return (static_cast<uint32_t>(static_cast<uint16_t>(left)) << 16) | static_cast<uint16_t>(right);
}

void AudioTest::poke_frame(uint32_t address, uint32_t index, int16_t left, int16_t right) {
    recomp::store_u32(rdram, address + 4 * index, frame_word(left, right));
}

void AudioTest::poke_frames(uint32_t address, std::initializer_list<std::pair<int16_t, int16_t>> frames) {
    uint32_t i = 0;
    for (const auto& [l, r] : frames) poke_frame(address, i++, l, r);
}

}  // namespace zrv::test
