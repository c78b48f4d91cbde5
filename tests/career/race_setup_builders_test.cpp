// The race set-up builders over a started career: the opponents' window of a series, the career race
// in each game mode with the rival duel, single, versus and fixed runs, demos, ghosts and replays.
#include <vector>

#include "game/kernel/demo_buffers.h"
#include "tests/career/career_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace rs = zrv::game::race_setup;

namespace {

// Sits in game memory; the second demo buffer follows it directly, so whatever runs past the end
// of the first lands at the start of the second.
constexpr uint32_t kDemoBufferAt = 0x80400000u;

// Each test begins with a started career, a ranking that reads as the identity and both demo
// buffer pointers filled in. Tests then write the inputs of one builder, run it by its game
// address through at(), and read the race set-up R, its stored copy S and the career words at C.
struct Builders : CareerFixture {
    void SetUp() override {
        start_career();
        // car_ranking[i] = i, so opponents read as ranking entries.
        for (int32_t i = 0; i < 35; i++) set(game_tables::kCarRanking + 4 * u(i), i);
        set(demo_buffers::kDemoBuffer, static_cast<int32_t>(kDemoBufferAt));
        set(demo_buffers::kDemoBuffer2, static_cast<int32_t>(kDemoBufferAt + demo_buffers::kBufferBytes));
    }
    // Reads n consecutive words, which lets a test compare a per-slot array of the set-up in one
    // go: slot_car(R, 1) with n = 7 gives the cars of slots 1 to 7.
    std::vector<int32_t> words(uint32_t addr, int n) {
        std::vector<int32_t> out;
        for (int i = 0; i < n; i++) out.push_back(word(addr + 4 * u(i)));
        return out;
    }
    // Takes a raw snapshot, used to compare whole set-ups, so a difference in a field no test
    // names still shows.
    std::vector<uint8_t> bytes(uint32_t addr, uint32_t n) {
        std::vector<uint8_t> out(n);
        recomp::copy_from_game(rdram, addr, out.data(), n);
        return out;
    }
    // Race definition fields are 16 bits wide, unlike the set-up's words, so they need this store
    // instead of set().
    void set_race_def(int32_t car_id, uint32_t field, int16_t v) {
        recomp::store_s16(rdram, game_tables::kCarRaceDefs + car_race_def::kBytes * u(car_id) + field, v);
    }
    // Gives the whole set-up one marker value; a field that still holds it after a builder has run
    // was left alone.
    void fill_setup(uint32_t setup, int32_t v) {
        for (uint32_t off = 0; off < rs::kBytes; off += 4) set(setup + off, v);
    }
};

}  // namespace

TEST_F(Builders, TheSeriesWindowSkipsTheChosenCar) {
    struct Case {
        int32_t start, chosen, ranking_of_chosen;  // -1: the chosen car is not ranked
        int32_t window;
        std::vector<int32_t> opponents;
    };
    // With start 4 and car 6 the window is eight ranks, 3 to 10, and dropping the chosen car
    // leaves seven opponents. Seven ranks from 30 would run to 36, past the last entry 34, and the
    // window comes back as 25. With the chosen car unranked nothing is skipped, so the 99 standing
    // at rank 12 is drawn as an opponent.
    const std::vector<Case> cases = {
        {4, 6, 6, 3, {3, 4, 5, 7, 8, 9, 10}},
        {0, 2, 2, 0, {0, 1, 3, 4, 5, 6, 7}},
        {30, 6, 6, 25, {25, 26, 27, 28, 29, 30, 31}},
        {10, 12, -1, 10, {10, 11, 99, 13, 14, 15, 16}},
    };
    for (const Case& k : cases) {
        for (int32_t i = 0; i < 35; i++) set(game_tables::kCarRanking + 4 * u(i), i);
        // Only the sign of ranking_of_chosen matters here. The ranking is rewritten at the top of
        // the loop because this line damages it for later cases.
        if (k.ranking_of_chosen < 0) set(game_tables::kCarRanking + 4 * u(k.chosen), 99);
        set(C + career::kCurrentSeries, 2);
        set(game_tables::kSeriesWindowStarts + 4 * 2, k.start);
        set(C + career::kChosenCar, static_cast<int32_t>(car(k.chosen)));
        set(car(k.chosen) + career_car::kOption, 0x77);
        at(0x80067DA8, {C});
        EXPECT_EQ(word(C + career::kOpponentWindow), k.window) << k.start;
        EXPECT_EQ(words(rs::slot_car(R, 1), 7), k.opponents) << k.start;
        EXPECT_EQ(word(rs::slot_car(R, 0)), k.chosen);
        EXPECT_EQ(word(rs::slot_option(R, 0)), 0x77);
        EXPECT_EQ(word(R + rs::kHumanCount), 1);
        for (int32_t s = 1; s < 8; s++) EXPECT_EQ(word(slot(s)), k.opponents[u(s - 1)]);
        // The chosen car in slot 0 begins at 7, the back of the order, and the last opponent at 0.
        EXPECT_EQ(words(C + career::kStandings, 8), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
        EXPECT_EQ(words(C + career::kGridOrder, 8), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    }
}

TEST_F(Builders, CareerRacesInEachModeAndTheRivalDuel) {
    // Series 0 (courses 0, 1, 2 ...): race 1 on course 1 (track 1, layout 1, 4 laps, flag 1).
    set(C + career::kCurrentSeries, 0);
    set(series(0) + career_series::kCurrentRace, 1);
    set(C + career::kChosenCar, static_cast<int32_t>(car(33)));
    // Fills the slots for series 0 before a race is built. The current race is written again
    // afterwards, so the checks below do not depend on what this call leaves there.
    at(0x80067DA8, {C});
    set(series(0) + career_series::kCurrentRace, 1);
    set(team(12) + career_team::kCarCount, 2);

    // The second argument is the game mode. With team 12 at two cars, mode 2 gives the duel of
    // cars 33 and 34; the same mode with three cars gives eight starters at the end of this test.
    at(0x80067F94, {C, 2});
    EXPECT_EQ(byte(C + career::kRivalRace), 1);
    EXPECT_EQ(word(R + rs::kCarsInRace), 2);
    EXPECT_EQ(word(rs::slot_car(R, 0)), 33);
    EXPECT_EQ(word(rs::slot_car(R, 1)), 34);
    EXPECT_EQ(word(rs::slot_grid(R, 0)), 1);
    EXPECT_EQ(word(rs::slot_grid(R, 1)), 0);  // the rival starts in front
    EXPECT_EQ(word(R + rs::kTrackOption), 1);
    EXPECT_EQ(word(R + rs::kSeriesId), 0);
    // The set-up counts races from one: current race 1 is stored as 2.
    EXPECT_EQ(word(R + rs::kRaceIndex), 2);
    EXPECT_EQ(word(R + rs::kTrack), 1);
    EXPECT_EQ(word(R + rs::kLaps), 4);
    EXPECT_EQ(word(R + rs::kGameMode), 2);
    EXPECT_EQ(real(R + rs::kRecordTime), 181.0f);
    EXPECT_EQ(word(C + career::kSelectedCourse), 1);
    EXPECT_EQ(bytes(S, rs::kBytes), bytes(R, rs::kBytes));

    // The preview keeps the selected course, the car count, S, and the duel flag.
    set(C + career::kSelectedCourse, 40);
    set(series(0) + career_series::kCurrentRace, 2);
    at(0x80067F94, {C, 10});
    EXPECT_EQ(word(C + career::kSelectedCourse), 40);
    EXPECT_EQ(word(R + rs::kCarsInRace), 2);
    EXPECT_EQ(word(R + rs::kGameMode), 10);
    EXPECT_EQ(word(S + rs::kGameMode), 2);
    EXPECT_EQ(byte(C + career::kRivalRace), 1);

    // Any other set-up ends the duel.
    at(0x80067F94, {C, 0});
    EXPECT_EQ(byte(C + career::kRivalRace), 0);
    EXPECT_EQ(word(R + rs::kLaps), 0);
    EXPECT_EQ(word(R + rs::kCarsInRace), 1);
    // The course follows current race 2 of the series again, replacing the 40 that the preview had
    // left in place.
    EXPECT_EQ(word(C + career::kSelectedCourse), 2);

    // Mode 1: one lap against the series's base time, the course marked done, stored.
    set_byte(C + career::kTrackOption, 1);
    at(0x80067F94, {C, 1});
    EXPECT_EQ(word(R + rs::kLaps), 1);
    EXPECT_EQ(real(R + rs::kBaseTime), 0.2f);
    EXPECT_EQ(word(R + rs::kTrackOption), 1);
    EXPECT_EQ(byte(course(2) + career_course::kDone), 1);
    EXPECT_EQ(bytes(S, rs::kBytes), bytes(R, rs::kBytes));

    // Team 12 at three cars: a full career race on the grid order.
    set(team(12) + career_team::kCarCount, 3);
    // An ascending order differs from the 7 to 0 the career started with, so the grid check proves
    // that the slots take their places from these words. Afterwards the career's own order reads 7
    // to 0 again.
    for (int32_t k = 0; k < 8; k++) set(C + career::kGridOrder + 4 * u(k), k);
    at(0x80067F94, {C, 2});
    EXPECT_EQ(byte(C + career::kRivalRace), 0);
    EXPECT_EQ(word(R + rs::kCarsInRace), 8);
    EXPECT_EQ(words(rs::slot_grid(R, 0), 8), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(words(C + career::kGridOrder, 8), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST_F(Builders, VersusRacesOrderTheGridByWinsAndRateTheLaps) {
    set(C + career::kPlayer1Car, 5), set(C + career::kPlayer1Option, 1);
    set(C + career::kPlayer2Car, 7), set(C + career::kPlayer2Option, 2);
    set(C + career::kSelectedCourse, 3);
    // The codes used in these tests fit 6 x series + race: 20 = 6 x 3 + 2, and the 7 below = 6 x 1
    // + 1. They are written to car 7 alone, the larger of the two players' cars.
    set_race_def(7, car_race_def::kCodeLongRace, 20);  // series 3, race 2
    set_race_def(7, car_race_def::kCode1Or2Laps, 7);
    // This byte switches the computer cars: 0 leaves the two players alone, 1 further down adds
    // cars from the ranking.
    set_byte(0x80099970 + 0x14, 0);
    // Set beforehand so that the check after the loop can see the builder clear it.
    set_byte(C + career::kRivalRace, 1);
    struct Case {
        uint8_t lap_choice;  // lap_choices[c] = c + 1
        int32_t wins1, wins2;
        int32_t grid0, series_id, race_index;
    };
    // Grid place 0 goes to player 1 unless player 2 has more wins, so 3 against 3 gives 0 and 0
    // against 1 gives 1. The lap choice is an index, one less than the laps.
    const Case cases[] = {
        {6, 3, 3, 0, 3, 2},   // 7 laps: the long-race code; equal wins put player 1 in front
        {11, 0, 1, 1, 0, 0},  // 12 laps: no code
        {0, 2, 1, 0, 1, 1},   // 1 lap: the code of one or two laps
    };
    for (const Case& k : cases) {
        set_byte(0x80099970 + 0x13, k.lap_choice);
        set(C + career::kVersusWins, k.wins1), set(C + career::kVersusWins + 4, k.wins2);
        at(0x80068398, {C});
        EXPECT_EQ(word(R + rs::kLaps), k.lap_choice + 1);
        EXPECT_EQ(word(rs::slot_grid(R, 0)), k.grid0);
        EXPECT_EQ(word(rs::slot_grid(R, 1)), 1 - k.grid0);
        // The cast makes a failure print the choice as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(word(R + rs::kSeriesId), k.series_id) << int(k.lap_choice);
        EXPECT_EQ(word(R + rs::kRaceIndex), k.race_index) << int(k.lap_choice);
    }
    EXPECT_EQ(byte(C + career::kRivalRace), 0);
    EXPECT_EQ(word(R + rs::kCarsInRace), 2);
    EXPECT_EQ(word(R + rs::kHumanCount), 2);
    EXPECT_EQ(word(R + rs::kGameMode), 4);
    EXPECT_EQ(words(rs::slot_option(R, 0), 2), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(word(R + rs::kTrack), 3);
    EXPECT_EQ(bytes(S, rs::kBytes), bytes(R, rs::kBytes));

    // Computer cars: drawn from the window after the larger car's base, skipping the players' cars.
    set_byte(0x80099970 + 0x14, 1);
    set_race_def(7, car_race_def::kBase, 3);
    at(0x80068398, {C});
    // Base 3 gives window 5. Ranks 5 to 8 hold cars 5, 6, 7 and 8; the players drive 5 and 7,
    // which leaves 6 and 8 for slots 2 and 3.
    EXPECT_EQ(word(C + career::kSingleWindow), 5);
    EXPECT_EQ(words(rs::slot_car(R, 2), 2), (std::vector<int32_t>{6, 8}));
    EXPECT_EQ(words(rs::slot_grid(R, 2), 2), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(word(R + rs::kCarsInRace), 4);
    // At the end of the table only the players' two cars remain: the draw stops there.
    set(game_tables::kCarRanking + 4 * 33, 5);
    set(game_tables::kCarRanking + 4 * 34, 7);
    set_race_def(7, car_race_def::kBase, 31);
    at(0x80068398, {C});
    // Base 31 plus 2 is 33, leaving ranks 33 and 34. Both now hold a player's car, so no computer
    // car joins and the count stays at two.
    EXPECT_EQ(word(C + career::kSingleWindow), 33);
    EXPECT_EQ(word(R + rs::kCarsInRace), 2);
    // Car 34 is taken even when a player drives it.
    set(C + career::kPlayer2Car, 34);
    set(game_tables::kCarRanking + 4 * 34, 34);
    set_race_def(34, car_race_def::kBase, 40);
    at(0x80068398, {C});
    // Base 40 would lead past the table, so the window is held at 33. Rank 33 is still player 1's
    // car 5 and is skipped; rank 34 supplies the third car.
    EXPECT_EQ(word(C + career::kSingleWindow), 33);
    EXPECT_EQ(word(rs::slot_car(R, 2)), 34);
    EXPECT_EQ(word(R + rs::kCarsInRace), 3);
}

TEST_F(Builders, SingleRacesTimeRunsAndOneCarRuns) {
    set(C + career::kSelectedCar, 6);
    set(car(6) + career_car::kOption, 9);
    set(C + career::kSelectedCourse, 4);  // course 4: 4 laps
    set_race_def(6, car_race_def::kBase, 30);
    // Course 4 has 4 laps, which selects this code: 13 = 6 x 2 + 1.
    set_race_def(6, car_race_def::kCode4Laps, 13);  // series 2, race 1
    // An armed option serves one race: the first build moves it into the set-up and clears it, and
    // the next build below reads 0.
    set_byte(C + career::kArmedTrackOption, 1);
    set_byte(C + career::kRivalRace, 1);
    set(R + rs::kGameMode, 3);
    // This builder takes no mode argument but reads the mode already in R, so the test must write
    // that word before the call.
    at(0x80068AA8, {C});
    EXPECT_EQ(byte(C + career::kRivalRace), 0);
    EXPECT_EQ(word(C + career::kSingleWindow), 26);
    // Car 6 lies outside ranks 26 to 32, so the seven opponents follow one another without a gap.
    EXPECT_EQ(words(rs::slot_car(R, 0), 8), (std::vector<int32_t>{6, 26, 27, 28, 29, 30, 31, 32}));
    EXPECT_EQ(words(rs::slot_grid(R, 0), 8), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(word(rs::slot_option(R, 0)), 9);
    EXPECT_EQ(word(rs::slot_option(R, 7)), 0);
    EXPECT_EQ(word(R + rs::kCarsInRace), 8);
    EXPECT_EQ(word(R + rs::kTrackOption), 1);
    EXPECT_EQ(byte(C + career::kArmedTrackOption), 0);
    EXPECT_EQ(word(R + rs::kSeriesId), 2);
    EXPECT_EQ(word(R + rs::kRaceIndex), 1);
    EXPECT_EQ(bytes(S, rs::kBytes), bytes(R, rs::kBytes));

    // A one-lap course has no difficulty code.
    set(game_tables::kCourseDefs + course_def::kBytes * 4 + course_def::kLaps, 1);
    at(0x80068AA8, {C});
    EXPECT_EQ(word(R + rs::kTrackOption), 0);
    EXPECT_EQ(word(R + rs::kSeriesId), 0);
    EXPECT_EQ(word(R + rs::kRaceIndex), 0);

    set(R + rs::kGameMode, 8);
    at(0x80068AA8, {C});
    EXPECT_EQ(word(R + rs::kLaps), 0);
    EXPECT_EQ(word(R + rs::kCarsInRace), 1);

    // A time run beside the held ghost: the ghost's set-up with the ghost's car in slot 1.
    fill_setup(S, 0);
    set(S + rs::kGameMode, 5), set(S + rs::kTrack, 11), set(rs::slot_car(S, 0), 20);
    set(rs::slot_option(S, 0), 4), set(rs::player_word(S, 0), 2);
    set(R + rs::kGameMode, 5);
    at(0x80068AA8, {C});
    EXPECT_EQ(word(R + rs::kTrack), 4);  // no ghost yet: the selected course
    set_byte(C + career::kGhostPresent, 1);
    at(0x80068AA8, {C});
    // The track comes from the ghost's set-up in S, not from selected course 4, since both runs
    // must be on the same track to be compared.
    EXPECT_EQ(word(R + rs::kTrack), 11);
    EXPECT_EQ(words(rs::slot_car(R, 0), 2), (std::vector<int32_t>{6, 20}));
    EXPECT_EQ(words(rs::slot_option(R, 0), 2), (std::vector<int32_t>{9, 4}));
    // Both cars share grid place 0, so the ghost starts level with the player.
    EXPECT_EQ(words(rs::slot_grid(R, 0), 2), (std::vector<int32_t>{0, 0}));
    // The ghost's player word moves along with its car, from player 0 in S to player 1 in R.
    EXPECT_EQ(word(rs::player_word(R, 1)), 2);
    EXPECT_EQ(word(R + rs::kCarsInRace), 2);
}

TEST_F(Builders, FixedRunsWriteTheirOwnFields) {
    // The marker is written once for the three builders below, so the last check shows that none
    // of them touched the option of slot 3.
    fill_setup(R, 0x55);
    set_byte(C + career::kRivalRace, 1);
    at(0x80068260, {0});
    EXPECT_EQ(byte(C + career::kRivalRace), 0);
    EXPECT_EQ(word(R + rs::kTrack), 9);
    EXPECT_EQ(word(R + rs::kGameMode), 9);
    EXPECT_EQ(word(R + rs::kCarsInRace), 1);
    EXPECT_EQ(word(rs::slot_car(R, 0)), 0x55);  // the front end's

    // The second argument picks the run: 0 gives mode 15 on track 11, 1 gives mode 16 on track 12.
    at(0x800691E8, {0, 0});
    EXPECT_EQ(word(R + rs::kGameMode), 15);
    EXPECT_EQ(word(R + rs::kTrack), 11);
    EXPECT_EQ(word(rs::slot_grid(R, 0)), 7);
    EXPECT_EQ(word(R + rs::kHumanCount), 0);
    at(0x800691E8, {0, 1});
    EXPECT_EQ(word(R + rs::kGameMode), 16);
    EXPECT_EQ(word(R + rs::kTrack), 12);

    at(0x8006924C, {0});
    EXPECT_EQ(word(R + rs::kGameMode), 11);
    EXPECT_EQ(word(rs::slot_car(R, 0)), 33);
    EXPECT_EQ(word(R + rs::kTrack), 4);
    EXPECT_EQ(word(R + rs::kLayout), 2);
    EXPECT_EQ(word(R + rs::kReplay), 1);
    EXPECT_EQ(word(rs::slot_option(R, 3)), 0x55);
}

TEST_F(Builders, DemoNumbersOutsideTheirRangeLoadNothing) {
    // R and S get different markers, so a copy between them would show as well as a load.
    fill_setup(R, 0x11);
    fill_setup(S, 0x22);
    const auto r_before = bytes(R, rs::kBytes);
    const auto s_before = bytes(S, rs::kBytes);
    at(0x80068774, {C, 0});
    at(0x80068774, {C, 7});
    EXPECT_EQ(bytes(S, rs::kBytes), s_before);
    EXPECT_EQ(bytes(R, rs::kBytes), r_before);
    // Unlike the call above, this one still raises the replay word and the demo flag for a number
    // out of range.
    at(0x80068EE4, {C, 4});
    EXPECT_EQ(word(R + rs::kReplay), 1);
    EXPECT_EQ(byte(C + career::kDemoFlag), 1);
    auto expected = r_before;
    // Carries the one changed word over into the old snapshot, so the comparison covers the rest
    // of the set-up. Its value was checked separately above.
    recomp::copy_from_game(rdram, R + rs::kReplay, expected.data() + rs::kReplay, 4);
    EXPECT_EQ(bytes(R, rs::kBytes), expected);
}

TEST_F(Builders, GhostsAndReplaysCopyTheRecordingAndTheSetUp) {
    // A recording whose length word exceeds the buffer is copied with the buffer's size.
    for (uint32_t i = 0; i < demo_buffers::kBufferBytes + 16; i += 4) set(kDemoBufferAt + i, static_cast<int32_t>(i + 1));
    set(kDemoBufferAt, 20000);
    const uint32_t playback = kDemoBufferAt + demo_buffers::kBufferBytes;
    // Clearing must come after the pattern, whose last 16 bytes spill into this buffer. The clear
    // also runs 16 bytes past the end, so an overlong copy would leave a trace there.
    for (uint32_t i = 0; i < demo_buffers::kBufferBytes + 16; i += 4) set(playback + i, 0);
    fill_setup(R, 3);
    set(R + rs::kGameMode, 5);
    at(0x800686C0, {C});
    EXPECT_EQ(word(playback), 20000);
    // The pattern holds offset + 1, so the last word, at size - 4, reads size - 3. The length word
    // itself arrives unchanged as 20000; just the amount copied is limited.
    EXPECT_EQ(word(playback + demo_buffers::kBufferBytes - 4), static_cast<int32_t>(demo_buffers::kBufferBytes - 3));
    EXPECT_EQ(word(playback + demo_buffers::kBufferBytes), 0);
    // R held 3 in this field, so the 1 is set by the builder, while the mode 5 is carried over
    // from R.
    EXPECT_EQ(word(S + rs::kCarsInRace), 1);
    EXPECT_EQ(word(S + rs::kHumanCount), 1);
    EXPECT_EQ(word(S + rs::kGameMode), 5);
    EXPECT_EQ(byte(C + career::kGhostPresent), 1);

    // The ghost run: the recorded input drives slot 1.
    set(kDemoBufferAt, 8);
    set(C + career::kSelectedCar, 12);
    set_byte(C + career::kReplayActive, 1);
    at(0x800688F8, {C});
    // Slot 0 takes the selected car 12, and slot 1 the recorded car, whose 3 came from the filled
    // R by way of S.
    EXPECT_EQ(words(rs::slot_car(R, 0), 2), (std::vector<int32_t>{12, 3}));
    EXPECT_EQ(word(R + rs::kHumanCount), 2);
    EXPECT_EQ(word(R + rs::kReplay), 0);
    EXPECT_EQ(byte(C + career::kReplayActive), 0);

    at(0x800689F0, {C});
    EXPECT_EQ(word(R + rs::kReplay), 1);
    // The replay shows the recording by itself, so the second car of the ghost run is gone, while
    // the ghost stays available for later runs.
    EXPECT_EQ(word(R + rs::kCarsInRace), 1);
    EXPECT_EQ(byte(C + career::kReplayActive), 1);
    EXPECT_EQ(byte(C + career::kGhostPresent), 1);

    // Lowered first, so the last check proves that this builder raises the flag itself.
    set_byte(C + career::kDemoFlag, 0);
    set(S + rs::kTrack, 7);
    at(0x80068FD8, {C});
    // Track 7 was written to S alone, so finding it in R shows that the stored set-up was copied
    // back.
    EXPECT_EQ(word(R + rs::kTrack), 7);
    EXPECT_EQ(word(R + rs::kReplay), 1);
    EXPECT_EQ(byte(C + career::kDemoFlag), 1);
}
