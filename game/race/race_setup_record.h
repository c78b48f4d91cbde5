#pragma once
// The fields of current_race_setup (RaceSetup, 160 bytes, written by the front end and the career
// code) that the track code reads.
#include <cstdint>

namespace zrv::game {

namespace race_setup {
constexpr uint32_t kAddress = 0x80092360;  // current_race_setup
constexpr uint32_t kMirror = 0x78;         // s32 mirror option
constexpr uint32_t kGameMode = 0x84;       // s32
}  // namespace race_setup

}  // namespace zrv::game
