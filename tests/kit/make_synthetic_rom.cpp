// Build-time tool: writes the synthetic cartridge image that the test-identity program accepts and
// prints its XXH3-64 digest as 16 hex digits.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <fstream>

#include "tests/kit/synthetic_rom.h"
#include "tests/kit/synthetic_front_end.h"
#include "tests/kit/synthetic_menus.h"
#include "tests/kit/synthetic_race.h"
#include "tests/kit/synthetic_video_modes.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    zrv::test::SyntheticRom rom;
    rom.zero_game_data();  // the program boots the game kernel on it
    zrv::test::place_synthetic_video_modes(rom);  // shows its frames
    zrv::test::place_synthetic_front_end(rom);    // and goes on into the menus,
    zrv::test::place_synthetic_race(rom);         // from which one row starts a race
    zrv::test::place_synthetic_menus(rom);        // which open on the title screen
    // Whole words: the runtime pads a stored image to them, which would change its digest.
    const size_t size = rom.big_endian().size();
    if (size % 4 != 0) rom.put_bytes(size, std::vector<uint8_t>(4 - size % 4, 0));
    const auto& bytes = rom.big_endian();
    std::ofstream f(argv[1], std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return 1;
    std::printf("%016llx", static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
    return 0;
}
