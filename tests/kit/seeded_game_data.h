#pragma once
// Game data for a booted kernel from the seed functions that direct-call cases run on game memory:
// the seeds run on scratch game memory, and every non-zero word they leave in the game's initialised
// data goes into the image, from where the boot copies it to its game address.
#include <cstdint>
#include <functional>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

void put_seeded_game_data(SyntheticRom& rom, const std::function<void(uint8_t* rdram)>& seed);

}  // namespace zrv::test
