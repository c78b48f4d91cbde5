#pragma once
// The attract cycle on the program's synthetic image. Left on the title screen, the front end starts in
// turn demo 1, the opening race, demo 2 and the opening race again, each after 600 title frames; the
// image gives each of them what the game reads: the two demos' race presets and recordings and the
// opening race's preset. All three race the showroom's car (id 0) alone on the synthetic race's course
// (track 5) in the timed show, which ends by itself after a minute of race time and returns to the
// title: the demos drive the car by their recordings (throttle after the countdown, then the brake), the
// opening race hands it to the AI.
#include <cstdint>
#include <vector>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

// Cartridge offsets of the two recordings the attract cycle plays.
constexpr uint32_t kAttractRecordingRom[2] = {0x9A20D0, 0x9A3470};

// One pad's input held for a block of 128 race steps: its race byte (bits 16 to 23 of the pad's input
// word) and its stick byte.
struct HeldInput {
    uint8_t race = 0;
    int8_t stick = 0;
};

// A recording of pad 0 alone, in the game's format: the length word, then per block the two repeat runs
// of 128 bytes that the game's coders write for an input held that long (the race byte's run, then the
// stick byte's).
std::vector<uint8_t> held_input_recording(const std::vector<HeldInput>& blocks);

void place_synthetic_attract(SyntheticRom& rom);

}  // namespace zrv::test
