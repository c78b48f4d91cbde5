#pragma once
// The game states that hand over to one another across subsystems: the addresses set_game_state and
// the race's next-state word take, named once for the kernel, the front end, the race and the career.
#include <cstdint>

namespace zrv::game {

constexpr uint32_t kFrontEndEntry = 0x8004E8BC;        // front_end_enter: the menus' first state
constexpr uint32_t kRaceSetupState = 0x800369E0;       // race_setup_state: the state that starts a race
constexpr uint32_t kReplayState = 0x8004C264;          // race_replay_state
constexpr uint32_t kCareerRaceDoneState = 0x8004C2E0;  // career_race_done_state

}  // namespace zrv::game
