#pragma once
// The console's OS video-mode blocks that the game's mode table is built from, as an NTSC console's
// library defines them: the 320 x 240 16-bit anti-aliased progressive mode and the 640 x 480 16-bit
// anti-aliased interlaced mode. With them in the image the game's own mode changes and buffer swaps
// give real pictures.
#include <array>
#include <cstdint>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

// An 80-byte OS video-mode block as twenty words in the order the console lays them out.
using OsViModeBlock = std::array<uint32_t, 20>;

OsViModeBlock ntsc_low_res_mode();   // 320 x 240, one field shown twice
OsViModeBlock ntsc_high_res_mode();  // 640 x 480, two interlaced fields

// Where the game data keeps its two NTSC sources (a tv type of 2 takes two other blocks, which an
// NTSC console never reads; the runtime reports an NTSC console).
constexpr uint32_t kLowResModeBlock = 0x80099C70;
constexpr uint32_t kHighResModeBlock = 0x80099CC0;

void place_synthetic_video_modes(SyntheticRom& rom);

}  // namespace zrv::test
