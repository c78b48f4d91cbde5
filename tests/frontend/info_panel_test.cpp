// The info panel: the slide in and out, the scrolling with its arrows, the window cut at the last
// frame line, the thousands separators, and the pages whose content depends on the career (the car's
// lock line, the profile with and without a loaded career, the race result's player row).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/career/career_access.h"
#include "game/career/career_layout.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/info_panel.h"
#include "game/frontend/menu_controller.h"
#include "game/kernel/frame_allocators.h"
#include "game/render/display_list_words.h"
#include "game/sound/sound_layout.h"
#include "tests/frontend/front_end_game_thread.h"
#include "tests/frontend/shell_fixture.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;
using zrv::test::DrawnRect;

namespace ip = info_panel;
namespace ca = career_access;

namespace {

// The panel is a member of the menu controller, so its address is a fixed offset inside that
// object and the tests share the controller's own instance.
constexpr uint32_t kIp = menu_controller::kAddress + menu_controller::kInfoPanel;
constexpr uint32_t kIpVoice6Sample = sound_layout::voice_pending(menu_sound::kVoice) + sound_layout::voice::kSample;
constexpr uint32_t kIpScratchPanel = 0x80230000u;  // a panel made here to compare texts with
constexpr uint32_t kIpScratchText = 0x80230100u;
// The row where the frame comes to rest: from the hidden row 241, nineteen steps of 3 rows give
// 241 - 57 = 184.
constexpr int32_t kIpRest = 184;

int32_t ip_field(const uint8_t* rdram, uint32_t f) { return load_s32(rdram, kIp + f); }
void ip_set(uint8_t* rdram, uint32_t f, int32_t v) { store_s32(rdram, kIp + f, v); }
uint32_t ip_panel(int32_t k) { return kIp + ip::panel_at(k); }

// On the game thread below its body's stack, or from the test itself (no context).
uint32_t ip_call(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args = {}) {
    // Arguments are passed in the order given in both branches. The null context is for tests that
    // use plain ToolkitMemory and start no game thread.
    if (ctx != nullptr) return zrv::test::front_end_thread_call(rdram, ctx, fn, args);
    Call c(rdram);
    for (uint32_t a : args) c.arg(a);
    return c.run(fn).v0();
}

// Whether voice 6 was asked to play the menu's move sound since the last look.
bool ip_moved(uint8_t* rdram) {
    // The word is cleared after it is read, so one request is reported once and a later call sees
    // only newer ones. The sample is identified by address: the record table's base plus the
    // record size times the move sound's index.
    const uint32_t s = load_u32(rdram, kIpVoice6Sample);
    store_u32(rdram, kIpVoice6Sample, 0);
    return s == sound_layout::kSampleRecords + sound_layout::kSampleRecordBytes * menu_sound::kMove;
}

// Puts the display list head and the top of its block memory back to their starting addresses, so
// the next draw writes from the same place instead of appending to earlier commands.
void ip_reset_list(uint8_t* rdram) {
    store_u32(rdram, display_list_words::kMainListHead, zrv::test::kMainList);
    store_u32(rdram, frame_pool::kDlBlockTop, zrv::test::kBlockTop);
}

// Rectangles drawn by one call, with their top-left corners and right edges.
std::vector<DrawnRect> ip_draw(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args) {
    // The reset has to come before the call, or rectangles from an earlier draw would be counted
    // with this one's.
    ip_reset_list(rdram);
    ip_call(rdram, ctx, fn, args);
    return zrv::test::drawn_rects(rdram);
}
bool ip_drawn_at(const std::vector<DrawnRect>& rects, int32_t x, int32_t y) {
    return std::any_of(rects.begin(), rects.end(), [&](const DrawnRect& r) { return r.x0 == x && r.y0 == y; });
}
// Also compares the right edge, for callers that must tell a rectangle of a given width from
// another with the same corner.
bool ip_drawn_with_right(const std::vector<DrawnRect>& rects, int32_t x, int32_t y, int32_t right) {
    return std::any_of(rects.begin(), rects.end(), [&](const DrawnRect& r) { return r.x0 == x && r.y0 == y && r.x1 == right; });
}

// Panel k holds the same text as `text` rendered afresh by `create` (kind 0 unless said): the same
// characters and width.
::testing::AssertionResult ip_shows(uint8_t* rdram, recomp::CpuContext* ctx, int32_t k, const std::string& text,
                                    recomp::recomp_func_t* create = panel_create_kind0) {
    zrv::test::poke_string(rdram, kIpScratchText, text.c_str());
    // A slot of the pool that none of the panels compared uses.
    const uint32_t slot = create == panel_create_kind3b ? 7u : create == panel_create ? 19u : 24u;
    // The reference panel is rebuilt by the game's own routine on each comparison, so no glyph
    // widths are written into the tests. `create` must be the routine that the page uses for panel
    // k, since the width depends on it.
    ip_call(rdram, ctx, create, {kIpScratchPanel, slot, kIpScratchText, 0u});
    const int32_t count = load_s32(rdram, ip_panel(k) + panel::kCount), width = load_s32(rdram, ip_panel(k) + panel::kWidth);
    const int32_t want_count = load_s32(rdram, kIpScratchPanel + panel::kCount);
    const int32_t want_width = load_s32(rdram, kIpScratchPanel + panel::kWidth);
    // Count and width are what is compared, not the glyphs themselves. Two texts that agree in
    // both pass as equal, so texts a test must tell apart should differ in length or width.
    if (count == want_count && width == want_width) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "panel " << k << " has " << count << " characters, " << width << " wide; \"" << text << "\" has "
                                         << want_count << ", " << want_width;
}

void ip_texts(uint8_t* rdram, std::initializer_list<uint32_t> at, const char* text) {
    for (uint32_t a : at) zrv::test::poke_string(rdram, a, text);
}

// The panel allocated and loaded as the menu controller does it, on a game thread.
void run_info_case(const std::function<void(uint8_t*, recomp::CpuContext*)>& body) {
    zrv::test::run_front_end_case([&](uint8_t* rdram, recomp::CpuContext* ctx) {
        ip_call(rdram, ctx, info_panel_alloc, {kIp});
        ip_call(rdram, ctx, info_panel_load, {kIp, 7u});
        // Gives the body a list that starts empty, whatever the allocation and the load did to it.
        ip_reset_list(rdram);
        body(rdram, ctx);
    });
}

// The build takes its page from the current screen word, not from an argument, so the word must be
// stored first. The last argument stays 0 here; the series test needs another value and makes the
// call itself.
void ip_build(uint8_t* rdram, recomp::CpuContext* ctx, int32_t screen) {
    store_s32(rdram, frontend_words::kCurrentScreenId, screen);
    ip_call(rdram, ctx, info_panel_build, {kIp, 0u});
}

}  // namespace

// One panel goes through the stages in sequence and each stage starts from the state the last one
// left, so the blocks can't be reordered or run alone.
TEST(InfoPanel, APageSlidesInToRestScrollsAndSlidesOut) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        EXPECT_EQ(ip_field(rdram, ip::kFrameLine), ip::kHiddenLine);
        EXPECT_EQ(ip_field(rdram, ip::kContentLine), ip::kHiddenLine);
        const int32_t targets[4] = {kIpRest, 150, 116, 82};
        // The table is indexed by the scroll value itself, and scrolling goes in fives, so just
        // words 0, 5, 10 and 15 are filled. Scroll 10 reads byte offset 40, which is the third
        // target, 116.
        for (uint32_t i = 0; i < 4; i++) store_s32(rdram, ip::kScrollTargets + 4 * (5 * i), targets[i]);

        // In by 3 rows a tick, the text with the frame; at rest on the update after it passed below 185.
        ip_build(rdram, ctx, 4);
        EXPECT_EQ(load_u8(rdram, kIp + ip::kInUse), 1);
        int32_t expect = ip::kHiddenLine;
        for (int tick = 0; tick < 19; tick++) {
            ip_call(rdram, ctx, info_panel_update, {kIp});
            expect -= 3;
            // The nineteenth tick reaches 184 and the motion still reads as sliding in. ASSERT
            // ends the test at the first wrong row, because each later tick would be wrong as
            // well.
            ASSERT_EQ(ip_field(rdram, ip::kFrameLine), expect) << tick;
            EXPECT_EQ(ip_field(rdram, ip::kContentLine), expect) << tick;
            EXPECT_EQ(ip_field(rdram, ip::kMotion), kInfoSlideIn) << tick;
        }
        // The twentieth update finds the frame already below 185 and changes the motion without
        // moving it, so the frame stays on 184.
        ip_call(rdram, ctx, info_panel_update, {kIp});
        EXPECT_EQ(ip_field(rdram, ip::kMotion), kInfoAtRest);
        EXPECT_EQ(ip_field(rdram, ip::kFrameLine), kIpRest);

        // Scrolling: 0, 5, 10 on a maximum of 9, then no further and no sound; the text follows one
        // row per update; the arrow that cannot be used is covered.
        ip_set(rdram, ip::kScrollMax, 9);
        // Discards any request left from before, so the first sound recorded below belongs to the
        // first scroll.
        ip_moved(rdram);
        // Each call draws the frame again and looks for the 16 wide cover over the arrow. The rows
        // are counted from the rest row, so the answer holds just while the frame is there.
        const auto down_covered = [&] {
            return ip_drawn_with_right(ip_draw(rdram, ctx, info_panel_draw_frame, {kIp}), 283, kIpRest + 25, 299);
        };
        const auto up_covered = [&] {
            return ip_drawn_with_right(ip_draw(rdram, ctx, info_panel_draw_frame, {kIp}), 283, kIpRest + 3, 299);
        };
        EXPECT_TRUE(up_covered());
        EXPECT_FALSE(down_covered());
        std::vector<int32_t> scrolls;
        std::vector<bool> sounds;
        for (int i = 0; i < 3; i++) {
            ip_call(rdram, ctx, info_panel_scroll_down, {kIp});
            scrolls.push_back(ip_field(rdram, ip::kScroll));
            // Reading the voice also clears it, so the false on the third press means that no new
            // sound was asked for, not that an old one had ended.
            sounds.push_back(ip_moved(rdram));
        }
        EXPECT_EQ(scrolls, (std::vector<int32_t>{5, 10, 10}));
        EXPECT_EQ(sounds, (std::vector<bool>{true, true, false}));
        EXPECT_TRUE(down_covered());
        EXPECT_FALSE(up_covered());
        // Scrolling changed the scroll value alone; the text line moves in the update, here from
        // 184 to 183.
        ip_call(rdram, ctx, info_panel_update, {kIp});
        EXPECT_EQ(ip_field(rdram, ip::kContentLine), kIpRest - 1);
        // From 183 to 116 there are 67 rows left. The other 13 updates show that the text stops on
        // its target and does not run past it.
        for (int i = 0; i < 80; i++) ip_call(rdram, ctx, info_panel_update, {kIp});
        EXPECT_EQ(ip_field(rdram, ip::kContentLine), 116);
        EXPECT_EQ(ip_field(rdram, ip::kFrameLine), kIpRest);

        // Building at rest keeps the frame, hangs the text from it again and scrolls back to 0.
        ip_build(rdram, ctx, 4);
        EXPECT_EQ(ip_field(rdram, ip::kFrameLine), kIpRest);
        EXPECT_EQ(ip_field(rdram, ip::kContentLine), kIpRest);
        EXPECT_EQ(ip_field(rdram, ip::kScroll), 0);
        // One more update shows that the rebuild did not start another slide.
        ip_call(rdram, ctx, info_panel_update, {kIp});
        EXPECT_EQ(ip_field(rdram, ip::kMotion), kInfoAtRest);
        EXPECT_EQ(ip_field(rdram, ip::kFrameLine), kIpRest);

        // Out again until the frame is at or below row 240.
        ip_call(rdram, ctx, info_panel_set_state, {kIp, static_cast<uint32_t>(kInfoSlideOut)});
        int ticks = 0;
        // The limit of 100 ends the loop if the motion never changes, and the count below then
        // fails instead of the test hanging.
        while (ip_field(rdram, ip::kMotion) == kInfoSlideOut && ticks < 100) {
            ip_call(rdram, ctx, info_panel_update, {kIp});
            ticks++;
        }
        // Nineteen ticks of 3 rows take the frame from 184 to 241, and the twentieth finds it past
        // the limit and ends the motion, as on the way in.
        EXPECT_EQ(ticks, 20);
        EXPECT_EQ(ip_field(rdram, ip::kFrameLine), ip::kHiddenLine);
        EXPECT_EQ(ip_field(rdram, ip::kContentLine), ip::kHiddenLine);

        // A screen without a page lets go of the panel: motion requests are ignored until a build.
        ip_build(rdram, ctx, 12);
        EXPECT_EQ(load_u8(rdram, kIp + ip::kInUse), 0);
        // The request is for a slide in, yet the motion must still read as at rest afterwards,
        // because the build for screen 12 cleared the in-use flag.
        ip_call(rdram, ctx, info_panel_set_state, {kIp, static_cast<uint32_t>(kInfoSlideIn)});
        EXPECT_EQ(ip_field(rdram, ip::kMotion), kInfoAtRest);
        EXPECT_TRUE(ip_draw(rdram, ctx, info_panel_draw, {kIp}).empty());
    });
}

TEST(InfoPanel, TheWindowIsCutAtTheLastFrameLine) {
    zrv::test::ToolkitMemory mem;
    uint8_t* rdram = mem.rdram();
    struct Case {
        // In layout rows, so the window's top in framebuffer lines is twice this.
        int32_t frame;
        int32_t bottom;  // framebuffer line where the window ends
    };
    // Scissor rows are framebuffer lines, two per layout row; hidden (241) the window has no height.
    for (const Case& c : {Case{184, 442}, Case{203, 480}, Case{204, 480}, Case{238, 480}, Case{241, 482}}) {
        ip_set(rdram, ip::kFrameLine, c.frame);
        ip_reset_list(rdram);
        ip_call(rdram, nullptr, info_panel_draw_frame, {kIp});
        // Read after the draw, which stores the address of its scissor block here. The scissor
        // command is the pair of words at offset 8 of that block.
        const uint32_t block = load_u32(rdram, display_list_words::kScissorBlock);
        const uint32_t w0 = load_u32(rdram, block + 8), w1 = load_u32(rdram, block + 12);
        // 0xED is the display processor's set scissor command. Its first word holds the upper left
        // corner and its second the lower right, x in bits 12 to 23 and y in bits 0 to 11, in
        // quarter pixels; hence the divisions by 4.
        EXPECT_EQ(w0 >> 24, 0xEDu);
        EXPECT_EQ((w0 >> 12 & 0xFFF) / 4, 105u) << c.frame;
        EXPECT_EQ((w0 & 0xFFF) / 4, static_cast<uint32_t>(2 * c.frame)) << c.frame;
        EXPECT_EQ((w1 >> 12 & 0xFFF) / 4, 297u) << c.frame;
        // The window is 74 lines high unless cut. Frame 184 gives 368 + 74 = 442 and frame 203
        // gives 406 + 74 = 480, which just fits; frame 204 would give 482 and is cut to 480.
        // Hidden at 241 the top is 482, already past 480, and the bottom equals it.
        EXPECT_EQ((w1 & 0xFFF) / 4, static_cast<uint32_t>(c.bottom)) << c.frame;
    }
}

TEST(FormatThousands, SeparatesThousandsAndMillionsOnly) {
    zrv::test::ToolkitMemory mem;
    uint8_t* rdram = mem.rdram();
    // At most two separators are inserted, counted from the right, so ten digits keep a leading
    // group of four: 1234,567,890. Three digits or fewer, and the empty string, stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"7", "7"},               {"123", "123"},
        {"1234", "1,234"},  {"123456", "123,456"},     {"1234567", "1,234,567"},
        {"12345678", "12,345,678"}, {"1234567890", "1234,567,890"},
    };
    for (const auto& [in, out] : cases) {
        zrv::test::poke_string(rdram, zrv::test::kText, in);
        // The text is changed in place, so its buffer needs room for up to two more characters
        // than the number has.
        ip_call(rdram, nullptr, format_thousands, {zrv::test::kText});
        EXPECT_EQ(zrv::test::peek_string(rdram, zrv::test::kText), out) << in;
    }
}

// ---- Pages ----

namespace {

// Fixed addresses from which the car page takes its texts and formats. The test writes its own
// short strings there before it builds the page.
constexpr uint32_t kIpCarText = 0x800A158C;
constexpr uint32_t kIpLevelFormat = 0x800A159C;
constexpr uint32_t kIpRankFormat = 0x800A15A4;
constexpr uint32_t kIpTeam10Text = 0x800A15AC;
constexpr uint32_t kIpTeam3Text = 0x800A15B4;

// Specs are an array indexed by car id, so the id must not be negative: the cast would turn it
// into a huge offset.
void ip_set_car_spec(uint8_t* rdram, int32_t id, uint32_t field, int32_t v) {
    store_s32(rdram, game_tables::kCarSpecs + car_spec::kBytes * static_cast<uint32_t>(id) + field, v);
}

}  // namespace

TEST(InfoPages, TheCarPageShowsALockLineOnlyForALockedCar) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        ip_texts(rdram, {kIpCarText, 0x800A15BC, 0x800A15C8}, "A");
        // The formats and the two team texts give lines of different lengths, because ip_shows
        // compares counts and widths: A5 has two characters, AA6 three, BBBB four and ABABA five.
        zrv::test::poke_string(rdram, kIpLevelFormat, "AA%d");
        zrv::test::poke_string(rdram, kIpRankFormat, "A%d");
        zrv::test::poke_string(rdram, kIpTeam10Text, "ABABA");
        zrv::test::poke_string(rdram, kIpTeam3Text, "BBBB");
        constexpr int32_t kCarId = 3;
        ip_set_car_spec(rdram, kCarId, car_spec::kUnlockRank, 5);
        const uint32_t car = ca::career_car_addr(kCareerState, kCarId);
        // The id in the career record ties this car to the spec filled above, where its unlock
        // rank is 5.
        store_s32(rdram, car + career_car::kCarId, kCarId);
        store_u32(rdram, menu_words::kCurrentCar, car);
        // No update runs in this test, so the frame is put on its rest row by hand. The build
        // hangs the text from it, and the rectangles can be looked for at fixed distances from
        // 184.
        ip_set(rdram, ip::kFrameLine, kIpRest);

        // Unlocked: panels 0 and 24 keep what they held and are not drawn.
        store_u8(rdram, car + career_car::kUnlocked, 1);
        store_u32(rdram, menu_words::kCurrentTeam, ca::career_team_addr(kCareerState, 5));
        // 77 is a marker that none of the texts here would give as a count. It survives only if
        // the build leaves these two panels alone.
        for (int32_t k : {0, 24}) store_s32(rdram, ip_panel(k) + panel::kCount, 77);
        ip_build(rdram, ctx, 7);
        EXPECT_EQ(ip_field(rdram, ip::kScrollMax), 9);
        EXPECT_EQ(ip_field(rdram, ip::kLineCount), 25);
        for (int32_t k : {0, 24}) EXPECT_EQ(load_s32(rdram, ip_panel(k) + panel::kCount), 77) << k;
        auto rects = ip_draw(rdram, ctx, info_panel_draw, {kIp});
        EXPECT_FALSE(ip_drawn_at(rects, 110, kIpRest + 2));
        EXPECT_FALSE(ip_drawn_at(rects, 170, kIpRest + 2));
        EXPECT_TRUE(ip_drawn_at(rects, 124, kIpRest + 9));  // panel 1

        // Locked: the notice and the lock line, whose text depends on the team.
        store_u8(rdram, car + career_car::kUnlocked, 0);
        ip_build(rdram, ctx, 7);
        EXPECT_TRUE(ip_shows(rdram, ctx, 0, "A"));
        rects = ip_draw(rdram, ctx, info_panel_draw, {kIp});
        EXPECT_TRUE(ip_drawn_at(rects, 110, kIpRest + 2));
        EXPECT_TRUE(ip_drawn_at(rects, 170, kIpRest + 2));

        struct Case {
            // `team` is the one shown in the menu and `current_team` the one the career is played
            // with; `level` belongs to the latter.
            int32_t team, current_team, level;
            uint8_t team4_flag, team3_state;
            int32_t kind;
            const char* line;
        };
        const Case cases[] = {
            {5, 0, 2, 0, 0, 0, "A5"},      // another team: the car's rank
            {5, 5, 2, 0, 0, 0, "AA6"},     // the player's team past its first level: one rank more
            {5, 5, 1, 0, 0, 0, "A5"},
            {10, 0, 1, 1, 0, 0, "ABABA"},  // team 10 once its flag is set
            {10, 0, 1, 0, 0, 0, "A5"},
            {3, 0, 1, 0, 2, 2, "BBBB"},    // team 3: acknowledged, or untouched with a car of kind 0 or 1
            {3, 0, 1, 0, 0, 1, "BBBB"},
            {3, 0, 1, 0, 0, 2, "A5"},
            {3, 0, 1, 0, 1, 0, "A5"},
        };
        for (const Case& c : cases) {
            // Each case writes every input again, so nothing is carried over from the case before
            // it.
            store_u32(rdram, menu_words::kCurrentTeam, ca::career_team_addr(kCareerState, c.team));
            store_s32(rdram, kCareerState + career::kCurrentTeam, c.current_team);
            // The level goes into the record of the career's current team. With team 5 in both
            // places and level 2, the line takes the level format and rank 5 + 1, giving AA6; at
            // level 1 it falls back to the rank format and A5.
            store_s32(rdram, ca::career_team_addr(kCareerState, c.current_team) + career_team::kLevel, c.level);
            // Despite its name, this flag decides the line for team 10 in the cases above.
            store_u8(rdram, kCareerState + career::kTeam4Flag, c.team4_flag);
            // State 2 gives the fixed text even for kind 2, and state 0 does so for kind 1 but not
            // for kind 2. State 1 gives the rank line even for kind 0.
            store_u8(rdram, kCareerState + career::kTeam3State, c.team3_state);
            ip_set_car_spec(rdram, kCarId, car_spec::kKind, c.kind);
            ip_build(rdram, ctx, 7);
            EXPECT_TRUE(ip_shows(rdram, ctx, 24, c.line)) << "team " << c.team;
        }
    });
}

namespace {

constexpr uint32_t kIpRankThresholds = game_tables::kRankThresholds;

// Rank thresholds 1,000, 2,000 ... 31,000 and the profile's texts.
void ip_seed_profile(uint8_t* rdram, int32_t points, uint8_t loaded) {
    for (uint32_t i = 0; i < 31; i++) store_s32(rdram, kIpRankThresholds + 4 * i, static_cast<int32_t>(1000 * (i + 1)));
    store_s32(rdram, kCareerState + career_profile::kPoints, points);
    store_u8(rdram, kCareerState + career::kLoaded, loaded);
    ip_texts(rdram, {0x800A14F4, 0x800A1500, 0x800A150C, 0x800A1518}, "A");
    ip_texts(rdram, {0x800A1520, 0x800A1524, 0x800A152C, 0x800A1530}, "%d");
    // The two fixed texts that panels 7 and 8 show at rank one, where there is no next threshold
    // to count towards.
    zrv::test::poke_string(rdram, 0x800A1528, "AAA");
    zrv::test::poke_string(rdram, 0x800A1534, "BBB");
    // Nothing slides in these tests, so the frame is placed on the row from which the draw checks
    // count.
    ip_set(rdram, ip::kFrameLine, kIpRest);
}

}  // namespace

TEST(InfoPages, AProfileWithoutALoadedCareerShowsOnlyItsUpperBlockAndCannotScroll) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        // The same memory serves both rounds, with the unloaded one first, so its checks can't be
        // met by something a loaded build left behind.
        for (uint8_t loaded : {0, 1}) {
            ip_seed_profile(rdram, 12345, loaded);
            ip_build(rdram, ctx, 17);
            EXPECT_EQ(ip_field(rdram, ip::kScrollMax), loaded ? 10 : 0);
            ip_call(rdram, ctx, info_panel_scroll_down, {kIp});
            // With a maximum of 0 even the first step is refused, while a maximum of 10 lets it go
            // to 5. The build at the top of each round sets the scroll back to 0.
            EXPECT_EQ(ip_field(rdram, ip::kScroll), loaded ? 5 : 0);
            // The rows below are counted from this line. The update that would move it after the
            // scroll does not run here, so the loaded round can be compared with the unloaded one
            // at the same rows.
            ip_set(rdram, ip::kContentLine, kIpRest);
            const auto rects = ip_draw(rdram, ctx, info_panel_draw, {kIp});
            EXPECT_TRUE(ip_drawn_at(rects, 245, kIpRest + 2)) << "icon";
            EXPECT_TRUE(ip_drawn_at(rects, 110, kIpRest + 15)) << "panel 0";
            EXPECT_EQ(ip_drawn_at(rects, 110, kIpRest + 3), loaded == 1) << "team name";
            EXPECT_EQ(ip_drawn_at(rects, 209, kIpRest + 2), loaded == 1) << "team picture";
            EXPECT_EQ(ip_drawn_at(rects, 105, kIpRest + 2), loaded == 1) << "gradient";
            EXPECT_EQ(ip_drawn_at(rects, 110, kIpRest + 72), loaded == 1) << "first place icon";
        }
    });
}

TEST(InfoPages, AtRankOneTheProfileShowsTheFixedTextsInsteadOfNumbers) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        // 12,345 points: rank 19, the next rank at 13,000.
        ip_seed_profile(rdram, 12345, 1);
        ip_build(rdram, ctx, 17);
        EXPECT_TRUE(ip_shows(rdram, ctx, 6, "12,345"));
        EXPECT_TRUE(ip_shows(rdram, ctx, 7, "13,000"));
        // The points still missing: 13,000 - 12,345 = 655.
        EXPECT_TRUE(ip_shows(rdram, ctx, 8, "655"));
        // The column is as wide as panel 7 while that shows a threshold. At rank one, where panel
        // 7 holds the fixed text, it takes the width of panel 6 instead.
        EXPECT_EQ(ip_field(rdram, ip::kColumn), load_s32(rdram, ip_panel(7) + panel::kWidth));

        // Far above the last threshold of 31,000, so no next rank is left.
        ip_seed_profile(rdram, 1234567, 1);
        ip_build(rdram, ctx, 17);
        EXPECT_TRUE(ip_shows(rdram, ctx, 6, "1,234,567"));
        EXPECT_TRUE(ip_shows(rdram, ctx, 7, "AAA"));
        EXPECT_TRUE(ip_shows(rdram, ctx, 8, "BBB"));
        EXPECT_EQ(ip_field(rdram, ip::kColumn), load_s32(rdram, ip_panel(6) + panel::kWidth));
    });
}

TEST(InfoPages, OnTheResultPageOnlyThePlayersRowIsOrangeAndNamesThePlayer) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        // Place and name with nothing between them, so the player's row in the standings reads
        // 3ZED.
        for (uint32_t f : {0x800A1698u, 0x800A16A0u, 0x800A16BCu, 0x800A16C4u}) zrv::test::poke_string(rdram, f, "%d%s");
        ip_texts(rdram, {0x800A16A8, 0x800A16CC}, "%d");
        zrv::test::poke_string(rdram, kCareerState + career_profile::kName, "ZED");
        // Slot s holds car 10 + s with 100 - s points; the standings run slot 0 to 7, the grid 7 to 0.
        for (int32_t s = 0; s < 8; s++) {
            // The car id is the first word of a slot, hence no field offset.
            store_s32(rdram, ca::career_slot_addr(kCareerState, s), 10 + s);
            store_s32(rdram, ca::career_slot_addr(kCareerState, s) + career::kSlotPoints, 100 - s);
            store_s32(rdram, ca::career_order_addr(kCareerState, career::kStandings, s), s);
            store_s32(rdram, ca::career_order_addr(kCareerState, career::kGridOrder, s), 7 - s);
            store_s32(rdram, ca::career_car_addr(kCareerState, 10 + s) + career_car::kCarId, 10 + s);
            // Car 10 + s drives for team s, so the name expected in a row that isn't the player's
            // follows from its slot number.
            ip_set_car_spec(rdram, 10 + s, car_spec::kTeam, s);
        }
        // The chosen car is stored as the address of its career record, not as an id.
        store_u32(rdram, kCareerState + career::kChosenCar, ca::career_car_addr(kCareerState, 12));
        const uint32_t series = ca::career_series_addr(kCareerState, 0);
        const uint32_t course = ca::career_course_addr(kCareerState, 0);
        // The page gets to the course through the series: current series 0, its course array, then
        // race 0. The done flag of that course selects which of the two orders is listed.
        store_u32(rdram, series + career_series::kCourses, course);
        store_s32(rdram, series + career_series::kCurrentRace, 0);
        store_s32(rdram, kCareerState + career::kCurrentSeries, 0);

        struct Case {
            uint8_t done;
            int32_t player_row;  // car 12 is in slot 2: third in the standings, sixth on the grid
        };
        for (const Case& c : {Case{0, 2}, Case{1, 5}}) {
            store_u8(rdram, course + career_course::kDone, c.done);
            ip_build(rdram, ctx, 23);
            EXPECT_EQ(ip_field(rdram, ip::kScrollMax), 15);
            for (int32_t row = 0; row < 8; row++) {
                const bool player = row == c.player_row;
                // The page has three columns of eight panels, starting at 1, 9 and 17. Row 2 is
                // panels 3, 11 and 19.
                for (int32_t k : {1 + row, 9 + row, 17 + row}) {
                    const uint32_t colour = ip_panel(k) + panel::kSprite + sprite::kColor;
                    const bool orange = load_u8(rdram, colour) == 255 && load_u8(rdram, colour + 1) == 156 && load_u8(rdram, colour + 2) == 25;
                    // The points column keeps its colour even in the player's row, so just two of
                    // the three panels turn orange.
                    EXPECT_EQ(orange, player && k != 17 + row) << "done " << int(c.done) << " panel " << k;
                }
                // Undoes the reversed grid: with the course done, row 5 is slot 2, which is car 12
                // with 98 points, so the row reads 6ZED and 98.
                const int32_t slot = c.done ? 7 - row : row;
                const std::string name = player ? "ZED" : zrv::test::team_name(slot);
                EXPECT_TRUE(ip_shows(rdram, ctx, 1 + row, std::to_string(row + 1) + name)) << "done " << int(c.done);
                EXPECT_TRUE(ip_shows(rdram, ctx, 17 + row, std::to_string(100 - slot))) << "done " << int(c.done);
            }
        }
    });
}

TEST(InfoPages, EveryScreenWithAPageBuildsDrawsAndRestoresTheFullScissor) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        const std::vector<int32_t> pages = {4,  7,  8,  9,  11, 16, 17, 18, 19, 20, 21, 22, 23,
                                            25, 26, 27, 28, 29, 31, 33, 34, 36, 37, 38, 40, 41, 42};
        // These words hold addresses, so they are pointed at the first records before any page
        // that reads a car, a team or a course is built.
        store_u32(rdram, menu_words::kCurrentTeam, ca::career_team_addr(kCareerState, 0));
        store_u32(rdram, menu_words::kCurrentCar, ca::career_car_addr(kCareerState, 0));
        store_u32(rdram, ca::career_series_addr(kCareerState, 0) + career_series::kCourses, ca::career_course_addr(kCareerState, 0));
        for (int32_t screen = 0; screen <= 45; screen++) {
            const bool page = std::find(pages.begin(), pages.end(), screen) != pages.end();
            // A build with a page starts the slide in, so the motion is put back first. The check
            // below then shows what this build did and not the one before.
            ip_set(rdram, ip::kMotion, kInfoAtRest);
            ip_build(rdram, ctx, screen);
            EXPECT_EQ(load_u8(rdram, kIp + ip::kInUse), page ? 1 : 0) << screen;
            EXPECT_EQ(ip_field(rdram, ip::kMotion), page ? kInfoSlideIn : kInfoAtRest) << screen;
            // No update runs, so the frame is still on its hidden row. A page emits its rectangles
            // even there, which makes an empty list the sign of a screen without one.
            const auto rects = ip_draw(rdram, ctx, info_panel_draw, {kIp});
            EXPECT_EQ(rects.empty(), !page) << screen;
            // Without a page nothing is drawn, and the scissor word may still point at the block
            // of an earlier screen.
            if (!page) continue;
            const uint32_t block = load_u32(rdram, display_list_words::kScissorBlock);
            // The last scissor set by the draw must be the whole screen, from 0, 0 to 320, 480 in
            // quarter pixels. If the panel's window were left in force, it would clip whatever is
            // drawn next.
            EXPECT_EQ(load_u32(rdram, block + 8), 0xED000000u) << screen;
            EXPECT_EQ(load_u32(rdram, block + 12), (320u * 4) << 12 | 480u * 4) << screen;
        }
    });
}

// Kind 3's second pool with a buffer behind each slot, and digits and the time's marks in its font.
void ip_wide_digits(uint8_t* rdram) {
    for (uint32_t slot = 0; slot < 8; slot++) {
        // Buffers lie 0x800 bytes apart, so slot 7 gets 0x80793800. That last slot is the one
        // ip_shows uses for its reference panel.
        store_u32(rdram, fonts::kKind3WidePoolTable + 4 * slot, 0x80790000u + 0x800 * slot);
    }
    store_u32(rdram, fonts::kKind3WidePoolSize, 8);
    zrv::test::poke_string(rdram, fonts::kKind3Chars, "0123456789-.AB");
}

TEST(InfoPages, CourseRecordsShowMinutesAndSecondsAndTheTopSpeedInTheChosenUnits) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        ip_wide_digits(rdram);
        // Course 7 of the career refers to definition 5. The two numbers differ, so using one in
        // place of the other would miss the records written below.
        constexpr uint32_t kCourseIndex = 5;
        const uint32_t def = game_tables::kCourseDefs + course_def::kBytes * kCourseIndex;
        store_s32(rdram, ca::career_course_addr(kCareerState, 7) + career_course::kCourseIndex, kCourseIndex);
        store_s32(rdram, kCareerState + career::kSelectedCourse, 7);
        // 83.25 seconds are one minute and 23.25, shown as 1-23.25, and 59.5 stays below a minute
        // as 0-59.50. Both values are exact in binary, so rounding can't change the digits.
        recomp::store_f32(rdram, def + course_def::kBestLap, 83.25f);
        recomp::store_f32(rdram, def + course_def::kBestTime, 59.5f);
        recomp::store_f32(rdram, def + course_def::kTopRecord, 100.0f);
        for (uint32_t f : {0x800A1454u, 0x800A1470u}) zrv::test::poke_string(rdram, f, "%d-%.2f");
        ip_texts(rdram, {0x800A1488, 0x800A1494}, "%.1f");
        zrv::test::poke_string(rdram, 0x800A1490, "AB");
        zrv::test::poke_string(rdram, 0x800A149C, "BA");
        // The multipliers for the two units, set to round values: a record of 100 becomes 150.0 in
        // the first units and 200.0 in the others.
        recomp::store_f32(rdram, 0x800A18A8, 1.5f);
        recomp::store_f32(rdram, 0x800A18AC, 2.0f);
        ip_set(rdram, ip::kFrameLine, kIpRest);

        struct Case {
            uint8_t units;
            const char* speed;
            const char* unit;
        };
        for (const Case& c : {Case{game_options::kFirstUnits, "150.0", "AB"}, Case{0, "200.0", "BA"}}) {
            store_u8(rdram, game_options::kAddress + game_options::kUnitsOption, c.units);
            ip_build(rdram, ctx, 11);
            EXPECT_EQ(ip_field(rdram, ip::kScrollMax), 6);
            EXPECT_EQ(ip_field(rdram, ip::kLineCount), 10);
            // The numbers are compared through panel_create_kind3b and the unit through
            // panel_create, because a reference made by the wrong routine could have another
            // width.
            EXPECT_TRUE(ip_shows(rdram, ctx, 2, "1-23.25", panel_create_kind3b));
            EXPECT_TRUE(ip_shows(rdram, ctx, 5, "0-59.50", panel_create_kind3b));
            EXPECT_TRUE(ip_shows(rdram, ctx, 8, c.speed, panel_create_kind3b));
            EXPECT_TRUE(ip_shows(rdram, ctx, 9, c.unit, panel_create));
            // The unit follows the speed, however wide that is.
            const auto rects = ip_draw(rdram, ctx, info_panel_draw, {kIp});
            EXPECT_TRUE(ip_drawn_at(rects, 162 + load_s32(rdram, ip_panel(8) + panel::kWidth), kIpRest + 95)) << c.unit;
        }
    });
}

TEST(InfoPages, SeriesPrizesAndAwardsCarryThousandsSeparators) {
    run_info_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::poke_string(rdram, 0x800A1678, "%d");
        // The prize goes in as a string, since it already carries its separators when it is put
        // behind the place: 1 and 50,000 give 1.50,000.
        zrv::test::poke_string(rdram, 0x800A167C, "%d.%s");
        ip_texts(rdram, {0x800A1684, 0x800A1688}, "%d");
        // Series 2 of the first set: prize base 1,000 times the place factors 50 ... 1.
        const int32_t factors[8] = {50, 40, 30, 20, 10, 5, 2, 1};
        for (uint32_t k = 0; k < 8; k++) store_s32(rdram, game_tables::kPrizeFactors + 4 * k, factors[k]);
        const uint32_t series = ca::career_series_addr(kCareerState, 2);
        // The id picks the row of the award table that is filled below, so both use 2.
        store_s32(rdram, series + career_series::kId, 2);
        store_s32(rdram, series + career_series::kPrizeBase, 1000);
        // The four awards differ in their last digit, from 2,500,000 to 2,500,003, and need both
        // separators.
        for (uint32_t k = 0; k < 4; k++) store_s32(rdram, game_tables::kSeriesAwards + game_tables::kSeriesAwardBytes * 2 + 4 * k, 2500000 + static_cast<int32_t>(k));
        store_s32(rdram, frontend_words::kCurrentScreenId, 21);
        // The second argument chooses series 2. ip_build passes 0 there, so the screen word is
        // stored by hand and the build is called directly.
        ip_call(rdram, ctx, info_panel_build, {kIp, 2u});
        EXPECT_EQ(ip_field(rdram, ip::kLineCount), 18);
        const char* prizes[8] = {"1.50,000", "2.40,000", "3.30,000", "4.20,000", "5.10,000", "6.5,000", "7.2,000", "8.1,000"};
        // Prizes fill panels 5 to 12 in order of place; the last is 1,000 times 1, the smallest
        // amount that still needs a separator.
        for (int32_t k = 0; k < 8; k++) EXPECT_TRUE(ip_shows(rdram, ctx, 5 + k, prizes[k])) << k;
        EXPECT_TRUE(ip_shows(rdram, ctx, 13, "2,500,000"));
        EXPECT_TRUE(ip_shows(rdram, ctx, 16, "2,500,003"));
    });
}
