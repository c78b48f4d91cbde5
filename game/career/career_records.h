#pragma once
// Accessors of the career's cars, teams and profile. Four fields are read or set through bodies the
// front end shares (game/frontend): a car's option (get_record_word4), a car's id (panel_get_width),
// a team's id (get_first_word) and a team's unlocked byte (panel_set_shadow).
#include "game/abi.h"

namespace zrv::game {

// CareerCar: a0 car.
void career_entry_init(uint8_t* rdram, CpuContext* ctx);  // a1 id, a2 available
void career_car_set_option(uint8_t* rdram, CpuContext* ctx);
void career_car_set_unlocked(uint8_t* rdram, CpuContext* ctx);
void career_car_is_unlocked(uint8_t* rdram, CpuContext* ctx);
void career_car_is_available(uint8_t* rdram, CpuContext* ctx);
void career_car_set_available(uint8_t* rdram, CpuContext* ctx);
void career_car_won_majority(uint8_t* rdram, CpuContext* ctx);
void career_car_clear_counts(uint8_t* rdram, CpuContext* ctx);
void career_car_add_podium(uint8_t* rdram, CpuContext* ctx);
void career_car_add_series(uint8_t* rdram, CpuContext* ctx);

// CareerTeam: a0 team.
void func_80056680(uint8_t* rdram, CpuContext* ctx);  // a1 team index, a2 career cars, a3 unlocked
void career_team_reset(uint8_t* rdram, CpuContext* ctx);
void career_team_get_name(uint8_t* rdram, CpuContext* ctx);
void career_team_get_subtitle(uint8_t* rdram, CpuContext* ctx);
void career_team_is_unlocked(uint8_t* rdram, CpuContext* ctx);
void career_team_has_unlocked_car(uint8_t* rdram, CpuContext* ctx);
void career_team_refresh_unlocked(uint8_t* rdram, CpuContext* ctx);
void career_team_get_car_count(uint8_t* rdram, CpuContext* ctx);
void career_team_set_car_count(uint8_t* rdram, CpuContext* ctx);
void career_team_select_car(uint8_t* rdram, CpuContext* ctx);
void career_team_next_car(uint8_t* rdram, CpuContext* ctx);
void career_team_prev_car(uint8_t* rdram, CpuContext* ctx);
void career_get_current_index(uint8_t* rdram, CpuContext* ctx);  // a team's current car, a series's current race
void career_team_get_new_car_kind(uint8_t* rdram, CpuContext* ctx);
void career_team_clear_new_car_kind(uint8_t* rdram, CpuContext* ctx);
void career_team_get_raced(uint8_t* rdram, CpuContext* ctx);
void career_team_set_raced(uint8_t* rdram, CpuContext* ctx);
void career_team_get_level(uint8_t* rdram, CpuContext* ctx);  // also a profile's race time
void career_team_set_level(uint8_t* rdram, CpuContext* ctx);

// CareerProfile: a0 career.
void career_profile_init(uint8_t* rdram, CpuContext* ctx);  // a1 name
void career_get_name(uint8_t* rdram, CpuContext* ctx);
void career_get_series_count(uint8_t* rdram, CpuContext* ctx);
void career_set_series_count(uint8_t* rdram, CpuContext* ctx);
void career_add_race_time(uint8_t* rdram, CpuContext* ctx);  // a1 seconds (f32 bits)
void career_get_points(uint8_t* rdram, CpuContext* ctx);
void career_set_points(uint8_t* rdram, CpuContext* ctx);
void career_add_points(uint8_t* rdram, CpuContext* ctx);
void career_get_place_count(uint8_t* rdram, CpuContext* ctx);
void career_set_place_counts(uint8_t* rdram, CpuContext* ctx);
void career_set_name(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
