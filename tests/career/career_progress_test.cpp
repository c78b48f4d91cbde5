// Career progression over the seeded tables: start-up, ranks, unlocking by rank and by series places,
// the end of a series, new careers with the special names, messages and course records.
#include <vector>

#include "tests/career/career_fixture.h"

using namespace zrv::game;
using namespace zrv::test;

namespace {

// Runs career routines by address over seeded tables and checks the words and bytes they leave in
// game memory. Each test calls start_career before the routines it is about, then changes a few
// table entries or career fields and reads the results back. The list helpers return the indices
// whose flag byte is not zero, in ascending order, so a whole set is compared at once and an
// unexpected extra unlock fails as clearly as a missing one. State carries over between the steps
// of a test, so many checks depend on the calls made before them.
struct Progress : CareerFixture {
    // The field is a byte offset inside a career car record, so one helper serves both kAvailable
    // and kUnlocked. Any value other than 0 counts as set.
    std::vector<int32_t> cars_with(uint32_t field) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < career::kCarCount; i++) {
            if (byte(car(i) + field) != 0) out.push_back(i);
        }
        return out;
    }
    std::vector<int32_t> unlocked_teams() {
        std::vector<int32_t> out;
        for (int32_t t = 0; t < career::kTeamCount; t++) {
            if (byte(team(t) + career_team::kUnlocked) != 0) out.push_back(t);
        }
        return out;
    }
    // Goes through ids 0 to 19, which covers both sets of ten, so a series of the second set
    // opened by mistake also shows up.
    std::vector<int32_t> unlocked_series() {
        std::vector<int32_t> out;
        for (int32_t id = 0; id < 20; id++) {
            if (byte(series(id) + career_series::kUnlocked) != 0) out.push_back(id);
        }
        return out;
    }
    // Writes the car's entry in the spec table, not its career record. The car's flags change no
    // sooner than the next unlock call.
    void set_unlock_rank(int32_t car_id, int32_t rank) {
        set(game_tables::kCarSpecs + car_spec::kBytes * u(car_id) + car_spec::kUnlockRank, rank);
    }
    // Changes the points word and nothing else. The stored kRank keeps its old value until a
    // routine recomputes it.
    void set_points(int32_t points) { set(C + career_profile::kPoints, points); }
};

}  // namespace

// The pattern is written before start-up, so each field tells its own story afterwards: a 0 was
// written as 0, while a remaining 0x5A was left alone. On cleared memory the two would look the
// same.
TEST_F(Progress, StartUpGivesTheFirstCarsSeriesAndTeams) {
    // What career_init leaves alone keeps what the image's data segment gave it.
    for (uint32_t off = 0; off < 0x1104; off += 4) set(C + off, 0x5A5A5A5A);
    start_career();
    EXPECT_EQ(cars_with(career_car::kAvailable), (std::vector<int32_t>{0, 2, 3, 6, 9, 14}));
    // The starting cars carry kAvailable without kUnlocked. The two flags mean different things
    // and neither can stand in for the other.
    EXPECT_TRUE(cars_with(career_car::kUnlocked).empty());
    EXPECT_EQ(unlocked_series(), (std::vector<int32_t>{0, 1}));
    // Teams 0 and 1 by set-up, 2-4 by the closing refresh (cars 9, 3 and 14 are available).
    EXPECT_EQ(unlocked_teams(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The chosen car is kept as the address of its record, while kSelectedCar below holds the
    // plain index 6. Both must name the same car.
    EXPECT_EQ(load_u32(rdram, C + career::kChosenCar), car(6));
    EXPECT_EQ(word(C + career::kSelectedCar), 6);
    EXPECT_EQ(word(C + career::kSelectedCourse), 0);
    EXPECT_EQ(word(C + career::kStoredSetSelector), 1);
    EXPECT_EQ(byte(C + career::kResetFlag), 1);
    EXPECT_EQ(word(C + career_profile::kRank), 30);
    // The standings start as the identity order, place s held by slot s, and both checked words of
    // each slot start at 0.
    for (int32_t s = 0; s < 8; s++) {
        EXPECT_EQ(word(C + career::kStandings + 4 * u(s)), s);
        EXPECT_EQ(word(slot(s)), 0);
        EXPECT_EQ(word(slot(s) + career::kSlotPoints), 0);
    }
    for (uint32_t f : {career::kLoaded, career::kGhostPresent, career::kReplayActive, career::kRaceEndFlag, career::kRaceEndCode,
                       career::kDemoFlag, career::kSecondSetOpened, career::kTeam4Flag, career::kArmedTrackOption, career::kOptionA,
                       career::kOptionB, career::kOptionC, career::kTrackOption, career::kTrackOption + 1}) {
        EXPECT_EQ(byte(C + f), 0) << std::hex << f;
    }
    EXPECT_EQ(word(C + career::kVersusWins), 0);
    EXPECT_EQ(word(C + career::kRestartCredits), 0);
    // These words still hold the pattern, so start-up gives them no value and code that reads them
    // must not count on 0. For kGridOrder the first and last of eight words are sampled, 28 being
    // 4 * 7.
    for (uint32_t f : {career::kCurrentSeries, career::kOpponentWindow, career::kMessageCount, career::kPlayer1Car,
                       career::kSingleWindow, career::kBrowseTeam, career::kGridOrder, career::kGridOrder + 28}) {
        EXPECT_EQ(load_u32(rdram, C + f), 0x5A5A5A5Au) << std::hex << f;
    }
    EXPECT_EQ(byte(C + career::kTeam3State), 0x5A);
    EXPECT_EQ(byte(C + career::kRivalRace), 0x5A);
}

TEST_F(Progress, RankFollowsTheThresholds) {
    start_career();
    seed_ascending_ranks();
    // to_next is the points total at which the next rank begins, not the distance to it: 999
    // points give 1000, not 1. At the top rank it is 0.
    struct Case {
        int32_t points, rank, to_next;
    };
    // The ascending table puts T[i] at 1000 * (i + 1), and a threshold counts once it is equalled.
    // The rank is 31 less the thresholds reached: 29999 points pass 29 of them and give 2, 30000
    // pass 30 and give 1.
    const Case cases[] = {
        {0, 31, 1000},        // below T[0]
        {999, 31, 1000},
        {1000, 30, 2000},
        {29999, 2, 30000},
        {30000, 1, 0},        // T[29]: the top rank, whatever T[30]
        {99999999, 1, 0},
    };
    for (const Case& k : cases) {
        set_points(k.points);
        EXPECT_EQ(at(0x80056DE0, {C}), u(k.rank)) << k.points;
        EXPECT_EQ(at(0x80056E9C, {C}), u(k.to_next)) << k.points;
    }
    set(game_tables::kRankThresholds + 4 * 30, 0);
    // Were T[30] counted like the others, a 0 there would make 31 thresholds reached and the rank
    // 0. The result must be 1 both with that entry at 0 and with it far out of reach.
    set_points(30000);
    EXPECT_EQ(at(0x80056DE0, {C}), 1u);
    set(game_tables::kRankThresholds + 4 * 30, 1 << 30);
    EXPECT_EQ(at(0x80056DE0, {C}), 1u);
    // After this call the profile word must hold the rank as well. It was 30 at start-up, so a 1
    // shows that it has been written since.
    at(0x80056E3C, {C});
    EXPECT_EQ(word(C + career_profile::kRank), 1);
}

TEST_F(Progress, CarsUnlockByRankOneRankEarlierInASeasonedTeam) {
    start_career();
    // Team 5: cars 12 (kind 0) and 13 (kind 1).
    set_unlock_rank(12, 10);
    // An unlock rank of 0 lies beyond the best rank, 1, and beyond the ranks 11, 10 and 31 passed
    // below, even with the one-rank allowance. Car 13 therefore stays locked and the team's news
    // can come from car 12 alone.
    set_unlock_rank(13, 0);
    set(team(5) + career_team::kLevel, 1);
    // Smaller numbers are better ranks, so 11 falls one short of car 12's 10 while the team's
    // level is 1.
    at(0x80056A14, {team(5), 11});
    EXPECT_EQ(byte(car(12) + career_car::kUnlocked), 0);
    EXPECT_EQ(word(team(5) + career_team::kNewCarKind), career_team::kNothingNew);
    // Equality is enough: rank 10 against an unlock rank of 10 sets both car flags and leaves news
    // in the team record.
    at(0x80056A14, {team(5), 10});
    EXPECT_EQ(byte(car(12) + career_car::kUnlocked), 1);
    EXPECT_EQ(byte(car(12) + career_car::kAvailable), 1);
    EXPECT_EQ(word(team(5) + career_team::kNewCarKind), 2);  // a kind-0 car
    // Nothing is locked again, and an unlocked car is no news.
    at(0x80056A14, {team(5), 31});
    EXPECT_EQ(byte(car(12) + career_car::kUnlocked), 1);
    // The news word is rewritten by each call. The 2 left by the call at rank 10 is gone because
    // this call unlocked nothing new.
    EXPECT_EQ(word(team(5) + career_team::kNewCarKind), career_team::kNothingNew);

    set(team(5) + career_team::kLevel, 2);
    at(0x800568B4, {team(5)});  // career_team_reset clears the level too
    set(team(5) + career_team::kLevel, 2);
    // The same rank 11 that failed at level 1 now unlocks car 12, since level 2 stretches its
    // limit from 10 to 11. Car 13's limit stretches from 0 to 1 at most, so it stays out.
    at(0x80056A14, {team(5), 11});
    EXPECT_EQ(byte(car(12) + career_car::kUnlocked), 1);
    EXPECT_EQ(byte(car(13) + career_car::kUnlocked), 0);
}

TEST_F(Progress, TeamThreeTeamTenAndTheSecondSetFollowTheirGates) {
    start_career();
    seed_ascending_ranks();
    set_points(99999999);  // rank 1: every car's rank is reached
    // Whether cars 3 to 5 were evaluated is read from car 4: at rank 1 it unlocks if its team is
    // looked at and stays locked if not. State 0 needs car 3 still locked, state 1 evaluates even
    // with it unlocked, and state 2 does not evaluate.
    struct Case {
        uint8_t team3_state;
        bool first_unlocked;
        bool evaluated;
    };
    const Case cases[] = {{0, true, false}, {0, false, true}, {1, true, true}, {2, false, false}};
    for (const Case& k : cases) {
        // Unlocks are not undone by a refresh, so the three cars are cleared before each case.
        // Otherwise car 4, unlocked in the second case, would still read 1 in the last one.
        for (int32_t i = 3; i <= 5; i++) set_byte(car(i) + career_car::kUnlocked, 0);
        set_byte(car(3) + career_car::kUnlocked, k.first_unlocked ? 1 : 0);
        set_byte(C + career::kTeam3State, k.team3_state);
        at(0x80066A34, {C});
        EXPECT_EQ(byte(car(4) + career_car::kUnlocked), k.evaluated ? 1 : 0) << int(k.team3_state) << k.first_unlocked;
    }
    // The second set waits for one of series 10-17; 18 and 19 do not count.
    set_byte(series(18) + career_series::kUnlocked, 1);
    at(0x80066A34, {C});
    EXPECT_EQ(byte(car(17) + career_car::kUnlocked), 0);
    EXPECT_EQ(byte(team(7) + career_team::kUnlocked), 0);
    // One unlocked series from 10 to 17 opens the gate. With the flag raised before the same call,
    // team 7 is seen to pass while team 10 is held back.
    set_byte(series(12) + career_series::kUnlocked, 1);
    set_byte(C + career::kTeam4Flag, 1);
    at(0x80066A34, {C});
    EXPECT_EQ(byte(car(17) + career_car::kUnlocked), 1);
    EXPECT_EQ(byte(team(7) + career_team::kUnlocked), 1);
    EXPECT_EQ(byte(car(26) + career_car::kUnlocked), 0);  // team 10 skipped under team4_flag
    EXPECT_EQ(byte(team(10) + career_team::kUnlocked), 0);
    // Nothing but the flag differs between the two calls, so car 26's unlock follows from clearing
    // it.
    set_byte(C + career::kTeam4Flag, 0);
    at(0x80066A34, {C});
    EXPECT_EQ(byte(car(26) + career_car::kUnlocked), 1);
}

TEST_F(Progress, SeriesUnlockCountsSurplusPlacesDownward) {
    start_career();
    const uint32_t counts = 0x80300000u;
    const uint32_t req = game_tables::kSeriesRequirements + game_tables::kSeriesRequirementBytes * 5;
    set(req, 2);
    set(req + 4, 1);
    set(req + 8, 0);
    set(counts, 1), set(counts + 4, 2), set(counts + 8, 0);
    // The requirement is 2 firsts, 1 second, 0 thirds against counts of 1, 2, 0. The spare second
    // place cannot make up for the missing first, because surplus moves toward lower places and
    // not upward.
    at(0x8005743C, {series(5), counts});
    EXPECT_EQ(byte(series(5) + career_series::kUnlocked), 0);
    set(counts, 3), set(counts + 4, 0);
    // Three firsts against the needed two leave one over, which stands in for the missing second
    // place, so 3, 0, 0 meets 2, 1, 0.
    at(0x8005743C, {series(5), counts});
    EXPECT_EQ(byte(series(5) + career_series::kUnlocked), 1);

    // Places: series 0 first, 1 second, 2 none (3); second set: series 10 third.
    for (int32_t id = 0; id < 20; id++) {
        set(game_tables::kSeriesRequirements + game_tables::kSeriesRequirementBytes * u(id), 9);
    }
    const uint32_t req3 = game_tables::kSeriesRequirements + game_tables::kSeriesRequirementBytes * 3;
    set(req3, 1), set(req3 + 4, 1), set(req3 + 8, 0);  // met by the first set's {1, 1, 0}
    // This case fails if the sets are mixed. The first set's 1, 1, 0 added to 0, 0, 1 would carry
    // a surplus of 2 down to the thirds, giving 3 where 2 are needed, and series 11 would open.
    const uint32_t req11 = game_tables::kSeriesRequirements + game_tables::kSeriesRequirementBytes * 11;
    set(req11, 0), set(req11 + 4, 0), set(req11 + 8, 2);  // the second set's own {0, 0, 1} falls short
    // Places count from 0, so 0 books a first, 1 a second and 2 a third. A stored 3 stands for no
    // place.
    at(0x80057608, {series(0), 0});
    at(0x80057608, {series(1), 1});
    at(0x80057608, {series(10), 2});
    set_byte(series(10) + career_series::kUnlocked, 1);
    at(0x80067008, {C});
    EXPECT_EQ(byte(series(3) + career_series::kUnlocked), 1);
    EXPECT_EQ(byte(series(11) + career_series::kUnlocked), 0);
    // The profile's counts cover both sets together: the third place of series 10 is in them,
    // although it did not help a series of the first set.
    EXPECT_EQ(word(C + career_profile::kPlaceCounts), 1);
    EXPECT_EQ(word(C + career_profile::kPlaceCounts + 4), 1);
    EXPECT_EQ(word(C + career_profile::kPlaceCounts + 8), 1);
}

TEST_F(Progress, TheEndOfASeriesBooksPlacesCreditsAndTheSecondSet) {
    start_career();
    // The index is relative to the active set, so 9 means series 9 or series 19 depending on the
    // selector. With leads, slot 0 heads the standings; otherwise 7 - p puts it in the last place.
    const auto finish_series = [&](int32_t index, bool leads) {
        set(C + career::kCurrentSeries, index);
        for (int32_t p = 0; p < 8; p++) set(C + career::kStandings + 4 * u(p), leads ? p : 7 - p);
        set_real(race_results::entry(0) + race_results::kRaceTime, 1000.0f);  // no course record
        at(0x80065F5C, {C});
    };
    set(C + career::kRestartCredits, 8);
    // Winning the last series of the first set switches the selector to 0, the second set, unlocks
    // series 10 and raises the opened flag. Credits go from 8 to 9, which is also their limit.
    finish_series(9, true);
    EXPECT_EQ(word(frontend_words::kSeriesSetSelector), 0);
    EXPECT_EQ(byte(series(10) + career_series::kUnlocked), 1);
    EXPECT_EQ(byte(C + career::kSecondSetOpened), 1);
    EXPECT_EQ(word(C + career::kRestartCredits), 9);
    EXPECT_EQ(word(C + career_profile::kSeriesCount), 1);
    EXPECT_EQ(word(car(6) + career_car::kPodiums), 1);
    EXPECT_EQ(word(team(0) + career_team::kLevel), 1);
    EXPECT_EQ(byte(team(0) + career_team::kRaced), 1);
    EXPECT_EQ(word(C + career_profile::kRaceTime), 1000);

    // Series 19 (index 9 of the second set) opens nothing; credits stop at 9.
    set_byte(C + career::kSecondSetOpened, 0);
    // This depends on the selector left at 0 by the previous finish, which turns the same index 9
    // into series 19. The flag was cleared by hand so that a second raising would be seen.
    finish_series(9, true);
    EXPECT_EQ(byte(C + career::kSecondSetOpened), 0);
    EXPECT_EQ(word(frontend_words::kSeriesSetSelector), 0);
    EXPECT_EQ(word(C + career::kRestartCredits), 9);
    // Behind the podium: a series run without a podium.
    finish_series(3, false);
    // Three series have been finished and two led to a podium. The last-place finish adds to
    // kSeriesRun and leaves kPodiums at 2.
    EXPECT_EQ(word(car(6) + career_car::kPodiums), 2);
    EXPECT_EQ(word(car(6) + career_car::kSeriesRun), 3);

    // Series 0 won with car 33 brings car 34 to team 12.
    set(frontend_words::kSeriesSetSelector, 1);
    set(race_setup::slot_car(R, 0), 33);
    // The selector is back at 1, so index 0 is series 0, and slot 0 drives car 33. Team 12 then
    // counts 3 cars, where a new career gives it 2.
    finish_series(0, true);
    EXPECT_EQ(word(team(12) + career_team::kCarCount), 3);
    // A forfeit puts slot 7 at the head of the standings.
    at(0x8006616C, {C});
    // The series before ended with slot 0 in the lead, so the 7 can only come from the forfeit.
    EXPECT_EQ(word(C + career::kStandings), 7);
}

TEST_F(Progress, NewCareersResetProgressAndSpecialNamesOpenCourses) {
    start_career();
    zrv::test::poke_string(rdram, 0x800A0EEC, "ZED");
    zrv::test::poke_string(rdram, 0x800A0F3C, "RIO");
    // The other entries get a text that matches neither test name, so the courses opened below can
    // be put down to ZED or RIO alone.
    for (uint32_t a : {0x800A0EF4u, 0x800A0F00u, 0x800A0F08u, 0x800A0F10u, 0x800A0F18u, 0x800A0F24u, 0x800A0F30u, 0x800A0F48u}) {
        zrv::test::poke_string(rdram, a, "-");
    }
    zrv::test::poke_string(rdram, 0x80300000u, "ZED");
    at(0x800665BC, {C, 0x80300000u});  // career_set_name
    // The second argument ends up in kResetFlag: 0 here and 1 in the later call. The name must be
    // set first, because starting the career is what opens its courses.
    at(0x80065928, {C, 0});
    EXPECT_EQ(byte(C + career::kResetFlag), 0);
    for (int32_t i = 6; i <= 11; i++) EXPECT_EQ(byte(course(i) + career_course::kUnlocked), 1) << i;
    EXPECT_EQ(byte(course(54) + career_course::kUnlocked), 0);

    zrv::test::poke_string(rdram, 0x80300000u, "RIO");
    at(0x800665BC, {C, 0x80300000u});
    // From here progress is made dirty on purpose: an extra series, a third car in team 12, the
    // team flag and credits. The checks after the next start would prove little on fields that
    // were already at their defaults.
    set_byte(series(4) + career_series::kUnlocked, 1);
    set(team(12) + career_team::kCarCount, 3);
    set_byte(C + career::kTeam4Flag, 1);
    set(C + career::kRestartCredits, 5);
    at(0x80065928, {C, 1});
    for (int32_t i = 54; i <= 57; i++) EXPECT_EQ(byte(course(i) + career_course::kUnlocked), 1) << i;
    EXPECT_EQ(byte(course(11) + career_course::kUnlocked), 1);  // courses are never locked again
    EXPECT_EQ(unlocked_series(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(word(team(12) + career_team::kCarCount), 2);
    EXPECT_EQ(byte(C + career::kTeam4Flag), 0);
    EXPECT_EQ(word(C + career::kRestartCredits), 0);
    EXPECT_EQ(byte(C + career::kResetFlag), 1);
}

// The team comes from the car's spec entry, not from the team records, which elsewhere in these
// tests place car 12 in team 5. By i / 3, car 12 gives 4 and car 9 gives 3.
TEST_F(Progress, ChoosingACarSetsTheTeamAndItsFlags) {
    start_career();
    // car_specs give car i team i / 3: car 12 is in team 4, car 9 in team 3.
    at(0x80066980, {C, car(12)});
    EXPECT_EQ(word(C + career::kCurrentTeam), 4);
    EXPECT_EQ(byte(C + career::kTeam4Flag), 1);
    set_byte(C + career::kTeam3State, 0);
    at(0x80066980, {C, car(9)});
    EXPECT_EQ(byte(C + career::kTeam3State), 1);
    // Choosing a team 3 car raises the state from 0 to 1 but must keep a 2. Writing 1 each time
    // would bring back the evaluation of cars 3 to 5, which state 2 stops.
    set_byte(C + career::kTeam3State, 2);
    at(0x80066980, {C, car(9)});
    EXPECT_EQ(byte(C + career::kTeam3State), 2);
    EXPECT_EQ(load_u32(rdram, C + career::kChosenCar), car(9));
}

TEST_F(Progress, MessagesTellWhatChanged) {
    start_career();
    // A message is two words, 8 bytes apart from the next: the subject, which is the team for car
    // news, and then the kind.
    const auto message = [&](int32_t i) {
        const uint32_t m = C + career::kMessages + 8 * u(i);
        return std::pair<int32_t, int32_t>{word(m), word(m + 4)};
    };
    set(team(2) + career_team::kNewCarKind, 1);
    set(team(5) + career_team::kNewCarKind, 0);
    set(team(8) + career_team::kNewCarKind, 2);  // second set: not looked at while the first is active
    // Teams are reported in ascending order, so team 2 comes before team 5. Reporting also
    // consumes the news by resetting it to kNothingNew, which is what lets the later calls reach
    // the messages for nothing new.
    at(0x80066674, {C});
    EXPECT_EQ(word(C + career::kMessageCount), 2);
    EXPECT_EQ(message(0), (std::pair<int32_t, int32_t>{2, 1}));
    EXPECT_EQ(message(1), (std::pair<int32_t, int32_t>{5, 0}));
    EXPECT_EQ(word(team(2) + career_team::kNewCarKind), career_team::kNothingNew);

    // Nothing new: kind 5 when the player leads a career race's standings, else 6.
    set(R + race_setup::kGameMode, 2);
    set(C + career::kStandings, 0);
    at(0x80066674, {C});
    EXPECT_EQ(message(0), (std::pair<int32_t, int32_t>{0, 5}));
    set(R + race_setup::kGameMode, 3);
    at(0x80066674, {C});
    EXPECT_EQ(message(0), (std::pair<int32_t, int32_t>{0, 6}));
    // Screen 18: the chosen car's record over its series.
    set(frontend_words::kCurrentScreenId, 18);
    set(car(6) + career_car::kPodiums, 2), set(car(6) + career_car::kSeriesRun, 3);
    at(0x80066674, {C});
    // On this screen the single message comes from the car's own figures: 2 podiums in 3 series
    // give kind 3.
    EXPECT_EQ(word(C + career::kMessageCount), 1);
    EXPECT_EQ(message(0), (std::pair<int32_t, int32_t>{0, 3}));
}

TEST_F(Progress, CourseRecordsAreBeatenStrictly) {
    start_career();
    const uint32_t def = game_tables::kCourseDefs + course_def::kBytes * 0;  // selected course 0
    set(R + race_setup::kGameMode, 3);
    zrv::test::poke_string(rdram, C + career::kRecordName, "ANA");
    const uint32_t result = race_results::entry(0);
    set_real(result + race_results::kRaceTime, 180.0f);  // equal to the best time
    set_real(result + race_results::kBestLap, 59.5f);     // beats 60
    set_real(result + race_results::kTopSpeed, 250.75f);  // beats 200
    // Three bytes, one per record, in the order race time, best lap, top speed. They are cleared
    // first so that a 1 must have been set by the call.
    const uint32_t flags = 0x80300000u;
    for (uint32_t i = 0; i < 3; i++) set_byte(flags + i, 0);
    // The return value is 1 as soon as some record falls, even though the race time, equal to the
    // standing 180, does not.
    EXPECT_EQ(at(0x80067710, {C, flags}), 1u);
    EXPECT_EQ(byte(flags), 0);
    EXPECT_EQ(byte(flags + 1), 1);
    EXPECT_EQ(byte(flags + 2), 1);
    set(R + race_setup::kGameMode, 1);
    // The same results give 0 in mode 1, so the mode is decided on before the figures count.
    EXPECT_EQ(at(0x80067710, {C, flags}), 0u);

    set(R + race_setup::kGameMode, 3);
    // Each record carries its own holder name. The equalled time keeps its empty holder, while the
    // beaten lap takes the name from kRecordName.
    at(0x80067830, {C});
    EXPECT_EQ(real(def + course_def::kBestTime), 180.0f);
    EXPECT_EQ(zrv::test::peek_string(rdram, def + course_def::kBestTime + course_def::kRecordHolder), "");
    EXPECT_EQ(real(def + course_def::kBestLap), 59.5f);
    EXPECT_EQ(zrv::test::peek_string(rdram, def + course_def::kBestLap + course_def::kRecordHolder), "ANA");
    // The top speed is stored without its fraction, so 250.75 becomes 250.0. The times keep
    // theirs.
    EXPECT_EQ(real(def + course_def::kTopRecord), 250.0f);
    // In a career race the player's own name holds the record.
    set(R + race_setup::kGameMode, 2);
    // A hundredth below 180 is enough to beat the record that an equal time left standing.
    set_real(result + race_results::kRaceTime, 179.99f);
    at(0x80067830, {C});
    EXPECT_EQ(real(def + course_def::kBestTime), 179.99f);
    EXPECT_EQ(zrv::test::peek_string(rdram, def + course_def::kBestTime + course_def::kRecordHolder),
              zrv::test::peek_string(rdram, C));
}
