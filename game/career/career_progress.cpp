// Start-up and new careers, the chosen car, the rank from the points, and what unlocks by rank and
// by the places reached in series.
#include "game/career/career_progress.h"

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

constexpr int32_t kLowestRank = 31;
constexpr int32_t kRankSteps = 30;  // thresholds T[0] .. T[29] decide; T[30] never does
constexpr int32_t kStartCar = 6;
constexpr int32_t kTeam3 = 3;
constexpr int32_t kTeam4 = 4;
constexpr int32_t kTeam10 = 10;
constexpr int32_t kSeriesIds = 20;
constexpr uint8_t kTeam3Chosen = 1;

// Car ids that may be chosen before anything is unlocked.
constexpr int32_t kStartCars[] = {0, 2, 3, 6, 9, 14};

// The profile names that open a block of courses, in the order they are compared.
struct SpecialName {
    // Address of the name in game memory, passed to str_compare as it stands.
    uint32_t text;
    // Both ends are included. The ten blocks together cover courses 0 to 57 once each; the block
    // 54 to 57 has four courses, the others six.
    int32_t first_course, last_course;
};
constexpr SpecialName kSpecialNames[] = {
    {0x800A0EEC, 6, 11},  {0x800A0EF4, 0, 5},   {0x800A0F00, 18, 23}, {0x800A0F08, 12, 17}, {0x800A0F10, 48, 53},
    {0x800A0F18, 42, 47}, {0x800A0F24, 30, 35}, {0x800A0F30, 24, 29}, {0x800A0F3C, 54, 57}, {0x800A0F48, 36, 41},
};

bool is_start_car(int32_t id) {
    for (int32_t c : kStartCars) {
        if (c == id) return true;
    }
    return false;
}

int32_t threshold(const uint8_t* rdram, int32_t i) { return word(rdram, game_tables::kRankThresholds + 4 * static_cast<uint32_t>(i)); }

// The career address also serves as the profile address, because the profile lies at offset 0 of
// the record. The result is read straight after the call, before another call can replace v0.
int32_t rank_of(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, career_rank_from_points, c);
    return result_s32(ctx);
}

bool any_second_set_series(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, career_any_second_set_series_unlocked, c);
    return result_s32(ctx) != 0;
}

void unlock_team_by_rank(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t team, int32_t rank) {
    call_game(rdram, ctx, career_team_unlock_cars_by_rank, career_team_addr(c, team), rank);
}

void progress_debug(const char* text) { shell::debug_print_line(shell::debug_clock_seconds(), text); }

}  // namespace

// Builds the whole record from nothing: plain fields first, then the profile, cars, teams, courses
// and series, and last the steps that read those sub-records. The unlock pass needs the profile's
// points, the teams' car lists and the series' unlocked state, so it can't move ahead of the
// loops.
void career_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    progress_debug("career_init");
    put_word(rdram, c + career::kCurrentTeam, 0);
    store_u8(rdram, c + career::kResetFlag, 1);
    for (uint32_t f : {career::kLoaded, career::kGhostPresent, career::kRaceEndFlag}) store_u8(rdram, c + f, 0);
    put_word(rdram, c + career::kSelectedCourse, 0);
    put_word(rdram, c + career::kSelectedCar, kStartCar);
    store_u8(rdram, c + career::kSecondSetOpened, 0);
    store_u8(rdram, c + career::kTeam4Flag, 0);
    put_word(rdram, c + career::kStoredSetSelector, 1);
    put_word(rdram, c + career::kRestartCredits, 0);
    for (uint32_t f : {career::kArmedTrackOption, career::kReplayActive, career::kOptionA, career::kOptionB, career::kOptionC,
                       career::kTrackOption, career::kTrackOption + 1, career::kRaceEndCode, career::kDemoFlag}) {
        store_u8(rdram, c + f, 0);
    }
    call_game(rdram, ctx, career_clear_versus_score, c);
    // Each slot starts with car 0 and no points, and the standings start as the identity order:
    // slot 0 in place 0, up to slot 7 in place 7.
    for (int32_t s = 0; s < career::kSlotCount; s++) {
        put_word(rdram, career_slot_addr(c, s), 0);
        put_word(rdram, career_slot_addr(c, s) + career::kSlotPoints, 0);
        put_word(rdram, career_order_addr(c, career::kStandings, s), s);
    }
    call_game(rdram, ctx, career_profile_init, c, game_tables::kDefaultProfileName);

    for (int32_t i = 0; i < career::kCarCount; i++) {
        call_game(rdram, ctx, career_entry_init, career_car_addr(c, i), i, is_start_car(i) ? 1 : 0);
    }
    // Each team gets the base of the car array along with its own index. The last argument is 1
    // for teams 0 and 1 only.
    for (int32_t t = 0; t < career::kTeamCount; t++) {
        call_game(rdram, ctx, func_80056680, career_team_addr(c, t), t, c + career::kCars, t < 2 ? 1 : 0);
    }
    for (int32_t i = 0; i < career::kCourseCount; i++) call_game(rdram, ctx, career_course_init, career_course_addr(c, i), i);
    // One loop covers both sets because they lie back to back: id 10 gives 0x288 + 10 * 112 =
    // 0x6E8, the start of the second set. Only ids 0 and 1 get 1 as the last argument.
    for (int32_t id = 0; id < kSeriesIds; id++) {
        call_game(rdram, ctx, career_series_init, career_series_addr(c, id), id, c + career::kCourses, id < 2 ? 1 : 0);
    }
    call_game(rdram, ctx, career_update_unlocks, c);
    call_game(rdram, ctx, career_reset_slot_results, c);
    // The current team is 0 here, set at the top. The call's result is the address of a car record
    // and becomes the chosen car, so nothing may be called between the two lines.
    call_game(rdram, ctx, career_team_select_car, career_team_addr(c, word(rdram, c + career::kCurrentTeam)), 0);
    store_u32(rdram, c + career::kChosenCar, result_u32(ctx));
}

// Resetting (flag 1) leaves the profile, the cars' available bytes and the courses as they are; the
// special names open their courses whatever the flag.
void career_new(uint8_t* rdram, CpuContext* ctx) {
    // The flag is cut to its low byte before it is tested, so an argument of 0x100 counts as 0 and
    // skips the reset.
    const uint32_t c = record(rdram, ctx);
    const uint8_t flag = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    store_u8(rdram, c + career::kResetFlag, flag);
    if (flag != 0) {
        store_u8(rdram, c + career::kTeam4Flag, 0);
        store_u8(rdram, c + career::kTeam3State, 0);
        put_word(rdram, c + career::kStoredSetSelector, 1);
        put_word(rdram, c + career::kRestartCredits, 0);
        call_game(rdram, ctx, career_team_set_car_count, career_team_addr(c, career::kRivalTeam), 2);
        store_u8(rdram, c + career::kLoaded, 0);
        for (int32_t id = career::kSeriesPerSet; id < kSeriesIds; id++) call_game(rdram, ctx, career_series_reset, career_series_addr(c, id));
        for (int32_t id = 0; id < career::kSeriesPerSet; id++) call_game(rdram, ctx, career_series_reset, career_series_addr(c, id));
        for (int32_t t = career::kFirstSecondSetTeam; t < career::kTeamCount; t++) call_game(rdram, ctx, career_team_reset, career_team_addr(c, t));
        for (int32_t t = 0; t < career::kFirstSecondSetTeam; t++) call_game(rdram, ctx, career_team_reset, career_team_addr(c, t));
        // Runs after every series and team has been reset, so that it judges the fresh state. The
        // points are not touched above, so the rank it works with is still the one the kept
        // profile has earned.
        call_game(rdram, ctx, career_update_unlocks, c);
        // The first two series are opened explicitly after the reset loops, matching the two that
        // career_init starts with 1.
        call_game(rdram, ctx, career_series_unlock, career_series_addr(c, 0));
        call_game(rdram, ctx, career_series_unlock, career_series_addr(c, 1));
    }
    for (const SpecialName& name : kSpecialNames) {
        call_game(rdram, ctx, str_compare, c + career_profile::kName, name.text);
        // A result of zero means the profile name equals the text. The search goes on after a
        // match, since the loop has no early exit.
        if (result_s32(ctx) != 0) continue;
        for (int32_t i = name.first_course; i <= name.last_course; i++) {
            call_game(rdram, ctx, career_course_set_unlocked, career_course_addr(c, i), 1);
        }
    }
}

// Takes the address of a car record in a1, not a car id, and makes the car's team the current
// team. The two team marks set here steer career_update_unlocks later.
void career_choose_car(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const uint32_t car = arg_word(rdram, ctx, 1);
    store_u32(rdram, c + career::kChosenCar, car);
    call_game(rdram, ctx, car_spec_get_team, car);
    const int32_t team = result_s32(ctx);
    put_word(rdram, c + career::kCurrentTeam, team);
    // Stays set until career_init or a resetting career_new clears it; while it is set, team 10 is
    // passed over when cars unlock by rank.
    if (team == kTeam4) store_u8(rdram, c + career::kTeam4Flag, 1);
    // Moves only from 0 to 1, so choosing a team 3 car again can't undo the acknowledged state 2.
    if (team == kTeam3 && load_u8(rdram, c + career::kTeam3State) == 0) store_u8(rdram, c + career::kTeam3State, kTeam3Chosen);
}

// 31 is the lowest rank, 1 the highest.
void career_rank_from_points(uint8_t* rdram, CpuContext* ctx) {
    const int32_t points = word(rdram, record(rdram, ctx) + career_profile::kPoints);
    if (points < threshold(rdram, 0)) {
        return_s32(ctx, kLowestRank);
        return;
    }
    // Finds the first threshold above the points, which relies on the table rising. Points from
    // T[0] up to just below T[1] give rank 30, and points from T[28] up to just below T[29] give
    // 30 - 28 = 2.
    for (int32_t i = 0; i < kRankSteps; i++) {
        if (points < threshold(rdram, i + 1)) {
            return_s32(ctx, kRankSteps - i);
            return;
        }
    }
    return_s32(ctx, 1);
}

// Stores the rank in the profile. The unlock code doesn't read this stored copy but works the rank
// out from the points again, so a stale copy can't affect it.
void career_update_rank(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    put_word(rdram, c + career_profile::kRank, rank_of(rdram, ctx, c));
}

// The threshold at which the next higher rank begins.
void career_points_to_next_rank(uint8_t* rdram, CpuContext* ctx) {
    const int32_t rank = rank_of(rdram, ctx, record(rdram, ctx));
    // Returns the threshold itself, not the points still missing. Rank 31 gives T[0] and rank 2
    // gives T[29]; rank 1 has nothing above it and gives 0.
    return_s32(ctx, rank <= 1 ? 0 : threshold(rdram, kLowestRank - rank));
}

// A team that has completed two series or more unlocks its cars one rank earlier. Nothing is locked.
void career_team_unlock_cars_by_rank(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t team = record(rdram, ctx);
    const int32_t rank = arg_s32(rdram, ctx, 1);
    // Cleared on each call, so a second pass that unlocks nothing wipes what the first one
    // reported.
    put_word(rdram, team + career_team::kNewCarKind, career_team::kNothingNew);
    const int32_t bonus = word(rdram, team + career_team::kLevel) > 1 ? 1 : 0;
    for (int32_t i = 0; i < word(rdram, team + career_team::kCarCount); i++) {
        const uint32_t car = load_u32(rdram, team + career_team::kCars + 4 * static_cast<uint32_t>(i));
        call_game(rdram, ctx, car_spec_get_unlock_rank, car);
        // Lower numbers are better ranks. A car with unlock rank 20 stays shut at rank 21, but
        // with the bonus 20 + 1 is no longer below 21 and it opens. Cars already unlocked are
        // skipped so that they aren't reported as new.
        if (result_s32(ctx) + bonus < rank || load_u8(rdram, car + career_car::kUnlocked) != 0) continue;
        call_game(rdram, ctx, career_car_set_unlocked, car, 1);
        call_game(rdram, ctx, car_spec_get_kind, car);
        const int32_t kind = result_s32(ctx);
        // The kind is stored reversed: kind 0 becomes 2 and kind 2 becomes 0. When several cars
        // open in one call, the last one with a kind from 0 to 2 is the one kept; other kinds
        // leave the field alone.
        if (kind >= 0 && kind <= 2) put_word(rdram, team + career_team::kNewCarKind, 2 - kind);
    }
}

// Opens cars by rank for the first set's teams, then for the second set's once one of its series
// is unlocked, and finally refreshes the teams' own unlocked state from the result.
void career_update_unlocks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const int32_t rank = rank_of(rdram, ctx, c);
    for (int32_t t = 0; t < career::kFirstSecondSetTeam; t++) {
        if (t != kTeam3) {
            unlock_team_by_rank(rdram, ctx, c, t, rank);
            continue;
        }
        // Team 3's first car is a reward of its own until the front end has acknowledged it.
        const uint8_t state = load_u8(rdram, c + career::kTeam3State);
        // In state 0 the rank pass runs only while the first car is still locked; in state 1 it
        // runs regardless. In state 2 team 3 is left out, and its new-car field keeps its value.
        if (state == 0) {
            call_game(rdram, ctx, career_team_select_car, career_team_addr(c, t), 0);
            if (load_u8(rdram, result_u32(ctx) + career_car::kUnlocked) == 0) unlock_team_by_rank(rdram, ctx, c, t, rank);
        } else if (state == kTeam3Chosen) {
            unlock_team_by_rank(rdram, ctx, c, t, rank);
        }
    }
    if (any_second_set_series(rdram, ctx, c)) {
        for (int32_t t = career::kFirstSecondSetTeam; t < career::kTeamCount; t++) {
            if (t == kTeam10 && load_u8(rdram, c + career::kTeam4Flag) != 0) continue;
            unlock_team_by_rank(rdram, ctx, c, t, rank);
        }
    }
    // Covers all 15 teams, including those passed over above, and must follow the car unlocks it
    // depends on.
    call_game(rdram, ctx, career_refresh_team_unlocks, c);
}

void career_refresh_team_unlocks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    for (int32_t t = 0; t < career::kTeamCount; t++) call_game(rdram, ctx, career_team_refresh_unlocked, career_team_addr(c, t));
}

// Surplus first places count as second places, surplus first and second places as third places.
void career_series_check_unlock(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t series = record(rdram, ctx);
    const uint32_t counts = arg_word(rdram, ctx, 1);
    // The requirements table has one row per series id from 0 to 19, each beginning with the
    // first, second and third places needed.
    const uint32_t row = game_tables::kSeriesRequirements +
                         game_tables::kSeriesRequirementBytes * static_cast<uint32_t>(word(rdram, series + career_series::kId));
    int32_t need[3], have[3];
    for (uint32_t i = 0; i < 3; i++) {
        need[i] = word(rdram, row + 4 * i);
        have[i] = word(rdram, counts + 4 * i);
    }
    // With need 1, 2, 3 and have 2, 1, 3, the tests are 2 >= 1, 2 + 1 - 1 = 2 >= 2 and 6 - 1 - 2 =
    // 3 >= 3, so the series opens. Better places fill in for worse ones but not the reverse: have
    // 0, 5, 5 fails at the first test.
    if (have[0] >= need[0] && have[0] + have[1] - need[0] >= need[1] &&
        have[0] + have[1] + have[2] - need[0] - need[1] >= need[2]) {
        call_game(rdram, ctx, career_series_unlock, series);
    }
}

// Each set's series are unlocked by that set's own places; the profile's counters add both sets.
void career_update_series_unlocks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    // The counters live in game memory because the callees take their address. They fill bytes 16
    // to 27 of the frame, above the 16 bytes left for the callees' argument words.
    GameStackFrame frame(ctx, 32);
    const uint32_t counts = frame.at(16);
    int32_t totals[3] = {0, 0, 0};
    const auto count_set = [&](int32_t first_id) {
        for (uint32_t i = 0; i < 3; i++) put_word(rdram, counts + 4 * i, 0);
        for (int32_t id = first_id; id < first_id + career::kSeriesPerSet; id++) {
            const int32_t best = word(rdram, career_series_addr(c, id) + career_series::kBestPosition);
            // The best position is itself the counter index, 0 for first place to 2 for third. The
            // value 3, meaning no place yet, must be kept out, as it would write past the three
            // counters.
            if (best >= 0 && best <= 2) put_word(rdram, counts + 4 * static_cast<uint32_t>(best), word(rdram, counts + 4 * static_cast<uint32_t>(best)) + 1);
        }
    };
    // Checks the set's series against its counters, then adds them to the totals and clears them.
    // The adding has to come before the clearing, or the set's places would be lost to the
    // profile.
    const auto check_set = [&](int32_t first_id) {
        for (int32_t id = first_id; id < first_id + career::kSeriesPerSet; id++) {
            call_game(rdram, ctx, career_series_check_unlock, career_series_addr(c, id), counts);
        }
        for (uint32_t i = 0; i < 3; i++) totals[i] += word(rdram, counts + 4 * i);
        for (uint32_t i = 0; i < 3; i++) put_word(rdram, counts + 4 * i, 0);
    };
    count_set(0);
    check_set(0);
    // Without an unlocked second-set series, that set's places are neither checked nor added to
    // the totals.
    if (any_second_set_series(rdram, ctx, c)) {
        count_set(career::kSeriesPerSet);
        if (any_second_set_series(rdram, ctx, c)) check_set(career::kSeriesPerSet);
    }
    // The counter area is reused to pass the sums: 2, 1, 0 from the first set and 1, 0, 1 from the
    // second give 3, 1, 1.
    for (uint32_t i = 0; i < 3; i++) put_word(rdram, counts + 4 * i, totals[i]);
    call_game(rdram, ctx, career_set_place_counts, c, counts);
}

namespace {
// Pairs each game address with the function that stands for it here. Calls through call_game name
// the function directly and don't go through this table.
const GameFunction kCareerProgressFunctions[] = {
    {0x80056A14, career_team_unlock_cars_by_rank},
    {0x80056DE0, career_rank_from_points},
    {0x80056E3C, career_update_rank},
    {0x80056E9C, career_points_to_next_rank},
    {0x8005743C, career_series_check_unlock},
    {0x80065040, career_init},
    {0x80065928, career_new},
    {0x80066980, career_choose_car},
    {0x80066A34, career_update_unlocks},
    {0x80066B70, career_refresh_team_unlocks},
    {0x80067008, career_update_series_unlocks},
};
}  // namespace

FunctionList career_progress_functions() { return kCareerProgressFunctions; }

}  // namespace zrv::game
