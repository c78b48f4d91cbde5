#pragma once
// What the front end needs of a synthetic cartridge image to run its menus: the showroom that it
// loads on every visit (car 0 and track 10 of the test kit, with the car loader's game data and the
// decompressor's version text) and draws (the car model renderer's part orders and wheel speeds), the
// active byte that keeps the menus on screen (the first visit after power-on, which races before any
// menu is drawn, already done) and the sound-source list that a race would have opened. Images that
// boot into the menus carry it.
#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

constexpr uint32_t kFrontEndRom = 0x120000;     // where the showroom's car and track begin
constexpr uint32_t kFrontEndRomEnd = 0x200000;  // and the image space they stay below
// Game data the synthetic image leaves zero, so an empty text for whatever names one.
constexpr uint32_t kSyntheticEmptyText = 0x800A0D08;

// Returns the first free offset behind the placed data.
uint32_t place_synthetic_front_end(SyntheticRom& rom);

}  // namespace zrv::test
