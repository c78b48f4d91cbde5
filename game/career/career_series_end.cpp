// What a career race leaves behind: the bookkeeping after every race and at the end of a series, the
// message queue that tells the front end what changed, and the course records.
#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/race_setup.h"
#include "game/console_arith.h"
#include "game/frontend/frontend_words.h"
#include "game/module_lists.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_f32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// The last number of credits that still earns one more: 8 becomes 9, and 9 stays. This agrees with
// career_set_restart_credits, which refuses 10 and above.
constexpr int32_t kMaxCreditsBeforeRaise = 8;
constexpr int32_t kOpeningSeries = 9;   // winning it opens the second set
constexpr int32_t kRivalSeries = 0;     // winning it with car 33 adds car 34 to team 12
// Written in first place of the standings on a forfeit. It has to differ from 0, the player's
// slot, so that tests for a leading player fail.
constexpr int32_t kForfeitSlot = 7;
constexpr int32_t kRecordsScreen = 18;

// Stored as the second word of a queued message. Team news puts the team's new-car kind in that
// same word, so these numbers share one range with the kinds of career_team.
enum MessageKind : int32_t { kWonMajority = 3, kLostMajority = 4, kLeadsStandings = 5, kNothingNew = 6 };

// The answer depends on the series set selector as well as on the stored index, so the same career
// can give another series once the selector changes.
uint32_t series_now(uint8_t* rdram, CpuContext* ctx, uint32_t c) { return call_game_u32(rdram, ctx, career_get_current_series, c); }
int32_t series_id_of(uint8_t* rdram, CpuContext* ctx, uint32_t series) {
    return static_cast<int32_t>(call_game_u32(rdram, ctx, career_series_get_id, series));
}
// The standings list slot numbers in order of place, and slot 0 is the player's. A result of 0
// therefore means that the player leads.
int32_t standings_leader(const uint8_t* rdram, uint32_t c) { return word(rdram, career_order_addr(c, career::kStandings, 0)); }
int32_t race_mode(const uint8_t* rdram) { return word(rdram, race_setup::kCurrent + race_setup::kGameMode); }
float player_result(const uint8_t* rdram, uint32_t field) { return load_f32(rdram, race_results::entry(0) + field); }

// Writes the value, then the kind 4 bytes further on, and raises the count last. A message for a
// full queue is dropped without notice to the caller.
void add_message(uint8_t* rdram, uint32_t c, int32_t value, int32_t kind) {
    const int32_t n = word(rdram, c + career::kMessageCount);
    if (n >= career::kMessageSlots) return;
    const uint32_t at = c + career::kMessages + career::kMessageBytes * static_cast<uint32_t>(n);
    put_word(rdram, at, value);
    put_word(rdram, at + 4, kind);
    put_word(rdram, c + career::kMessageCount, n + 1);
}

// The three records in the order the flags name them: race time, best lap, top speed.
struct RecordCheck {
    // Offset of the value within the player's race result entry.
    uint32_t result_field;
    // Getter of the course's stored record. beats reads its answer as a float.
    recomp::recomp_func_t* get;
    bool higher_wins;
};
// The position in this table is also the flag byte that career_check_course_records sets, and
// career_update_course_records picks its entries by number. A new order would have to be carried
// into both.
const RecordCheck kRecordChecks[3] = {
    {race_results::kRaceTime, course_get_best_time, false},
    {race_results::kBestLap, course_get_best_lap, false},
    {race_results::kTopSpeed, course_get_top_record, true},
};
bool beats(uint8_t* rdram, CpuContext* ctx, uint32_t course, const RecordCheck& check) {
    call_game(rdram, ctx, check.get, course);
    // The getter leaves its answer in the context, so it is taken out before another game call can
    // replace it.
    const float stored = result_float(ctx);
    const float value = player_result(rdram, check.result_field);
    // A tie is not a win in either direction: 83.5 against a stored 83.5 gives false, and the
    // earlier holder stays.
    return check.higher_wins ? value > stored : value < stored;
}

}  // namespace

// The bookkeeping common to career races, also run as the last step of career_record_race_result.
// It reads the race results and the current team and series, so these have to be in place still
// when it is called.
void career_finish_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    call_game(rdram, ctx, career_update_course_records, c);
    call_game(rdram, ctx, career_team_set_raced, call_game_u32(rdram, ctx, career_get_current_team, c), 1);
    call_game(rdram, ctx, career_add_race_time, c, player_result(rdram, race_results::kRaceTime));
    const uint32_t series = series_now(rdram, ctx, c);
    // A course driven in the career becomes selectable for single races.
    call_game(rdram, ctx, career_course_set_unlocked, call_game_u32(rdram, ctx, career_series_get_current_course, series), 1);
    // Comes after the unlock above, which asks the series for its current course. Moving the
    // series on first would make that question refer to another race.
    call_game(rdram, ctx, career_series_next_race, series);
}

// Closes a series: it raises the career's series count, the restart credits, the chosen car's
// counts and the team's level, then opens what the result has earned, and finally hands over to
// career_finish_race for the race itself.
void career_record_race_result(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    put_word(rdram, c + career_profile::kSeriesCount, word(rdram, c + career_profile::kSeriesCount) + 1);
    // Read once and used for three decisions below: the extra credit, the opening of the second
    // set and the rival team's third car.
    const bool leads = standings_leader(rdram, c) == 0;
    const int32_t credits = word(rdram, c + career::kRestartCredits);
    if (leads && credits <= kMaxCreditsBeforeRaise) put_word(rdram, c + career::kRestartCredits, credits + 1);

    const uint32_t chosen = load_u32(rdram, c + career::kChosenCar);
    bool podium = false;
    // True when the player's slot 0 is in one of the first three places. Exactly one of the two
    // car counters is then called, because career_car_add_podium already counts the series.
    for (int32_t p = 0; p < 3; p++) podium = podium || word(rdram, career_order_addr(c, career::kStandings, p)) == 0;
    call_game(rdram, ctx, podium ? career_car_add_podium : career_car_add_series, chosen);

    const uint32_t team = call_game_u32(rdram, ctx, career_get_current_team, c);
    // The level rises by one whatever place the player took.
    put_word(rdram, team + career_team::kLevel, word(rdram, team + career_team::kLevel) + 1);

    // The id is fetched before the selector can change below, since the lookup of the current
    // series depends on it.
    const int32_t id = series_id_of(rdram, ctx, series_now(rdram, ctx, c));
    if (id == kOpeningSeries && leads) {
        // Series addresses count from the first set, so the index kSeriesPerSet is the first
        // series of the second set.
        call_game(rdram, ctx, career_series_unlock, career_series_addr(c, career::kSeriesPerSet));
        store_u8(rdram, c + career::kSecondSetOpened, 1);
        // Zero selects the second set, so lookups of the active series made after this line use
        // it.
        put_word(rdram, frontend_words::kSeriesSetSelector, 0);
    }
    if (id == kRivalSeries && word(rdram, race_setup::slot_car(race_setup::kCurrent, 0)) == career::kRivalTeamCar && leads) {
        // The third car pointer was written when the team was set up, so raising the count is
        // enough to bring the car in.
        call_game(rdram, ctx, career_team_set_car_count, career_team_addr(c, career::kRivalTeam), 3);
    }
    // The two unlock passes follow the changes above, so the counts and levels they may read are
    // already up to date.
    call_game(rdram, ctx, career_update_series_unlocks, c);
    call_game(rdram, ctx, career_update_unlocks, c);
    call_game(rdram, ctx, career_finish_race, c);
}

// Puts another slot in first place and then runs the unlock pass on those standings. Places below
// the first keep their slots, and series counts, credits, race time and course records are not
// touched.
void career_forfeit_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    put_word(rdram, career_order_addr(c, career::kStandings, 0), kForfeitSlot);
    call_game(rdram, ctx, career_update_unlocks, c);
}

// Starts the queue afresh and fills it from the first source that applies: the majority verdict on
// the records screen, new-car news from the teams of the active set, or one closing message. The
// queue therefore ends up with at least one entry.
void career_queue_race_messages(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    put_word(rdram, c + career::kMessageCount, 0);
    put_word(rdram, c + career::kMessageCursor, 0);
    const int32_t team_id = static_cast<int32_t>(call_game_u32(rdram, ctx, career_get_current_team_id, c));
    if (word(rdram, frontend_words::kCurrentScreenId) == kRecordsScreen) {
        const bool majority = call_game_u32(rdram, ctx, career_car_won_majority, load_u32(rdram, c + career::kChosenCar)) != 0;
        add_message(rdram, c, team_id, majority ? kWonMajority : kLostMajority);
        return;
    }
    const bool first_set = word(rdram, frontend_words::kSeriesSetSelector) == 1;
    const int32_t first = first_set ? 0 : career::kFirstSecondSetTeam;
    const int32_t end = first_set ? career::kFirstSecondSetTeam : career::kTeamCount;
    for (int32_t t = first; t < end; t++) {
        const uint32_t kind_at = career_team_addr(c, t) + career_team::kNewCarKind;
        const int32_t kind = word(rdram, kind_at);
        if (kind == career_team::kNothingNew) continue;
        add_message(rdram, c, t, kind);
        // Cleared as soon as it is queued, so the same news is not announced again after the next
        // race.
        put_word(rdram, kind_at, career_team::kNothingNew);
    }
    if (word(rdram, c + career::kMessageCount) != 0) return;
    const int32_t mode = race_mode(rdram);
    const bool career_mode = mode == game_mode::kCareerRace || mode == game_mode::kSpecialRun || mode == game_mode::kSpecialRun2;
    // Outside the three career modes the standings are not consulted, and the message is
    // kNothingNew.
    add_message(rdram, c, team_id, career_mode && standings_leader(rdram, c) == 0 ? kLeadsStandings : kNothingNew);
}

// Records are beaten strictly; flags that are not met keep what they held.
void career_check_course_records(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    const uint32_t flags = arg_word(rdram, ctx, 1);
    const int32_t mode = race_mode(rdram);
    // A range test on the mode numbers, so it relies on the modes that keep records lying between
    // these two. Other modes answer 0 and leave the flags alone.
    if (mode < game_mode::kCareerRace || mode > game_mode::kTimeRun) {
        return_s32(ctx, 0);
        return;
    }
    const uint32_t course = mode == game_mode::kCareerRace
                                ? call_game_u32(rdram, ctx, career_series_get_current_course, series_now(rdram, ctx, c))
                                : call_game_u32(rdram, ctx, career_get_selected_course, c);
    int32_t any = 0;
    for (uint32_t i = 0; i < 3; i++) {
        // The loop goes through the three checks without stopping at a success, so one race can
        // set several flags. The answer is 1 or 0, not a count.
        if (!beats(rdram, ctx, course, kRecordChecks[i])) continue;
        store_u8(rdram, flags + i, 1);
        any = 1;
    }
    return_s32(ctx, any);
}

// Outside career races the holder is the name the front end's name entry left in record_name.
void career_update_course_records(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = record(rdram, ctx);
    // Copies the career's name into the record name first, so the holder address below serves
    // career races and other modes alike.
    if (race_mode(rdram) == game_mode::kCareerRace) call_game(rdram, ctx, career_set_record_name, c, c + career_profile::kName);
    const uint32_t course = call_game_u32(rdram, ctx, career_get_selected_course, c);
    const uint32_t holder = c + career::kRecordName;
    // Each record is compared just before it is replaced, and its holder changes in the same
    // branch, so value and name stay together.
    if (beats(rdram, ctx, course, kRecordChecks[0])) {
        call_game(rdram, ctx, course_set_best_time, course, player_result(rdram, race_results::kRaceTime));
        call_game(rdram, ctx, course_set_best_time_holder, course, holder);
    }
    if (beats(rdram, ctx, course, kRecordChecks[1])) {
        call_game(rdram, ctx, course_set_best_lap, course, player_result(rdram, race_results::kBestLap));
        call_game(rdram, ctx, course_set_best_lap_holder, course, holder);
    }
    if (beats(rdram, ctx, course, kRecordChecks[2])) {
        // The setter takes a whole number, so a top speed of 212.7 is passed on as 212.
        call_game(rdram, ctx, course_set_top_record, course, trunc_to_s32(player_result(rdram, race_results::kTopSpeed)));
        call_game(rdram, ctx, course_set_top_record_holder, course, holder);
    }
}

namespace {
// Pairs console addresses with the functions above. An entry is needed for game code that calls by
// address to arrive here.
const GameFunction kCareerSeriesEndFunctions[] = {
    {0x80065F5C, career_record_race_result},
    {0x800660CC, career_finish_race},
    {0x8006616C, career_forfeit_race},
    {0x80066674, career_queue_race_messages},
    {0x80067710, career_check_course_records},
    {0x80067830, career_update_course_records},
};
}  // namespace

FunctionList career_series_end_functions() { return kCareerSeriesEndFunctions; }

}  // namespace zrv::game
