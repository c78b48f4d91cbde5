// Confirming and going back on the menus: what a choice records in the career and the race set-up,
// which screen it leads to, and how the button handlers turn that into history entries, transition
// kinds and menu sounds. The career runs for real on a seeded record.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/career/career_access.h"
#include "game/career/career_layout.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_choices.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/ticker_line.h"
#include "game/sound/sound_layout.h"
#include "tests/frontend/shell_fixture.h"
#include "tests/frontend/showroom_path_fixture.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::ctx_field;
using zrv::test::kShellContext;
using zrv::test::set_ctx_field;

namespace fc = front_end_context;
namespace mc = menu_controller;
namespace mw = menu_words;
namespace rs = race_setup;

namespace {

constexpr uint32_t kM = mc::kAddress;
// The keyboard tests treat this as 49 bytes, seven rows of seven keys, so the key at row r, column
// c is byte 7 * r + c; row 6, column 6 is byte 48, the end key.
constexpr uint32_t kKeyboardChars = 0x80095650;
constexpr uint32_t kSoundRecordField = sound_layout::voice::kSample;

// One row of a menu: the screen it leads to and the style byte of its table entry. A non-zero
// style is what the tests expect back in kChangeStyle and, for an ordinary target, as the quick
// transition.
struct Entry {
    int32_t target;
    uint8_t style;
};

// Fixture for both test groups. Googletest builds a new one for each test, so seeded cars, rows
// and history do not carry over between tests, but they do carry over between the cases of a loop
// inside one test. ShellMemory is a base class, so its memory exists before `rd` is initialised
// from it.
struct MenuTest : zrv::test::ShellMemory, ::testing::Test {
    uint8_t* rd = rdram();

    MenuTest() {
        // The car preview stands still, so confirm and back are taken.
        zrv::test::start_showroom_preview(rd);
        store_s32(rd, kM + mc::kPreview + car_preview::kState, kPreviewSettled);
        // The top is the index of the last entry and not a count, so 0 means a history holding one
        // screen.
        set_ctx_field(rd, fc::kHistoryTop, 0);
    }
    // The screen shown: current and in the context's screen word.
    void on_screen(int32_t id) {
        store_s32(rd, frontend_words::kCurrentScreenId, id);
        set_ctx_field(rd, fc::kScreen, id);
    }
    // Screen `id`'s rows are table entries from `first` on.
    void rows(int32_t id, int32_t first, std::vector<Entry> entries) {
        // The screen table gets only the first entry and the count; the loop then fills in the
        // entries themselves. Two screens given overlapping entry ranges would overwrite each
        // other's rows, which is why tests that use several screens at once pick different values
        // of `first`.
        zrv::test::set_screen_entries(rd, id, first, static_cast<int32_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); i++) {
            const uint32_t e = mw::entry_at(first + static_cast<int32_t>(i));
            store_s32(rd, e + mw::kEntryTarget, entries[i].target);
            store_u8(rd, e + mw::kEntryStyle, entries[i].style);
        }
    }
    void cursor(int32_t c) { store_s32(rd, kM + mc::kCursor, c); }
    int32_t m_word(uint32_t field) { return load_s32(rd, kM + field); }
    uint8_t m_byte(uint32_t field) { return load_u8(rd, kM + field); }

    uint32_t career_car(int32_t id) { return career_access::career_car_addr(kCareerState, id); }
    uint32_t career_team(int32_t i) { return career_access::career_team_addr(kCareerState, i); }
    // Car id `id` in the career, of team `team` by its car spec record.
    uint32_t seed_car(int32_t id, int32_t team, bool available, int32_t option = 0) {
        // The seed is split over two tables: availability and option go into the career's car
        // record, the team into the car spec indexed by the same id. The returned address is what
        // the shown-car and chosen-car words hold.
        const uint32_t car = career_car(id);
        store_s32(rd, car + career_car::kCarId, id);
        store_u8(rd, car + career_car::kAvailable, available ? 1 : 0);
        store_s32(rd, car + career_car::kOption, option);
        store_s32(rd, game_tables::kCarSpecs + car_spec::kBytes * static_cast<uint32_t>(id) + car_spec::kTeam, team);
        return car;
    }
    void show_car(uint32_t car) { store_u32(rd, mw::kCurrentCar, car); }

    // The menu sound last started on voice 6 (0 = none), forgotten once read.
    uint32_t sound() {
        // The pending block holds the address of a sample record, and the division turns it back
        // into a sound number. Clearing the word afterwards lets the next check see only a sound
        // started since this read.
        const uint32_t at = sound_layout::voice_pending(6) + kSoundRecordField;
        const uint32_t record = load_u32(rd, at);
        store_u32(rd, at, 0);
        return record == 0 ? 0 : (record - sound_layout::kSampleRecords) / sound_layout::kSampleRecordBytes;
    }
    // Runs the controller's confirm directly and returns the screen it decides on. History and
    // transition kind belong to the button handlers, so tests of those go through press() with the
    // shell context instead.
    int32_t confirm() { return static_cast<int32_t>(call(menu_ctl_confirm, {kM})); }
    void press(recomp::recomp_func_t* handler) { call(handler, {kShellContext}); }

    void history(std::vector<int32_t> entries) {
        for (size_t i = 0; i < entries.size(); i++) set_ctx_field(rd, fc::history_at(static_cast<int32_t>(i)), entries[i]);
        // Three entries such as {0, 9, 28} give top 2. Slots above the top keep whatever they
        // held, and the reading overload stops at the top.
        set_ctx_field(rd, fc::kHistoryTop, static_cast<int32_t>(entries.size()) - 1);
    }
    // The record-holder name screen reached through screen 9, "AB" typed so far, no change pending.
    void on_record_name_screen() {
        history({0, 9, 15});
        on_screen(15);
        cursor(0);
        zrv::test::poke_string(rd, kShellContext + fc::kName, "AB");
        // The stored name is emptied each time, so a test that calls this twice cannot pass on the
        // name copied by its previous round.
        zrv::test::poke_string(rd, kCareerState + career::kRecordName, "");
        set_ctx_field(rd, fc::kKind, kTransitionNone);
    }
    std::vector<int32_t> history() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i <= ctx_field(rd, fc::kHistoryTop); i++) out.push_back(ctx_field(rd, fc::history_at(i)));
        return out;
    }
};

using MenuChoices = MenuTest;
using MenuHandlers = MenuTest;

}  // namespace

// ---- choices ----

TEST_F(MenuChoices, AnUnavailableCarIsRefusedAndTheScreenStays) {
    on_screen(28);
    rows(28, 60, {{9, 0}});
    const uint32_t car = seed_car(4, 1, false);
    show_car(car);
    // The entry leads to screen 9, so getting 28 back shows that the refusal overrides the table's
    // target with the current screen.
    EXPECT_EQ(confirm(), 28);
    EXPECT_EQ(sound(), 63u) << "the refusal, and no confirm sound after it";
    EXPECT_EQ(m_word(mc::kTarget), 28);
    EXPECT_EQ(m_byte(mc::kFlashOn), 0);

    // Through the A button nothing is pushed and no change is requested.
    history({0, 9, 28});
    press(menu_on_confirm);
    EXPECT_EQ(history(), (std::vector<int32_t>{0, 9, 28}));
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionNone);
    EXPECT_EQ(ctx_field(rd, fc::kScreen), 28);

    // Only the availability byte changes between the refused and the accepted confirm, so the
    // different outcome comes from that byte alone.
    store_u8(rd, car + career_car::kAvailable, 1);
    cursor(0);
    EXPECT_EQ(confirm(), 9);
    EXPECT_EQ(sound(), 61u);
    EXPECT_EQ(load_s32(rd, kCareerState + career::kSelectedCar), 4);
    EXPECT_EQ(m_byte(mc::kFlashOn), 1);
    EXPECT_EQ(m_byte(mc::kRestore), 0);
}

TEST_F(MenuChoices, Screen23RowFiveRecordsNothingAndSkipsTheEnteredScreensPass) {
    on_screen(23);
    // Rows 3 and 5 both lead to screen 19, so what differs between their confirms comes from the
    // row chosen and not from the target. Row n is table entry 70 + n.
    rows(23, 70, {{22, 0}, {22, 0}, {22, 0}, {19, 0}, {22, 0}, {19, 1}});
    // A marker that is no career team address. Together with mode 99 it makes a write by row 5
    // visible, even one that stores a plausible default.
    const uint32_t untouched_team = 0x80400000u;
    store_s32(rd, rs::kCurrent + rs::kGameMode, 99);
    store_u32(rd, mw::kCurrentTeam, untouched_team);

    cursor(5);
    EXPECT_EQ(confirm(), 19) << "the entry's own screen still applies";
    EXPECT_EQ(m_byte(mc::kChangeStyle), 1);
    EXPECT_EQ(load_s32(rd, rs::kCurrent + rs::kGameMode), 99);
    EXPECT_EQ(load_u32(rd, mw::kCurrentTeam), untouched_team);

    cursor(3);
    EXPECT_EQ(confirm(), 19);
    EXPECT_EQ(load_s32(rd, rs::kCurrent + rs::kGameMode), game_mode::kCoursePreview);
    EXPECT_EQ(load_u32(rd, mw::kCurrentTeam), career_team(0)) << "screen 19 opens on the first set's first team";
}

// The chosen car is of team 2. Another car of team 2 replaces it at once and leads to screen 17; a
// car of team 6 leaves it in place, raises the question flag and keeps the entry's screen 19.
TEST_F(MenuChoices, Screen18ChangesCarWithinTheChosenTeamOrAsksAcrossTeams) {
    on_screen(18);
    rows(18, 80, {{19, 0}});
    cursor(0);
    const uint32_t chosen = seed_car(3, 2, true);
    const uint32_t same_team = seed_car(4, 2, true);
    const uint32_t other_team = seed_car(5, 6, true);
    store_u8(rd, kCareerState + career::kLoaded, 1);
    store_u32(rd, kCareerState + career::kChosenCar, chosen);

    show_car(same_team);
    // Cleared first so that the check below can only succeed if this confirm writes the team.
    store_u32(rd, mw::kCurrentTeam, 0);
    EXPECT_EQ(confirm(), 17);
    EXPECT_EQ(load_u32(rd, kCareerState + career::kChosenCar), same_team);
    EXPECT_EQ(load_u32(rd, mw::kCurrentTeam), career_team(0)) << "the pass of the entry's screen 19 still ran";
    EXPECT_EQ(m_byte(mc::kCarQuestion), 0);

    // The first confirm replaced the chosen car, so it is put back before the car of the other
    // team is tried.
    store_u32(rd, kCareerState + career::kChosenCar, chosen);
    show_car(other_team);
    EXPECT_EQ(confirm(), 19);
    EXPECT_EQ(load_u32(rd, kCareerState + career::kChosenCar), chosen) << "the change waits for the answer";
    EXPECT_EQ(m_byte(mc::kCarQuestion), 1);
    // The screen table has eight bytes per screen, first entry and then row count, so screen 43
    // starts at byte 344. The question is set up by rewriting that pair: entry 139, one row.
    EXPECT_EQ(load_s32(rd, front_end_words::kMenuScreenTable + 8 * 43), 139);
    EXPECT_EQ(load_s32(rd, front_end_words::kMenuScreenTable + 8 * 43 + 4), 1) << "no majority of wins: one answer";
}

TEST_F(MenuChoices, GoingBackSelectsTheRowThatLedAway) {
    // `row` is the saved cursor expected after leaving `from` for `back_to`. Screens 16, 35 and 36
    // expect rows 0, 0 and 3 although the table lists them on row 2, so for them the row does not
    // come from searching the entries.
    struct Case {
        int32_t from, back_to;
        int32_t row;
    };
    // Screen P lists the screen being left on its row 2.
    for (const Case& k : {Case{12, 9, 2}, Case{16, 9, 0}, Case{35, 9, 0}, Case{36, 9, 3}, Case{25, 23, 2}}) {
        SCOPED_TRACE(k.from);
        on_screen(k.from);
        rows(k.back_to, 100, {{40, 0}, {41, 0}, {k.from, 0}, {42, 0}});
        // The value 7 is none of the expected rows, so a case in which the cursor was not written
        // would fail.
        store_s32(rd, kM + mc::kSavedCursor, 7);
        call(menu_ctl_prepare_back, {kM, static_cast<uint32_t>(k.back_to)});
        EXPECT_EQ(m_word(mc::kSavedCursor), k.row);
        EXPECT_EQ(m_byte(mc::kRestore), 1);
        EXPECT_EQ(m_word(mc::kTarget), k.back_to);
        EXPECT_EQ(m_byte(mc::kChangeStyle), k.from == 25 ? 1 : 0);
        EXPECT_EQ(sound(), 60u);
    }
    // Without a row leading to the screen left, the saved cursor stays.
    on_screen(13);
    store_s32(rd, kM + mc::kSavedCursor, 7);
    // Screen 9 still uses entries 100 to 103, which the loop's last case filled with 40, 41, 25
    // and 42. None of them is 13, so the search finds nothing and 7 survives.
    call(menu_ctl_prepare_back, {kM, 9u});
    EXPECT_EQ(m_word(mc::kSavedCursor), 7);
}

// Player 1 takes option 2, and the confirm moves the car's own option on, wrapping from 2 to 0.
// Player 2 then picks the same car and records 0, so the two cars on the track differ.
TEST_F(MenuChoices, BothPlayersOnTheSameCarGetConsecutiveOptions) {
    rows(7, 110, {{8, 0}});
    rows(8, 111, {{45, 0}});
    cursor(0);
    const uint32_t car = seed_car(6, 3, true, 2);
    show_car(car);
    on_screen(7);
    EXPECT_EQ(confirm(), 8);
    EXPECT_EQ(load_s32(rd, kCareerState + career::kPlayer1Car), 6);
    EXPECT_EQ(load_s32(rd, kCareerState + career::kPlayer1Option), 2);
    EXPECT_EQ(load_s32(rd, car + career_car::kOption), 0);

    show_car(car);
    on_screen(8);
    EXPECT_EQ(confirm(), 45);
    EXPECT_EQ(load_s32(rd, kCareerState + career::kPlayer2Car), 6);
    EXPECT_EQ(load_s32(rd, kCareerState + career::kPlayer2Option), 0);
    // The race set-up's slots must repeat the career's options, slot 0 for player 1 and slot 1 for
    // player 2.
    EXPECT_EQ(load_s32(rd, rs::slot_option(rs::kCurrent, 0)), 2);
    EXPECT_EQ(load_s32(rd, rs::slot_option(rs::kCurrent, 1)), 0);
}

// ---- handlers ----

TEST_F(MenuHandlers, BackDoesNothingOnTheMainScreenOrWhileAChangeIsPending) {
    history({0});
    on_screen(0);
    press(menu_on_back);
    EXPECT_EQ(history(), std::vector<int32_t>{0});
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionNone);

    history({0, 9});
    on_screen(9);
    set_ctx_field(rd, fc::kKind, kTransitionChange);
    press(menu_on_back);
    EXPECT_EQ(history(), (std::vector<int32_t>{0, 9}));
    EXPECT_EQ(ctx_field(rd, fc::kScreen), 9);
    // The sound was not read after the first press either, so this also covers the main screen.
    EXPECT_EQ(sound(), 0u);
}

// Going back from the top of {0, 1, 14, 9} skips 14 and then 1 and lands on 0, so one press drops
// three entries.
TEST_F(MenuHandlers, BackPassesOverScreens14And1) {
    history({0, 1, 14, 9});
    on_screen(9);
    rows(0, 0, {{1, 0}, {2, 0}});
    press(menu_on_back);
    EXPECT_EQ(history(), std::vector<int32_t>{0});
    EXPECT_EQ(ctx_field(rd, fc::kScreen), 0);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionChange);
    EXPECT_EQ(m_word(mc::kTarget), 0);
    EXPECT_EQ(sound(), 60u);
}

TEST_F(MenuHandlers, ConfirmPushesTheChosenScreenWithItsTransition) {
    struct Case {
        int32_t from;
        Entry entry;
        int32_t kind;
    };
    // The first two cases differ only in style and show that it picks change or quick. The last
    // two show screens that decide the kind themselves: target 45 gives the race transition
    // despite style 1, and leaving screen 44 gives the enter transition despite style 0.
    for (const Case& k : {Case{3, {9, 0}, kTransitionChange}, Case{3, {9, 1}, kTransitionQuick},
                          Case{3, {45, 1}, kTransitionToRace}, Case{44, {0, 0}, kTransitionEnter}}) {
        SCOPED_TRACE(k.entry.target);
        history({0, k.from});
        on_screen(k.from);
        rows(k.from, 120, {k.entry});
        cursor(0);
        // The previous case left its transition pending, and a handler ignores presses until the
        // kind is back to none.
        set_ctx_field(rd, fc::kKind, kTransitionNone);
        press(menu_on_confirm);
        EXPECT_EQ(history(), (std::vector<int32_t>{0, k.from, k.entry.target}));
        EXPECT_EQ(ctx_field(rd, fc::kScreen), k.entry.target);
        EXPECT_EQ(ctx_field(rd, fc::kKind), k.kind);
        EXPECT_EQ(sound(), 61u);
    }
}

TEST_F(MenuHandlers, ConfirmAtTheLastHistoryEntryReplacesIt) {
    // Indices 0 to 44 are all in use, so top 44 is the last slot. Pushing on would write past the
    // history; instead entry 44 changes from 9 to 12 and the top stays.
    std::vector<int32_t> full(45, 9);
    full[0] = 0;
    history(full);
    on_screen(3);
    rows(3, 120, {{12, 0}});
    cursor(0);
    press(menu_on_confirm);
    EXPECT_EQ(ctx_field(rd, fc::kHistoryTop), 44);
    EXPECT_EQ(ctx_field(rd, fc::history_at(44)), 12);
    EXPECT_EQ(ctx_field(rd, fc::kScreen), 12);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionChange);

    // Below the last entry the push is the plain one.
    full.resize(44);
    // With 44 entries the top is 43, so the push has one slot left: the top becomes 44 and entry
    // 43 keeps its 9.
    history(full);
    on_screen(3);
    set_ctx_field(rd, fc::kKind, kTransitionNone);
    press(menu_on_confirm);
    EXPECT_EQ(ctx_field(rd, fc::kHistoryTop), 44);
    EXPECT_EQ(ctx_field(rd, fc::history_at(43)), 9);
}

// On the career message screen A shows the next pending message (transition kind 7, the screen
// stays); once none is pending it follows the chosen menu entry like any confirm.
TEST_F(MenuHandlers, OnTheMessageScreenConfirmShowsThePendingMessagesThenFollowsTheMenuEntry) {
    history({0, 43});
    on_screen(43);
    rows(43, 138, {{9, 0}});  // the screen's own entry, which the handler sets again
    cursor(0);
    store_s32(rd, kCareerState + career::kMessageCount, 3);
    // Cursor 2 of 3 messages leaves one pending. Further down the cursor equals the count, which
    // means none is left.
    store_s32(rd, kCareerState + career::kMessageCursor, 2);
    set_ctx_field(rd, fc::kKind, kTransitionNone);
    press(menu_on_confirm);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionMessage);
    EXPECT_EQ(ctx_field(rd, fc::kScreen), 43);
    EXPECT_EQ(history(), (std::vector<int32_t>{0, 43}));
    EXPECT_EQ(sound(), 61u);

    store_s32(rd, kCareerState + career::kMessageCursor, 3);
    set_ctx_field(rd, fc::kKind, kTransitionNone);
    press(menu_on_confirm);
    EXPECT_EQ(ctx_field(rd, fc::kScreen), 9);
    EXPECT_EQ(history(), (std::vector<int32_t>{0, 43, 9}));
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionChange);
}

TEST_F(MenuHandlers, StartEndsTheNameLikeAOnTheLastKey) {
    for (uint32_t i = 0; i < 49; i++) store_u8(rd, kKeyboardChars + i, 'Q');
    store_u8(rd, kKeyboardChars + 48, '~');
    rows(15, 130, {{12, 0}});
    struct Case {
        bool start;
        int32_t row, column;
    };
    // Start is pressed on an ordinary key, row 2, column 3, while A needs the end key at row 6,
    // column 6. Both must store the name and move on to screen 12.
    for (const Case& k : {Case{true, 2, 3}, Case{false, 6, 6}}) {
        SCOPED_TRACE(k.start);
        on_record_name_screen();
        set_ctx_field(rd, fc::kKeyRow, k.row);
        set_ctx_field(rd, fc::kKeyColumn, k.column);
        press(k.start ? menu_on_start : menu_on_confirm);
        EXPECT_EQ(zrv::test::peek_string(rd, kShellContext + fc::kName), "AB") << "the end key types nothing";
        EXPECT_EQ(zrv::test::peek_string(rd, kCareerState + career::kRecordName), "AB");
        EXPECT_EQ(history(), (std::vector<int32_t>{0, 9, 15, 12}));
        EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionChange);
    }
    // Any other key only types.
    history({0, 9, 15});
    set_ctx_field(rd, fc::kScreen, 15);
    set_ctx_field(rd, fc::kKind, kTransitionNone);
    // The column is still 6 from the last case, so the key is byte 2 * 7 + 6 = 20, a 'Q'.
    set_ctx_field(rd, fc::kKeyRow, 2);
    press(menu_on_confirm);
    EXPECT_EQ(zrv::test::peek_string(rd, kShellContext + fc::kName), "ABQ");
    EXPECT_EQ(history(), (std::vector<int32_t>{0, 9, 15}));
    EXPECT_EQ(sound(), 61u);
}

// Start while the key cursor slides leaves the key position alone: the move ends over the key it went
// to (row 3, column 2 at x 55, y 115), A then types that key, and Start afterwards ends the name.
TEST_F(MenuHandlers, StartWhileTheKeyCursorSlidesLeavesTheKeyAlone) {
    for (uint32_t i = 0; i < 49; i++) store_u8(rd, kKeyboardChars + i, 'Q');
    // Byte 23 is the key the cursor slides to. The key it leaves, byte 16, is a 'Q', so the typed
    // letter tells which of the two positions A used.
    store_u8(rd, kKeyboardChars + 3 * 7 + 2, 'K');
    store_u8(rd, kKeyboardChars + 48, '~');
    rows(15, 130, {{12, 0}});
    on_record_name_screen();
    // Position and target agree, so the cursor starts at rest on row 2, column 2. Its y of 103 is
    // 12 above the 115 expected for row 3.
    for (uint32_t f : {fc::kKeyRow, fc::kKeyColumn, fc::kKeyTargetRow, fc::kKeyTargetColumn}) set_ctx_field(rd, f, 2);
    set_ctx_field(rd, fc::kKeyX, 55);
    set_ctx_field(rd, fc::kKeyY, 103);
    press(menu_on_down);
    // A single step leaves the slide unfinished, so Start arrives in the middle of it. The row
    // must still read 2, because the position takes over the target only when the slide ends.
    call(transition_key_cursor, {kShellContext});
    press(menu_on_start);
    EXPECT_EQ(ctx_field(rd, fc::kKeyRow), 2);
    EXPECT_EQ(ctx_field(rd, fc::kKeyColumn), 2);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionKeyCursor);
    EXPECT_EQ(history(), (std::vector<int32_t>{0, 9, 15}));
    while (ctx_field(rd, fc::kKind) != kTransitionNone) call(transition_key_cursor, {kShellContext});
    EXPECT_EQ(ctx_field(rd, fc::kKeyRow), 3);
    EXPECT_EQ(ctx_field(rd, fc::kKeyColumn), 2);
    EXPECT_EQ(ctx_field(rd, fc::kKeyX), 55);
    EXPECT_EQ(ctx_field(rd, fc::kKeyY), 115);
    press(menu_on_confirm);
    EXPECT_EQ(zrv::test::peek_string(rd, kShellContext + fc::kName), "ABK") << "A types the key under the cursor";
    set_ctx_field(rd, fc::kKind, kTransitionNone);
    press(menu_on_start);
    EXPECT_EQ(zrv::test::peek_string(rd, kCareerState + career::kRecordName), "ABK");
    EXPECT_EQ(history(), (std::vector<int32_t>{0, 9, 15, 12}));
}

TEST_F(MenuHandlers, TheKeyboardCursorWrapsAtItsEdges) {
    struct Case {
        recomp::recomp_func_t* handler;
        uint32_t cell, target;
        int32_t from, to;
    };
    // Rows and columns both run from 0 to 6: up from row 0 gives 6, and down or right from 6 gives
    // 0. The case from row 4 to 3 is an ordinary step, to show that wrapping happens only at the
    // edge.
    const Case cases[] = {
        {menu_on_up, fc::kKeyRow, fc::kKeyTargetRow, 0, 6},      {menu_on_up, fc::kKeyRow, fc::kKeyTargetRow, 4, 3},
        {menu_on_down, fc::kKeyRow, fc::kKeyTargetRow, 6, 0},    {menu_on_right, fc::kKeyColumn, fc::kKeyTargetColumn, 6, 0},
        {menu_on_left, fc::kKeyColumn, fc::kKeyTargetColumn, 0, 6},
    };
    on_screen(15);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.from);
        set_ctx_field(rd, fc::kKind, kTransitionNone);
        set_ctx_field(rd, k.cell, k.from);
        set_ctx_field(rd, k.target, k.from);
        press(k.handler);
        EXPECT_EQ(ctx_field(rd, k.target), k.to);
        EXPECT_EQ(ctx_field(rd, k.cell), k.from) << "the move itself is the shell's";
        EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionKeyCursor);
        EXPECT_EQ(sound(), 62u);
    }
    // Off the name screens left and right leave the keyboard alone.
    on_screen(3);
    set_ctx_field(rd, fc::kKind, kTransitionNone);
    // From column 6 a step to the right would wrap to 0, so a handler that still reached the
    // keyboard would show here.
    set_ctx_field(rd, fc::kKeyTargetColumn, 6);
    press(menu_on_right);
    EXPECT_EQ(ctx_field(rd, fc::kKeyTargetColumn), 6);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionNone);
}

TEST_F(MenuHandlers, RSwitchesTheSeriesSetOnlyOnceTheSecondSetIsOpen) {
    on_screen(19);
    store_s32(rd, frontend_words::kSeriesSetSelector, 1);
    press(menu_on_r);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionNone);
    EXPECT_EQ(load_s32(rd, frontend_words::kSeriesSetSelector), 1);

    // Series kSeriesPerSet + 3 lies in the second set but is not its first, so one unlocked series
    // further in is enough to open the set.
    store_u8(rd, career_access::career_series_addr(kCareerState, career::kSeriesPerSet + 3) + career_series::kUnlocked, 1);
    press(menu_on_r);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionChange);
    EXPECT_EQ(load_s32(rd, frontend_words::kSeriesSetSelector), 0);
    // The first accepted press left a change pending, so this one must not flip the selector back
    // to 1.
    press(menu_on_r);
    EXPECT_EQ(load_s32(rd, frontend_words::kSeriesSetSelector), 0) << "waits for the change it asked for";
}

TEST_F(MenuHandlers, ACursorMoveRefreshesTheScreenOnlyWhereATickerShowsTheMenu) {
    on_screen(9);
    press(menu_on_down);
    EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionNone);
    for (uint32_t t : {fc::kTicker1, fc::kTicker2}) {
        // Each pass sets the flag on one ticker and clears it on the other, so either ticker alone
        // must be enough to request the cursor transition.
        call(ticker_set_flag, {kShellContext + fc::kTicker1, t == fc::kTicker1 ? 1u : 0u});
        call(ticker_set_flag, {kShellContext + fc::kTicker2, t == fc::kTicker2 ? 1u : 0u});
        set_ctx_field(rd, fc::kKind, kTransitionNone);
        press(menu_on_up);
        EXPECT_EQ(ctx_field(rd, fc::kKind), kTransitionCursor);
    }
}
