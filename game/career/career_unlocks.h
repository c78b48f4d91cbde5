#pragma once
// Career queries of what the player has unlocked, each with a0 = career_state.
#include "game/abi.h"

namespace zrv::game {

void career_any_second_set_series_unlocked(uint8_t* rdram, CpuContext* ctx);  // v0 1 or 0
void career_any_second_set_team_unlocked(uint8_t* rdram, CpuContext* ctx);    // v0 1 or 0

}  // namespace zrv::game
