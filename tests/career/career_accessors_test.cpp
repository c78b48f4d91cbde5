// Career, team, car, course and series accessors, each called through its game address over a
// fixture career built by the game's own record set-ups from synthetic tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/career/career_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
using recomp::load_f32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace {

constexpr uint32_t kScratch = 0x80300000u;

struct Career : CareerFixture {
    void SetUp() override {
        zrv::test::seed_career_tables(rdram);
        for (int32_t i = 0; i < career::kCarCount; i++) at(0x80056390, {car(i), u(i), 1});
        for (int32_t t = 0; t < career::kTeamCount; t++) at(0x80056680, {team(t), u(t), C + career::kCars, t < 7 ? 1u : 0u});
        for (int32_t i = 0; i < career::kCourseCount; i++) at(0x80056F20, {course(i), u(i)});
        for (int32_t id = 0; id < 20; id++) at(0x80057294, {series(id), u(id), C + career::kCourses, id == 0 ? 1u : 0u});
        store_u32(rdram, frontend_words::kSeriesSetSelector, 1);
    }
};

}  // namespace

TEST_F(Career, PointsAreCappedBelowOneHundredMillionAndRaceTimeTruncates) {
    struct Case {
        uint32_t addr;
        int32_t start, arg, stored;
    };
    const Case cases[] = {
        {0x80056D88, 0, 100000000, 100000000},  // career_set_points: exactly the limit stays
        {0x80056D88, 0, 100000001, 99999999},
        {0x80056DB0, 99999990, 20, 99999999},   // career_add_points
        {0x80056DB0, 5, 20, 25},
    };
    for (const Case& k : cases) {
        store_u32(rdram, C + career_profile::kPoints, u(k.start));
        at(k.addr, {C, u(k.arg)});
        EXPECT_EQ(word(C + career_profile::kPoints), k.stored) << std::hex << k.addr << std::dec << " " << k.arg;
    }
    Call c(rdram);
    store_u32(rdram, C + career_profile::kRaceTime, 100);
    c.arg(C).arg_float_bits(59.99f).run(recomp::get_function(static_cast<int32_t>(0x80056D54)));
    EXPECT_EQ(word(C + career_profile::kRaceTime), 159);
    EXPECT_EQ(at(0x80056D48, {C}), 159u);  // career_get_race_time, the body of career_team_get_level

    zrv::test::poke_string(rdram, kScratch, "ABCDEFGHIJKLMNOP");
    at(0x800665BC, {C, kScratch});  // career_set_name
    EXPECT_EQ(zrv::test::peek_string(rdram, C), "ABCDEFGHIJKL");
    EXPECT_EQ(word(C + career_profile::kRank), 30);
    EXPECT_EQ(at(0x800665DC, {C}), C);
}

TEST_F(Career, TeamsHoldTheirRosterAndStepThroughTheirCars) {
    // Team 12: cars 30 and 31 in use, car 34 as a third pointer.
    EXPECT_EQ(load_u32(rdram, team(12) + career_team::kCars), car(30));
    EXPECT_EQ(load_u32(rdram, team(12) + career_team::kCars + 4), car(31));
    EXPECT_EQ(load_u32(rdram, team(12) + career_team::kCars + 8), car(34));
    EXPECT_EQ(word(team(12) + career_team::kCarCount), 2);
    EXPECT_EQ(at(0x80056968, {team(12)}), 12u);  // get_first_word: the team's id
    // Index 15 keeps the pointers and count the record had.
    at(0x80056680, {team(12), 15, C + career::kCars, 0});
    EXPECT_EQ(load_u32(rdram, team(12) + career_team::kCars + 8), car(34));
    EXPECT_EQ(word(team(12) + career_team::kCarCount), 2);
    // Team 12 alone may grow to three cars.
    at(0x80056680, {team(12), 12, C + career::kCars, 0});
    at(0x80056B9C, {team(12), 3});
    at(0x80056B9C, {team(4), 3});
    EXPECT_EQ(word(team(12) + career_team::kCarCount), 3);
    EXPECT_EQ(word(team(4) + career_team::kCarCount), 2);

    // Team 4 has two cars (14, 15): selecting 2 shows the first but keeps the index.
    EXPECT_EQ(at(0x80056BC0, {team(4), 2}), car(14));
    EXPECT_EQ(word(team(4) + career_team::kCurrentCar), 2);
    EXPECT_EQ(at(0x80056BEC, {team(4)}), car(15));
    EXPECT_EQ(at(0x80056C58, {team(4)}), 1u);
    // Team 1 has three cars (0, 1, 2): back from 0 goes to 2.
    at(0x80056BC0, {team(1), 0});
    EXPECT_EQ(at(0x80056C24, {team(1)}), car(2));
    EXPECT_EQ(word(team(1) + career_team::kCurrentCar), 2);

    // Unlocked bytes through the front end's shared body, and the car queries.
    at(0x800569FC, {team(9), 1});
    EXPECT_EQ(at(0x80056974, {team(9)}), 1u);
    at(0x800565BC, {car(15), 1});
    EXPECT_EQ(at(0x80056980, {team(4)}), 1u);
    at(0x800568B4, {team(4)});  // career_team_reset
    EXPECT_EQ(at(0x800565E0, {car(15)}), 0u);
    EXPECT_EQ(at(0x800565EC, {car(15)}), 1u);  // available stays
    EXPECT_EQ(at(0x800563F0, {car(15)}), 15u);  // the car's id through panel_get_width's body
    at(0x800563E4, {car(15), 0x1234});
    EXPECT_EQ(at(0x800563D8, {car(15)}), 0x1234u);  // the option through get_record_word4's body
}

TEST_F(Career, CarsSeriesAndSlotsOfTheCareer) {
    // Any index outside the table, a negative one from a damaged pak file too, gives the first car.
    for (uint32_t i : {35u, 0xFFFFFFFFu, 0x90000000u, 0x80000000u}) EXPECT_EQ(at(0x800673D0, {C, i}), car(0)) << i;
    EXPECT_EQ(at(0x800673D0, {C, 34}), car(34));

    // Only series ids 10-17 count as the second set.
    EXPECT_EQ(at(0x800664F4, {C}), 0u);
    store_u8(rdram, series(18) + career_series::kUnlocked, 1);
    store_u8(rdram, series(19) + career_series::kUnlocked, 1);
    EXPECT_EQ(at(0x800664F4, {C}), 0u);
    at(0x80066CF8, {C, 17});
    EXPECT_EQ(at(0x800664F4, {C}), 1u);
    EXPECT_EQ(at(0x80066558, {C}), 0u);

    EXPECT_EQ(at(0x80066DAC, {C, 3}), C + 0x288 + 112 * 3);
    store_u32(rdram, frontend_words::kSeriesSetSelector, 0);
    EXPECT_EQ(at(0x80066DAC, {C, 3}), C + 0x6E8 + 112 * 3);
    store_u32(rdram, C + career::kCurrentSeries, 2);
    EXPECT_EQ(at(0x80066D54, {C}), C + 0x6E8 + 112 * 2);
    EXPECT_EQ(at(0x80066BE0, {C}), 8u);

    // Slots: car 20 in slot 5, standings in reverse slot order.
    for (int32_t s = 0; s < 8; s++) {
        store_u32(rdram, C + career::kSlots + 8 * u(s), u(10 + s));
        store_u32(rdram, C + career::kSlots + 8 * u(s) + 4, u(100 + s));
        store_u32(rdram, C + career::kStandings + 4 * u(s), u(7 - s));
    }
    store_u32(rdram, C + career::kSlots + 8 * 5, 20);
    EXPECT_EQ(at(0x80067254, {C, 20}), 2u);
    EXPECT_EQ(at(0x80067318, {C, 20}), 105u);
    EXPECT_EQ(at(0x80067254, {C, 33}), 0u);
    EXPECT_EQ(at(0x80067318, {C, 33}), 0u);
    EXPECT_EQ(at(0x80067220, {C, 2}), car(20));
    EXPECT_EQ(at(0x800672F8, {C, 0}), 107u);

    // Restart credits: 10 and above change nothing; option C makes any change 9.
    store_u32(rdram, C + career::kRestartCredits, 3);
    at(0x80066648, {C, 10});
    EXPECT_EQ(word(C + career::kRestartCredits), 3);
    at(0x80066648, {C, 4});
    EXPECT_EQ(word(C + career::kRestartCredits), 4);
    store_u8(rdram, C + career::kOptionC, 1);
    at(0x80066648, {C, 4});
    EXPECT_EQ(word(C + career::kRestartCredits), 9);
}

TEST_F(Career, BestPositionsPackTwoBitsPerSeries) {
    at(0x80066E8C, {C, kScratch, kScratch + 4});
    EXPECT_EQ(load_u32(rdram, kScratch), 0x000FFFFFu);
    EXPECT_EQ(load_u32(rdram, kScratch + 4), 0x000FFFFFu);

    const uint32_t second = 0x000E4E1Bu, first = 0x00012345u;
    at(0x80066DEC, {C, second, first});
    EXPECT_EQ(word(series(10) + career_series::kBestPosition), 3);  // 0x1B: 3, 2, 1, 0 from id 10
    EXPECT_EQ(word(series(11) + career_series::kBestPosition), 2);
    EXPECT_EQ(word(series(13) + career_series::kBestPosition), 0);
    EXPECT_EQ(word(series(0) + career_series::kBestPosition), 1);
    at(0x80066E8C, {C, kScratch, kScratch + 4});
    EXPECT_EQ(load_u32(rdram, kScratch), second);
    EXPECT_EQ(load_u32(rdram, kScratch + 4), first);
    // Positions only ever fall.
    at(0x80057608, {series(13), 2});
    EXPECT_EQ(word(series(13) + career_series::kBestPosition), 0);
}

TEST_F(Career, AFullMessageQueueRefusesANinthMessage) {
    zrv::test::poke_string(rdram, kScratch, "RECORDISTA");
    at(0x800665E8, {C, kScratch});
    for (uint32_t i = 0; i < 8; i++) at(0x800668CC, {C, 100 + i});
    at(0x800668CC, {C, 999});
    EXPECT_EQ(word(C + career::kMessageCount), 8);
    EXPECT_EQ(word(C + career::kMessageCursor), 0);
    EXPECT_EQ(zrv::test::peek_string(rdram, at(0x80066630, {C})), "RECORDISTA");
    EXPECT_EQ(at(0x80066928, {C}), 100u);
    EXPECT_EQ(at(0x80066940, {C}), 7u);
    for (int i = 0; i < 7; i++) at(0x80066958, {C});
    EXPECT_EQ(at(0x80066914, {C}), 1u);
    EXPECT_EQ(at(0x80066928, {C}), 107u);
    at(0x80066958, {C});  // the last one read: the queue empties
    EXPECT_EQ(word(C + career::kMessageCount), 0);
    EXPECT_EQ(word(C + career::kMessageCursor), 0);
}

TEST_F(Career, SeriesReadTheirDefinitionOnceAndTheirIdTablesEachTime) {
    // Series 0: race count 3, still six course pointers.
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(load_u32(rdram, series(0) + 4 * k), course(static_cast<int32_t>(k))) << k;
    EXPECT_EQ(word(series(0) + career_series::kRaceCount), 3);
    for (int32_t k = 0; k < 6; k++) store_u8(rdram, course(k) + career_course::kDone, 1);
    store_u32(rdram, series(0) + career_series::kCurrentRace, 2);
    at(0x8005738C, {series(0)});
    for (int32_t k = 0; k < 6; k++) EXPECT_EQ(load_u8(rdram, course(k) + career_course::kDone), k < 3 ? 0 : 1) << k;
    EXPECT_EQ(word(series(0) + career_series::kCurrentRace), 0);

    // Next race wraps after the last; the last race is flagged.
    store_u32(rdram, series(0) + career_series::kCurrentRace, 2);
    EXPECT_EQ(at(0x80057520, {series(0)}), 1u);
    at(0x800574E4, {series(0)});
    EXPECT_EQ(word(series(0) + career_series::kCurrentRace), 0);
    EXPECT_EQ(at(0x80057514, {series(0)}), 0u);  // career_get_current_index

    EXPECT_EQ(at(0x80057580, {series(5), 7}), 2u * 6000);  // eighth factor x prize base
    EXPECT_EQ(at(0x800575E4, {series(5), 1}), 501u);
    EXPECT_EQ(at(0x800575AC, {series(5)}), 503u);
    EXPECT_EQ(at(0x800573F8, {series(5)}), 0x800B3000u + 20);
    Call base(rdram);
    store_u32(rdram, series(5) + career_series::kCurrentRace, 2);
    base.arg(series(5)).run(recomp::get_function(static_cast<int32_t>(0x80057544)));
    EXPECT_FLOAT_EQ(base.f0(), 5.2f);
}

TEST_F(Career, CoursesReadTheirDefinitionsAndRecords) {
    at(0x800571DC, {course(7), 231});
    EXPECT_EQ(load_f32(rdram, game_tables::kCourseDefs + 80 * 7 + course_def::kTopRecord), 231.0f);
    EXPECT_EQ(at(0x80056FAC, {course(7)}), 7u);  // get_first_word
    EXPECT_EQ(at(0x80056F88, {course(7)}), 7u);
    EXPECT_EQ(at(0x80056F4C, {course(19)}), 0x800C0000u + 16 * 7);
    EXPECT_EQ(at(0x80057000, {course(9)}), 1u);
    EXPECT_EQ(at(0x80057000, {course(10)}), 0u);

    zrv::test::poke_string(rdram, kScratch, "A HOLDER WITH A LONG NAME");
    at(0x800570C0, {course(7), kScratch});
    EXPECT_EQ(zrv::test::peek_string(rdram, at(0x80057098, {course(7)})), "A HOLDER WIT");

    EXPECT_EQ(at(0x80067410, {C, 5}), 0x800C0000u + 16 * 5);
    EXPECT_EQ(at(0x80067410, {C, 12}), 0x800A1068u);  // no course runs on track 12
}

TEST_F(Career, CarSpecsAndRaceRowsReadByCarId) {
    EXPECT_EQ(at(0x800563FC, {car(20)}), 6u);                       // team
    EXPECT_EQ(at(0x80056488, {car(20)}), 204u);                     // rating 4
    EXPECT_EQ(at(0x80056584, {car(20)}), 2009u);                    // stat 9
    EXPECT_EQ(at(0x800565A0, {car(20)}), 10u);                      // unlock rank
    // Rows of 18 bytes: odd rows start in the second halfword of a word.
    for (int32_t row : {0, 1, 33}) {
        for (uint32_t f = 0; f < 9; f++) {
            const int32_t v = 16 * row + static_cast<int32_t>(f);
            EXPECT_EQ(car_race_def::field(rdram, row, 2 * f), (f & 1) ? -v : v) << row << " " << f;
        }
    }
}
