/*
 * These routines share one calling form: guest memory comes in rdram, the emulated registers in
 * ctx, and a0, a1 and f0 name the registers that carry arguments and results. A car, course or
 * series is identified by the address of its career entry in a0, not by its index. The pack code
 * reads course values through the getters and formats them for the career file, and the unpack
 * code hands them back through the setters. Car specifications have getters alone.
 */
#pragma once
// Accessors of the career's courses and series, which combine the career's entries with the image's
// course and series tables, and of the car specifications.
#include "game/abi.h"

namespace zrv::game {

// CarSpec of a CareerCar: a0 car.
void car_spec_get_name(uint8_t* rdram, CpuContext* ctx);
// Loading a career passes this result on as the current team index, so it must agree with the
// numbering of the career's teams.
void car_spec_get_team(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_kind(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_rating1(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_rating2(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_rating3(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_rating4(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat1(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat2(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat3(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat4(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat5(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat6(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat7(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat8(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_stat9(uint8_t* rdram, CpuContext* ctx);
void car_spec_get_unlock_rank(uint8_t* rdram, CpuContext* ctx);

// CareerCourse: a0 course.
void career_course_init(uint8_t* rdram, CpuContext* ctx);  // a1 index
void course_get_track_word0(uint8_t* rdram, CpuContext* ctx);
void course_get_track(uint8_t* rdram, CpuContext* ctx);
void course_get_layout(uint8_t* rdram, CpuContext* ctx);
void course_get_track_flag(uint8_t* rdram, CpuContext* ctx);
// A nonzero result counts as unlocked; the pack code turns it into one bit per course.
void career_course_is_unlocked(uint8_t* rdram, CpuContext* ctx);
void career_course_set_unlocked(uint8_t* rdram, CpuContext* ctx);
void course_get_race_param(uint8_t* rdram, CpuContext* ctx);
void course_get_best_lap(uint8_t* rdram, CpuContext* ctx);            // f0
// The time travels as the float's bit pattern in an integer register, not in a float register.
void course_set_best_lap(uint8_t* rdram, CpuContext* ctx);            // a1 f32 bits
// The result is the address of the holder's text, which the pack code copies from, at most 12
// characters.
void course_get_best_lap_holder(uint8_t* rdram, CpuContext* ctx);
void course_set_best_lap_holder(uint8_t* rdram, CpuContext* ctx);     // a1 name
void course_get_best_time(uint8_t* rdram, CpuContext* ctx);
void course_set_best_time(uint8_t* rdram, CpuContext* ctx);
void course_get_best_time_holder(uint8_t* rdram, CpuContext* ctx);
void course_set_best_time_holder(uint8_t* rdram, CpuContext* ctx);
// The result is read as a float, although the matching setter takes an integer; a caller that read
// the integer result would get an unrelated register.
void course_get_top_record(uint8_t* rdram, CpuContext* ctx);
void course_set_top_record(uint8_t* rdram, CpuContext* ctx);          // a1 s32
void course_get_top_record_holder(uint8_t* rdram, CpuContext* ctx);
void course_set_top_record_holder(uint8_t* rdram, CpuContext* ctx);
void career_course_set_done(uint8_t* rdram, CpuContext* ctx);
void career_course_is_done(uint8_t* rdram, CpuContext* ctx);

// CareerSeries: a0 series.
void career_series_init(uint8_t* rdram, CpuContext* ctx);  // a1 id, a2 career courses, a3 unlocked
void career_series_reset(uint8_t* rdram, CpuContext* ctx);
void career_series_clear_progress(uint8_t* rdram, CpuContext* ctx);
void career_series_get_name(uint8_t* rdram, CpuContext* ctx);
void career_series_get_id(uint8_t* rdram, CpuContext* ctx);
void career_series_is_unlocked(uint8_t* rdram, CpuContext* ctx);
// Career loading calls this for the first series of the second set when series 9 has been won.
void career_series_unlock(uint8_t* rdram, CpuContext* ctx);
void career_series_get_course_at(uint8_t* rdram, CpuContext* ctx);
void career_series_get_current_course(uint8_t* rdram, CpuContext* ctx);
void career_series_next_race(uint8_t* rdram, CpuContext* ctx);
void career_series_get_race_count(uint8_t* rdram, CpuContext* ctx);
void career_series_is_last_race(uint8_t* rdram, CpuContext* ctx);
void career_series_get_base_time(uint8_t* rdram, CpuContext* ctx);  // f0
void career_series_get_prize(uint8_t* rdram, CpuContext* ctx);      // a1 position
void career_series_get_final_award(uint8_t* rdram, CpuContext* ctx);
void career_get_position_points(uint8_t* rdram, CpuContext* ctx);   // a1 position
void career_series_get_award(uint8_t* rdram, CpuContext* ctx);      // a1 line 0-2
void career_series_update_best_position(uint8_t* rdram, CpuContext* ctx);  // a1 position
// Positions count from zero, so 0 is a win and a lower number is better.
void career_series_get_best_position(uint8_t* rdram, CpuContext* ctx);
void career_series_get_requirements(uint8_t* rdram, CpuContext* ctx);      // a1 three words

void career_get_track_text(uint8_t* rdram, CpuContext* ctx);  // a0 career, a1 track

}  // namespace zrv::game
