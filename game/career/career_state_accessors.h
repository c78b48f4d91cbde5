/*
 * Declares the calls through which game code reads and changes one career record: its messages,
 * current team and series, slot results, versus scores and selections. Each function has the same
 * signature, emulated memory plus the CPU context, and returns void, so arguments and results
 * travel through the context. A caller therefore puts the record and any further arguments in
 * place, makes the call, then takes a getter's result from the context. The record lives in
 * emulated memory and is named by its address, so there is no C++ object to construct or own.
 * Including this header also brings in the unlock queries on the same record.
 */
#pragma once
// Accessors of the career record as a whole: a0 is career_state in every one.
#include "game/abi.h"
#include "game/career/career_unlocks.h"

namespace zrv::game {

void career_get_reset_flag(uint8_t* rdram, CpuContext* ctx);
void career_clear_race_end_code(uint8_t* rdram, CpuContext* ctx);
void career_set_team3_state_done(uint8_t* rdram, CpuContext* ctx);
void career_get_team4_flag(uint8_t* rdram, CpuContext* ctx);
void career_get_team3_state(uint8_t* rdram, CpuContext* ctx);
void career_get_second_set_opened(uint8_t* rdram, CpuContext* ctx);
void career_set_second_set_opened(uint8_t* rdram, CpuContext* ctx);
void career_get_rival_race_flag(uint8_t* rdram, CpuContext* ctx);
// a1 is the second argument, number 1 to the zero-based helpers such as arg_word(rdram, ctx, 1);
// the career record stays in a0.
void career_set_record_name(uint8_t* rdram, CpuContext* ctx);  // a1 name
void career_get_record_name(uint8_t* rdram, CpuContext* ctx);
void career_get_restart_credits(uint8_t* rdram, CpuContext* ctx);
void career_set_restart_credits(uint8_t* rdram, CpuContext* ctx);
void career_push_message(uint8_t* rdram, CpuContext* ctx);  // a1 value
void career_get_message_count(uint8_t* rdram, CpuContext* ctx);
void career_pending_message_count(uint8_t* rdram, CpuContext* ctx);
void career_get_message_value(uint8_t* rdram, CpuContext* ctx);
void career_get_message_kind(uint8_t* rdram, CpuContext* ctx);
void career_next_message(uint8_t* rdram, CpuContext* ctx);
void career_get_chosen_car(uint8_t* rdram, CpuContext* ctx);
void career_is_loaded(uint8_t* rdram, CpuContext* ctx);
void career_set_loaded(uint8_t* rdram, CpuContext* ctx);
void career_get_team_set_size(uint8_t* rdram, CpuContext* ctx);
void career_get_current_team_id(uint8_t* rdram, CpuContext* ctx);
void career_get_current_team(uint8_t* rdram, CpuContext* ctx);
void career_set_current_team_index(uint8_t* rdram, CpuContext* ctx);
void career_get_team(uint8_t* rdram, CpuContext* ctx);
void career_reset_slot_results(uint8_t* rdram, CpuContext* ctx);
void career_unlock_series_by_id(uint8_t* rdram, CpuContext* ctx);
void career_get_current_series(uint8_t* rdram, CpuContext* ctx);
void career_set_current_series_index(uint8_t* rdram, CpuContext* ctx);
void career_get_series(uint8_t* rdram, CpuContext* ctx);
// Takes the two words by value, the second set's first. Both are plain words to the compiler, so a
// swapped pair would go unnoticed and apply each set's positions to the other.
void career_apply_best_positions(uint8_t* rdram, CpuContext* ctx);  // a1 second-set word, a2 first-set word
// Takes addresses where career_apply_best_positions takes values, so a caller passing the result
// on must load both words from memory first; the addresses themselves would be read as positions.
void career_pack_best_positions(uint8_t* rdram, CpuContext* ctx);   // a1, a2 the words' addresses
void career_get_slot_car(uint8_t* rdram, CpuContext* ctx);
void career_find_car_position(uint8_t* rdram, CpuContext* ctx);
void career_get_slot_result(uint8_t* rdram, CpuContext* ctx);
void career_get_car_result(uint8_t* rdram, CpuContext* ctx);
void career_get_slot_car_b(uint8_t* rdram, CpuContext* ctx);
void career_get_series_set_size(uint8_t* rdram, CpuContext* ctx);
void career_get_car(uint8_t* rdram, CpuContext* ctx);
void career_get_course(uint8_t* rdram, CpuContext* ctx);
void career_store_series_set(uint8_t* rdram, CpuContext* ctx);
void career_select_series_set(uint8_t* rdram, CpuContext* ctx);
void career_get_opponent_window(uint8_t* rdram, CpuContext* ctx);
void career_set_opponent_window(uint8_t* rdram, CpuContext* ctx);
void career_set_player1_choice(uint8_t* rdram, CpuContext* ctx);
void career_get_player1_choice(uint8_t* rdram, CpuContext* ctx);
void career_set_player2_choice(uint8_t* rdram, CpuContext* ctx);
void career_get_player2_choice(uint8_t* rdram, CpuContext* ctx);
void career_clear_versus_score(uint8_t* rdram, CpuContext* ctx);
void career_get_versus_score1(uint8_t* rdram, CpuContext* ctx);
void career_get_versus_score2(uint8_t* rdram, CpuContext* ctx);
// Despite the settings prefix, this call and settings_step_choice follow the header's rule and
// expect the career record in a0.
void settings_get_choice_value(uint8_t* rdram, CpuContext* ctx);
void settings_step_choice(uint8_t* rdram, CpuContext* ctx);
void career_clear_playback_flags(uint8_t* rdram, CpuContext* ctx);
void career_get_replay_flag(uint8_t* rdram, CpuContext* ctx);
void career_clear_replay_flag(uint8_t* rdram, CpuContext* ctx);
void career_get_race_end_flag(uint8_t* rdram, CpuContext* ctx);
void career_get_race_end_code(uint8_t* rdram, CpuContext* ctx);
void career_get_demo_flag(uint8_t* rdram, CpuContext* ctx);
void career_clear_demo_flag(uint8_t* rdram, CpuContext* ctx);
void career_set_browse_team(uint8_t* rdram, CpuContext* ctx);
void career_get_browse_team(uint8_t* rdram, CpuContext* ctx);
void career_get_selected_course(uint8_t* rdram, CpuContext* ctx);
void career_get_selected_course_index(uint8_t* rdram, CpuContext* ctx);
void career_get_selected_car(uint8_t* rdram, CpuContext* ctx);
void career_set_selected_car_index(uint8_t* rdram, CpuContext* ctx);
void career_set_selected_course_index(uint8_t* rdram, CpuContext* ctx);
void career_arm_next_race_option(uint8_t* rdram, CpuContext* ctx);
void career_get_option_b(uint8_t* rdram, CpuContext* ctx);
void career_get_option_a(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
