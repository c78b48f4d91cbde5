// The career's cars, teams and profile, one field at a time.
#include "game/career/career_records.h"

#include <cstdio>

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_layout.h"
#include "game/career/game_tables.h"
#include "game/console_arith.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// The cars of each team, in `cars` order; team 12 holds car 34 as a third pointer beyond its count
// of two, which raising the count to 3 brings into use.
struct Roster {
    // Indexes into the career's car array, not addresses; func_80056680 turns them into pointers.
    // A -1 leaves that pointer's memory as it was, so readers have to stop at the count.
    int8_t cars[career_team::kMaxCars];  // -1: pointer not written
    // Kept apart from the list because it can be lower than the number of pointers written. The
    // loops over a team's cars stop at this number.
    int32_t count;
};
constexpr Roster kRosters[career::kTeamCount] = {
    {{6, 7, 8}, 3},    {{0, 1, 2}, 3},    {{9, 10, 11}, 3},  {{3, 4, 5}, 3},    {{14, 15, -1}, 2},
    {{12, 13, -1}, 2}, {{16, -1, -1}, 1}, {{17, 18, 19}, 3}, {{20, 21, 22}, 3}, {{23, 24, 25}, 3},
    {{26, 27, -1}, 2}, {{28, 29, -1}, 2}, {{30, 31, 34}, 2}, {{32, -1, -1}, 1}, {{33, -1, -1}, 1},
};

// Reads the i-th car pointer with no range check. The caller keeps i within the pointers that
// func_80056680 wrote.
uint32_t team_car(const uint8_t* rdram, uint32_t team, int32_t i) {
    return load_u32(rdram, team + career_team::kCars + 4 * static_cast<uint32_t>(i));
}
int32_t car_count(const uint8_t* rdram, uint32_t team) { return word(rdram, team + career_team::kCarCount); }

// Walks the cars up to the team's count and stops at the first one whose byte at car_field is
// non-zero. A count of zero gives false, and team 12's third car is ignored until its count is
// raised.
bool any_team_car(const uint8_t* rdram, uint32_t team, uint32_t car_field) {
    for (int32_t i = 0; i < car_count(rdram, team); i++) {
        if (load_u8(rdram, team_car(rdram, team, i) + car_field) != 0) return true;
    }
    return false;
}

// Stores the index before answering, so career_get_current_index and the returned car agree. The
// index must already be wrapped into the team's range. The address goes back sign-extended, as a
// 64-bit MIPS register holds a 32-bit value: 0x80000400 becomes 0xFFFFFFFF80000400.
void return_team_car(uint8_t* rdram, CpuContext* ctx, uint32_t team, int32_t i) {
    put_word(rdram, team + career_team::kCurrentCar, i);
    return_u32_sign_extended(ctx, team_car(rdram, team, i));
}

// Points stop below the display's nine digits; exactly 100,000,000 is kept as it is.
int32_t capped_points(int32_t n) { return n > career_profile::kMaxPoints ? career_profile::kCappedPoints : n; }

// The table holds 4-byte text addresses indexed by id, so id 3 reads the word at table + 12. The
// id is not checked against the table's length.
uint32_t text_of(const uint8_t* rdram, uint32_t table, int32_t id) { return load_u32(rdram, table + 4 * static_cast<uint32_t>(id)); }

}  // namespace

// ---- CareerCar ----

void career_entry_init(uint8_t* rdram, CpuContext* ctx) {
    // A new car starts locked even when a2 marks it available: the two bytes are separate states,
    // and career_car_set_unlocked is what ties them together.
    const uint32_t car = record(rdram, ctx);
    store_u8(rdram, car + career_car::kUnlocked, 0);
    // Just the low byte of the argument is kept, so 1 stores 1 but 0x100 would store 0.
    store_u8(rdram, car + career_car::kAvailable, static_cast<uint8_t>(arg_word(rdram, ctx, 2)));
    put_word(rdram, car + career_car::kOption, 0);
    store_u32(rdram, car + career_car::kCarId, arg_word(rdram, ctx, 1));
    put_word(rdram, car + career_car::kPodiums, 0);
    put_word(rdram, car + career_car::kSeriesRun, 0);
}

void career_car_set_option(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career_car::kOption); }

// Unlocking a car also makes it available, but locking it leaves availability alone. After
// career_team_reset a car can therefore be locked and still available, which is enough for
// career_team_refresh_unlocked to open its team again.
void career_car_set_unlocked(uint8_t* rdram, CpuContext* ctx) {
    store_byte_arg(rdram, ctx, career_car::kUnlocked);
    // The mask makes the test look at the low byte alone: 0x100 counts as zero here and leaves the
    // available byte untouched.
    if ((arg_word(rdram, ctx, 1) & 0xFF) != 0) store_byte(rdram, ctx, career_car::kAvailable, 1);
}
void career_car_is_unlocked(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career_car::kUnlocked); }
void career_car_is_available(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career_car::kAvailable); }
void career_car_set_available(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, career_car::kAvailable); }

// Answers 1 when podiums make up more than half of the series run. Doubling the podiums avoids a
// division that would round: 2 of 3 compares 3 < 4 and gives 1, while 2 of 4 compares 4 < 4 and
// gives 0. A car with no series gives 0.
void career_car_won_majority(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = record(rdram, ctx);
    return_s32(ctx, word(rdram, car + career_car::kSeriesRun) < 2 * word(rdram, car + career_car::kPodiums) ? 1 : 0);
}
// Both counts go back to zero together, because career_car_won_majority compares one with the
// other and a leftover in either would distort the share.
void career_car_clear_counts(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = record(rdram, ctx);
    put_word(rdram, car + career_car::kPodiums, 0);
    put_word(rdram, car + career_car::kSeriesRun, 0);
}
// A podium counts as a series run too, so a caller uses either this or career_car_add_series for
// one result, not both. That keeps the podiums from exceeding the series run.
void career_car_add_podium(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = record(rdram, ctx);
    put_word(rdram, car + career_car::kPodiums, word(rdram, car + career_car::kPodiums) + 1);
    put_word(rdram, car + career_car::kSeriesRun, word(rdram, car + career_car::kSeriesRun) + 1);
}
// For a result outside the first three: the series count grows and the podium count stays, which
// lowers the share that career_car_won_majority looks at.
void career_car_add_series(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = record(rdram, ctx);
    put_word(rdram, car + career_car::kSeriesRun, word(rdram, car + career_car::kSeriesRun) + 1);
}

// ---- CareerTeam ----

void func_80056680(uint8_t* rdram, CpuContext* ctx) {
    // Sets up a team and links it to its cars by address. The pointers lead into the array passed
    // in a2, so that array has to stay where it is for as long as the team is used.
    const uint32_t team = record(rdram, ctx);
    const int32_t index = arg_s32(rdram, ctx, 1);
    const uint32_t cars = arg_word(rdram, ctx, 2);
    put_word(rdram, team + career_team::kId, index);
    store_u8(rdram, team + career_team::kUnlocked, static_cast<uint8_t>(arg_word(rdram, ctx, 3)));
    put_word(rdram, team + career_team::kNewCarKind, career_team::kNothingNew);
    store_u8(rdram, team + career_team::kRaced, 0);
    put_word(rdram, team + career_team::kLevel, 0);
    put_word(rdram, team + career_team::kCurrentCar, 0);
    // Guards the roster lookup below. A team index outside the table keeps the plain fields
    // written above, its id included, but its car pointers and car count are left as they were.
    if (index < 0 || index >= career::kTeamCount) {
        char line[64];
        std::snprintf(line, sizeof line, "equipe %d fora da tabela de carros", index);
        shell::debug_print_line(shell::debug_clock_seconds(), line);
        return;
    }
    const Roster& r = kRosters[index];
    for (int32_t i = 0; i < career_team::kMaxCars; i++) {
        if (r.cars[i] < 0) continue;
        // The pointer is the array's start plus the car's index times the record size. For team 0
        // the first roster entry is 6, so its first pointer is cars + 6 * kBytes.
        store_u32(rdram, team + career_team::kCars + 4 * static_cast<uint32_t>(i),
                  cars + career_car::kBytes * static_cast<uint32_t>(r.cars[i]));
    }
    // Taken from the roster and not from the number of pointers written: team 12 gets three
    // pointers but a count of 2.
    put_word(rdram, team + career_team::kCarCount, r.count);
}

// Locks the team and its cars and clears their counters, but keeps the id, the car pointers, the
// car count, the current car and the new-car kind. The loop follows the count, so team 12's third
// car is passed over while that count is 2.
void career_team_reset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t team = record(rdram, ctx);
    store_u8(rdram, team + career_team::kUnlocked, 0);
    store_u8(rdram, team + career_team::kRaced, 0);
    put_word(rdram, team + career_team::kLevel, 0);
    for (int32_t i = 0; i < car_count(rdram, team); i++) {
        const uint32_t car = team_car(rdram, team, i);
        call_game(rdram, ctx, career_car_set_unlocked, car, 0u);
        call_game(rdram, ctx, career_car_clear_counts, car);
    }
}

// The team's id, not its position in the career, picks the text. The answer is the address of the
// text in console memory.
void career_team_get_name(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, text_of(rdram, game_tables::kTeamNameTexts, word(rdram, record(rdram, ctx) + career_team::kId)));
}
void career_team_get_subtitle(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, text_of(rdram, game_tables::kTeamSubtitleTexts, word(rdram, record(rdram, ctx) + career_team::kId)));
}
void career_team_is_unlocked(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career_team::kUnlocked); }
// Looks at the cars' unlocked bytes and ignores the team's own, so the answer can differ from
// career_team_is_unlocked.
void career_team_has_unlocked_car(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, any_team_car(rdram, record(rdram, ctx), career_car::kUnlocked) ? 1 : 0);
}
// Opens the team once one of its cars is available, whether or not that car is unlocked. It does
// not close a team: with no available car the byte keeps its value.
void career_team_refresh_unlocked(uint8_t* rdram, CpuContext* ctx) {
    if (any_team_car(rdram, record(rdram, ctx), career_car::kAvailable)) store_byte(rdram, ctx, career_team::kUnlocked, 1);
}
void career_team_get_car_count(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_team::kCarCount); }
void career_team_set_car_count(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t team = record(rdram, ctx);
    // Ignored for teams other than the rival team, and for a count of 4 or more, since a team has
    // three car pointers. Raising the count from 2 to 3 brings that team's last pointer into the
    // loops.
    if (word(rdram, team + career_team::kId) == career::kRivalTeam && arg_s32(rdram, ctx, 1) < 4) store_word_arg(rdram, ctx, career_team::kCarCount);
}

// The index is kept even when it is beyond the team's cars; the car shown is then the first.
void career_team_select_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t team = record(rdram, ctx);
    const int32_t i = arg_s32(rdram, ctx, 1);
    put_word(rdram, team + career_team::kCurrentCar, i);
    // With three cars and an index of 5, the stored index is 5 but the returned car is the one at
    // index 0. career_get_current_index would then answer 5.
    return_u32_sign_extended(ctx, team_car(rdram, team, i < car_count(rdram, team) ? i : 0));
}
// Steps forward and wraps with a single subtraction, which is enough while the stored index is
// below the count. With three cars, 2 becomes 3 and then 0; with one car, 0 becomes 1 and then 0
// again.
void career_team_next_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t team = record(rdram, ctx);
    int32_t i = word(rdram, team + career_team::kCurrentCar) + 1;
    if (i >= car_count(rdram, team)) i -= car_count(rdram, team);
    return_team_car(rdram, ctx, team, i);
}
// Steps back and wraps by adding the count once: with three cars, 0 becomes -1 and then 2.
void career_team_prev_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t team = record(rdram, ctx);
    int32_t i = word(rdram, team + career_team::kCurrentCar) - 1;
    if (i < 0) i += car_count(rdram, team);
    return_team_car(rdram, ctx, team, i);
}
// Also registered as the getter of a series's current race, which lies at the same offset in its
// own record. Moving either field means giving the series a getter of its own.
void career_get_current_index(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_team::kCurrentCar); }
void career_team_get_new_car_kind(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_team::kNewCarKind); }
// career_queue_race_messages resets the kind in the same way once it has queued the news, so
// kNothingNew is the resting state.
void career_team_clear_new_car_kind(uint8_t* rdram, CpuContext* ctx) {
    put_word(rdram, record(rdram, ctx) + career_team::kNewCarKind, career_team::kNothingNew);
}
void career_team_get_raced(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career_team::kRaced); }
void career_team_set_raced(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, career_team::kRaced); }
// The function table also binds this body to the profile's race time, so kLevel and
// career_profile::kRaceTime have to keep the same offset.
void career_team_get_level(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_team::kLevel); }
void career_team_set_level(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career_team::kLevel); }

// ---- CareerProfile ----

void career_profile_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    copy_name12(rdram, c + career_profile::kName, arg_word(rdram, ctx, 1));
    put_word(rdram, c + career_profile::kPoints, 0);
    for (uint32_t i = 0; i < 3; i++) put_word(rdram, c + career_profile::kPlaceCounts + 4 * i, 0);
    put_word(rdram, c + career_profile::kRaceTime, 0);
    put_word(rdram, c + career_profile::kSeriesCount, 0);
    put_word(rdram, c + career_profile::kRank, career_profile::kStartRank);
}

// The profile, and with it the name, starts the career record.
void career_get_name(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, record(rdram, ctx)); }
void career_get_series_count(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_profile::kSeriesCount); }
void career_set_series_count(uint8_t* rdram, CpuContext* ctx) { store_word_arg(rdram, ctx, career_profile::kSeriesCount); }

void career_add_race_time(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t at = record(rdram, ctx) + career_profile::kRaceTime;
    // The fraction is dropped race by race and not carried over: two races of 83.9 seconds add 83
    // each, 166 in total.
    put_word(rdram, at, word(rdram, at) + trunc_to_s32(arg_float(rdram, ctx, 1)));
}

void career_get_points(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_profile::kPoints); }
void career_set_points(uint8_t* rdram, CpuContext* ctx) {
    // Applies the same cap as career_add_points, so a total set directly cannot pass the limit
    // either.
    put_word(rdram, record(rdram, ctx) + career_profile::kPoints, capped_points(arg_s32(rdram, ctx, 1)));
}
void career_add_points(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t at = record(rdram, ctx) + career_profile::kPoints;
    // The cap is applied to the sum, not to the amount added. There is no lower limit: adding -30
    // to 100 leaves 70.
    put_word(rdram, at, capped_points(word(rdram, at) + arg_s32(rdram, ctx, 1)));
}

void career_get_place_count(uint8_t* rdram, CpuContext* ctx) {
    // The index in a1 has to be 0, 1 or 2. It is not checked, and a higher one would read the
    // fields that follow the counts.
    return_s32(ctx, word(rdram, record(rdram, ctx) + career_profile::kPlaceCounts + 4 * arg_word(rdram, ctx, 1)));
}
// Copies three consecutive words from the console address in a1, in the order that
// career_get_place_count indexes them.
void career_set_place_counts(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const uint32_t counts = arg_word(rdram, ctx, 1);
    for (uint32_t i = 0; i < 3; i++) store_u32(rdram, c + career_profile::kPlaceCounts + 4 * i, load_u32(rdram, counts + 4 * i));
}
// Setting the name runs the whole profile start-up, so points, counts, race time and rank are
// lost. Code that restores a saved profile has to set the name first and the other values
// afterwards.
void career_set_name(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    call_game(rdram, ctx, career_profile_init, c, arg_word(rdram, ctx, 1));
}

namespace {
// Pairs console addresses with the functions that stand in for the code there. One body may serve
// several addresses when the fields share an offset, as career_get_name, career_get_current_index
// and career_team_get_level do.
const GameFunction kCareerRecordFunctions[] = {
    {0x80056390, career_entry_init},
    {0x800563E4, career_car_set_option},
    {0x800565BC, career_car_set_unlocked},
    {0x800565E0, career_car_is_unlocked},
    {0x800565EC, career_car_is_available},
    {0x800565F8, career_car_set_available},
    {0x80056610, career_car_won_majority},
    {0x8005663C, career_car_clear_counts},
    {0x8005664C, career_car_add_podium},
    {0x8005666C, career_car_add_series},
    {0x80056680, func_80056680},
    {0x800568B4, career_team_reset},
    {0x80056930, career_team_get_name},
    {0x8005694C, career_team_get_subtitle},
    {0x80056974, career_team_is_unlocked},
    {0x80056980, career_team_has_unlocked_car},
    {0x80056B18, career_team_refresh_unlocked},
    {0x80056B90, career_team_get_car_count},
    {0x80056B9C, career_team_set_car_count},
    {0x80056BC0, career_team_select_car},
    {0x80056BEC, career_team_next_car},
    {0x80056C24, career_team_prev_car},
    {0x80056C58, career_get_current_index},
    {0x80057514, career_get_current_index},  // a series's current race
    {0x80056C64, career_team_get_new_car_kind},
    {0x80056C70, career_team_clear_new_car_kind},
    {0x80056C80, career_team_get_raced},
    {0x80056C8C, career_team_set_raced},
    {0x80056CA4, career_team_get_level},
    {0x80056D48, career_team_get_level},  // career_get_race_time: the profile's word at the same place
    {0x80056CB0, career_team_set_level},
    {0x80056CBC, career_profile_init},
    {0x80056D24, career_get_name},
    {0x800665DC, career_get_name},
    {0x80056D30, career_get_series_count},
    {0x80056D3C, career_set_series_count},
    {0x80056D54, career_add_race_time},
    {0x80056D7C, career_get_points},
    {0x80056D88, career_set_points},
    {0x80056DB0, career_add_points},
    {0x80056EE0, career_get_place_count},
    {0x80056EF4, career_set_place_counts},
    {0x800665BC, career_set_name},
};
}  // namespace

FunctionList career_record_functions() { return kCareerRecordFunctions; }

}  // namespace zrv::game
