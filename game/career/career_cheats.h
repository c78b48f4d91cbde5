/*
 * Declares the career's cheat effects, which unlock cars, teams, series and courses or switch
 * option bytes in the career record whose address is in a0, and gives that record's fixed address.
 */
#pragma once
// Career routines that the cheat effects call, each with a0 = career_state.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kCareerState = 0x80097D00;

void cheat_unlock_second_set(uint8_t* rdram, CpuContext* ctx);
void cheat_unlock_first_set(uint8_t* rdram, CpuContext* ctx);
void cheat_unlock_second_series(uint8_t* rdram, CpuContext* ctx);
void cheat_unlock_first_series(uint8_t* rdram, CpuContext* ctx);
void cheat_unlock_all_courses(uint8_t* rdram, CpuContext* ctx);
void cheat_toggle_option_c(uint8_t* rdram, CpuContext* ctx);
void cheat_toggle_option_b(uint8_t* rdram, CpuContext* ctx);
void cheat_enable_option_a(uint8_t* rdram, CpuContext* ctx);
// Also sets team 12's car count to three, so that car 34 counts among its cars.
void cheat_unlock_car34(uint8_t* rdram, CpuContext* ctx);
void cheat_unlock_car16(uint8_t* rdram, CpuContext* ctx);
void cheat_toggle_track_option(uint8_t* rdram, CpuContext* ctx);
void cheat_noop(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
