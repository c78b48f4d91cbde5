// Courses and series of the career read together with the image's tables, and the car specifications.
// A course entry reads course_defs through its index word; a series reads series_defs once, when it
// is set up, and the per-id tables through its id every time.
#include "game/career/course_series.h"

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_layout.h"
#include "game/career/game_tables.h"
#include "game/frontend/frontend_services.h"
#include "game/module_lists.h"

namespace zrv::game {

using namespace career_access;
using recomp::load_f32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Address of row i in a table of fixed-size rows, with no bounds check: row 3 of 12-byte rows lies
// 36 bytes past the table. The cast makes the arithmetic unsigned, so a negative index wraps to an
// address below the table (-1 gives table - bytes) instead of being signed overflow.
uint32_t at_index(uint32_t table, uint32_t bytes, int32_t i) { return table + bytes * static_cast<uint32_t>(i); }

// ---- CarSpec ----
uint32_t spec_of(const uint8_t* rdram, const CpuContext* ctx) {
    // The first argument is a career car, not a specification. Its id is read again on every call,
    // so a car whose id changes answers from the new row at once.
    return at_index(game_tables::kCarSpecs, car_spec::kBytes, word(rdram, record(rdram, ctx) + career_car::kCarId));
}
// field is a byte offset into the row. The word goes back sign-extended, as a MIPS lw leaves it,
// so it serves numbers and addresses alike: 0x80001000 becomes 0xFFFFFFFF80001000 in a 64-bit
// register.
void return_spec_word(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return_u32_sign_extended(ctx, load_u32(rdram, spec_of(rdram, ctx) + field));
}

// ---- CourseDef ----
uint32_t course_def_of(const uint8_t* rdram, uint32_t course) {
    // Takes the course explicitly, so it also works for courses that are not the call's first
    // argument, as in career_get_track_text. The index word must have been set by
    // career_course_init.
    return at_index(game_tables::kCourseDefs, course_def::kBytes, word(rdram, course + career_course::kCourseIndex));
}
// Shorthand for accessors whose first argument is the course itself.
uint32_t def_of(const uint8_t* rdram, const CpuContext* ctx) { return course_def_of(rdram, record(rdram, ctx)); }
void return_def_word(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return_u32_sign_extended(ctx, load_u32(rdram, def_of(rdram, ctx) + field));
}
// rec is the offset of one record inside the definition: the float sits at rec and the holder's
// text at rec + kRecordHolder. Lap, time and top record share this shape, so one set of helpers
// serves all three.
void return_record_value(uint8_t* rdram, CpuContext* ctx, uint32_t rec) { return_f32(ctx, load_f32(rdram, def_of(rdram, ctx) + rec)); }
// Stores without comparing with the old value, so the caller decides whether a record was beaten.
// The write lands in the definition table, not in the career course, and is seen by every course
// entry with the same index.
void set_record_value(uint8_t* rdram, CpuContext* ctx, uint32_t rec) { store_f32(rdram, def_of(rdram, ctx) + rec, arg_float(rdram, ctx, 1)); }
// Returns the address of the holder's text inside the table, not a copy; a later set_holder on the
// same record changes what that address shows.
void return_holder(uint8_t* rdram, CpuContext* ctx, uint32_t rec) {
    return_u32_sign_extended(ctx, def_of(rdram, ctx) + rec + course_def::kRecordHolder);
}
void set_holder(uint8_t* rdram, CpuContext* ctx, uint32_t rec) {
    // Destination first, source second. Both addresses are taken from the context while the
    // arguments are evaluated, before the game's copy routine runs.
    call_game(rdram, ctx, str_copy_max12, def_of(rdram, ctx) + rec + course_def::kRecordHolder, arg_word(rdram, ctx, 1));
}
uint32_t track_text(const uint8_t* rdram, uint32_t course) {
    // Two hops: the course's definition gives a track number, and that number picks the row in the
    // track table. Courses on the same track therefore yield the same text word.
    const int32_t track = word(rdram, course_def_of(rdram, course) + course_def::kTrack);
    return load_u32(rdram, at_index(game_tables::kTrackDefs, track_def::kBytes, track) + track_def::kText);
}

// ---- CareerSeries ----
int32_t series_id(const uint8_t* rdram, const CpuContext* ctx) { return word(rdram, record(rdram, ctx) + career_series::kId); }
// Entry i of the series' pointer array, 4 bytes apiece, filled by career_series_init. i is not
// checked against the race count.
uint32_t series_course(const uint8_t* rdram, uint32_t series, int32_t i) {
    return load_u32(rdram, series + career_series::kCourses + 4 * static_cast<uint32_t>(i));
}
uint32_t award_word(const uint8_t* rdram, const CpuContext* ctx, int32_t i) {
    // The series id picks the row and i the word within it, so i = 3 reads 12 bytes into the row.
    // Neither is range-checked.
    return load_u32(rdram, at_index(game_tables::kSeriesAwards, game_tables::kSeriesAwardBytes, series_id(rdram, ctx)) + 4 * static_cast<uint32_t>(i));
}

}  // namespace

void car_spec_get_name(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kName); }
void car_spec_get_team(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kTeam); }
void car_spec_get_kind(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kKind); }
// The ratings are four consecutive words numbered from 1, so rating n lies at kRatings + 4 * (n -
// 1).
void car_spec_get_rating1(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kRatings); }
void car_spec_get_rating2(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kRatings + 4); }
void car_spec_get_rating3(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kRatings + 8); }
void car_spec_get_rating4(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kRatings + 12); }
// The stats follow the same scheme over nine words: stat n lies at kStats + 4 * (n - 1), which
// puts stat9 at offset 32.
void car_spec_get_stat1(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats); }
void car_spec_get_stat2(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 4); }
void car_spec_get_stat3(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 8); }
void car_spec_get_stat4(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 12); }
void car_spec_get_stat5(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 16); }
void car_spec_get_stat6(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 20); }
void car_spec_get_stat7(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 24); }
void car_spec_get_stat8(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 28); }
void car_spec_get_stat9(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kStats + 32); }
void car_spec_get_unlock_rank(uint8_t* rdram, CpuContext* ctx) { return_spec_word(rdram, ctx, car_spec::kUnlockRank); }

// Binds the course entry to definition a1 and seeds its own unlocked byte from the table. From
// then on the career owns that byte: career_course_set_unlocked leaves the table alone. Record
// times and holders are not reset here, since they live in the definition.
void career_course_init(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t course = record(rdram, ctx);
    const int32_t i = arg_s32(rdram, ctx, 1);
    put_word(rdram, course + career_course::kCourseIndex, i);
    store_u8(rdram, course + career_course::kDone, 0);
    store_u8(rdram, course + career_course::kUnlocked,
             load_u8(rdram, at_index(game_tables::kCourseDefs, course_def::kBytes, i) + course_def::kInitiallyUnlocked));
}
void course_get_track_word0(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, track_text(rdram, record(rdram, ctx))); }
void course_get_track(uint8_t* rdram, CpuContext* ctx) { return_def_word(rdram, ctx, course_def::kTrack); }
void course_get_layout(uint8_t* rdram, CpuContext* ctx) { return_def_word(rdram, ctx, course_def::kLayout); }
// Reads a single byte, so the result is 0 to 255 and is not sign-extended from bit 7.
void course_get_track_flag(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, load_u8(rdram, def_of(rdram, ctx) + course_def::kTrackFlag)); }
void career_course_is_unlocked(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career_course::kUnlocked); }
void career_course_set_unlocked(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, career_course::kUnlocked); }
// The value returned is the definition's laps word.
void course_get_race_param(uint8_t* rdram, CpuContext* ctx) { return_def_word(rdram, ctx, course_def::kLaps); }
void course_get_best_lap(uint8_t* rdram, CpuContext* ctx) { return_record_value(rdram, ctx, course_def::kBestLap); }
// Argument 1 is read as a float here and in course_set_best_time, whereas course_set_top_record
// takes an integer.
void course_set_best_lap(uint8_t* rdram, CpuContext* ctx) { set_record_value(rdram, ctx, course_def::kBestLap); }
void course_get_best_lap_holder(uint8_t* rdram, CpuContext* ctx) { return_holder(rdram, ctx, course_def::kBestLap); }
void course_set_best_lap_holder(uint8_t* rdram, CpuContext* ctx) { set_holder(rdram, ctx, course_def::kBestLap); }
void course_get_best_time(uint8_t* rdram, CpuContext* ctx) { return_record_value(rdram, ctx, course_def::kBestTime); }
void course_set_best_time(uint8_t* rdram, CpuContext* ctx) { set_record_value(rdram, ctx, course_def::kBestTime); }
void course_get_best_time_holder(uint8_t* rdram, CpuContext* ctx) { return_holder(rdram, ctx, course_def::kBestTime); }
void course_set_best_time_holder(uint8_t* rdram, CpuContext* ctx) { set_holder(rdram, ctx, course_def::kBestTime); }
void course_get_top_record(uint8_t* rdram, CpuContext* ctx) { return_record_value(rdram, ctx, course_def::kTopRecord); }
// Top speeds are kept as whole numbers.
void course_set_top_record(uint8_t* rdram, CpuContext* ctx) {
    // The argument is an integer converted by value: 187 is stored as 187.0f, and
    // course_get_top_record returns it as a float. A caller passing float bits would have them
    // read as a huge integer.
    store_f32(rdram, def_of(rdram, ctx) + course_def::kTopRecord, static_cast<float>(arg_s32(rdram, ctx, 1)));
}
void course_get_top_record_holder(uint8_t* rdram, CpuContext* ctx) { return_holder(rdram, ctx, course_def::kTopRecord); }
void course_set_top_record_holder(uint8_t* rdram, CpuContext* ctx) { set_holder(rdram, ctx, course_def::kTopRecord); }
void career_course_set_done(uint8_t* rdram, CpuContext* ctx) { store_byte_arg(rdram, ctx, career_course::kDone); }
void career_course_is_done(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career_course::kDone); }

// All six course pointers are set whatever the race count; the unused ones are never read.
void career_series_init(uint8_t* rdram, CpuContext* ctx) {
    // Arguments after the series are the id, the base of the career's course array and the
    // unlocked flag. Only course addresses are computed, no course is read, so the courses may be
    // initialised before or after this call.
    const uint32_t series = record(rdram, ctx);
    const int32_t id = arg_s32(rdram, ctx, 1);
    const uint32_t courses = arg_word(rdram, ctx, 2);
    const uint32_t def = at_index(game_tables::kSeriesDefs, series_def::kBytes, id);
    // Only the low byte is kept, so a flag of 256 would store 0.
    store_u8(rdram, series + career_series::kUnlocked, static_cast<uint8_t>(arg_word(rdram, ctx, 3)));
    put_word(rdram, series + career_series::kId, id);
    // career_series_update_best_position stores only smaller numbers, so kNoPosition has to be
    // larger than any real position for a first result to register.
    put_word(rdram, series + career_series::kBestPosition, career_series::kNoPosition);
    put_word(rdram, series + career_series::kCurrentRace, 0);
    // Prize base and race count are copied into the record, so later calls no longer consult
    // series_defs for them.
    store_u32(rdram, series + career_series::kPrizeBase, load_u32(rdram, def + series_def::kPrizeBase));
    store_u32(rdram, series + career_series::kRaceCount, load_u32(rdram, def + series_def::kRaceCount));
    for (uint32_t k = 0; k < career_series::kCourseSlots; k++) {
        // The definition holds course indexes; they become addresses here, index 5 giving courses
        // + 5 * kBytes. The course array must therefore stay where it is for as long as the series
        // is used.
        const int32_t course = word(rdram, def + series_def::kCourses + 4 * k);
        store_u32(rdram, series + career_series::kCourses + 4 * k, at_index(courses, career_course::kBytes, course));
    }
}

void career_series_reset(uint8_t* rdram, CpuContext* ctx) {
    // Forgets the best position and locks the series, but keeps id, prize base, race count and
    // course pointers. It needs career_series_init to have run, because clearing progress walks
    // those pointers.
    const uint32_t series = record(rdram, ctx);
    put_word(rdram, series + career_series::kBestPosition, career_series::kNoPosition);
    store_u8(rdram, series + career_series::kUnlocked, 0);
    call_game(rdram, ctx, career_series_clear_progress, series);
}

void career_series_clear_progress(uint8_t* rdram, CpuContext* ctx) {
    // Returns to the first race and clears the done flag of the series' courses. The courses
    // belong to the career's array, so another series pointing at the same course sees its flag
    // cleared too.
    const uint32_t series = record(rdram, ctx);
    put_word(rdram, series + career_series::kCurrentRace, 0);
    // Bounded by the race count, not kCourseSlots, so pointers beyond it are left alone; a count
    // of zero or less clears nothing.
    for (int32_t k = 0; k < word(rdram, series + career_series::kRaceCount); k++) {
        call_game(rdram, ctx, career_course_set_done, series_course(rdram, series, k), 0u);
    }
}

void career_series_get_name(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, load_u32(rdram, at_index(game_tables::kSeriesNameTexts, 4, series_id(rdram, ctx))));
}
void career_series_get_id(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_series::kId); }
void career_series_is_unlocked(uint8_t* rdram, CpuContext* ctx) { return_byte(rdram, ctx, career_series::kUnlocked); }
// One-way: within this code only career_series_init and career_series_reset can lock a series
// again.
void career_series_unlock(uint8_t* rdram, CpuContext* ctx) { store_byte(rdram, ctx, career_series::kUnlocked, 1); }
void career_series_get_course_at(uint8_t* rdram, CpuContext* ctx) {
    // a1 counts from zero, so the last race's course is at race count - 1.
    return_u32_sign_extended(ctx, series_course(rdram, record(rdram, ctx), arg_s32(rdram, ctx, 1)));
}
void career_series_get_current_course(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t series = record(rdram, ctx);
    // Follows the current race, so the answer changes after career_series_next_race.
    return_u32_sign_extended(ctx, series_course(rdram, series, word(rdram, series + career_series::kCurrentRace)));
}
void career_series_next_race(uint8_t* rdram, CpuContext* ctx) {
    // Advances and wraps: with four races the index runs 0, 1, 2, 3, 0. Done flags and best
    // position are untouched. Ask career_series_is_last_race before this call, since afterwards
    // the index has already gone back to 0.
    const uint32_t series = record(rdram, ctx);
    int32_t race = word(rdram, series + career_series::kCurrentRace) + 1;
    // Using >= rather than == also brings an index already past the end back to 0, and gives 0
    // when the count is 0.
    if (race >= word(rdram, series + career_series::kRaceCount)) race = 0;
    put_word(rdram, series + career_series::kCurrentRace, race);
}
void career_series_get_race_count(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_series::kRaceCount); }
void career_series_is_last_race(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t series = record(rdram, ctx);
    // The index is zero-based, hence the + 1: in a series of four, only index 3 answers 1.
    return_s32(ctx, word(rdram, series + career_series::kCurrentRace) + 1 == word(rdram, series + career_series::kRaceCount) ? 1 : 0);
}
void career_series_get_base_time(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t series = record(rdram, ctx);
    // One row per series id, one float per race: id 2 at race 1 reads the second float of the
    // third row.
    const uint32_t row = at_index(game_tables::kSeriesBaseTimes, game_tables::kSeriesBaseTimeBytes, series_id(rdram, ctx));
    return_f32(ctx, load_f32(rdram, at_index(row, 4, word(rdram, series + career_series::kCurrentRace))));
}
void career_series_get_prize(uint8_t* rdram, CpuContext* ctx) {
    // a1 selects the factor directly, with no range check. A factor of 3 on a prize base of 1000
    // pays 3000. Multiplying unsigned keeps the low 32 bits on overflow, where a signed product
    // would be undefined.
    const int32_t factor = word(rdram, at_index(game_tables::kPrizeFactors, 4, arg_s32(rdram, ctx, 1)));
    return_s32(ctx, static_cast<int32_t>(static_cast<uint32_t>(factor) *
                                         static_cast<uint32_t>(word(rdram, record(rdram, ctx) + career_series::kPrizeBase))));
}
// The fourth word of the award row, the same value career_series_get_award returns for a1 = 3.
void career_series_get_final_award(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, award_word(rdram, ctx, 3)); }
void career_get_position_points(uint8_t* rdram, CpuContext* ctx) {
    // Points depend on a1 alone: the first argument is not read and all series share one table. a1
    // is used as a zero-based index, so 0 reads the first entry.
    return_u32_sign_extended(ctx, load_u32(rdram, at_index(game_tables::kPositionPoints, 4, arg_s32(rdram, ctx, 1))));
}
void career_series_get_award(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, award_word(rdram, ctx, arg_s32(rdram, ctx, 1))); }
void career_series_update_best_position(uint8_t* rdram, CpuContext* ctx) {
    // Lower is better. With 3 stored, a 5 or another 3 changes nothing and a 1 replaces it.
    const uint32_t at = record(rdram, ctx) + career_series::kBestPosition;
    const int32_t position = arg_s32(rdram, ctx, 1);
    if (position < word(rdram, at)) put_word(rdram, at, position);
}
void career_series_get_best_position(uint8_t* rdram, CpuContext* ctx) { return_word(rdram, ctx, career_series::kBestPosition); }
void career_series_get_requirements(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t row = at_index(game_tables::kSeriesRequirements, game_tables::kSeriesRequirementBytes, series_id(rdram, ctx));
    // The result goes to memory, not a return register: the caller supplies an address with room
    // for three words, 12 bytes.
    const uint32_t out = arg_word(rdram, ctx, 1);
    for (uint32_t i = 0; i < 3; i++) store_u32(rdram, out + 4 * i, load_u32(rdram, row + 4 * i));
}

void career_get_track_text(uint8_t* rdram, CpuContext* ctx) {
    // Searches the career's courses in order for the first one on track a1. Stopping there loses
    // nothing, as the text depends only on the track. The courses must be initialised, because the
    // search goes through their index words.
    const uint32_t c = record(rdram, ctx);
    const int32_t track = arg_s32(rdram, ctx, 1);
    for (int32_t i = 0; i < career::kCourseCount; i++) {
        const uint32_t course = at_index(c + career::kCourses, career_course::kBytes, i);
        if (word(rdram, course_def_of(rdram, course) + course_def::kTrack) == track) {
            // The callee leaves its result in the context, which is already this function's
            // answer, so nothing is set afterwards.
            call_game(rdram, ctx, course_get_track_word0, course);
            return;
        }
    }
    // Reached when no course uses the track; callers get the fixed kNoTrackText address instead of
    // a null.
    return_u32_sign_extended(ctx, game_tables::kNoTrackText);
}

namespace {
// Pairs addresses in the game's image with the functions above, in ascending order. A wrong
// address would bind a function to the wrong place without any compile error, as all share one
// signature.
const GameFunction kCourseSeriesFunctions[] = {
    {0x800563BC, car_spec_get_name},
    {0x800563FC, car_spec_get_team},
    {0x80056418, car_spec_get_kind},
    {0x80056434, car_spec_get_rating1},
    {0x80056450, car_spec_get_rating2},
    {0x8005646C, car_spec_get_rating3},
    {0x80056488, car_spec_get_rating4},
    {0x800564A4, car_spec_get_stat1},
    {0x800564C0, car_spec_get_stat2},
    {0x800564DC, car_spec_get_stat3},
    {0x800564F8, car_spec_get_stat4},
    {0x80056514, car_spec_get_stat5},
    {0x80056530, car_spec_get_stat6},
    {0x8005654C, car_spec_get_stat7},
    {0x80056568, car_spec_get_stat8},
    {0x80056584, car_spec_get_stat9},
    {0x800565A0, car_spec_get_unlock_rank},
    {0x80056F20, career_course_init},
    {0x80056F4C, course_get_track_word0},
    {0x80056F88, course_get_track},
    {0x80056FB8, course_get_layout},
    {0x80056FDC, course_get_track_flag},
    {0x80057000, career_course_is_unlocked},
    {0x8005700C, career_course_set_unlocked},
    {0x80057024, course_get_race_param},
    {0x80057048, course_get_best_lap},
    {0x8005706C, course_set_best_lap},
    {0x80057098, course_get_best_lap_holder},
    {0x800570C0, course_set_best_lap_holder},
    {0x80057100, course_get_best_time},
    {0x80057124, course_set_best_time},
    {0x80057150, course_get_best_time_holder},
    {0x80057178, course_set_best_time_holder},
    {0x800571B8, course_get_top_record},
    {0x800571DC, course_set_top_record},
    {0x80057208, course_get_top_record_holder},
    {0x80057230, course_set_top_record_holder},
    {0x80057270, career_course_set_done},
    {0x80057288, career_course_is_done},
    {0x80057294, career_series_init},
    {0x80057364, career_series_reset},
    {0x8005738C, career_series_clear_progress},
    {0x800573F8, career_series_get_name},
    {0x80057414, career_series_get_id},
    {0x80057420, career_series_is_unlocked},
    {0x8005742C, career_series_unlock},
    {0x800574B8, career_series_get_course_at},
    {0x800574CC, career_series_get_current_course},
    {0x800574E4, career_series_next_race},
    {0x80057508, career_series_get_race_count},
    {0x80057520, career_series_is_last_race},
    {0x80057544, career_series_get_base_time},
    {0x80057580, career_series_get_prize},
    {0x800575AC, career_series_get_final_award},
    {0x800575C8, career_get_position_points},
    {0x800575E4, career_series_get_award},
    {0x80057608, career_series_update_best_position},
    {0x80057624, career_series_get_best_position},
    {0x80057630, career_series_get_requirements},
    {0x80067410, career_get_track_text},
};
}  // namespace

// The array has static storage, so a list that refers to it stays valid for the whole run.
FunctionList course_series_functions() { return kCourseSeriesFunctions; }

}  // namespace zrv::game
