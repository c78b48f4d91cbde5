// The career's cheat effects: each unlocks or switches something of career_state when the kernel's
// cheat detector matches its code. They set flags only: no unlock evaluation, no messages, no save.
#include "game/career/career_cheats.h"

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u8;
using recomp::store_u8;

namespace {

constexpr int32_t kLoneCar = 16;
constexpr int32_t kLoneCarTeam = 6;

void cheat_debug(const char* name) { shell::debug_print_line(shell::debug_clock_seconds(), name); }

void unlock_cars(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; i++) call_game(rdram, ctx, career_car_set_unlocked, career_car_addr(c, i), 1);
}
// A team's unlocked byte is set through the body the front end shares for it.
void unlock_teams(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t first, int32_t last) {
    for (int32_t t = first; t <= last; t++) call_game(rdram, ctx, panel_set_shadow, career_team_addr(c, t), 1);
}
void unlock_series(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; id++) call_game(rdram, ctx, career_unlock_series_by_id, c, id);
}
void toggle_byte(uint8_t* rdram, uint32_t at) { store_u8(rdram, at, load_u8(rdram, at) == 0 ? 1 : 0); }

}  // namespace

// Car 34 is not part of the second set here; it comes with its own code or through the career.
void cheat_unlock_second_set(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    cheat_debug("cheat_unlock_second_set");
    unlock_cars(rdram, ctx, c, 17, 33);
    unlock_teams(rdram, ctx, c, career::kFirstSecondSetTeam, career::kTeamCount - 1);
}

// Team 7, the first of the second set, is unlocked with the first set's cars 0-16.
void cheat_unlock_first_set(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    cheat_debug("cheat_unlock_first_set");
    unlock_cars(rdram, ctx, c, 0, 16);
    unlock_teams(rdram, ctx, c, 0, career::kFirstSecondSetTeam);
}

void cheat_unlock_second_series(uint8_t* rdram, CpuContext* ctx) {
    cheat_debug("cheat_unlock_second_series");
    unlock_series(rdram, ctx, record(rdram, ctx), career::kSeriesPerSet, 2 * career::kSeriesPerSet - 1);
}

void cheat_unlock_first_series(uint8_t* rdram, CpuContext* ctx) {
    cheat_debug("cheat_unlock_first_series");
    unlock_series(rdram, ctx, record(rdram, ctx), 0, career::kSeriesPerSet - 1);
}

void cheat_unlock_all_courses(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    cheat_debug("cheat_unlock_all_courses");
    for (int32_t i = 0; i < career::kCourseCount; i++) call_game(rdram, ctx, career_course_set_unlocked, career_course_addr(c, i), 1);
}

// Switching it on fills the restart credits at once; switching it off leaves them as they are.
void cheat_toggle_option_c(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    cheat_debug("cheat_toggle_option_c");
    if (load_u8(rdram, c + career::kOptionC) != 0) {
        store_u8(rdram, c + career::kOptionC, 0);
    } else {
        store_u8(rdram, c + career::kOptionC, 1);
        put_word(rdram, c + career::kRestartCredits, 9);
    }
}

void cheat_toggle_option_b(uint8_t* rdram, CpuContext* ctx) {
    cheat_debug("cheat_toggle_option_b");
    toggle_byte(rdram, record(rdram, ctx) + career::kOptionB);
}

void cheat_enable_option_a(uint8_t* rdram, CpuContext* ctx) {
    cheat_debug("cheat_enable_option_a");
    store_u8(rdram, record(rdram, ctx) + career::kOptionA, 1);
}

void cheat_unlock_car34(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    cheat_debug("cheat_unlock_car34");
    unlock_cars(rdram, ctx, c, career::kRivalCar, career::kRivalCar);
    call_game(rdram, ctx, career_team_set_car_count, career_team_addr(c, career::kRivalTeam), 3);
}

void cheat_unlock_car16(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    cheat_debug("cheat_unlock_car16");
    unlock_cars(rdram, ctx, c, kLoneCar, kLoneCar);
    unlock_teams(rdram, ctx, c, kLoneCarTeam, kLoneCarTeam);
}

void cheat_toggle_track_option(uint8_t* rdram, CpuContext* ctx) {
    cheat_debug("cheat_toggle_track_option");
    toggle_byte(rdram, record(rdram, ctx) + career::kTrackOption);
}

void cheat_noop(uint8_t*, CpuContext*) { cheat_debug("cheat_noop"); }

namespace {
const GameFunction kCareerCheatFunctions[] = {
    {0x800692B0, cheat_unlock_second_set},
    {0x80069344, cheat_unlock_first_set},
    {0x800693D8, cheat_unlock_second_series},
    {0x80069434, cheat_unlock_first_series},
    {0x80069490, cheat_unlock_all_courses},
    {0x800694F0, cheat_unlock_car34},
    {0x80069540, cheat_unlock_car16},
    {0x80069590, cheat_toggle_option_c},
    {0x800695DC, cheat_toggle_track_option},
    {0x80069610, cheat_toggle_option_b},
    {0x80069644, cheat_enable_option_a},
    {0x80069674, cheat_noop},
};
}  // namespace

FunctionList career_cheat_functions() { return kCareerCheatFunctions; }

}  // namespace zrv::game
