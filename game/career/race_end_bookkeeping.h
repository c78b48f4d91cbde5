#pragma once
// What the career takes from a finished race: series points and standings, the simulated field of a
// one-car run, the ghost decision, versus wins and the reward of a won single race. a0 is career_state.
#include "game/abi.h"

namespace zrv::game {

void career_apply_race_points(uint8_t* rdram, CpuContext* ctx);
void career_simulate_results(uint8_t* rdram, CpuContext* ctx);
void career_simulate_field(uint8_t* rdram, CpuContext* ctx);
void career_set_run_time(uint8_t* rdram, CpuContext* ctx);  // a1 n
void career_check_ghost_result(uint8_t* rdram, CpuContext* ctx);
void career_record_versus_result(uint8_t* rdram, CpuContext* ctx);
void career_award_single_race(uint8_t* rdram, CpuContext* ctx);
void career_abandon_ghost_race(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
