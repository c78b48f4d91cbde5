#pragma once
// Words of other subsystems that the front end's widgets read.
#include <cstdint>

namespace zrv::game::frontend_words {

constexpr uint32_t kRacePaused = 0x8007D794;        // s32: non-zero while a race is paused
constexpr uint32_t kRaceMenuState = 0x80092CB0;     // s32: the in-race menu's state, 0 = none
constexpr uint32_t kSeriesSetSelector = 0x80099AF0; // s32: which of the career's two series sets is active
constexpr uint32_t kCurrentScreenId = 0x80099828;   // s32: the menu screen shown, 0-45

}  // namespace zrv::game::frontend_words
