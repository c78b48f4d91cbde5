#include "tests/kit/seeded_game_data.h"

#include <vector>

#include "common/game_memory.h"

namespace zrv::test {

// Zero words are left alone, so that what the image already holds there (placed by other builders)
// stays.
void put_seeded_game_data(SyntheticRom& rom, const std::function<void(uint8_t* rdram)>& seed) {
    std::vector<uint8_t> scratch(kSeedScratchBytes, 0);
    seed(scratch.data());
    for (uint32_t addr = SyntheticRom::kDataStart; addr < SyntheticRom::kDataEnd; addr += 4) {
        const uint32_t word = recomp::load_u32(scratch.data(), addr);
        if (word != 0) rom.put_u32(SyntheticRom::image_offset_of(addr), word);
    }
}

}  // namespace zrv::test
