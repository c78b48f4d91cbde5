#pragma once
// How a career moves on: start-up, a new career, the chosen car, the rank, unlocking by rank and by
// series places, the bookkeeping after each career race and at the end of a series, the message
// queue and the course records. a0 is career_state, except where noted.
#include "game/abi.h"

namespace zrv::game {

void career_init(uint8_t* rdram, CpuContext* ctx);
void career_new(uint8_t* rdram, CpuContext* ctx);         // a1 flag (byte)
void career_choose_car(uint8_t* rdram, CpuContext* ctx);  // a1 CareerCar
void career_rank_from_points(uint8_t* rdram, CpuContext* ctx);
void career_update_rank(uint8_t* rdram, CpuContext* ctx);
void career_points_to_next_rank(uint8_t* rdram, CpuContext* ctx);
void career_team_unlock_cars_by_rank(uint8_t* rdram, CpuContext* ctx);  // a0 team, a1 rank
void career_update_unlocks(uint8_t* rdram, CpuContext* ctx);
void career_refresh_team_unlocks(uint8_t* rdram, CpuContext* ctx);
void career_series_check_unlock(uint8_t* rdram, CpuContext* ctx);  // a0 series, a1 three counts
void career_update_series_unlocks(uint8_t* rdram, CpuContext* ctx);

void career_finish_race(uint8_t* rdram, CpuContext* ctx);
void career_record_race_result(uint8_t* rdram, CpuContext* ctx);
void career_forfeit_race(uint8_t* rdram, CpuContext* ctx);
void career_queue_race_messages(uint8_t* rdram, CpuContext* ctx);
void career_check_course_records(uint8_t* rdram, CpuContext* ctx);  // a1 three flag bytes
void career_update_course_records(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
