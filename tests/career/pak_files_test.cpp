// The two pak files packed from and unpacked into a synthetic career: the career file's exact bytes,
// the recorded-race file with its length bound, and damaged files that must touch nothing else.
#include <random>
#include <vector>

#include "game/career/pak_manager.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/demo_buffers.h"
#include "tests/career/career_fixture.h"

using namespace zrv::game;
using namespace zrv::test;
namespace cf = zrv::game::career_file;
namespace pm = zrv::game::pak_manager;

namespace {

// Packs a synthetic career and a recorded race into the pak file buffer, checks the exact bytes,
// and unpacks them again from intact, edited and random contents. Saving and loading share one
// file buffer, so a test can change single bytes between the two. The career file's slot, records,
// options and unlock bits have loaders of their own, and a recorded race goes through a separate
// pair of routines. Loaders report through kFinished, which must be cleared before it can prove
// anything about the next call.
constexpr uint32_t PM = pm::kAddress;
constexpr uint32_t kFile = 0x80410000u;
constexpr uint32_t kDemo1 = 0x80420000u;
// The two demo buffers lie back to back, so one guard before the first and one after the second
// enclose the pair.
constexpr uint32_t kDemo2 = kDemo1 + demo_buffers::kBufferBytes;
constexpr uint32_t kGuard = 0xDEADBEEFu;

// The set-up writes its pointers after start_career, and a test that runs start_career again has
// to set the file pointer anew before loading. The guard addresses here and in guards_hold must
// stay the same list.
struct PakFiles : CareerFixture {
    void SetUp() override {
        start_career();
        set(pak_words::kRequest + pak_request::kData, static_cast<int32_t>(kFile));
        set(demo_buffers::kDemoBuffer, static_cast<int32_t>(kDemo1));
        set(demo_buffers::kDemoBuffer2, static_cast<int32_t>(kDemo2));
        set(PM + pm::kSelectedPort, 2);
        set(pm::port_word(PM, pm::kPortFile, 2), pm::kCareerFile);
        // Guard words right around the file buffer and the demo buffers.
        for (uint32_t a : {kFile - 4, kFile + pak_words::kFileBufferBytes, kDemo1 - 4, kDemo2 + demo_buffers::kBufferBytes}) set(a, static_cast<int32_t>(kGuard));
    }
    uint8_t file(uint32_t off) const { return byte(kFile + off); }
    std::vector<uint8_t> file_bytes(uint32_t off, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(file(off + i));
        return out;
    }
    // Puts the value together byte by byte, high byte first, so the check does not depend on the
    // host's byte order.
    uint32_t be32(uint32_t off) const {
        return (uint32_t{file(off)} << 24) | (uint32_t{file(off + 1)} << 16) | (uint32_t{file(off + 2)} << 8) | file(off + 3);
    }
    void guards_hold() {
        for (uint32_t a : {kFile - 4, kFile + pak_words::kFileBufferBytes, kDemo1 - 4, kDemo2 + demo_buffers::kBufferBytes}) {
            EXPECT_EQ(load_u32(rdram, a), kGuard) << std::hex << a;
        }
    }
    void name(uint32_t at, const char* text) { poke_string(rdram, at, text); }
    // Fills a set-up that a race can start from. The tests below rely on its two cars, on track 5,
    // and on kSeriesId holding 0x700 plus its own offset.
    void playable_setup(uint32_t at) { seed_playable_race_setup(rdram, at); }
};

}  // namespace

TEST_F(PakFiles, TheCareerFileHoldsItsFieldsAtTheirOffsets) {
    name(0x80300000u, "ABCDEFGHIJKL");
    at(0x800665BC, {C, 0x80300000u});
    set(C + career_profile::kPoints, 500);  // rank 31: nothing unlocks by rank on the way back
    set(C + career_profile::kRaceTime, 0x01020304);
    set(C + career_profile::kSeriesCount, 7);
    at(0x80057608, {series(10), 2});  // series 10 third
    at(0x80057608, {series(9), 0});   // series 9 first
    // Cars 0, 17 and 34 sit at the edges of the two packed words: the first holds cars 0 to 16
    // with car i at bit 16 - i, the second cars 17 to 34 with car i at bit 34 - i.
    set_byte(car(0) + career_car::kUnlocked, 1);
    set_byte(car(17) + career_car::kUnlocked, 1);
    set_byte(car(34) + career_car::kUnlocked, 1);
    set(C + career::kChosenCar, static_cast<int32_t>(car(9)));
    set(car(9) + career_car::kOption, 2);
    set(C + career::kCurrentTeam, 2);
    set(team(2) + career_team::kLevel, 3);
    set(C + career::kRestartCredits, 4);
    set_byte(C + career::kTeam4Flag, 1);
    set_byte(C + career::kTeam3State, 2);
    set(PM + pm::kSelectedSlot, 1);
    const uint32_t def0 = game_tables::kCourseDefs;
    set_real(def0 + course_def::kBestLap, 83.45f);
    set_real(def0 + course_def::kBestTime, 12.5f);
    set_real(def0 + course_def::kTopRecord, 300.9f);
    name(def0 + course_def::kBestLap + course_def::kRecordHolder, "MNOPQRSTUVWX");
    name(def0 + course_def::kBestTime + course_def::kRecordHolder, "BO");
    for (uint32_t i = 0; i < game_options::kBytes; i++) set_byte(game_options::kAddress + i, static_cast<uint8_t>(0xA0 + i));
    at(0x800649C4, {PM});

    // Slot 1 starts at 1 * 64. Three slots of 64 bytes come first, which puts the course records
    // at 192.
    const uint32_t slot = 64;
    // Twelve letters fill the name field completely, with the points following at 0x0C, so the
    // file keeps no terminator for a name of full length.
    EXPECT_EQ(file_bytes(slot, 12), std::vector<uint8_t>({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'}));
    EXPECT_EQ(be32(slot + 0x0C), 500u);
    // Best places take two bits each, ten series to a word, with series s at bit 2 * (s % 10).
    // Twenty set bits, 0xFFFFF, mean no place anywhere; series 10 at 2 turns the lowest pair into
    // binary 10 and gives 0xFFFFE.
    EXPECT_EQ(be32(slot + 0x10), 0xFFFFEu);  // series 10 (bits 1-0) at 2, the others 3
    EXPECT_EQ(be32(slot + 0x14), 0x3FFFFu);  // series 9 (bits 19-18) at 0
    EXPECT_EQ(be32(slot + 0x18), 0x01020304u);
    EXPECT_EQ(be32(slot + 0x1C), 1u << 16);                // car 0
    EXPECT_EQ(be32(slot + 0x20), (1u << 17) | 1u);         // cars 17 and 34
    EXPECT_EQ(be32(slot + 0x24), 4u);
    EXPECT_EQ(file_bytes(slot + 0x28, 8), std::vector<uint8_t>({0, 7, 9, 2, 31, 3, 1, 0x12}));
    EXPECT_EQ(file(0), 0);  // slot 0 untouched
    EXPECT_EQ(file(128), 0);

    const uint32_t rec = 192;
    EXPECT_EQ(file_bytes(rec, 12), std::vector<uint8_t>({'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X'}));
    EXPECT_EQ(file_bytes(rec + 12, 3), std::vector<uint8_t>({'B', 'O', 0}));
    // Times are split into whole seconds in two bytes and hundredths in one, cut and not rounded:
    // 12.5 gives 12 and 50, 83.45 gives 83 and 44. The other 44 is the low byte of the speed 300.
    EXPECT_EQ(file_bytes(rec + 0x24, 7), std::vector<uint8_t>({0, 83, 0, 12, 44, 50, 44}));  // 300 & 0xFF = 44
    EXPECT_EQ(file_bytes(192 + 44 + 0x24, 4), std::vector<uint8_t>({0, 61, 0, 181}));    // course 1: 61, 181
    // The options are copied as they stand. They follow 58 course records of 44 bytes: 192 + 2552
    // = 2744, and their 24 bytes end where the unlock words begin, at 2768.
    EXPECT_EQ(file(2744), 0xA0);
    EXPECT_EQ(file(2744 + 23), 0xB7);
    // Unlocks: available cars 0, 2, 3, 6, 9, 14 (owning cars 17 and 34 was set alone); courses 0-9.
    EXPECT_EQ(be32(2768), 0u);
    EXPECT_EQ(be32(2772), (1u << 16) | (1u << 14) | (1u << 13) | (1u << 10) | (1u << 7) | (1u << 2));
    // Courses 0 to 29 share this word with course i at bit 29 - i, so courses 0 to 9 fill bits 29
    // to 20.
    EXPECT_EQ(be32(2776), 0x3FF00000u);
    EXPECT_EQ(be32(2780), 0u);
    EXPECT_EQ(be32(2784), 0u);

    // Back: the records through the course setters, the slot into a new career.
    set_real(def0 + course_def::kBestLap, 1.0f);
    name(def0 + course_def::kBestLap + course_def::kRecordHolder, "");
    // The lap was set to 1.0 and its holder emptied beforehand. A lap of 83.44 replacing the
    // better 1.0 shows that loading writes the saved record without comparing.
    at(0x80064044, {PM});
    EXPECT_EQ(real(def0 + course_def::kBestLap), 83.44f);
    EXPECT_EQ(real(def0 + course_def::kBestTime), 12.5f);
    EXPECT_EQ(real(def0 + course_def::kTopRecord), 44.0f);
    EXPECT_EQ(peek_string(rdram, def0 + course_def::kBestLap + course_def::kRecordHolder), "MNOPQRSTUVWX");

    // A new career wipes what was saved, so the values checked below must come from the file.
    start_career();
    set(pak_words::kRequest + pak_request::kData, static_cast<int32_t>(kFile));
    at(0x80064424, {PM});
    EXPECT_EQ(byte(PM + pm::kFinished), 1);
    EXPECT_EQ(peek_string(rdram, C), "ABCDEFGHIJKL");
    EXPECT_EQ(word(C + career_profile::kPoints), 500);
    EXPECT_EQ(word(C + career_profile::kRaceTime), 0x01020304);
    EXPECT_EQ(word(C + career_profile::kSeriesCount), 7);
    EXPECT_EQ(load_u32(rdram, C + career::kChosenCar), car(9));
    EXPECT_EQ(word(car(9) + career_car::kOption), 2);
    EXPECT_EQ(word(C + career::kCurrentTeam), 3);  // car_specs put car 9 in team 3
    // Level 3 was saved from team 2 but lands in team 3, because loading takes the team from the
    // chosen car.
    EXPECT_EQ(word(team(3) + career_team::kLevel), 3);
    EXPECT_EQ(byte(C + career::kTeam4Flag), 1);
    EXPECT_EQ(byte(C + career::kTeam3State), 2);
    EXPECT_EQ(word(C + career::kRestartCredits), 4);
    EXPECT_EQ(byte(C + career::kLoaded), 1);
    EXPECT_EQ(word(series(10) + career_series::kBestPosition), 2);
    EXPECT_EQ(byte(series(10) + career_series::kUnlocked), 1);  // series 9 won
    EXPECT_EQ(byte(car(0) + career_car::kUnlocked), 1);
    EXPECT_EQ(byte(car(34) + career_car::kUnlocked), 1);
    // Neither the saved bits nor the rank unlocks car 1: 500 points give rank 31.
    EXPECT_EQ(byte(car(1) + career_car::kUnlocked), 0);
}

TEST_F(PakFiles, EmptyNamesUnlockBitsAndTheSecondSetsWin) {
    name(0x80300000u, "");
    at(0x800665BC, {C, 0x80300000u});
    at(0x800649C4, {PM});
    EXPECT_EQ(file(0), 0);  // an empty slot

    // Clear unlock bits lock nothing.
    for (uint32_t i = 0; i < 16; i++) set_byte(kFile + 2768 + i, 0);
    // 0x20 in the top byte of a word is bit 29, and 0x02 in the second byte is bit 17. Courses
    // from 30 on use the fourth word at bit 57 - i, so course 40 lands on 17.
    set_byte(kFile + 2768 + 8, 0x20);   // course 0 (bit 29 of the third word)
    set_byte(kFile + 2768 + 13, 0x02);  // course 40 (bit 17 of the fourth)
    // Saved bits are added to what is already open. Car 0 and course 5 have clear bits in the file
    // and must still keep their flags.
    at(0x80064274, {PM});
    EXPECT_EQ(byte(car(0) + career_car::kAvailable), 1);
    EXPECT_EQ(byte(course(5) + career_course::kUnlocked), 1);
    EXPECT_EQ(byte(course(40) + career_course::kUnlocked), 1);
    EXPECT_EQ(byte(PM + pm::kFinished), 1);

    // Series 19 won gives car 34.
    set(kFile + 0x10, static_cast<int32_t>(0x3FFFFu & ~(3u << 18)));
    set(kFile + 0x14, 0xFFFFF);
    set(PM + pm::kSelectedSlot, 0);
    // In the word written above, bits 19 and 18 are 0, so series 19 reads as a first place and the
    // others as none. Car 34 is locked here to show that this win alone brings it back.
    set_byte(car(34) + career_car::kUnlocked, 0);
    at(0x80064424, {PM});
    EXPECT_EQ(byte(car(34) + career_car::kUnlocked), 1);
    // No series of the first set has a place in this file, so the win in series 19 does not open
    // series 10.
    EXPECT_EQ(byte(series(10) + career_series::kUnlocked), 0);
    // No career file on the port: only finished.
    set(pm::port_word(PM, pm::kPortFile, 2), pm::kFileAbsent);
    set_byte(PM + pm::kFinished, 0);
    set(C + career_profile::kPoints, 77);
    // With the file marked absent both loaders still report that they finished, but the 77 points
    // must survive.
    at(0x80064424, {PM});
    at(0x80064044, {PM});
    EXPECT_EQ(byte(PM + pm::kFinished), 1);
    EXPECT_EQ(word(C + career_profile::kPoints), 77);
}

TEST_F(PakFiles, RecordedRacesKeepTheirSetUpAndABoundedRecording) {
    playable_setup(S);
    // The first word of a recording is its length in bytes and counts itself, so the contents
    // start at 4. With a length of 200 the last word saved is at 196.
    for (uint32_t i = 4; i < 400; i += 4) set(kDemo2 + i, static_cast<int32_t>(0x1000 + i));
    set(kDemo2, 200);
    set_byte(PM + pm::kReplayKind, 1);
    at(0x80064C20, {PM});
    EXPECT_EQ(be32(race_setup::kSeriesId), 0x700u + race_setup::kSeriesId);
    EXPECT_EQ(be32(160), 200u);
    EXPECT_EQ(be32(160 + 196), 0x1000u + 196);
    EXPECT_EQ(be32(160 + 200), 0u);  // after the recording: what the buffer held

    // The set-up is cleared so that the values read back must come from the file.
    for (uint32_t off = 0; off < race_setup::kBytes; off += 4) set(S + off, 0);
    set(kFile + 160 + 200, 0x5555);  // leftovers are ignored
    set(R + race_setup::kTrack, 77);
    at(0x80064D38, {PM});
    EXPECT_EQ(word(S + race_setup::kSeriesId), static_cast<int32_t>(0x700 + race_setup::kSeriesId));
    EXPECT_EQ(word(S + race_setup::kCarsInRace), 2);
    // The recording was saved from the second demo buffer and is loaded into the first, so these
    // words cannot be left over from the save.
    EXPECT_EQ(word(kDemo1 + 196), 0x1000 + 196);
    EXPECT_EQ(word(kDemo1 + 200), 0);
    EXPECT_EQ(word(R + race_setup::kTrack), 77);  // kind 1: no replay starts
    EXPECT_EQ(byte(PM + pm::kFinished), 1);

    // Kind 0 starts the saved replay from the stored set-up.
    set_byte(PM + pm::kReplayKind, 0);
    at(0x80064D38, {PM});
    // Track 5 replaces the 77 that the kind 1 load had left in place, and the replay word is
    // raised.
    EXPECT_EQ(word(R + race_setup::kTrack), 5);
    EXPECT_EQ(word(R + race_setup::kReplay), 1);

    // A kind-1 recording longer than its buffer is saved as the buffer.
    set_byte(PM + pm::kReplayKind, 1);
    set(kDemo2, 20000);
    at(0x80064C20, {PM});
    // The stored length is cut together with the data. Leaving 20000 in the file would describe
    // more bytes than were saved.
    EXPECT_EQ(be32(160), demo_buffers::kBufferBytes);
    guards_hold();

    // Lengths that cannot be a recording are refused whole.
    for (uint32_t n : {0u, 3u, 28513u, 0xFFFFFFFFu}) {
        set(kFile + 160, static_cast<int32_t>(n));
        set(S, 1), set(kDemo1, 2), set(R + race_setup::kTrack, 3);
        // Kind 0 is the stricter choice here: an accepted file would also start a replay and
        // change the track. Zero and 3 are too short even for the length word, while 0xFFFFFFFF
        // would pass as -1 in a signed upper-bound test.
        set_byte(PM + pm::kReplayKind, 0);
        set_byte(PM + pm::kFinished, 0);
        at(0x80064D38, {PM});
        EXPECT_EQ(word(S), 1) << n;
        EXPECT_EQ(word(kDemo1), 2) << n;
        EXPECT_EQ(word(R + race_setup::kTrack), 3) << n;
        EXPECT_EQ(byte(PM + pm::kFinished), 1) << n;
        guards_hold();
    }
}

TEST_F(PakFiles, DamagedFilesChangeNothingOutsideWhatTheyFeed) {
    // Everything but the career, the course records, the options, S, the demo buffers and the
    // staging records is watched through a scatter of guard words.
    std::vector<uint32_t> watched;
    // One word in every 64 bytes is sampled, and addresses that the loaders are meant to fill are
    // left out.
    for (uint32_t a = 0x80080000u; a < 0x800A8000u; a += 0x40) {
        const bool fed = (a >= C && a < C + 0x1104) || (a >= game_tables::kCourseDefs && a < game_tables::kCourseDefs + 58 * 80) ||
                         (a >= game_options::kAddress && a < game_options::kAddress + 24) || (a >= S && a < S + 160) ||
                         (a >= cf::kSlotStaging && a < cf::kUnlockStaging + 16) || (a >= R && a < R + 160) ||
                         a == 0x80099AF0u || a == 0x80099AC0u;
        if (!fed) watched.push_back(a);
    }
    // A fixed seed gives the same contents on each run, so a failing round can be repeated.
    std::mt19937 rng(69);
    for (int round = 0; round < 40; round++) {
        for (uint32_t i = 0; i < pak_words::kFileBufferBytes; i += 4) set(kFile + i, static_cast<int32_t>(rng()));
        // A random word is almost always far too long for a recording and is refused early. Odd
        // rounds take a length below 30000 so that the copying itself is reached as well.
        if (round % 2 == 1) set(kFile + 160, static_cast<int32_t>(rng() % 30000));
        std::vector<uint32_t> before;
        for (uint32_t a : watched) before.push_back(load_u32(rdram, a));
        set(PM + pm::kSelectedSlot, static_cast<int32_t>(rng() % 3));
        set_byte(PM + pm::kReplayKind, static_cast<uint8_t>(rng() & 1));
        at(0x80064044, {PM});
        at(0x800643DC, {PM});
        at(0x80064274, {PM});
        at(0x80064424, {PM});
        at(0x80064D38, {PM});
        // The comparison is with the values at the start of this round, and the first changed word
        // ends the test, so the address reported belongs to the round that changed it.
        for (size_t k = 0; k < watched.size(); k++) ASSERT_EQ(load_u32(rdram, watched[k]), before[k]) << std::hex << watched[k];
        guards_hold();
    }
}

TEST_F(PakFiles, ARecordedRaceWhoseSetUpNoRaceStartsFromLoadsNothing) {
    // Each case damages one field of a playable set-up: slot 0 or 1 (both in the race) gets the value.
    struct Case {
        const char* name;
        uint32_t field;
        int32_t value;
    };
    // Most values stand just outside a range: cars end at 34, grid places at 7, colours at 2,
    // tracks at 12 and layouts at 3. Three players are too many because the set-up has two cars.
    // The very large and negative values check that the sign and the upper bits are not ignored.
    const Case cases[] = {
        {"no car", race_setup::kCarsInRace, 0},
        {"nine cars", race_setup::kCarsInRace, 9},
        {"a huge car count", race_setup::kCarsInRace, 0x7FFFFFFF},
        {"five players", race_setup::kHumanCount, 5},
        {"more players than cars", race_setup::kHumanCount, 3},
        {"32 players", race_setup::kHumanCount, 32},
        {"a negative player count", race_setup::kHumanCount, -1},
        {"car 35", race_setup::kSlotCar + 4, 35},
        {"car word 0x90000000", race_setup::kSlotCar, static_cast<int32_t>(0x90000000u)},
        {"grid place 8", race_setup::kSlotGrid, 8},
        {"grid slot 0x02000000", race_setup::kSlotGrid + 4, 0x02000000},
        {"colour variant 3", race_setup::kSlotOption + 4, 3},
        {"a negative colour", race_setup::kSlotOption, -1},
        {"track 13", race_setup::kTrack, 13},
        {"track -1", race_setup::kTrack, -1},
        {"layout 4", race_setup::kLayout, 4},
    };
    constexpr uint32_t kFrom = 0x80080000u, kTo = 0x800E0000u;  // the game's data and records
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playable_setup(kFile);
        set(kFile + c.field, c.value);
        set(kFile + replay_file::kRecording, 200);
        // Both kinds must refuse the file, although kind 1 would not start a replay anyway.
        for (uint8_t kind : {0, 1}) {
            set_byte(PM + pm::kReplayKind, kind);
            set_byte(PM + pm::kFinished, 0);
            for (uint32_t i = 0; i < 64; i += 4) set(kDemo1 + i, static_cast<int32_t>(kGuard));
            std::vector<uint8_t> before(kTo - kFrom), after(kTo - kFrom);
            recomp::copy_from_game(rdram, kFrom, before.data(), before.size());
            at(0x80064D38, {PM});
            EXPECT_EQ(byte(PM + pm::kFinished), 1);
            // The flag was 0 in the first snapshot and the load has raised it, so it is put back
            // before the second. Otherwise this expected change would fail the comparison.
            set_byte(PM + pm::kFinished, 0);
            recomp::copy_from_game(rdram, kFrom, after.data(), after.size());
            EXPECT_TRUE(before == after) << "nothing else changed";
            for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load_u32(rdram, kDemo1 + i), kGuard) << "the demo buffer untouched";
            guards_hold();
        }
    }
    // Slots beyond the race's cars are not looked at: a two-car race with junk in slot 5 loads.
    playable_setup(kFile);
    set(race_setup::slot_car(kFile, 5), static_cast<int32_t>(0x90000000u));
    set(race_setup::slot_grid(kFile, 5), 0x02000000);
    set_byte(PM + pm::kReplayKind, 0);
    at(0x80064D38, {PM});
    EXPECT_EQ(word(S + race_setup::kCarsInRace), 2);
    // A raised replay word shows that the race was accepted and started in spite of the junk in
    // slot 5.
    EXPECT_EQ(word(R + race_setup::kReplay), 1);
}

TEST_F(PakFiles, TheCareerFilesSettingsAndColourAreHeldToTheirRanges) {
    struct Case {
        int32_t music, effects;
        uint8_t laps, colour;
        int32_t want_music, want_effects;
        uint8_t want_laps, want_colour;
    };
    // Values outside a range move to its nearest end: music and effects lie in 0 to 9, laps in 0
    // to 11, colour in 0 to 2. So 10 becomes 9, -1 becomes 0, 12 becomes 11 and colour 3 becomes
    // 2. The last row needs signed comparison, since 0x80000000 has to end at 0 and not at 9.
    const Case cases[] = {
        {3, 9, 11, 2, 3, 9, 11, 2},  // as saved
        {0, 0, 0, 0, 0, 0, 0, 0},
        {10, -1, 12, 3, 9, 0, 11, 2},
        {0x7FFFFFFF, static_cast<int32_t>(0x80000000u), 255, 255, 9, 0, 11, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.music);
        set(kFile + cf::kOptions + game_options::kMusicSetting, c.music);
        set(kFile + cf::kOptions + game_options::kEffectSetting, c.effects);
        set_byte(kFile + cf::kOptions + game_options::kLapChoice, c.laps);
        set_byte(kFile + cf::kOptions + game_options::kLayoutOption, 76);
        at(0x800643DC, {PM});
        EXPECT_EQ(word(game_options::kAddress + game_options::kMusicSetting), c.want_music);
        EXPECT_EQ(word(game_options::kAddress + game_options::kEffectSetting), c.want_effects);
        EXPECT_EQ(byte(game_options::kAddress + game_options::kLapChoice), c.want_laps);
        EXPECT_EQ(byte(game_options::kAddress + game_options::kLayoutOption), 76) << "the other bytes as saved";

        set(PM + pm::kSelectedSlot, 0);
        name(kFile + cf::kName, "ANA");
        // The colour belongs to the slot and is limited by the slot's loader, not by the options
        // loader above. Naming car 9 decides which car record receives it, and with slot 0
        // selected the field offsets count from the start of the file.
        set_byte(kFile + cf::kChosenCar, 9);
        set_byte(kFile + cf::kChosenOption, c.colour);
        at(0x80064424, {PM});
        EXPECT_EQ(word(car(9) + career_car::kOption), c.want_colour);
    }
}
