#pragma once
// The race that the main screen's one-car row starts on the program's synthetic image: track 5 (which
// that row names) as the straight course of the race tests, drawn as one segment of striped floor and
// side walls, the race screens, the AI's block and the race's game data, for the showroom's car
// (id 0), which that row races, with the game data its views read. In that game mode the AI drives a
// copy of the car along the course's fourth racing line, which the course gets as its lane 0.
#include <cstdint>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

constexpr uint32_t kSyntheticRaceTrack = 5;
constexpr uint32_t kSyntheticRaceRom = 0x200000;  // where the course begins, behind the showroom
// The course's floor and walls are striped 10 units long in these two colours (RGBA).
constexpr uint32_t kRaceStripeColours[2] = {0xC83C28FF, 0xE6DC3CFF};

void place_synthetic_race(SyntheticRom& rom);

}  // namespace zrv::test
