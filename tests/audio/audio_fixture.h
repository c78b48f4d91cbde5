#pragma once
// A fresh AI in game memory, with clocks the test moves by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "audio/ai_interface.h"
#include "audio/ai_state.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

// Both clocks the audio code reads: the wall-clock model's nanoseconds and the log clock.
struct FakeAudioClock {
    static inline int64_t ns = 0;
    static int64_t now_ns() { return ns; }
    static double now_seconds() { return static_cast<double>(ns) / 1e9; }
    static void advance_ms(double ms) { ns += static_cast<int64_t>(ms * 1e6); }
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The game's calls, as the sound driver makes them.
    uint32_t set_next_buffer(uint32_t address, uint32_t length);
    uint64_t status();
    uint32_t length();

    // Frames (left, right) written at a game address as the driver's ring holds them.
    void poke_frames(uint32_t address, std::initializer_list<std::pair<int16_t, int16_t>> frames);
    void poke_frame(uint32_t address, uint32_t index, int16_t left, int16_t right);

    zrv::audio::AiState& ai() { return zrv::audio::ai_state(); }

    GameMemory memory;
    uint8_t* rdram = memory.rdram();
};

uint32_t frame_word(int16_t left, int16_t right);

}  // namespace zrv::test
