// The career's race set-up builders: the first race of a series with its seven opponents, each career
// race in its game mode, single and versus races, and the fixed one-car runs. "R" is the live
// current_race_setup, "S" the stored next_race_setup.
#include "game/career/race_setup_builders.h"

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/kernel/mem_string.h"
#include "game/module_lists.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

namespace rs = race_setup;
// These are addresses in the game's memory, not host pointers, so reads and writes of them go
// through rdram.
constexpr uint32_t R = rs::kCurrent;
constexpr uint32_t S = rs::kNext;

// ranking() does no bounds check, so the window caps below have to keep index window + k under
// this count.
constexpr int32_t kRankingEntries = 35;
constexpr int32_t kOpponents = 7;
// The opponent draw reads at most eight entries, seven taken and one skipped. From 25 that ends at
// entry 32, inside the 35 of the table.
constexpr int32_t kSeriesWindowCap = 25;
constexpr int32_t kSingleWindowCap = 26;
// From 33 only entries 33 and 34 are left, just enough for the two computer cars of a versus race.
constexpr int32_t kVersusWindowCap = 33;
constexpr int32_t kVersusWindowOffset = 2;
constexpr int32_t kRivalRaceIndex = 2;
constexpr int32_t kCodesPerSeries = 6;  // a difficulty code is series id x 6 + race index
constexpr int32_t kQuickTrack = 9;
constexpr int32_t kSpecialTrack = 11;
constexpr int32_t kSpecialTrack2 = 12;
constexpr int32_t kFixedRunCar = 33;
constexpr int32_t kFixedRunTrack = 4;
constexpr int32_t kFixedRunLayout = 2;
constexpr int32_t kSpecialRunGrid = 7;

void put(uint8_t* rdram, uint32_t setup, uint32_t field, int32_t v) { put_word(rdram, setup + field, v); }
int32_t get(const uint8_t* rdram, uint32_t setup, uint32_t field) { return word(rdram, setup + field); }

int32_t ranking(const uint8_t* rdram, int32_t i) { return word(rdram, game_tables::kCarRanking + 4 * static_cast<uint32_t>(i)); }
uint32_t car_of(uint32_t c, int32_t id) { return career_car_addr(c, id); }
int32_t car_option(const uint8_t* rdram, uint32_t car) { return word(rdram, car + career_car::kOption); }
uint8_t game_option(const uint8_t* rdram, uint32_t byte) { return load_u8(rdram, game_options::kAddress + byte); }

// Track, layout, track flag and, when asked, laps of a course into R.
void put_course(uint8_t* rdram, CpuContext* ctx, uint32_t course, bool laps) {
    put(rdram, R, rs::kTrack, static_cast<int32_t>(call_game_u32(rdram, ctx, course_get_track, course)));
    put(rdram, R, rs::kLayout, static_cast<int32_t>(call_game_u32(rdram, ctx, course_get_layout, course)));
    put(rdram, R, rs::kTrackFlag, static_cast<int32_t>(call_game_u32(rdram, ctx, course_get_track_flag, course)));
    if (laps) put(rdram, R, rs::kLaps, static_cast<int32_t>(call_game_u32(rdram, ctx, course_get_race_param, course)));
}
// The call leaves its float result in ctx, so it is picked up here before another game call can
// replace it.
float best_time(uint8_t* rdram, CpuContext* ctx, uint32_t course) {
    call_game(rdram, ctx, course_get_best_time, course);
    return result_float(ctx);
}
// The armed option applies to one single or versus race.
void take_armed_track_option(uint8_t* rdram, uint32_t c) {
    const bool armed = load_u8(rdram, c + career::kArmedTrackOption) != 0;
    // Written in both cases, so an option left on in R by an earlier race is switched off when
    // nothing is armed.
    put(rdram, R, rs::kTrackOption, armed ? 1 : 0);
    if (armed) store_u8(rdram, c + career::kArmedTrackOption, 0);
}
// Splits a car's difficulty code into series and race: code 15 gives series 15 / 6 = 2 and race 15
// % 6 = 3. A code_field of 0 means that no code applies and gives series 0, race 0.
void put_difficulty(uint8_t* rdram, int32_t car_id, uint32_t code_field) {
    const int32_t d = code_field == 0 ? 0 : car_race_def::field(rdram, car_id, code_field);
    put(rdram, R, rs::kSeriesId, d / kCodesPerSeries);
    put(rdram, R, rs::kRaceIndex, d % kCodesPerSeries);
}
// An order list maps a place to a slot. Place 0 gets slot 7 and place 7 gets slot 0, so the
// player's car is last.
void put_reverse_grid(uint8_t* rdram, uint32_t c, uint32_t order) {
    for (int32_t p = 0; p < career::kSlotCount; p++) put_word(rdram, career_order_addr(c, order, p), career::kSlotCount - 1 - p);
}
// Only a duel sets rival_race; every other set-up ends it, so later standings pages stop treating
// the race as the duel.
void end_rival_race(uint8_t* rdram, uint32_t c) { store_u8(rdram, c + career::kRivalRace, 0); }

}  // namespace

// The destination comes first. All 160 bytes are copied, so anything the caller wants to differ
// has to be written to dst afterwards.
void copy_race_setup(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t src) {
    call_game(rdram, ctx, mem_copy, dst, src, rs::kBytes);
}

// Turns the stored set-up into a two-car race: the car that drove it moves to slot 1 and the
// selected car takes slot 0. Track, laps, game mode and times come from S, whatever R held before.
// S itself is not changed, so the same ghost can be set up again.
void race_setup_put_ghost_beside_player(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    // This has to come first, because it overwrites the whole of R, including the slots that are
    // filled in below.
    copy_race_setup(rdram, ctx, R, S);
    store_u32(rdram, rs::slot_grid(R, 1), 0);
    store_u32(rdram, rs::slot_car(R, 1), load_u32(rdram, rs::slot_car(S, 0)));
    store_u32(rdram, rs::slot_option(R, 1), load_u32(rdram, rs::slot_option(S, 0)));
    store_u32(rdram, rs::player_word(R, 1), load_u32(rdram, rs::player_word(S, 0)));
    const int32_t selected = word(rdram, c + career::kSelectedCar);
    store_u32(rdram, rs::slot_car(R, 0), static_cast<uint32_t>(selected));
    put_word(rdram, rs::slot_option(R, 0), car_option(rdram, car_of(c, selected)));
    // Both slots get grid place 0, so the ghost and the player start from the same spot.
    store_u32(rdram, rs::slot_grid(R, 0), 0);
    put(rdram, R, rs::kCarsInRace, 2);
    put(rdram, R, rs::kReplay, 0);
}

// The opponents are the seven cars of car_ranking from the series's window on, the chosen car
// skipped; the window moves one back when the chosen car falls inside it, so that seven remain.
void career_build_series_race(uint8_t* rdram, CpuContext* ctx) {
    // Fills the cars of R and the career's own slot table together, then resets both order lists.
    // Track, laps and mode are left to career_build_race_setup, which relies on the cars and the
    // grid order set here.
    const uint32_t c = record(rdram, ctx);
    const uint32_t series = call_game_u32(rdram, ctx, career_get_current_series, c);
    call_game(rdram, ctx, career_series_clear_progress, series);
    // This field holds the address of a car record, unlike kSelectedCar, which holds a car id.
    const uint32_t chosen = load_u32(rdram, c + career::kChosenCar);
    const int32_t chosen_id = word(rdram, chosen + career_car::kCarId);
    put(rdram, R, rs::kHumanCount, 1);
    put_word(rdram, rs::slot_car(R, 0), chosen_id);
    put_word(rdram, rs::slot_option(R, 0), car_option(rdram, chosen));
    put_word(rdram, career_slot_addr(c, 0), chosen_id);
    put_word(rdram, career_slot_addr(c, 0) + career::kSlotPoints, 0);

    const int32_t id = word(rdram, series + career_series::kId);
    int32_t window = word(rdram, game_tables::kSeriesWindowStarts + 4 * static_cast<uint32_t>(id));
    // If the chosen car is not in the ranking, p ends at 35, one past the last entry.
    int32_t p = 0;
    while (p < kRankingEntries && ranking(rdram, p) != chosen_id) p++;
    const bool inside = window <= p && p < window + kOpponents;
    // With window 10 and the chosen car at entry 12, the window becomes 9 and the draw takes 9,
    // 10, 11, 13, 14, 15 and 16. The strongest end of the range stays at 16 instead of moving to
    // 17. A window of 0 cannot move, so the draw then reaches one entry further up.
    if (inside && window >= 1) window--;
    // The cap comes after the move back, so it holds for the final value that is stored and read
    // from.
    if (window > kSeriesWindowCap) window = kSeriesWindowCap;
    put_word(rdram, c + career::kOpponentWindow, window);

    // k moves on at every entry but s only when a car is taken, so skipping the chosen car leaves
    // no gap in slots 1 to 7.
    for (int32_t s = 1, k = 0; s < career::kSlotCount; k++) {
        const int32_t car = ranking(rdram, window + k);
        if (car == chosen_id) continue;
        put_word(rdram, rs::slot_car(R, static_cast<uint32_t>(s)), car);
        // The career's slot table has to name the same car as R for each slot, since the order
        // lists refer to both by slot number.
        put_word(rdram, career_slot_addr(c, s), car);
        put_word(rdram, career_slot_addr(c, s) + career::kSlotPoints, 0);
        s++;
    }
    // With all points at zero there is no ranking yet, so the standings start out the same as the
    // grid, player last.
    put_reverse_grid(rdram, c, career::kStandings);
    put_reverse_grid(rdram, c, career::kGridOrder);
}

void career_build_race_setup(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    // The mode is the second argument. Opponent cars are not chosen here; R still holds those from
    // career_build_series_race. A course preview changes only R and leaves the rival flag and the
    // selected course alone.
    const int32_t mode = arg_s32(rdram, ctx, 1);
    if (mode != game_mode::kCoursePreview) end_rival_race(rdram, c);
    put(rdram, R, rs::kHumanCount, 1);
    const uint32_t series = call_game_u32(rdram, ctx, career_get_current_series, c);
    const uint32_t course = call_game_u32(rdram, ctx, career_series_get_current_course, series);
    // Turns the list from place to slot into one from slot to place. After a reversed order, place
    // 0 names slot 7, so slot 7 gets grid 0 and slot 0 gets grid 7.
    for (int32_t k = 0; k < career::kSlotCount; k++) {
        put_word(rdram, rs::slot_grid(R, static_cast<uint32_t>(word(rdram, career_order_addr(c, career::kGridOrder, k)))), k);
    }
    // The course's own lap count goes in first; the solo and one-lap modes replace it in the
    // switch below.
    put_course(rdram, ctx, course, true);
    put(rdram, R, rs::kTrackOption, load_u8(rdram, c + career::kTrackOption) != 0 ? 1 : 0);
    put(rdram, R, rs::kReplay, 0);
    put(rdram, R, rs::kGameMode, mode);
    store_f32(rdram, R + rs::kBaseTime, 0.0f);
    store_f32(rdram, R + rs::kRecordTime, best_time(rdram, ctx, course));
    const int32_t series_id = word(rdram, series + career_series::kId);
    put(rdram, R, rs::kSeriesId, series_id);
    put(rdram, R, rs::kRaceIndex, word(rdram, series + career_series::kCurrentRace));
    if (mode != game_mode::kCoursePreview) put_word(rdram, c + career::kSelectedCourse, word(rdram, course + career_course::kCourseIndex));

    switch (mode) {
    case game_mode::kCareerSolo:
        // S is not written in this mode, so a solo run leaves the stored race as it was.
        put(rdram, R, rs::kLaps, 0);
        put(rdram, R, rs::kCarsInRace, 1);
        store_u32(rdram, rs::slot_grid(R, 0), 0);
        break;
    case game_mode::kCareerRun:
        call_game(rdram, ctx, career_series_get_base_time, series);
        // Has to be read before the next game call, which could replace the result in ctx.
        store_f32(rdram, R + rs::kBaseTime, result_float(ctx));
        // Made while the run is being set up, so it does not depend on how the run ends.
        call_game(rdram, ctx, career_course_set_done, course, 1);
        put(rdram, R, rs::kCarsInRace, 1);
        put(rdram, R, rs::kLaps, 1);
        store_u32(rdram, rs::slot_grid(R, 0), 0);
        copy_race_setup(rdram, ctx, S, R);
        break;
    case game_mode::kCareerRace: {
        put(rdram, R, rs::kCarsInRace, 8);
        // R already has its grid from the loop above, so this affects only the next set-up: unless
        // the order is written again before then, the player starts last.
        put_reverse_grid(rdram, c, career::kGridOrder);
        const uint32_t rival_team = career_team_addr(c, career::kRivalTeam);
        // All three must hold for the duel: series 0, the team's car in slot 0, and exactly two
        // cars counted for the rival team. Otherwise the eight-car race stands.
        if (series_id == 0 && word(rdram, rs::slot_car(R, 0)) == career::kRivalTeamCar && word(rdram, rival_team + career_team::kCarCount) == 2) {
            store_u8(rdram, c + career::kRivalRace, 1);
            // Only R gets the rival; the career's slot table keeps its own car for slot 1.
            put_word(rdram, rs::slot_car(R, 1), career::kRivalCar);
            put(rdram, R, rs::kSeriesId, 0);
            // The duel uses series 0, race 2 whatever race the series has reached, replacing the
            // index written above.
            put(rdram, R, rs::kRaceIndex, kRivalRaceIndex);
            // The rival starts in front and the player behind it.
            store_u32(rdram, rs::slot_grid(R, 0), 1);
            store_u32(rdram, rs::slot_grid(R, 1), 0);
            put(rdram, R, rs::kCarsInRace, 2);
            put(rdram, R, rs::kTrackOption, 1);
        }
        // Copied last, so that S also holds the duel's changes.
        copy_race_setup(rdram, ctx, S, R);
        break;
    }
    default:
        break;  // the course preview keeps cars_in_race and S
    }
}

void career_build_single_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    end_rival_race(rdram, c);
    // The mode is an input here: the caller has to put it in R before the call. It is kept in a
    // local because the ghost set-up may overwrite R.
    const int32_t mode = get(rdram, R, rs::kGameMode);
    const int32_t selected = word(rdram, c + career::kSelectedCar);
    put_word(rdram, rs::slot_car(R, 0), selected);
    put_word(rdram, rs::slot_option(R, 0), car_option(rdram, car_of(c, selected)));
    store_u32(rdram, rs::slot_grid(R, 0), 0);
    put(rdram, R, rs::kCarsInRace, 1);

    const uint32_t course = call_game_u32(rdram, ctx, career_get_selected_course, c);
    put_course(rdram, ctx, course, true);
    take_armed_track_option(rdram, c);
    put(rdram, R, rs::kReplay, 0);
    store_f32(rdram, R + rs::kBaseTime, 0.0f);
    store_f32(rdram, R + rs::kRecordTime, best_time(rdram, ctx, course));

    if (mode == game_mode::kSingleRace) {
        // The chosen car's own record gives the start of its window, so the field follows the car
        // and not a series.
        int32_t window = car_race_def::field(rdram, selected, car_race_def::kBase);
        // From 26 the draw can reach entry 33 when it skips the selected car, still inside the
        // table.
        if (window > kSingleWindowCap) window = kSingleWindowCap;
        put_word(rdram, c + career::kSingleWindow, window);
        for (int32_t s = 1, k = 0; s < career::kSlotCount; k++) {
            const int32_t car = ranking(rdram, window + k);
            if (car == selected) continue;
            put_word(rdram, rs::slot_car(R, static_cast<uint32_t>(s)), car);
            // Clears the option word that an earlier race may have left in this slot.
            store_u32(rdram, rs::slot_option(R, static_cast<uint32_t>(s)), 0);
            s++;
        }
        // The player starts last, slot 7 in front.
        for (uint32_t s = 0; s < 8; s++) store_u32(rdram, rs::slot_grid(R, s), 7 - s);
        put(rdram, R, rs::kCarsInRace, 8);
        uint32_t code = 0;
        // The laps are those that put_course took from the course. A count not listed keeps code
        // 0, which put_difficulty turns into series 0, race 0.
        switch (get(rdram, R, rs::kLaps)) {
        case 2: code = car_race_def::kCode1Or2Laps; break;
        case 3: code = car_race_def::kCode3Laps; break;
        case 4: code = car_race_def::kCode4Laps; break;
        case 5: code = car_race_def::kCodeLongRace; break;
        default: break;
        }
        put_difficulty(rdram, selected, code);
        // Only the single race is stored. A time run must not write S, because S is where its
        // ghost comes from.
        copy_race_setup(rdram, ctx, S, R);
    } else if (mode == game_mode::kFreeRun) {
        // Replaces the course's lap count with the race's default.
        put(rdram, R, rs::kLaps, 0);
    } else if (mode == game_mode::kTimeRun && load_u8(rdram, c + career::kGhostPresent) != 0) {
        // Comes last because it replaces R with the stored set-up. Without a ghost, the one-car
        // set-up built above is used.
        race_setup_put_ghost_beside_player(rdram, ctx, c);
    }
}

void career_build_versus_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    end_rival_race(rdram, c);
    const int32_t car1 = word(rdram, c + career::kPlayer1Car);
    const int32_t car2 = word(rdram, c + career::kPlayer2Car);
    put(rdram, R, rs::kHumanCount, 2);
    put(rdram, R, rs::kCarsInRace, 2);
    put_word(rdram, rs::slot_car(R, 0), car1);
    put_word(rdram, rs::slot_option(R, 0), word(rdram, c + career::kPlayer1Option));
    put_word(rdram, rs::slot_car(R, 1), car2);
    put_word(rdram, rs::slot_option(R, 1), word(rdram, c + career::kPlayer2Option));
    // The player with more wins starts in front; player 1 on equal wins.
    const bool second_leads = word(rdram, c + career::kVersusWins) < word(rdram, c + career::kVersusWins + 4);
    store_u32(rdram, rs::slot_grid(R, 0), second_leads ? 1 : 0);
    store_u32(rdram, rs::slot_grid(R, 1), second_leads ? 0 : 1);

    // The higher of the two car ids sets both the computer cars and the difficulty: cars 5 and 12
    // are matched as car 12.
    const int32_t m = car1 > car2 ? car1 : car2;
    if (game_option(rdram, game_options::kVersusComputerCars) != 0) {
        int32_t window = car_race_def::field(rdram, m, car_race_def::kBase) + kVersusWindowOffset;
        if (window > kVersusWindowCap) window = kVersusWindowCap;
        put_word(rdram, c + career::kSingleWindow, window);
        // The draw ends with the table: near its end both remaining entries may be the players' cars.
        int32_t s = 2;
        // With window 33 and entries 33 and 34 both driven by the players, nothing is drawn and s
        // stays 2.
        for (int32_t k = 0; s < 4 && window + k < kRankingEntries; k++) {
            const int32_t car = ranking(rdram, window + k);
            // The rival car is let through even when a player drives it, so it can appear twice in
            // the race.
            if (car != career::kRivalCar && (car == car1 || car == car2)) continue;
            // Slots 2 and 3 take grid places 2 and 3, behind both players.
            store_u32(rdram, rs::slot_grid(R, static_cast<uint32_t>(s)), static_cast<uint32_t>(s));
            put_word(rdram, rs::slot_car(R, static_cast<uint32_t>(s)), car);
            store_u32(rdram, rs::slot_option(R, static_cast<uint32_t>(s)), 0);
            s++;
        }
        // s is the next free slot and so also the number of cars: 2, 3 or 4, depending on how many
        // were drawn.
        put(rdram, R, rs::kCarsInRace, s);
    }

    const uint32_t course = call_game_u32(rdram, ctx, career_get_selected_course, c);
    // The laps are left out because they come from the lap choice in the options, not from the
    // course.
    put_course(rdram, ctx, course, false);
    take_armed_track_option(rdram, c);
    put(rdram, R, rs::kReplay, 0);
    put(rdram, R, rs::kGameMode, game_mode::kVersus);
    const int32_t laps = word(rdram, game_tables::kLapChoices + 4 * static_cast<uint32_t>(game_option(rdram, game_options::kLapChoice)));
    put(rdram, R, rs::kLaps, laps);
    store_f32(rdram, R + rs::kBaseTime, 0.0f);
    store_f32(rdram, R + rs::kRecordTime, 0.0f);
    put(rdram, R, rs::kVersusOption, game_option(rdram, game_options::kVersusOption));
    uint32_t code = 0;
    // Laps outside these branches, such as 12, keep code 0 and so get series 0, race 0.
    if (laps == 1 || laps == 2) {
        code = car_race_def::kCode1Or2Laps;
    } else if (laps == 3) {
        code = car_race_def::kCode3Laps;
    } else if (laps == 4) {
        code = car_race_def::kCode4Laps;
    } else if ((laps >= 5 && laps <= 10) || laps == 15 || laps == 20) {
        code = car_race_def::kCodeLongRace;
    }
    put_difficulty(rdram, m, code);
    copy_race_setup(rdram, ctx, S, R);
}

// The fixed set-ups do not read their first argument; the front end writes slot 0's car before the
// quick run, and the special runs keep the previous set-up's.
void race_setup_fill_quick(uint8_t* rdram, CpuContext*) {
    // The career record is reached by its fixed address because the argument that would give it is
    // not read.
    end_rival_race(rdram, kCareerState);
    store_u32(rdram, rs::slot_grid(R, 0), 0);
    put(rdram, R, rs::kCarsInRace, 1);
    put(rdram, R, rs::kHumanCount, 1);
    put(rdram, R, rs::kTrack, kQuickTrack);
    // Zero laps means the race's default. S is not written, so a stored race or ghost outlasts a
    // quick run.
    for (uint32_t f : {rs::kLayout, rs::kTrackOption, rs::kTrackFlag, rs::kReplay, rs::kLaps}) put(rdram, R, f, 0);
    put(rdram, R, rs::kGameMode, game_mode::kQuickRun);
    store_f32(rdram, R + rs::kBaseTime, 0.0f);
    store_f32(rdram, R + rs::kRecordTime, 0.0f);
}

void race_setup_fill_special(uint8_t* rdram, CpuContext* ctx) {
    // A nonzero second argument picks the second special run, which changes both the mode and the
    // track.
    const bool second = arg_word(rdram, ctx, 1) != 0;
    put(rdram, R, rs::kCarsInRace, 1);
    // No slot takes pad input, since the race drives car 0 by its script.
    put(rdram, R, rs::kHumanCount, 0);
    put(rdram, R, rs::kReplay, 0);
    // The car starts from the last grid place although it is alone on the track.
    put_word(rdram, rs::slot_grid(R, 0), kSpecialRunGrid);
    for (uint32_t f : {rs::kLayout, rs::kTrackOption, rs::kTrackFlag, rs::kLaps}) put(rdram, R, f, 0);
    put(rdram, R, rs::kGameMode, second ? game_mode::kSpecialRun2 : game_mode::kSpecialRun);
    put(rdram, R, rs::kTrack, second ? kSpecialTrack2 : kSpecialTrack);
}

void race_setup_fill_single(uint8_t* rdram, CpuContext*) {
    put(rdram, R, rs::kCarsInRace, 1);
    put_word(rdram, rs::slot_car(R, 0), kFixedRunCar);
    put(rdram, R, rs::kHumanCount, 0);
    // Playback drives the car, which is why the human count is 0 and the car, track and layout are
    // fixed here.
    put(rdram, R, rs::kReplay, 1);
    store_u32(rdram, rs::slot_grid(R, 0), 0);
    put(rdram, R, rs::kLayout, kFixedRunLayout);
    for (uint32_t f : {rs::kTrackOption, rs::kTrackFlag, rs::kLaps}) put(rdram, R, f, 0);
    put(rdram, R, rs::kGameMode, game_mode::kFixedRun);
    put(rdram, R, rs::kTrack, kFixedRunTrack);
}

namespace {
// Pairs each game address with the function that stands for it. The two helpers that take their
// addresses as plain parameters are not listed, as they are called directly from C++.
const GameFunction kRaceSetupBuilderFunctions[] = {
    {0x80067DA8, career_build_series_race},
    {0x80067F94, career_build_race_setup},
    {0x80068260, race_setup_fill_quick},
    {0x80068398, career_build_versus_race},
    {0x80068AA8, career_build_single_race},
    {0x800691E8, race_setup_fill_special},
    {0x8006924C, race_setup_fill_single},
};
}  // namespace

FunctionList race_setup_builder_functions() { return kRaceSetupBuilderFunctions; }

}  // namespace zrv::game
