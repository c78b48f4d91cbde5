/*
 * Fills game memory with made-up data so that game code can run without the cartridge image. The
 * seeders write straight to the addresses the game reads, and each covers one area: the sine
 * table, the career tables, a race set-up and the printf data. Only the sine table also runs game
 * code, which builds it from constants stored first. Values are mostly formulas of the entry's
 * index, so a test can work out what it should read back and notice a wrong index.
 */
#include "tests/game/game_data_seeds.h"

#include "common/game_memory.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/kernel/angle_functions.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

// The order matters: build_sine_table computes from the constants and the step that the first call
// stores.
void seed_sine_table(uint8_t* rdram) {
    seed_sine_table_data(rdram);
    Call(rdram).run(game::build_sine_table);
}

void seed_career_tables(uint8_t* rdram) {
    using namespace game;
    using recomp::store_f32;
    using recomp::store_u32;
    // Lets the formulas below stay signed; a negative value is stored as its two's complement
    // bits.
    const auto word = [&](uint32_t addr, int32_t v) { store_u32(rdram, addr, static_cast<uint32_t>(v)); };
    for (int32_t i = 0; i < 35; i++) {
        const uint32_t spec = game_tables::kCarSpecs + car_spec::kBytes * static_cast<uint32_t>(i);
        word(spec + car_spec::kName, static_cast<int32_t>(0x800B0000u + 16u * static_cast<uint32_t>(i)));
        word(spec + car_spec::kKind, i % 3);
        // Runs from 30 down to 1 and then starts over, so cars 0 and 30 share rank 30.
        word(spec + car_spec::kUnlockRank, 30 - i % 30);
        for (int32_t k = 0; k < 4; k++) word(spec + car_spec::kRatings + 4 * static_cast<uint32_t>(k), 10 * i + k + 1);
        for (int32_t k = 0; k < 9; k++) word(spec + car_spec::kStats + 4 * static_cast<uint32_t>(k), 100 * i + k + 1);
        word(spec + car_spec::kTeam, i / 3);
        word(game_tables::kCarRanking + 4 * static_cast<uint32_t>(i), 34 - i);
        for (int32_t f = 0; f < 9; f++) {
            // For car 2 the halfwords are 32, -33, 34, -35 and so on. The largest magnitude is 16
            // * 34 + 8 = 552, well inside 16 bits, and the negative ones show whether a reader
            // sign-extends.
            const int32_t v = 16 * i + f;
            recomp::store_s16(rdram, game_tables::kCarRaceDefs + car_race_def::kBytes * static_cast<uint32_t>(i) + 2 * static_cast<uint32_t>(f),
                              static_cast<int16_t>((f & 1) ? -v : v));
        }
    }
    for (uint32_t t = 0; t < 13; t++) word(game_tables::kTrackDefs + track_def::kBytes * t, static_cast<int32_t>(0x800C0000u + 16 * t));
    for (int32_t i = 0; i < 58; i++) {
        const uint32_t def = game_tables::kCourseDefs + course_def::kBytes * static_cast<uint32_t>(i);
        word(def + course_def::kTrack, i % 12);
        recomp::store_u8(rdram, def + course_def::kInitiallyUnlocked, i < 10 ? 1 : 0);
        word(def + course_def::kLaps, 3 + i % 3);
        recomp::store_u8(rdram, def + course_def::kTrackFlag, static_cast<uint8_t>(i & 1));
        word(def + course_def::kLayout, i % 4);
        // Course 7 gets 67, 187 and 207, so the three records of a course cannot be mistaken for
        // one another.
        const float values[3] = {60.0f + static_cast<float>(i), 180.0f + static_cast<float>(i), 200.0f + static_cast<float>(i)};
        const uint32_t records[3] = {course_def::kBestLap, course_def::kBestTime, course_def::kTopRecord};
        for (int r = 0; r < 3; r++) {
            store_f32(rdram, def + records[r], values[r]);
            // A zero first byte makes the holder's name an empty string.
            recomp::store_u8(rdram, def + records[r] + course_def::kRecordHolder, 0);
        }
    }
    for (int32_t id = 0; id < 20; id++) {
        const uint32_t u = static_cast<uint32_t>(id);
        const uint32_t def = game_tables::kSeriesDefs + series_def::kBytes * u;
        word(def + series_def::kPrizeBase, 1000 * (id + 1));
        word(def + series_def::kRaceCount, 3 + id % 4);
        // All six course places are filled even where the race count is smaller: series 0 has 3
        // races but courses 0 to 5. The highest index is 2 * 19 + 5 = 43, still one of the 58
        // courses.
        for (int32_t k = 0; k < 6; k++) word(def + series_def::kCourses + 4 * static_cast<uint32_t>(k), 2 * id + k);
        for (int32_t w = 0; w < 4; w++) word(game_tables::kSeriesAwards + game_tables::kSeriesAwardBytes * u + 4 * static_cast<uint32_t>(w), 100 * id + w);
        for (int32_t r = 0; r < 6; r++) {
            store_f32(rdram, game_tables::kSeriesBaseTimes + game_tables::kSeriesBaseTimeBytes * u + 4 * static_cast<uint32_t>(r),
                      static_cast<float>(id) + static_cast<float>(r) / 10.0f);
        }
        for (int32_t k = 0; k < 3; k++) word(game_tables::kSeriesRequirements + game_tables::kSeriesRequirementBytes * u + 4 * static_cast<uint32_t>(k), id + k);
        word(game_tables::kSeriesWindowStarts + 4 * u, id);
        word(game_tables::kSeriesNameTexts + 4 * u, static_cast<int32_t>(0x800B3000u + 4 * u));
    }
    const int32_t factors[8] = {100, 60, 40, 30, 20, 10, 5, 2};
    for (uint32_t p = 0; p < 8; p++) {
        word(game_tables::kPrizeFactors + 4 * p, factors[p]);
        word(game_tables::kPositionPoints + 4 * p, 10 - static_cast<int32_t>(p));
    }
    for (uint32_t t = 0; t < 15; t++) {
        word(game_tables::kTeamNameTexts + 4 * t, static_cast<int32_t>(0x800B1000u + 4 * t));
        word(game_tables::kTeamSubtitleTexts + 4 * t, static_cast<int32_t>(0x800B2000u + 4 * t));
    }
    // Falls from 30000 at rank 0 to 0 at rank 30.
    for (uint32_t r = 0; r < 31; r++) word(game_tables::kRankThresholds + 4 * r, 1000 * (30 - static_cast<int32_t>(r)));
    for (uint32_t c = 0; c < 12; c++) word(game_tables::kLapChoices + 4 * c, static_cast<int32_t>(c) + 1);
}

void seed_playable_race_setup(uint8_t* rdram, uint32_t at) {
    namespace rs = game::race_setup;
    // Must come first, as the stores below replace some of these words. The others keep their own
    // offset in the value, so one that turns up in a result can be traced back to its field.
    for (uint32_t off = 0; off < rs::kBytes; off += 4) recomp::store_u32(rdram, at + off, 0x700 + off);
    recomp::store_u32(rdram, at + rs::kHumanCount, 1);
    recomp::store_u32(rdram, at + rs::kCarsInRace, 2);
    for (uint32_t i = 0; i < 2; i++) {
        recomp::store_u32(rdram, rs::slot_car(at, i), 3 + i);
        // Grid places run against slot order, which exposes code that confuses the two.
        recomp::store_u32(rdram, rs::slot_grid(at, i), 1 - i);
        recomp::store_u32(rdram, rs::slot_option(at, i), 2 * i);
    }
    recomp::store_u32(rdram, at + rs::kTrack, 5);
    recomp::store_u32(rdram, at + rs::kLayout, 1);
}

void seed_format_data(uint8_t* rdram) {
    // The 36 spaces end exactly at 0x80099F54, where the zeros begin, so the two texts are stored
    // in address order.
    zrv::test::poke_string(rdram, 0x80099F30, std::string(36, ' ').c_str());
    zrv::test::poke_string(rdram, 0x80099F54, std::string(32, '0').c_str());
    zrv::test::poke_string(rdram, 0x80099FD0, "0123456789abcdef");
    zrv::test::poke_string(rdram, 0x80099FE4, "0123456789ABCDEF");
    zrv::test::poke_string(rdram, 0x800A1AD0, "hlL");
    zrv::test::poke_string(rdram, 0x800A1AD4, " +-#0");
    // As many words as the flag text above has characters, each with a single bit of its own.
    zrv::test::poke_words(rdram, 0x800A1ADC, {0x01, 0x02, 0x04, 0x08, 0x10});
    double power = 10.0;
    // Squaring gives 10, 100, 1e4, 1e8 and so on up to 1e256 in the ninth entry. The squaring
    // after the last store overflows to infinity, but that value is not written.
    for (uint32_t i = 0; i < 9; i++, power *= power) recomp::store_f64(rdram, 0x800A1C50 + 8 * i, power);
    zrv::test::poke_string(rdram, 0x800A1C98, "nan");
    zrv::test::poke_string(rdram, 0x800A1C9C, "inf");
    zrv::test::poke_string(rdram, 0x800A1CA0, "0");
    recomp::store_f64(rdram, 0x800A1CA8, 1e8);
}

}  // namespace zrv::test
