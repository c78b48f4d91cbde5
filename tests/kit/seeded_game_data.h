#pragma once
// Game data for a booted kernel from the seed functions that direct-call cases run on game memory:
// the seeds run on scratch game memory, and every non-zero word they leave in the game's initialised
// data goes into the image, from where the boot copies it to its game address. The scratch is plain
// host memory (no runtime needed, so the build's image generator uses it too): the seeds store only
// plain words, below game address 0x80800000.
#include <cstdint>
#include <functional>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

constexpr uint32_t kSeedScratchBytes = 0x800000;

void put_seeded_game_data(SyntheticRom& rom, const std::function<void(uint8_t* rdram)>& seed);

}  // namespace zrv::test
