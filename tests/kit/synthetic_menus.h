#pragma once
// The menus of the program's synthetic image: they open on the title screen, whose picture is four
// coloured quarters; A or Start leads to the main screen, whose fourth row (the one-car race the game
// offers there) leads to the race screen. The other rows stay on the main screen.
#include <cstdint>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

// The title picture: 224 x 78 RGBA 5551 pixels, its top-left quarter red, top-right green,
// bottom-left blue and bottom-right white; the quarters meet at column 112 and row 39.
constexpr uint32_t kTitlePictureWidth = 224, kTitlePictureHeight = 78;
struct TitleQuarter {
    uint16_t pixel;  // RGBA 5551
    uint8_t r, g, b;
};
constexpr TitleQuarter kTitleQuarters[4] = {
    {0xF801, 255, 0, 0}, {0x07C1, 0, 255, 0}, {0x003F, 0, 0, 255}, {0xFFFF, 255, 255, 255}};

constexpr int32_t kMainScreenRows = 4;
constexpr int32_t kRaceRow = 3;

void place_synthetic_menus(SyntheticRom& rom);

}  // namespace zrv::test
