#pragma once
// The race-wide globals that the race's modules share (counts, the fade, the step counter, the exit
// target, the results), the RaceSetup record the race reads its set-up from, and the game modes the
// race treats differently from a plain race.
#include <cstdint>

#include "common/game_memory.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/frontend/frontend_words.h"
#include "game/race/car_record.h"

namespace zrv::game {

namespace race_globals {
constexpr uint32_t kCarCount = zrv::game::kCarCount;  // s32
constexpr uint32_t kPlayerCount = 0x80080D94;        // s32: cars 0 .. n-1 are the players'; 0 in a demo
constexpr uint32_t kRaceIsLive = car_data::kRaceIsLive;  // s32: 0 while the cars are posed, not driven
constexpr uint32_t kFadeActive = 0x8007DF44;         // s32: 1 once the exit fade has started
constexpr uint32_t kFadeState = 0x8007DF48;          // RaceFade (below)
constexpr uint32_t kFrameCounter = 0x8007E530;       // s32: race steps run, -1 after set-up
constexpr uint32_t kNextState = 0x8007E0A8;          // u32: game state installed when the race is left
constexpr uint32_t kResultsTaken = 0x8007DF88;       // s32: 1 once race_results holds the race end
constexpr uint32_t kResults = race_results::kEntries;  // 8 RaceResult entries, by car index
constexpr uint32_t kFinishOrder = race_results::kFinishOrder;  // 8 x s32: car index at each final position
constexpr uint32_t kPaused = frontend_words::kRacePaused;            // s32: non-zero while the in-race menu holds the race
constexpr uint32_t kMenuPauseRequest = 0x80092C50;   // s32: copied into kPaused once per frame
constexpr uint32_t kMenuState = frontend_words::kRaceMenuState;         // s32: page of the in-race menu, 0 = none open
constexpr uint32_t kScreenFlashLevel = 0x8007E0AC;   // s32: overlay flash level
constexpr uint32_t kTrackIndex = 0x8007DF5C;         // s32 race_track_index: the track raced, 0..12
constexpr uint32_t kViewTargetCars = 0x800ABE30;     // 4 x s32: car index followed by player i
constexpr uint32_t kCarStepTime = 0x8007E768;        // f32: time step of the car being stepped
constexpr uint32_t kStartCountdown = 0x80092CC0;     // the start countdown's record
constexpr uint32_t kCountdownRunning = kStartCountdown + 0x08;  // s32: non-zero while the cars are held
constexpr uint32_t kAudioWorkArea = 0x803F0400;      // cleared when the race is left
constexpr uint32_t kAudioWorkAreaBytes = 16384;
// Game data: the estimate speed of the cars still racing at the race end is raised to the second
// value while it is below the first.
constexpr uint32_t kEstimateSpeedFloor = 0x8009A48C;   // f32
constexpr uint32_t kEstimateSpeedRaised = 0x8009A490;  // f32
}  // namespace race_globals

// RaceFade (20 bytes at race_globals::kFadeState).
namespace race_fade {
constexpr uint32_t kLevel = 0x00;  // s32 0..255, 0 clear
constexpr uint32_t kStep = 0x04;   // s32 added per input frame
constexpr uint32_t kRed = 0x08;    // s32 0..255
constexpr uint32_t kGreen = 0x0C;
constexpr uint32_t kBlue = 0x10;
constexpr int32_t kFull = 255;
constexpr int32_t kExitStep = 24;
inline int32_t value(const uint8_t* rdram, uint32_t field) { return recomp::load_s32(rdram, race_globals::kFadeState + field); }
}  // namespace race_fade


// The race reads the set-up record that the career code fills.
constexpr uint32_t kCurrentGameMode = race_setup::kCurrent + race_setup::kGameMode;
inline int32_t current_game_mode(const uint8_t* rdram) { return recomp::load_s32(rdram, kCurrentGameMode); }

}  // namespace zrv::game
