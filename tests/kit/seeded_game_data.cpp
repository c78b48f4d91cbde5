#include "tests/kit/seeded_game_data.h"

#include "common/game_memory.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

// Zero words are left alone, so that what the image already holds there (placed by other builders)
// stays.
void put_seeded_game_data(SyntheticRom& rom, const std::function<void(uint8_t* rdram)>& seed) {
    GameMemory scratch;
    seed(scratch.rdram());
    for (uint32_t addr = SyntheticRom::kDataStart; addr < SyntheticRom::kDataEnd; addr += 4) {
        const uint32_t word = recomp::load_u32(scratch.rdram(), addr);
        if (word != 0) rom.put_u32(SyntheticRom::image_offset_of(addr), word);
    }
}

}  // namespace zrv::test
