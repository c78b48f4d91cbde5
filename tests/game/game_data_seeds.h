#pragma once
// Game data that the math routines read, seeded by tests with values of our own making (the real
// values come from the cartridge image): Taylor coefficients and a two-part pi for the SDK sine and
// cosine, and the quarter-wave step of the sine table.
#include <cstdint>

namespace zrv::test {

constexpr double kPi = 3.14159265358979323846;

// Sine and cosine polynomial tables, reduction constants, and the huge/NaN results.
void seed_sdk_trig_constants(uint8_t* rdram);
// The SDK constants, the table step pi / 512, then the game's own build_sine_table.
void seed_sine_table(uint8_t* rdram);

// The career's image tables at their addresses, with values of our own that tell entries apart:
// - car_specs[i]: name text 0x800B0000 + 16i, kind i % 3, unlock rank 30 - i % 30, ratings 10i + 1..4,
//   stats 100i + 1..9, team i / 3;
// - track_defs[t]: text 0x800C0000 + 16t; course_defs[i]: track i % 12 (track 12 has no course),
//   unlocked at first when i < 10, laps 3 + i % 3, track flag i & 1, layout i % 4, records 60 + i,
//   180 + i and 200 + i with empty holders;
// - series_defs[id]: prize base 1000 (id + 1), race count 3 + id % 4, courses 2 id + k;
// - prize_factors {100, 60, 40, 30, 20, 10, 5, 2}, position_points 10 - p, series_awards[id][w]
//   = 100 id + w, series_base_times[id][r] = id + r / 10, series_requirements[id] = {id, id + 1, id + 2},
//   series_window_starts[id] = id, car_ranking[i] = 34 - i, car_race_defs[i] halfword f = 16 i + f
//   (negated for odd f), lap_choices[c] = c + 1, rank thresholds 1000 (30 - r);
// - team, subtitle and series name texts at 0x800B1000 + 4i, 0x800B2000 + 4i and 0x800B3000 + 4i.
void seed_career_tables(uint8_t* rdram);

// A race set-up a race can start from, at `at`: 0x700 + offset in every word, then two cars (ids 3
// and 4 on grid places 1 and 0, colours 0 and 2) for one player, on track 5, layout 1.
void seed_playable_race_setup(uint8_t* rdram, uint32_t at);

// The printf engine's game data as its roles name it: pad and digit texts, flag and length
// characters, powers of ten.
void seed_format_data(uint8_t* rdram);

}  // namespace zrv::test
