// Race-end bookkeeping: series points and the standings sort, the simulated field of a one-car run,
// the ghost decision, versus wins and the reward of a won single race.
#include <algorithm>
#include <vector>

#include "game/kernel/demo_buffers.h"
#include "game/kernel/random.h"
#include "tests/career/career_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace rs = zrv::game::race_setup;
namespace rr = zrv::game::race_results;

namespace {

struct RaceEnd : CareerFixture {
    void SetUp() override {
        start_career();
        set(demo_buffers::kDemoBuffer, 0x80400000);
        set(demo_buffers::kDemoBuffer2, 0x80404000);
        set(0x80400000, 8);
    }
    std::vector<int32_t> words(uint32_t addr, int n) {
        std::vector<int32_t> out;
        for (int i = 0; i < n; i++) out.push_back(word(addr + 4 * u(i)));
        return out;
    }
    void set_time(uint32_t s, float t) { set_real(rr::entry(s) + rr::kRaceTime, t); }
    void set_position(uint32_t s, int32_t p) { set(rr::entry(s) + rr::kPosition, p); }
    void set_standings(std::vector<int32_t> order) {
        for (uint32_t p = 0; p < 8; p++) set(C + career::kStandings + 4 * p, order[p]);
    }
};

}  // namespace

TEST_F(RaceEnd, PointsSortTheStandingsAndThePlayerGoesBehindATie) {
    // position_points: 10 for first, none after; every car finishes in its slot's place.
    for (uint32_t p = 0; p < 8; p++) set(game_tables::kPositionPoints + 4 * p, p == 0 ? 10 : 0);
    for (uint32_t s = 0; s < 8; s++) set_position(s, static_cast<int32_t>(s));
    set_standings({7, 6, 5, 4, 3, 2, 1, 0});
    at(0x800674E0, {C});
    EXPECT_EQ(word(slot(0) + career::kSlotPoints), 10);
    EXPECT_EQ(words(C + career::kStandings, 8), (std::vector<int32_t>{0, 6, 5, 4, 3, 2, 1, 7}));

    // Points 2, 2, 0, 2, 4, 4, 2, 4 after a race that gave none.
    for (uint32_t p = 0; p < 8; p++) set(game_tables::kPositionPoints + 4 * p, 0);
    const int32_t points[8] = {2, 2, 0, 2, 4, 4, 2, 4};
    for (int32_t s = 0; s < 8; s++) set(slot(s) + career::kSlotPoints, points[s]);
    set_standings({0, 1, 5, 7, 4, 6, 3, 2});
    at(0x800674E0, {C});
    // The sort alone gives 5, 7, 4, 1, 0, 6, 3, 2; slot 0 then trades with slot 6 behind it.
    EXPECT_EQ(words(C + career::kStandings, 8), (std::vector<int32_t>{5, 7, 4, 1, 6, 0, 3, 2}));
}

TEST_F(RaceEnd, TheSimulatedFieldPlacesThePlayerByTime) {
    // Gaps: places 1-3 add r x 1 + 5, places 4-7 r x 2 + 10; mode 1 starts from the base time 0.0.
    set_real(game_tables::kFieldGapParams, 1.0f);
    set_real(game_tables::kFieldGapParams + 4, 5.0f);
    set_real(game_tables::kFieldGapParams + 8, 2.0f);
    set_real(game_tables::kFieldGapParams + 12, 10.0f);
    set(R + rs::kGameMode, 1);
    set(C + career::kCurrentSeries, 0);
    set(series(0) + career_series::kCurrentRace, 0);
    set(kRandomState, 12345);
    struct Case {
        float player;
        int32_t place;
    };
    for (const Case& k : {Case{-1.0f, 0}, Case{1000.0f, 7}}) {
        for (int32_t p = 0; p < 8; p++) set(C + career::kGridOrder + 4 * u(p), 7 - p);
        set_time(0, k.player);
        at(0x8006794C, {C});
        EXPECT_EQ(word(kRandomState), 12345);
        EXPECT_EQ(word(rr::entry(0) + rr::kPosition), k.place);
        EXPECT_EQ(real(rr::entry(0) + rr::kRaceTime), k.player);
        const std::vector<int32_t> order = words(C + career::kGridOrder, 8);
        EXPECT_EQ(order, words(rr::kFinishOrder, 8));
        std::vector<int32_t> expected = k.place == 0 ? std::vector<int32_t>{0, 7, 6, 5, 4, 3, 2, 1}
                                                     : std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0};
        EXPECT_EQ(order, expected) << k.player;
        // Simulated times rise place by place and each slot holds its place.
        for (int32_t p = 0; p < 8; p++) {
            const uint32_t s = u(order[u(p)]);
            EXPECT_EQ(word(rr::entry(s) + rr::kPosition), p);
            if (p > 0 && s != 0 && order[u(p - 1)] != 0) {
                EXPECT_GT(real(rr::entry(s) + rr::kRaceTime), real(rr::entry(u(order[u(p - 1)])) + rr::kRaceTime));
            }
        }
    }
    // A second run on the order the first left keeps every slot once.
    set_time(0, 20.0f);
    at(0x8006794C, {C});
    std::vector<int32_t> order = words(C + career::kGridOrder, 8);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // career_simulate_results keeps the player word and adds the player's time.
    set(rs::player_word(R, 0), 2);
    set(C + career_profile::kRaceTime, 0);
    set_time(0, 61.5f);
    at(0x80066190, {C});
    EXPECT_EQ(word(rs::player_word(S, 0)), 2);
    EXPECT_EQ(word(C + career_profile::kRaceTime), 61);
    EXPECT_EQ(word(kRandomState), 12345);
}

TEST_F(RaceEnd, RunTimeGhostsAndVersusWins) {
    set(R + rs::kGameMode, 1);
    set(C + career::kCurrentSeries, 3);
    set(series(3) + career_series::kCurrentRace, 2);  // base time 3.2
    at(0x80067D14, {C, 4});
    EXPECT_EQ(real(rr::entry(0) + rr::kRaceTime), 4.0f * 1.5f + (3.2f - 1.0f));

    // Ghost: 0.01 s faster replaces it, an equal time does not, and a replay never does.
    set(R + rs::kGameMode, 5);
    set_byte(C + career::kGhostPresent, 1);
    set_time(1, 60.0f);
    set_time(0, 60.0f);
    at(0x800661D4, {C});
    EXPECT_EQ(byte(C + career::kRaceEndFlag), 0);
    set_time(0, 59.99f);
    set_byte(C + career::kReplayActive, 1);
    at(0x800661D4, {C});
    EXPECT_EQ(byte(C + career::kRaceEndFlag), 0);
    set_byte(C + career::kReplayActive, 0);
    set(R + rs::kTrack, 6);
    at(0x800661D4, {C});
    EXPECT_EQ(byte(C + career::kRaceEndFlag), 1);
    EXPECT_EQ(word(S + rs::kTrack), 6);
    EXPECT_EQ(word(S + rs::kCarsInRace), 1);
    at(0x80066440, {C});  // quitting a ghost run
    EXPECT_EQ(byte(C + career::kRaceEndFlag), 0);

    // Versus: the better finisher wins; both counts stop at 999.
    set(C + career::kVersusWins, 998);
    set(C + career::kVersusWins + 4, 999);
    set(rs::player_word(R, 1), 2);
    set_position(0, 0), set_position(1, 1);
    for (int i = 0; i < 3; i++) at(0x80066254, {C});
    EXPECT_EQ(word(C + career::kVersusWins), 999);
    set_position(0, 1), set_position(1, 0);
    at(0x80066254, {C});
    EXPECT_EQ(word(C + career::kVersusWins + 4), 999);
    EXPECT_EQ(byte(C + career::kRaceEndCode), 1);
    EXPECT_EQ(word(rs::player_word(S, 1)), 2);
    // Counts above 999, which only a damaged career holds, come back to it: the loser's as the winner's.
    for (int32_t loser_wins : {1000, 5000, 0x7FFFFFFF}) {
        set(C + career::kVersusWins, 0x7FFFFFFF);
        set(C + career::kVersusWins + 4, loser_wins);
        set_position(0, 0), set_position(1, 1);
        at(0x80066254, {C});
        EXPECT_EQ(word(C + career::kVersusWins), 999) << loser_wins;
        EXPECT_EQ(word(C + career::kVersusWins + 4), 999) << loser_wins;
    }
}

TEST_F(RaceEnd, AWonSingleRacePaysItsLapReward) {
    const auto reward = [&](uint32_t field, int16_t v) {
        recomp::store_s16(rdram, game_tables::kCarRaceDefs + car_race_def::kBytes * 20 + field, v);
    };
    set(rs::slot_car(R, 0), 20);
    set_position(0, 0);
    reward(car_race_def::kReward3Laps, -12);
    set(R + rs::kLaps, 3);
    EXPECT_EQ(byte(car(12) + career_car::kAvailable), 0);
    EXPECT_EQ(byte(team(5) + career_team::kUnlocked), 0);
    at(0x800662EC, {C});
    EXPECT_EQ(byte(car(12) + career_car::kAvailable), 1);
    EXPECT_EQ(byte(team(5) + career_team::kUnlocked), 1);
    EXPECT_EQ(byte(C + career::kRaceEndCode), 1);

    reward(car_race_def::kReward3Laps, 40);
    at(0x800662EC, {C});
    EXPECT_EQ(byte(course(40) + career_course::kUnlocked), 1);

    reward(car_race_def::kReward5Laps, 41);
    set(R + rs::kLaps, 6);
    at(0x800662EC, {C});
    EXPECT_EQ(byte(course(41) + career_course::kUnlocked), 0);
    // Not won: nothing.
    set(R + rs::kLaps, 5);
    set_position(0, 1);
    at(0x800662EC, {C});
    EXPECT_EQ(byte(course(41) + career_course::kUnlocked), 0);
}
