#pragma once
// Words of other subsystems that the front end's widgets read.
#include <cstdint>

namespace zrv::game::frontend_words {

constexpr uint32_t kRacePaused = 0x8007D794;        // s32: non-zero while a race is paused
constexpr uint32_t kRaceMenuState = 0x80092CB0;     // s32: the in-race menu's state, 0 = none
constexpr uint32_t kSeriesSetSelector = 0x80099AF0; // s32: which of the career's two series sets is active
constexpr uint32_t kCurrentScreenId = 0x80099828;   // s32: the menu screen shown, 0-45

// Team texts lie in the cartridge from kMessageArea on, addressed by offsets from it; reads stop at
// kMessageAreaEnd.
constexpr uint32_t kMessageArea = 0xA37E0;
constexpr uint32_t kMessageAreaEnd = 0xAA2B0;
constexpr uint32_t kMessageTextVariant = 0x80095684;  // s32, game data: shifts the text records chosen
constexpr uint32_t kTeamBadgeImages = 0x800958AC;     // per team 16 bytes: four cartridge image offsets
constexpr uint32_t kTeamBadgeBytes = 16;

}  // namespace zrv::game::frontend_words
