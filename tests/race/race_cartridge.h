#pragma once
// What every race on a booted kernel needs of a synthetic cartridge besides its cars and track: the
// inflater's version text, the HUD pictures (one small image for every HUD record) with state blocks
// that only end, the pause menu's fonts, box and line, and the six effect textures.
#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

void put_race_screens(SyntheticRom& rom);

}  // namespace zrv::test
