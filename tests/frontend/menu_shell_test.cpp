// The menu shell in plain game memory: the 12-character copy, the history as constructions leave it,
// the constructors' content and the transitions that keep the music as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/picture_box.h"
#include "game/sound/sound_layout.h"
#include "tests/frontend/shell_fixture.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u8;
using zrv::test::Call;
using zrv::test::ctx_field;
using zrv::test::kShellContext;
using zrv::test::set_ctx_field;

namespace fc = front_end_context;

namespace {

// Tests set up state by writing context words in game memory, run the game routine through call
// and read the same words back. State stays in that memory between calls, so a case that must
// start fresh makes its own Shell.
struct Shell : zrv::test::ShellMemory {
    // kHistoryTop is the index of the last entry, not a count: three entries give 2, and an empty
    // list gives -1. Slots above the top are left as they were.
    void history(std::vector<int32_t> entries) {
        for (size_t i = 0; i < entries.size(); i++) set_ctx_field(rdram(), fc::history_at(static_cast<int32_t>(i)), entries[i]);
        set_ctx_field(rdram(), fc::kHistoryTop, static_cast<int32_t>(entries.size()) - 1);
    }
    // The bound includes the top itself, so a top of -1 reads back as an empty list and stale
    // entries above the top stay out of the comparison.
    std::vector<int32_t> history() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i <= ctx_field(rdram(), fc::kHistoryTop); i++) out.push_back(ctx_field(rdram(), fc::history_at(i)));
        return out;
    }
    // The constructor gets only the context address and takes the wanted id from kScreen, so the
    // id must be stored first. Nothing is pushed here: a test writes the history as it should
    // stand when construction begins.
    void construct(int32_t screen) {
        set_ctx_field(rdram(), fc::kScreen, screen);
        call(screen_construct, {kShellContext});
    }
    // Going back as the back button does: one entry down, past screens 1 and 14.
    void back() {
        // Needs at least two entries. The skip stops at index 0, so the bottom entry is taken
        // whatever its id: over 0, 1, 9 the top goes from 2 to 1, finds screen 1 and ends at 0.
        int32_t top = ctx_field(rdram(), fc::kHistoryTop) - 1;
        while (top > 0 && (ctx_field(rdram(), fc::history_at(top)) == 1 || ctx_field(rdram(), fc::history_at(top)) == 14)) top--;
        // The shortened top must be in place before the construction, since constructors edit the
        // history themselves.
        set_ctx_field(rdram(), fc::kHistoryTop, top);
        construct(ctx_field(rdram(), fc::history_at(top)));
    }
    int32_t current() { return load_s32(rdram(), frontend_words::kCurrentScreenId); }
    // t is a ticker's offset within the context, not an address, which is why item() below has to
    // add kShellContext.
    int32_t ticker(uint32_t t, uint32_t field) { return ctx_field(rdram(), t + field); }
    std::string item(uint32_t t, int32_t i) {
        return zrv::test::peek_string(rdram(), kShellContext + t + ticker::kItems + ticker::kItemBytes * static_cast<uint32_t>(i));
    }
};

}  // namespace

TEST(StrCopyMax12, CopiesAtMostTwelveCharactersAndATerminator) {
    zrv::test::ToolkitMemory m;
    constexpr uint32_t kDst = 0x80230000u, kSrc = 0x80231000u;
    // The filler is neither a letter nor zero, so a byte the copy did not touch can be told from
    // one it wrote.
    for (uint32_t i = 0; i < 16; i++) store_u8(m.rdram(), kDst + i, 0x55);
    zrv::test::poke_string(m.rdram(), kSrc, "ABCDEFGHIJKLMNOPQRST");
    m.call(str_copy_max12, {kDst, kSrc});
    EXPECT_EQ(zrv::test::peek_string(m.rdram(), kDst), "ABCDEFGHIJKL");
    // The letters fill bytes 0 to 11 and the terminator byte 12, so byte 13 is the first whose
    // change would mean a write past the limit.
    EXPECT_EQ(load_u8(m.rdram(), kDst + 13), 0x55);

    zrv::test::poke_string(m.rdram(), kSrc, "");
    m.call(str_copy_max12, {kDst, kSrc});
    EXPECT_EQ(load_u8(m.rdram(), kDst), 0);
    // The second letter of the earlier copy survives: after a terminator at byte 0 the rest of the
    // buffer is not padded.
    EXPECT_EQ(load_u8(m.rdram(), kDst + 1), 'B');
}

TEST(ScreenHistory, ConstructionsLeaveTheHistoryAsTheMenusExpect) {
    struct Case {
        const char* what;
        // Apart from the first case, the screen being constructed is already the last entry here,
        // as the constructor trims below an entry that has been pushed.
        std::vector<int32_t> before;
        int32_t screen;
        std::vector<int32_t> after;
    };
    // Root screens cut the list to themselves, so there is nothing left to go back to. Others edit
    // part of it: 35 drops a 33 directly beneath it but keeps a 32, 9 falls back to its earlier
    // entry, 36 writes a fixed path, and 45 removes itself.
    const std::vector<Case> cases = {
        {"reaching 0", {0, 9, 12, 13}, 0, {0}},
        {"reaching 17", {0, 9, 12, 17}, 17, {17}},
        {"reaching 2", {0, 2}, 2, {2}},
        {"reaching 24", {0, 9, 23, 24}, 24, {24}},
        {"35 over 33", {0, 9, 33, 35}, 35, {0, 9, 35}},
        {"35 over another", {0, 9, 32, 35}, 35, {0, 9, 32, 35}},
        {"back to 9 in 0, 9, 12", {0, 9, 12, 9}, 9, {0, 9}},
        {"36 sets its own", {0, 4, 36}, 36, {0, 9, 36}},
        {"23 as a root", {0, 9, 23}, 23, {23}},
        {"the race", {0, 4, 45}, 45, {0, 4}},
        {"no constructor", {0, 10}, 10, {0, 10}},
    };
    for (const Case& c : cases) {
        Shell s;
        zrv::test::poke_string(s.rdram(), 0x8009E10Cu, "tela %d sem construtor");
        // The flag starts at 1 so that the race, screen 45, can be seen to clear it while the
        // other screens leave it set.
        store_u8(s.rdram(), front_end_words::kFrontEndActive, 1);
        s.history(c.before);
        s.construct(c.screen);
        EXPECT_EQ(s.history(), c.after) << c.what;
        EXPECT_EQ(s.current(), c.screen) << c.what;
        EXPECT_EQ(load_u8(s.rdram(), front_end_words::kFrontEndActive), c.screen == 45 ? 0 : 1) << c.what;
    }

    // Going back from 12 over 0, 1, 9: to 9, then past the 1 to 0.
    Shell s;
    s.history({0, 1, 9, 12});
    s.back();
    EXPECT_EQ(s.current(), 9);
    EXPECT_EQ(s.history(), (std::vector<int32_t>{0, 1, 9}));
    s.back();
    EXPECT_EQ(s.current(), 0);
    EXPECT_EQ(s.history(), (std::vector<int32_t>{0}));

    // Ids above 45 only print, and still become current.
    zrv::test::poke_string(s.rdram(), 0x8009E10Cu, "tela %d sem construtor");
    testing::internal::CaptureStdout();
    s.construct(46);
    // A negative id tests the other side of the range, which a signed comparison with 45 alone
    // would let through.
    s.construct(-1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tela 46 sem construtor"), std::string::npos) << out;
    EXPECT_NE(out.find("tela -1 sem construtor"), std::string::npos) << out;
    EXPECT_EQ(s.current(), -1);
    EXPECT_EQ(s.history(), (std::vector<int32_t>{0}));
}

TEST(ScreenConstructors, MenuEntriesGoIntoTheTickerThatCarriesThem) {
    Shell s;
    // Screen 9: the first entry is T1's label, the entries its items, the cursor's entry shown.
    zrv::test::set_screen_entries(s.rdram(), 9, 20, 3);
    // This 2 is the cursor's entry and must come back below as T1's pending item.
    set_ctx_field(s.rdram(), fc::kMenuController + 0x17A0, 2);
    s.construct(9);
    EXPECT_EQ(s.item(fc::kTicker1, 0), "E20");
    EXPECT_EQ(s.item(fc::kTicker1, 2), "E22");
    EXPECT_EQ(load_u8(s.rdram(), kShellContext + fc::kTicker1 + ticker::kFlag), 1);
    EXPECT_EQ(load_u8(s.rdram(), kShellContext + fc::kTicker2 + ticker::kFlag), 0);
    EXPECT_EQ(s.ticker(fc::kTicker1, ticker::kPendingItem), 2);
    // The chosen entry is only pending at this point: the ticker first slides out with its old
    // content.
    EXPECT_EQ(s.ticker(fc::kTicker1, ticker::kSlideState), ticker::kSlideOutFast);
    EXPECT_EQ(ctx_field(s.rdram(), fc::kClip1), 137);
    EXPECT_EQ(ctx_field(s.rdram(), fc::kBox1 + picture_box::kNext), 33);
    EXPECT_EQ(ctx_field(s.rdram(), fc::kBox2 + picture_box::kNext), 36);

    // A screen with count 0 gets no items.
    zrv::test::poke_string(s.rdram(), kShellContext + fc::kTicker1 + ticker::kItems, "OLD");
    zrv::test::set_screen_entries(s.rdram(), 11, 30, 0);
    s.construct(11);
    // The marker written before the call is still there, so a count of 0 also means that old items
    // are not cleared.
    EXPECT_EQ(s.item(fc::kTicker1, 0), "OLD");
}

TEST(ScreenConstructors, TheMainMenuKeepsItsTickersOnAQuickChange) {
    for (int32_t kind : {kTransitionQuick, kTransitionChange}) {
        Shell s;
        zrv::test::poke_string(s.rdram(), 0x8009E150u, "B");
        // Texts 5 to 8 fill items 0 to 3, so the cursor's entry 3 is E8.
        zrv::test::set_screen_entries(s.rdram(), 0, 5, 4);
        set_ctx_field(s.rdram(), fc::kMenuController + 0x17A0, 3);
        set_ctx_field(s.rdram(), fc::kKind, kind);
        s.construct(0);
        EXPECT_EQ(s.item(fc::kTicker2, 3), "E8");
        const bool quick = kind == kTransitionQuick;
        // A quick change still refreshes the item texts, as the E8 check shows for both kinds, but
        // leaves the label kind, slide state and pending item alone. The full change resets the
        // label and sends T2 out with entry 3 pending.
        EXPECT_EQ(s.ticker(fc::kTicker1, ticker::kLabelKind), quick ? 2 : 0) << kind;
        EXPECT_EQ(s.ticker(fc::kTicker2, ticker::kSlideState), quick ? ticker::kResting : ticker::kSlideOutFast) << kind;
        EXPECT_EQ(s.ticker(fc::kTicker2, ticker::kPendingItem), quick ? 0 : 3) << kind;
        EXPECT_EQ(ctx_field(s.rdram(), fc::kSongWanted), 8);
    }
}

TEST(ScreenConstructors, TeamScreensFollowTheSeriesSet) {
    for (int32_t selector : {1, 0}) {
        for (int32_t screen : {17, 18, 19, 20}) {
            Shell s;
            store_s32(s.rdram(), frontend_words::kSeriesSetSelector, selector);
            store_s32(s.rdram(), 0x800DF92Cu, static_cast<int32_t>(zrv::game::career_access::career_team_addr(kCareerState, 4)));
            s.construct(screen);
            const bool first = selector == 1;
            // Screen 17 has its own pair of second-box pictures, while 18, 19 and 20 share one:
            // selector 0 gives 9 for screen 17 and 49 for screen 19.
            const int32_t b2 = screen == 17 ? (first ? 8 : 9) : (first ? 48 : 49);
            EXPECT_EQ(ctx_field(s.rdram(), fc::kBox1 + picture_box::kNext), first ? 21 : 20) << screen;
            EXPECT_EQ(ctx_field(s.rdram(), fc::kBox2 + picture_box::kNext), b2) << screen;
            EXPECT_EQ(ctx_field(s.rdram(), fc::kClip1), first ? 96 : 85) << screen;
        }
    }

    // Screen 19 lists the active set's teams; its label is the team under the cursor.
    for (int32_t selector : {1, 0}) {
        Shell s;
        store_s32(s.rdram(), frontend_words::kSeriesSetSelector, selector);
        // All ten slots get a marker, so items beyond the team count show up as unwritten. The
        // step of 20 must match ticker::kItemBytes, by which item() reads them back.
        for (int32_t i = 0; i < 10; i++) zrv::test::poke_string(s.rdram(), kShellContext + fc::kTicker1 + ticker::kItems + 20 * i, "-");
        s.construct(19);
        const int32_t first_team = selector == 1 ? 0 : 7;
        // Selector 1 lists teams 0 to 6 and leaves slots 7 to 9 marked; selector 0 lists teams 7
        // to 14 and leaves slots 8 and 9.
        const int32_t n = selector == 1 ? 7 : 8;
        for (int32_t i = 0; i < 10; i++) EXPECT_EQ(s.item(fc::kTicker1, i), i < n ? zrv::test::team_name(first_team + i) : "-") << i;
        EXPECT_EQ(load_u8(s.rdram(), kShellContext + fc::kTicker1 + ticker::kFlag), 1);
        EXPECT_EQ(ctx_field(s.rdram(), fc::kSongWanted), 17);
    }
}

TEST(ScreenTransitions, TheNewScreenIsBuiltBehindOrBetweenTheTickers) {
    // Ticks as the front end runs them: the tickers move on every tick, the transition on every second.
    for (int32_t kind : {kTransitionChange, kTransitionQuick}) {
        Shell s;
        s.history({0, 3});
        // The current screen differs from the requested 3, so the tick on which it becomes 3 is
        // the tick of construction.
        store_s32(s.rdram(), frontend_words::kCurrentScreenId, 0);
        set_ctx_field(s.rdram(), fc::kScreen, 3);
        // Playing and wanted songs agree, so the transition has no music to change. The volume of
        // 35 and song 4 stored next would reveal a fade or a restart.
        set_ctx_field(s.rdram(), fc::kSongPlaying, 8);
        set_ctx_field(s.rdram(), fc::kSongWanted, 8);
        store_s32(s.rdram(), sound_layout::kMusicVolume, 35);
        store_s32(s.rdram(), sound_layout::kCurrentSong, 4);
        set_ctx_field(s.rdram(), fc::kKind, kind);
        int32_t built_at = -1, y1 = 0, y2 = 0, ticks = 0;
        // The limit of 100 ends the loop if a transition never finishes, and the tick counts below
        // then fail.
        for (; ticks < 100 && ctx_field(s.rdram(), fc::kKind) != kTransitionNone; ticks++) {
            s.call(ticker_update, {kShellContext + fc::kTicker1});
            s.call(ticker_update, {kShellContext + fc::kTicker2});
            // Steps fall on even ticks, after both tickers have moved. Swapping the order or the
            // parity would shift the expected tick numbers.
            if (ticks % 2 == 0) s.call(transition_step, {kShellContext});
            if (built_at < 0 && s.current() == 3) {
                built_at = ticks;
                y1 = s.ticker(fc::kTicker1, ticker::kY);
                y2 = s.ticker(fc::kTicker2, ticker::kY);
            }
            EXPECT_EQ(load_s32(s.rdram(), sound_layout::kMusicVolume), 35);
        }
        EXPECT_EQ(load_s32(s.rdram(), sound_layout::kCurrentSong), 4);  // no song asked for
        if (kind == kTransitionChange) {
            // built_at is a tick index while ticks is a count: 43 ticks end on index 42, an even
            // tick on which the transition stepped.
            EXPECT_EQ(built_at, 26);
            EXPECT_EQ(ticks, 43);
            // The full change waits until both tickers are at least 44 past their resting places
            // at 32 and 196 before it builds. The quick change builds while they still rest there.
            EXPECT_GE(y1, 32 + 44);
            EXPECT_GE(y2, 196 + 44);
            // The transition ends before the ticker has come to rest, so the slide in outlasts it.
            EXPECT_EQ(s.ticker(fc::kTicker1, ticker::kSlideState), ticker::kSlideIn);
        } else {
            EXPECT_EQ(built_at, 16);
            EXPECT_EQ(ticks, 31);
            EXPECT_EQ(y1, 32);
            EXPECT_EQ(y2, 196);
        }
        // The step counter must be back at 0, ready for the next transition.
        EXPECT_EQ(load_u8(s.rdram(), kShellContext + fc::kStep), 0);
    }
}

TEST(ScreenTransitions, TheKeyCursorSlidesOrJumpsAcrossTheWrap) {
    struct Case {
        int32_t row, column, target_row, target_column;
        std::vector<std::pair<int32_t, int32_t>> xy;  // after each step
    };
    // A neighbouring key takes three steps, 4 pixels each for a row of 12 or 5 each for a column
    // of 15. Moves between the first and last row or column land in a single step.
    const std::vector<Case> cases = {
        {2, 3, 3, 3, {{70, 107}, {70, 111}, {70, 115}}},
        {3, 3, 3, 2, {{65, 115}, {60, 115}, {55, 115}}},
        {6, 4, 0, 4, {{85, 79}}},
        {0, 4, 6, 4, {{85, 151}}},
        {2, 0, 2, 6, {{115, 103}}},
        {2, 6, 2, 0, {{25, 103}}},
    };
    for (const Case& c : cases) {
        Shell s;
        set_ctx_field(s.rdram(), fc::kKeyRow, c.row);
        set_ctx_field(s.rdram(), fc::kKeyColumn, c.column);
        set_ctx_field(s.rdram(), fc::kKeyTargetRow, c.target_row);
        set_ctx_field(s.rdram(), fc::kKeyTargetColumn, c.target_column);
        // Keys lie 15 pixels apart across and 12 down from (25, 79), so row 2, column 3 starts at
        // (70, 103) and its first step down gives 107.
        set_ctx_field(s.rdram(), fc::kKeyX, 25 + 15 * c.column);
        set_ctx_field(s.rdram(), fc::kKeyY, 79 + 12 * c.row);
        set_ctx_field(s.rdram(), fc::kKind, kTransitionKeyCursor);
        std::vector<std::pair<int32_t, int32_t>> xy;
        // Five is more than the longest expected path, so a cursor that fails to stop shows as
        // extra positions instead of hanging the test.
        while (ctx_field(s.rdram(), fc::kKind) != kTransitionNone && xy.size() < 5) {
            s.call(transition_step, {kShellContext});
            xy.emplace_back(ctx_field(s.rdram(), fc::kKeyX), ctx_field(s.rdram(), fc::kKeyY));
        }
        EXPECT_EQ(xy, c.xy) << c.row << "," << c.column << " -> " << c.target_row << "," << c.target_column;
        // The cell must have moved along with the pixels, or the next move would start from the
        // old key.
        EXPECT_EQ(ctx_field(s.rdram(), fc::kKeyRow), c.target_row);
        EXPECT_EQ(ctx_field(s.rdram(), fc::kKeyColumn), c.target_column);
    }
}
