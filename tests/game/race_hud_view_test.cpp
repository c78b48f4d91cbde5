// draw_race_hud over one view: what it draws and where, read back from the main list as texture
// rectangles (quarter pixels) named by texture and by the s coordinate of their cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/race/car_record.h"
#include "game/render/view_records.h"
#include "tests/game/race_hud_view_fixture.h"

using namespace zrv::game;
using zrv::test::HudDrawn;
using zrv::test::HudView;
using zrv::test::string_s;
namespace ht = zrv::game::hud_texture;
namespace hw = zrv::game::hud_words;
namespace hgt = zrv::game::hud_glyph_table;

namespace {

constexpr uint32_t kHudCar = HudView::kCar;
constexpr int32_t kLarge = ht::kLargeDigits, kSmall = ht::kSmallDigits;

// Strip cells are 15 units apart and start one unit in, so digit 7 is at 106. Indices past 9 are
// gear symbols: 10 and 11 in the tests below.
int32_t large_s(int32_t d) { return 15 * d + 1; }
int32_t small_s(int32_t d) { return 9 * d + 1; }

// The time readouts drawn, each as its seven digits from hundredths up (separator A starts each).
std::vector<std::vector<int32_t>> time_readouts(HudView& k) {
    std::vector<std::vector<int32_t>> out;
    const std::vector<HudDrawn> all = k.drawn();
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i].rect.s != string_s(hgt::kTimeSeparatorA)) continue;
        std::vector<int32_t> digits;
        // The separator and the rectangle after it are skipped, then seven digits follow, i + 2 to
        // i + 8. The bound on all.size() cuts a readout short at the end of the list instead of
        // reading past it.
        for (size_t j = i + 2; j < i + 9 && j < all.size(); j++) digits.push_back(all[j].rect.s - zrv::test::kTimeDigitS);
        out.push_back(digits);
    }
    return out;
}

// The seconds digit of every readout whose seconds are not 0 (the lap times of these tests).
std::vector<int32_t> listed_laps(HudView& k) {
    std::vector<int32_t> out;
    for (const auto& digits : time_readouts(k)) {
        // Index 2 is the seconds digit, after the two below it. Readouts at zero drop out this
        // way, but so does a lap of 10 s, whose seconds digit is 0; the expected lists allow for
        // that.
        if (digits.size() == 7 && digits[2] != 0) out.push_back(digits[2]);
    }
    return out;
}

}  // namespace

TEST(RaceHud, InsetViewsAndOtherStatesGetNothingAndOthersAlwaysTheClosingState) {
    HudView k;
    k.set(k.view(0) + view::kOwnFlip, 1);
    k.draw();
    EXPECT_TRUE(k.main_list().empty());
    // Put back first, so that the state function is the only reason left for an empty list.
    k.set(k.view(0) + view::kOwnFlip, 0);
    k.set(kGameStateFn, 0x8000C000u);
    k.draw();
    EXPECT_TRUE(k.main_list().empty());

    k.set(kGameStateFn, hw::kRaceLoopState);
    k.set(k.view(0) + view::kInCarFlag, 0);  // HUD mode 0: no dial, no map, no panel
    k.draw();
    EXPECT_EQ(k.main_list(), (std::vector<zrv::test::HudCmd>{{0x0E000000u, hw::kEndBlock & 0xFFFFFF}}));
}

TEST(RaceHud, SpeedDigitsAndGearSymbols) {
    struct Case {
        int32_t style;
        float speed;
        int32_t gear, word_2f0;
        int32_t strip;
        std::vector<int32_t> s;  // the strip's cells: three speed digits from the units up, then the gear
    };
    // Gears 0 and 3 show cells 1 and 4, one past the gear. A gear of -1 shows 11, and with
    // word_2f0 set a gear of 0 or -1 shows 10, while gear 3 is not affected. A speed of 1234 keeps
    // its three lowest digits, 234.
    const Case cases[] = {
        {1, 7.0f, 3, 0, kLarge, {large_s(7), large_s(0), large_s(0), large_s(4)}},
        {1, 1234.0f, -1, 0, kLarge, {large_s(4), large_s(3), large_s(2), large_s(11)}},
        {1, 0.0f, 0, 0, kLarge, {large_s(0), large_s(0), large_s(0), large_s(1)}},
        {1, 0.0f, -1, 1, kLarge, {large_s(0), large_s(0), large_s(0), large_s(10)}},
        {1, 0.0f, 0, 1, kLarge, {large_s(0), large_s(0), large_s(0), large_s(10)}},
        {1, 0.0f, 3, 1, kLarge, {large_s(0), large_s(0), large_s(0), large_s(4)}},
        {-1, 7.0f, 3, 0, kSmall, {small_s(7), small_s(0), small_s(0), small_s(4)}},
        {-1, 1234.0f, -1, 0, kSmall, {small_s(4), small_s(3), small_s(2), small_s(11)}},
    };
    for (const Case& c : cases) {
        HudView k;
        // The style is the placement record's first word, so it is written at the record's
        // address; the rest of the placement stays as the constructor left it. Style 1 uses the
        // large strip and -1 the small one.
        k.set_s(k.view(0) + view::kHudPlacement, c.style);
        k.set_f(kHudCar + car_record::kSpeed, c.speed);
        k.set_s(kHudCar + hud_car::kGear, c.gear);
        k.set_s(kHudCar + car_record::kDisplayFlag, c.word_2f0);
        k.draw();
        EXPECT_EQ(k.s_of(c.strip), c.s) << c.style << " " << c.speed << " " << c.gear;
    }
}

TEST(RaceHud, WrongWaySignBlinksAfterItsDelayAndResetsOnFacingForward) {
    HudView k;
    k.set(k.view(0) + view::kInCarFlag, 0);
    k.set(kHudCar + car_record::kPathNode, HudView::kTrackCell);
    k.set_f(HudView::kTrackCell + 0x28 + 24, 1.0f);  // entry 0 at the origin, entry 1 along +x
    k.set_f(kHudCar + car_record::kForward, -1.0f);
    std::vector<int32_t> shown;
    for (uint32_t n = 0; n < 100; n++) {
        k.new_frame();
        // The view's timer keeps the counter value at which the wrong way began. Counting from
        // 1000 makes that differ from 0, the value left in the timer by a car facing forward.
        k.set(hw::kRaceFrameCounter, 1000 + n);
        k.draw();
        const std::vector<HudDrawn> sign = k.drawn_with(ht::kWrongWay);
        if (!sign.empty()) shown.push_back(static_cast<int32_t>(n));
        if (n == 40) {
            ASSERT_EQ(sign.size(), 1u);
            EXPECT_EQ(sign[0].rect.x0, (160 - 8) * 4);
            EXPECT_EQ(sign[0].rect.y0, 60 * 4);
        }
    }
    std::vector<int32_t> want;
    for (int32_t n = 40; n < 100; n++) {
        // A delay of 40 frames, then a blink of 24 frames shown and 8 hidden: on for 40 to 63 and
        // 72 to 95, off for 64 to 71 and again from 96.
        if (n < 64 || (n >= 72 && n < 96)) want.push_back(n);
    }
    EXPECT_EQ(shown, want);

    k.set_f(kHudCar + car_record::kForward, 1.0f);
    k.draw();
    EXPECT_EQ(k.word(k.view(0) + view::kWrongWayTimer), 0u);
    k.set_f(kHudCar + car_record::kForward, -1.0f);
    // The second wrong way must start the delay anew at 5000, not resume from 1000.
    k.set(hw::kRaceFrameCounter, 5000);
    k.draw();
    EXPECT_EQ(k.word(k.view(0) + view::kWrongWayTimer), 5000u);
}

TEST(RaceHud, NeedleEasesTowardTheRevsAndAPauseFreezesIt) {
    HudView k;
    const uint32_t stored = k.view(0) + view::kHudPlacement + hud_placement::kNeedle;
    k.set_f(hw::kDialBase, 1.0f);
    // The target is base - slope * revs, here 1 - 0.8 = 0.2. It is spelled out in floats, in this
    // order, so that the exact comparison below can hold.
    const float at_800 = 1.0f - 0.001f * (1.0f * 800.0f);
    // Revs count by magnitude and not below 800: 0, 300 and -300 are raised to 800, and -800
    // counts as 800.
    for (float revs : {0.0f, 300.0f, -300.0f, -800.0f}) {
        // From -1 the needle reaches its target in a single draw, though the rise step is only
        // 0.125, so each pass needs this reset.
        k.set_f(stored, -1.0f);
        k.set_f(kHudCar + car_record::kEngineSpeed, revs);
        k.draw();
        EXPECT_EQ(k.f32(stored), at_800) << revs;
    }
    k.set_f(kHudCar + car_record::kEngineSpeed, 1000.0f);  // target 0
    k.set_f(stored, 1.0f);
    k.set(hw::kRacePaused, 1);
    k.draw();
    EXPECT_EQ(k.f32(stored), 1.0f);
    k.set(hw::kRacePaused, 0);
    k.draw();
    EXPECT_EQ(k.f32(stored), 0.75f);
    // A full rise step would give 0.075, past the target of 0.
    k.set_f(stored, -0.05f);
    k.draw();
    EXPECT_EQ(k.f32(stored), 0.0f) << "a rise stops at the target";
}

TEST(RaceHud, TargetSpeedReadoutStartsRightOfTheCentreByItsDigits) {
    struct Case {
        float target;
        std::vector<int32_t> x;  // HUD units of the digits, right to left
    };
    // The digits are 12 units apart and the group is centred on 160, so with n digits the
    // rightmost starts at 148 + 6n: 154, 160 and 166. Targets 0 and 200 draw nothing.
    const Case cases[] = {{5.0f, {154}}, {45.0f, {160, 148}}, {120.0f, {166, 154, 142}}, {0.0f, {}}, {200.0f, {}}};
    for (const Case& c : cases) {
        HudView k;
        // HUD mode 0 removes the dial, whose speed digits come from the same strip and would mix
        // with the readout.
        k.set(k.view(0) + view::kInCarFlag, 0);
        k.set_s(hw::kGameMode, 7);
        k.set_f(kHudCar + hud_car::kTargetSpeed, c.target);
        k.draw();
        std::vector<int32_t> x;
        for (const HudDrawn& d : k.drawn_with(kLarge)) x.push_back(d.rect.x0 / 4);
        EXPECT_EQ(x, c.x) << c.target;
        EXPECT_EQ(k.word(ht::at(kLarge) + ht::kColourBlock), hw::kColourDefault);
    }
}

TEST(RaceHud, TargetSpeedColourAndBlinkCounter) {
    HudView k;
    k.set(k.view(0) + view::kInCarFlag, 0);
    k.set_s(hw::kGameMode, 7);
    k.set_f(kHudCar + hud_car::kTargetSpeed, 100.0f);
    struct Step {
        float speed;
        int32_t paused;
        uint32_t colour;
        uint32_t counter;
    };
    // The limits for a target of 100 are 110 and 90: above them the digits take the over-target
    // colour, between them the near colour, below them the default. The counter runs at 200 but is
    // cleared at 120, which is over the limit too. The steps share one HudView, so each starts
    // from the counter the last one left.
    const Step steps[] = {
        {200.0f, 0, hw::kColourOverTarget, 1}, {200.0f, 0, hw::kColourOverTarget, 2},
        {200.0f, 1, hw::kColourOverTarget, 2},  // paused: the counter holds
        {120.0f, 0, hw::kColourOverTarget, 0},  {100.0f, 0, hw::kColourNearTarget, 0},
        {50.0f, 0, hw::kColourDefault, 0},
    };
    for (const Step& s : steps) {
        k.new_frame();
        k.set_f(kHudCar + car_record::kSpeed, s.speed);
        k.set_s(hw::kRacePaused, s.paused);
        k.draw();
        const std::vector<HudDrawn> digits = k.drawn_with(kLarge);
        ASSERT_FALSE(digits.empty()) << s.speed;
        EXPECT_EQ(digits[0].colour, s.colour) << s.speed;
        EXPECT_EQ(k.word(hw::kTargetBlinkCounter), s.counter) << s.speed;
    }
    // While (counter & 0xC) is 0xC the digits blink off.
    k.set_s(hw::kRacePaused, 0);
    k.set_f(kHudCar + car_record::kSpeed, 200.0f);
    // The draw counts before it tests: 11 becomes 12, which is 0xC, and the digits go off for the
    // counts 12 to 15 of every 16.
    k.set(hw::kTargetBlinkCounter, 11);
    k.new_frame();
    k.draw();
    EXPECT_TRUE(k.drawn_with(kLarge).empty());
}

TEST(RaceHud, DialPlacementSplitLeftAndBoldCopies) {
    struct Case {
        int32_t view_count, dx, shift_x;
        int32_t gear_x;  // HUD units of the gear symbol: bx + 50
        size_t copies;   // rectangles of each large dial part
    };
    // bx is dx + 1, and 86 less in split-left. The dial parts are drawn once at dx 319 and three
    // times at 330, unless a shift is set.
    const Case cases[] = {
        {2, 200, 0, 201 + 50, 1},
        {4, 200, 0, 201 - 86 + 50, 1},  // Split-left
        {2, 330, 0, 331 + 50, 3},       // bold
        {2, 319, 0, 320 + 50, 1},
        {2, 330, 1, 331 + 50, 1},  // a shift, no bold
    };
    for (const Case& c : cases) {
        HudView k;
        k.set_s(views::kViewCount, c.view_count);
        k.set_placement(0, 1, c.dx, 140, c.shift_x, 0);
        k.draw();
        const std::vector<HudDrawn> large = k.drawn_with(kLarge);
        ASSERT_EQ(large.size(), 4u);
        // A HUD unit is 4 quarter pixels, doubled by a shift of 1: 381 becomes 1524 unshifted and
        // 3048 shifted.
        EXPECT_EQ(large[3].rect.x0, c.gear_x << (2 + c.shift_x)) << c.dx;
        EXPECT_EQ(k.drawn_with(ht::kLargeDialPartA).size(), c.copies) << c.dx;
        EXPECT_EQ(k.drawn_with(ht::kLargeDialPartB).size(), c.copies) << c.dx;
    }
}

TEST(RaceHud, NeedleTriangleAtRestPointsRight) {
    HudView k;
    k.draw();  // angle 0: cos 1, sin 0
    const int32_t bx = 201, by = 139;
    const int32_t cx = 4 * bx + 228, cy = 4 * by + 200;
    // The half-width is 10/128 of the length of 188: 1880 >> 7 is 14. The base corners lie at
    // (1032, 770) and (1032, 742) and the tip at (1220, 756), all in quarter pixels.
    const int32_t q = (10 * 188) >> 7;
    const int32_t want[3][2] = {{cx, cy + q}, {cx, cy - q}, {cx + 188, cy}};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(recomp::load_s32(k.rdram(), hw::kNeedleVertices + 16 * i), want[i][0]) << i;
        EXPECT_EQ(recomp::load_s32(k.rdram(), hw::kNeedleVertices + 16 * i + 4), want[i][1]) << i;
    }
}

TEST(RaceHud, LapCounterCellsAndLapList) {
    struct Case {
        int32_t completed, laps;
        std::vector<int32_t> counter;  // digit cells (and the separator) in order
        std::vector<int32_t> listed;   // seconds digit of each listed lap time (lap k takes k + 1 s)
    };
    constexpr int32_t kSep = zrv::test::kSeparatorCellS;
    const auto d = [](int32_t v) { return zrv::test::kDigitCellS + v; };
    // The counter's first number is completed + 1, held at laps. The list shows up to three
    // entries of the time table, ending just below that number: with 4 completed the counter says
    // 5 and entries 2, 3 and 4 are shown, which hold 3, 4 and 5 s.
    const Case cases[] = {
        {9, 12, {d(1), d(0), kSep, d(1), d(2)}, {8, 9}},  // lap 10: laps 7 to 9 listed (seconds 8, 9, 10 -> 0)
        {2, 3, {d(3), kSep, d(3)}, {1, 2, 3}},
        {3, 3, {d(3), kSep, d(3)}, {1, 2, 3}},  // after the last lap: laps/laps
        {1, 3, {d(2), kSep, d(3)}, {1, 2}},
        {4, 6, {d(5), kSep, d(6)}, {3, 4, 5}},
        {0, 0, {d(0), kSep, d(0)}, {}},
    };
    for (const Case& c : cases) {
        HudView k;
        k.set_s(kHudCar + car_progress::kLapCount, c.completed);
        k.set_s(race_course::kState + race_course::kLaps, c.laps);
        for (uint32_t lap = 0; lap < 12; lap++) k.set_f(kHudCar + car_progress::kLapTimes + 4 * lap, float(lap + 1));
        k.draw();
        std::vector<int32_t> counter;
        for (const HudDrawn& h : k.drawn_with(ht::kPanelSheet)) {
            if (h.rect.s >= zrv::test::kDigitCellS && h.rect.s <= kSep) counter.push_back(h.rect.s);
        }
        EXPECT_EQ(counter, c.counter) << c.completed << "/" << c.laps;
        EXPECT_EQ(listed_laps(k), c.listed) << c.completed << "/" << c.laps;
    }
}

TEST(RaceHud, MapFollowsTheViewCountAndTheHudModes) {
    struct Case {
        int32_t view_count;
        uint32_t current;
        int32_t view2_y;
        int32_t own_mode, mode0, mode1;
        bool map;
    };
    // With one view there is no map. With two, the view's own mode must be 1. With four, view 0
    // gets none, and view 2 gets one when its own mode is 1 or, side by side, when that of view 0
    // or 1 is.
    const Case cases[] = {
        {1, 0, 0, 1, 1, 1, false},
        {2, 0, 0, 1, 1, 0, true},
        {2, 0, 0, 2, 0, 0, false},
        {4, 0, 0, 1, 1, 1, false},      // Split-left
        {4, 2, 0, 1, 0, 0, true},       // Split-right
        {4, 2, 0, 0, 1, 0, true},       // Split-right, view 0 in the car
        {4, 2, 0, 0, 0, 1, true},       // Split-right, view 1 in the car
        {4, 2, 0, 0, 0, 0, false},
        {4, 0, 120, 1, 1, 1, false},    // stacked, index 0
        {4, 2, 120, 1, 0, 0, true},     // Split-lower
        {4, 2, 120, 2, 2, 2, false},
    };
    for (const Case& c : cases) {
        HudView k;
        k.set_s(views::kViewCount, c.view_count);
        // The y of view 2 is what tells the two splits apart: 0 is side by side, 120 is stacked.
        k.set_view(2, 0, c.view2_y, 320, 120);
        k.set(views::kCurrentView, k.view(c.current));
        k.set(k.view(c.current) + view::kFollowedCar, kHudCar);
        k.set_placement(c.current, 1, 100, 60);
        for (uint32_t v : {0u, 1u, 2u}) k.set(k.view(v) + view::kInCarFlag, 0);
        k.set(k.view(0) + view::kInCarFlag, static_cast<uint32_t>(c.mode0));
        k.set(k.view(1) + view::kInCarFlag, static_cast<uint32_t>(c.mode1));
        k.set(k.view(c.current) + view::kHudOverride, 1);
        k.set_s(k.view(c.current) + hud_view::kHudModeOverride, c.own_mode);
        k.draw();
        EXPECT_EQ(!k.drawn_with(ht::kTrackMap).empty(), c.map)
            << c.view_count << " view " << c.current << " y2 " << c.view2_y << " modes " << c.own_mode << c.mode0 << c.mode1;
    }
}

TEST(RaceHud, CompactModeOutlinesTheMapAtFullResolution) {
    struct Case {
        int32_t screen_width;
        size_t maps;
    };
    // A screen twice as high as the video mode switches on compact mode in both cases. At a width
    // of 640 the map is drawn four more times for its outline; at 320 it is drawn once.
    for (const Case c : {Case{640, 5}, Case{320, 1}}) {
        HudView k;
        k.set_mode(320, 240, c.screen_width, 480);
        k.draw();
        EXPECT_EQ(k.word(hw::kCompactMode), 1u);
        EXPECT_EQ(k.drawn_with(ht::kTrackMap).size(), c.maps) << c.screen_width;
        EXPECT_FALSE(k.drawn_with(ht::kPanelSheetCompact).empty());
        EXPECT_TRUE(k.drawn_with(ht::kPanelSheet).empty());
    }
}

// The map's conversion saturates for a car far off the track; the marker's place then wraps as the
// console's adds do, rather than overflowing.
TEST(RaceHud, ACarFarOffTheMapStillGetsItsMarker) {
    HudView k;
    k.set_mode(320, 240, 320, 480);
    // 3.0e38 still fits a float but is far beyond a 32-bit integer, and the two signs try both
    // ends of the conversion.
    k.set_f(kHudCar + car_record::kPosition, 3.0e38f);
    k.set_f(kHudCar + car_record::kPosition + 4, -3.0e38f);
    k.draw();
    EXPECT_EQ(k.drawn_with(ht::kTrackMap).size(), 1u);
}

TEST(RaceHud, PanelLayoutsByViewCount) {
    struct Case {
        const char* name;
        int32_t view_count;
        uint32_t current;
        int32_t x, y, w, h;  // the current view
        int32_t view2_y;
        bool map;
        // Split-right ends its panel at 309, so the counter starts 18 units to the left of that,
        // at 291. Split-lower puts it at y 212 instead of 18.
        int32_t counter_x, counter_y;  // HUD units of the counter's first cell
        size_t left_titles, listed, right_titles;
    };
    // Lap 5 of 6: the counter "5/6" is 18 units wide; the lap list shows laps 2 to 4, or the last one.
    const Case cases[] = {
        {"one player", 2, 0, 0, 0, 320, 240, 0, true, 11, 18, 1, 3, 1},
        {"split-left", 4, 0, 0, 0, 160, 240, 0, false, 11, 18, 0, 1, 0},
        {"split-right", 4, 2, 160, 0, 160, 240, 0, true, 309 - 18, 18, 0, 1, 0},
        {"stacked, index 0", 4, 0, 0, 0, 320, 120, 120, false, 11, 18, 0, 1, 0},
        {"split-lower", 4, 2, 0, 120, 320, 120, 120, true, 11, 120 + 8 + 74 + 10, 0, 1, 0},
    };
    for (const Case& c : cases) {
        HudView k;
        k.set_s(views::kViewCount, c.view_count);
        // If view 2 is the one drawn, the next line places it, and its y there gives the split.
        if (c.current != 2) k.set_view(2, 0, c.view2_y, 320, 120);
        k.set_view(c.current, c.x, c.y, c.w, c.h);
        k.set(views::kCurrentView, k.view(c.current));
        k.set(k.view(c.current) + view::kFollowedCar, kHudCar);
        k.set(k.view(c.current) + view::kInCarFlag, 1);
        k.set_placement(c.current, 1, 40, 60);
        k.set_s(kHudCar + car_progress::kLapCount, 4);
        k.set_s(race_course::kState + race_course::kLaps, 6);
        for (uint32_t lap = 0; lap < 6; lap++) k.set_f(kHudCar + car_progress::kLapTimes + 4 * lap, float(lap + 1));
        k.draw();
        EXPECT_EQ(!k.drawn_with(ht::kTrackMap).empty(), c.map) << c.name;
        const std::vector<HudDrawn> first = k.with_s(zrv::test::kDigitCellS + 5);
        ASSERT_FALSE(first.empty()) << c.name;
        EXPECT_EQ(first[0].rect.x0 / 4, c.counter_x) << c.name;
        EXPECT_EQ(first[0].rect.y0 / 4, c.counter_y) << c.name;
        EXPECT_EQ(k.with_s(string_s(hgt::kLeftTitle)).size(), c.left_titles) << c.name;
        EXPECT_EQ(listed_laps(k).size(), c.listed) << c.name;
        EXPECT_EQ(k.with_s(string_s(hgt::kRightLowerTitle)).size(), c.right_titles) << c.name;
        EXPECT_EQ(k.with_s(zrv::test::kOrdinalS).size(), 1u) << c.name;
    }
}
