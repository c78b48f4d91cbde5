#pragma once
// Words of the front end's game state: the attract cycle, the first visit, the race songs' turn and
// the showroom's fixed records.
#include <cstdint>

namespace zrv::game::front_end_state {

constexpr uint32_t kSlowSwitch = 0x80092E14;         // u8: the tick's glue runs on every 16th tick only
constexpr uint32_t kAttractRacePreset = 0x80092E18;  // RaceSetup: the opening race
constexpr uint32_t kAttractFadeActive = 0x80092EC0;  // u8: the fade before an attract race runs
constexpr uint32_t kAttractKind = 0x80092EC4;        // s32 0-3: preset, demo 1, preset, demo 2
constexpr uint32_t kFirstEntry = 0x80092EC8;         // u8: non-zero until the first visit after power-on
constexpr uint32_t kAttractTimer = 0x80092ECC;       // s32: title frames, then the fade's counter 0-10
constexpr uint32_t kMenuMusicTrack = 0x80092EE4;     // s32 0-4: next entry of the race song list
constexpr uint32_t kResetWord = 0x80094F90;          // s32, cleared on entry
constexpr uint32_t kSlowCounter = 0x80094F94;        // s32 0-15
constexpr uint32_t kCameraTarget = 0x80094F44;       // the point the showroom camera looks at
constexpr uint32_t kPathPose = 0x800DF490;           // PathFollower on the track's path
constexpr uint32_t kShowroomCars = 3;

}  // namespace zrv::game::front_end_state
