// The result pages and the race overlay over the race menus' test memory: what a frame drew is read
// back from the main list's blocks (each rectangle's image, top-left corner and colour, and the
// scissors), and a panel's text is checked against a panel built from the expected text.
#include <string>

#include "game/race/car_record.h"
#include "game/race/race_progress.h"
#include "game/render/display_list_words.h"
#include "tests/career/race_menu_fixture.h"
#include "tests/game/game_data_seeds.h"

namespace race_menu_cases {

// Makes the change of sign explicit where signed loop counters enter unsigned address sums.
constexpr uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
// Colour words as the draw list holds them: red, green, blue and a zero low byte. A draw's colour
// is compared with them as a whole word.
constexpr uint32_t kNormal = 0xC8C8C800u, kHighlight = 0xFF9C1900u;
// Work space for shows(), apart from the panels under test. The preview test also keeps its holder
// texts here, 0x100 bytes apart.
constexpr uint32_t kScratchText = 0x80211000u, kScratchPanel = 0x80212000u;

// One rectangle from the list, in whole pixels from its top-left corner. The image address is the
// only link back to the panel it belongs to.
struct Draw {
    uint32_t image;
    int32_t x, y;
    uint32_t colour;
};
// A clip rectangle from its top-left to its bottom-right corner. The equality operator lets a test
// compare all four edges in one check.
struct Scissor {
    int32_t x0, y0, x1, y1;
    bool operator==(const Scissor&) const = default;
};

class PagesTest : public ResultsTest {
protected:
    // The base set-up runs first, so nothing that it seeds can overwrite the texts written here.
    void SetUp() override {
        ResultsTest::SetUp();
        // Fixed texts of the pages: a panel of an empty text draws nothing.
        for (uint32_t at : {0x8009D9D8u, 0x8009DAA4u, 0x8009DAFCu, 0x8009DB38u, 0x8009DB44u, 0x8009DB70u, 0x8009DB80u,
                            0x8009D954u, 0x8009D960u, 0x8009D96Cu}) {
            // One character is enough to make a panel visible, so a test that counts draws notices
            // every panel on the page.
            text(at, "A");
        }
        for (uint32_t i = 0; i < 8; i++) {
            // The label lists have entries 4 bytes apart, and a single letter with its end mark
            // fits in one entry.
            for (uint32_t labels : {0x8009D978u, 0x8009DAB0u, 0x8009DB0Cu, 0x8009DB48u}) text(labels + 4 * i, "A");
        }
        // Names of the seeded cars, teams and series.
        for (uint32_t i = 0; i < 40; i++) {
            text(0x800B0000u + 16 * i, "AB");
            text(0x800B1000u + 4 * i, "B");
            text(0x800B3000u + 4 * i, "A");
        }
    }

    // Both lists hold the last frame only; frame() clears them before it reads the new one.
    std::vector<Draw> draws;
    std::vector<Scissor> scissors;

    // Runs fn over an empty main list and reads back what it drew.
    void frame(recomp::recomp_func_t* fn) {
        // Both words go back to their start values before every run, so the list holds the
        // commands of this call alone and repeated frames do not use up the block space.
        store_u32(rdram, display_list_words::kMainListHead, zrv::test::kMainList);
        store_u32(rdram, frame_pool::kDlBlockTop, zrv::test::kBlockTop);
        run(fn);
        draws.clear();
        scissors.clear();
        // A rectangle block names neither its image nor its colour. Both are carried along from
        // the latest blocks that set them, which is why the blocks must be read in list order.
        uint32_t image = 0, colour = 0;
        for (uint32_t block : tk.run_blocks()) {
            const uint32_t w0 = load_u32(rdram, block), op = w0 >> 24;
            // Cuts a 12-bit coordinate out of a command word and drops its two fraction bits: a
            // stored 80 is pixel 20.
            const auto field = [](uint32_t w, int shift) { return static_cast<int32_t>((w >> shift) & 0xFFF) / 4; };
            // Scissor and colour blocks start with the same command, and only the second command
            // tells them apart. This test has to come first, or a scissor block would be read as a
            // colour.
            if (op == 0xE7 && load_u32(rdram, block + 8) >> 24 == 0xED) {
                const uint32_t a = load_u32(rdram, block + 8), b = load_u32(rdram, block + 12);
                scissors.push_back({field(a, 12), field(a, 0), field(b, 12), field(b, 0)});
            } else if (op == 0xE7) {
                colour = load_u32(rdram, block + 28);
            } else if (op == 0xFD) {
                image = load_u32(rdram, block + 4);
            } else if (op == 0xE4) {
                // The second word holds the top-left corner, x above y; the bits above them are
                // masked off in field().
                const uint32_t w1 = load_u32(rdram, block + 4);
                draws.push_back({image, field(w1, 12), field(w1, 0), colour});
            }
        }
    }
    // Read from the panel at the time of the check, so a panel must not be rebuilt in another slot
    // between the frame and the comparison.
    uint32_t image_of(uint32_t panel) const { return load_u32(rdram, panel + panel::kSprite + sprite::kImage); }
    int32_t width_of(uint32_t panel) const { return s32(panel + panel::kWidth); }
    std::vector<Draw> of(uint32_t panel) const {
        std::vector<Draw> out;
        // Keeps the order of drawing, which the tests with markers use to tell from the index
        // which row a marker belongs to.
        for (const Draw& d : draws) {
            if (d.image == image_of(panel)) out.push_back(d);
        }
        return out;
    }
    // The one draw of a panel, or a failure.
    Draw one(uint32_t panel) const {
        const auto d = of(panel);
        EXPECT_EQ(d.size(), 1u) << std::hex << panel;
        // A missing draw returns a position off the screen, so the checks that follow fail with a
        // message instead of reading an empty list.
        return d.empty() ? Draw{0, -1, -1, 0} : d[0];
    }
    // The panel's image equals that of a panel built from `text` with the same kind and slot.
    bool shows(uint32_t panel, recomp::recomp_func_t* create, uint32_t slot, const std::string& text) {
        const int32_t kind = s32(panel + panel::kKind);
        // Kind 3 panels carry their own row size; the other kinds take it from the font table.
        // Times the height, this gives the number of image bytes to compare.
        const uint32_t row_bytes = kind == 3 ? load_u32(rdram, panel + panel::kRowBytes) : fonts::kKind[kind].image_row_bytes;
        const uint32_t bytes = row_bytes * load_u32(rdram, panel + panel::kHeight);
        std::vector<uint8_t> seen(bytes), expected(bytes);
        // The image and width are saved before the second panel is created. That panel gets the
        // same slot, so it may draw into the same image memory, and reading later would compare
        // the expected text with itself.
        recomp::copy_from_game(rdram, image_of(panel), seen.data(), bytes);
        const int32_t width = width_of(panel);
        zrv::test::poke_string(rdram, kScratchText, text.c_str());
        Call(rdram).arg(kScratchPanel).arg(slot).arg(kScratchText).run(create);
        recomp::copy_from_game(rdram, image_of(kScratchPanel), expected.data(), bytes);
        // The width is compared as well, because equal pixels alone would not show that the panel
        // reports the right size for alignment.
        return seen == expected && width == width_of(kScratchPanel);
    }
    void text(uint32_t at, const char* s) { zrv::test::poke_string(rdram, at, s); }
    // Only sets the page number. The code that builds the page's panels does not run here, so
    // tests call racemenu_pages or a page function afterwards when they need it.
    void open_page(int32_t page) {
        store_s32(rdram, rg::kMenuState, page);
        store_u8(rdram, rr::kInfoVisible, 1);
    }
};

TEST_F(PagesTest, TwoPlayerLabelsStayUntilPageTwoAndATieIsNudged) {
    store_s32(rdram, kCurrentGameMode, game_mode::kVersus);
    store_s32(rdram, rg::kPlayerCount, 2);
    store_s32(rdram, views::kViewCount, 4);
    // The two players use views 0 and 2, so half the view number gives the car: view 2 follows car
    // 1.
    for (uint32_t v : {0u, 2u}) {
        const uint32_t view = views::record(v);
        store_s32(rdram, view + view::kY, v == 0 ? 0 : 120);
        store_s32(rdram, view + view::kWidth, 320);
        store_s32(rdram, view + view::kHeight, 119);
        store_u32(rdram, view + view::kFollowedCar, car_record_at(v / 2));
        store_s32(rdram, car_record_at(v / 2) + car_progress::kRaceSlot, static_cast<int32_t>(v / 2));
    }
    // Two cars have finished, so both views are due a label.
    store_s32(rdram, race_course::kState + race_course::kFinished, 2);
    // The two labels differ in length, so their panels differ in width and each has to be centred
    // by its own width.
    text(0x8009D82Cu, "AB");
    text(0x8009D838u, "B");
    for (int32_t page : {0, 1}) {
        open_page(page);
        // Page 0 is drawn without the page step; page 1 runs it first and must leave the labels as
        // they were.
        if (page == 1) run(racemenu_pages);
        frame(race_overlay_draw);
        const Draw first = one(rr::panel_a(0)), second = one(rr::panel_a(1));
        EXPECT_EQ(first.x, 160 - width_of(rr::panel_a(0)) / 2) << "page " << page;
        EXPECT_EQ(first.y, 55);  // the middle of the view, 4 rows up
        EXPECT_EQ(second.x, 160 - width_of(rr::panel_a(1)) / 2);
        // The view starts at 120 and is 119 high: 120 + 59 - 4 = 175. The upper view gives 0 + 59
        // - 4 = 55 in the same way.
        EXPECT_EQ(second.y, 175);
        EXPECT_EQ(first.colour, kHighlight);
        EXPECT_EQ(draws.size(), 2u);
    }
    // A view whose car still races gets no label.
    store_s32(rdram, race_course::kState + race_course::kFinished, 1);
    frame(race_overlay_draw);
    EXPECT_EQ(draws.size(), 1u);

    // Page 2: the tie is broken in car 0's favour before the times are shown; no more labels.
    store_f32(rdram, race_results::entry(0) + race_results::kRaceTime, 61.5f);
    store_f32(rdram, race_results::entry(1) + race_results::kRaceTime, 61.5f);
    // 0.25 and 61.5 have exact float values, so the results can be compared for equality.
    store_f32(rdram, 0x8009DD1Cu, 0.25f);
    open_page(2);
    run(racemenu_pages);
    EXPECT_EQ(time(1), 61.25f);
    EXPECT_EQ(time(0), 61.5f);
    frame(race_overlay_draw);
    EXPECT_EQ(one(rr::panel_a(25)).y, 5);
    for (const Draw& d : draws) EXPECT_NE(d.y, 55) << "no lap label on page 2";
}

TEST_F(PagesTest, SummaryLapRowsHighlightAndRecordMarkers) {
    struct Case {
        int32_t laps;
        float best;
        // Each text is lap number, minutes and seconds. At most five rows are shown, and with more
        // laps they are the last five: eight laps give laps 4 to 8.
        std::vector<std::string> rows;  // texts of the drawn lap rows, from the top
        int32_t highlighted;            // row drawn highlighted, -1 none
        std::vector<int32_t> marker_rows;
    };
    // With three laps the best time of 21.00 is lap 2, so row 1 is highlighted and the middle
    // marker sits beside it at 44. With no laps that marker is at 24. With six laps lap 3 equals
    // the best time, yet neither a highlight nor a marker is expected.
    const Case cases[] = {
        {3, 21.0f, {"1 0 20.00", "2 0 21.00", "3 0 22.00"}, 1, {19, 44, 89}},
        {6, 22.0f, {"2 0 21.00", "3 0 22.00", "4 0 23.00", "5 0 24.00", "6 0 25.00"}, -1, {}},
        {8, 22.0f, {"4 0 23.00", "5 0 24.00", "6 0 25.00", "7 0 26.00", "8 0 27.00"}, -1, {}},
        {0, 21.0f, {}, -1, {19, 24, 89}},
    };
    text(0x8009DA6Cu, "%d %d %.2f");
    text(0x8009DA94u, "%d %d %.2f");
    store_s32(rdram, kCurrentGameMode, game_mode::kCareerSolo);
    // Lap k + 1 takes 20 + k seconds, so every lap has its own time and a row's text shows which
    // lap it came from.
    for (uint32_t k = 0; k < 8; k++) store_f32(rdram, race_results::entry(0) + race_results::kLapTimes + 4 * k, 20.0f + static_cast<float>(k));
    for (const Case& c : cases) {
        store_s32(rdram, rs::kCurrent + rs::kLaps, c.laps);
        store_f32(rdram, race_results::entry(0) + race_results::kBestLap, c.best);
        open_page(2);
        run(racemenu_pages);
        // Set after the page step, so that whatever it decided about records is replaced and all
        // three markers are wanted in every case.
        for (uint32_t f = 0; f < 3; f++) store_u8(rdram, rr::kRecordFlags + f, 1);
        frame(race_overlay_draw);
        int32_t highlighted = -1;
        for (uint32_t k = 0; k < 5; k++) {
            const uint32_t row = rr::panel_a(7 + k);
            // Rows beyond the expected ones must not be drawn at all; leftovers from the case
            // before would show up here.
            if (k >= c.rows.size()) {
                EXPECT_TRUE(of(row).empty()) << c.laps << " laps, row " << k;
                continue;
            }
            EXPECT_TRUE(shows(row, panel_create_kind4, 7 + k, c.rows[k])) << c.laps << " laps, row " << k;
            const Draw d = one(row);
            // Rows are aligned by their right edge at 240, so the left edge depends on the width
            // of the text.
            EXPECT_EQ(d.x + width_of(row), 240);
            EXPECT_EQ(d.y, 30 + 10 * static_cast<int32_t>(k));
            if (d.colour == kHighlight) highlighted = static_cast<int32_t>(k);
        }
        EXPECT_EQ(highlighted, c.highlighted) << c.laps << " laps";
        std::vector<int32_t> marker_rows;
        // All markers are drawn from one panel, so its image appears once for each marker, 3
        // pixels right of the rows' edge.
        for (const Draw& d : of(rr::panel_a(22))) {
            EXPECT_EQ(d.x, 243);
            marker_rows.push_back(d.y);
        }
        EXPECT_EQ(marker_rows, c.marker_rows) << c.laps << " laps";
    }
}

TEST_F(PagesTest, TablesSlideInsideTheScissorAndMarkTheirRowsByTwoKeys) {
    store_s32(rdram, kCurrentGameMode, game_mode::kCareerRace);
    // Car 0 gets rank 2, while the car of the set-up is put in standings place 5 below. The
    // different numbers show which of the two keys a page uses to mark its row.
    place_car0(2);
    for (int32_t slot = 0; slot < 8; slot++) {
        // Standings place p holds slot p, whose car has id 10 + p; the set-up's car is in place 5.
        store_s32(rdram, kCareerState + career::kSlots + career::kSlotBytes * u(slot), 10 + slot);
        store_s32(rdram, kCareerState + career::kStandings + 4 * u(slot), slot);
        store_s32(rdram, kCareerState + career::kCars + career_car::kBytes * u(10 + slot) + career_car::kCarId, 10 + slot);
    }
    // Car 15 is the one with id 10 + 5, so it belongs to place 5.
    store_s32(rdram, rs::slot_car(rs::kCurrent, 0), 15);
    for (int32_t page : {3, 4, 5}) {
        open_page(page);
        run(page == 3 ? racemenu_page_standings : page == 4 ? racemenu_page_points : racemenu_page_series_standings);
        // Written after the page function, so the table is drawn at a known offset of 4, whatever
        // start the page gave its slide.
        store_s32(rdram, rr::kSlideCurrent, 4);
        frame(race_overlay_draw);
        EXPECT_EQ(scissors.size(), 3u) << page;
        if (scissors.size() == 3) {
            // The second scissor cuts off everything above row 35 while the table slides, and the
            // third opens the whole screen again for what is drawn later. Row 0 stands at y 14, so
            // part of the table is really clipped here.
            EXPECT_EQ(scissors[1], (Scissor{0, 35, 320, 240})) << page;
            EXPECT_EQ(scissors[2], (Scissor{0, 0, 320, 240})) << page;
        }
        for (uint32_t i = 0; i < 8; i++) {
            // Rows are 25 apart below the slide offset: row 0 is at 14 and row 7 at 189. The
            // second line of a row lies 11 lower.
            const int32_t y = 4 + 25 * static_cast<int32_t>(i) + 10;
            EXPECT_EQ(one(rr::panel_a(i)).x, 30);
            EXPECT_EQ(one(rr::panel_a(i)).y, y) << page << " row " << i;
            EXPECT_EQ(one(rr::panel_a(16 + i)).y, y + 11);
        }
        const auto markers = of(rr::panel_a(26));
        std::vector<int32_t> marked;
        for (size_t i = 0; i < markers.size(); i++) {
            // Markers are drawn from the top row down, so the index of a draw is its row number.
            EXPECT_EQ(markers[i].y, 4 + 25 * static_cast<int32_t>(i) + 17);
            if (markers[i].colour == kHighlight) marked.push_back(static_cast<int32_t>(i));
        }
        if (page == 3) {
            // The standings page has no markers and highlights the row's own text instead.
            EXPECT_TRUE(markers.empty());
            EXPECT_EQ(one(rr::panel_a(2)).colour, kHighlight) << "car 0's row";
        } else {
            EXPECT_EQ(markers.size(), 8u) << page;
            EXPECT_EQ(markers.empty() ? 0 : markers[0].x, page == 4 ? 273 : 268);
            EXPECT_EQ(marked, std::vector<int32_t>{page == 4 ? 2 : 5}) << "page 4 by car 0's rank, page 5 by the set-up's car";
        }
    }

    // After a rival duel the empty slots fill the table behind the two cars.
    store_u8(rdram, kCareerState + career::kRivalRace, 1);
    run(racemenu_page_standings);
    for (uint32_t slot = 2; slot < 8; slot++) {
        // The slots without a car get times of 182 to 187 seconds. The times rise with the slot,
        // so these slots keep their order.
        EXPECT_EQ(time(slot), 180.0f + static_cast<float>(slot));
        EXPECT_EQ(s32(race_results::entry(slot) + race_results::kPosition), static_cast<int32_t>(slot));
        EXPECT_EQ(s32(race_results::kFinishOrder + 4 * slot), static_cast<int32_t>(slot));
    }
}

TEST_F(PagesTest, AwardsSetTheBestPositionOnlyOnTheLastRaceAndItsTopThree) {
    zrv::test::seed_career_tables(rdram);
    store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
    Call(rdram).arg(kCareerState).run(career_init);
    const uint32_t series = Call(rdram).arg(kCareerState).run(career_get_current_series).v0();
    const int32_t races = s32(series + career_series::kRaceCount);
    struct Case {
        bool last;
        int32_t place;
        int32_t best;
    };
    // Place p holds slot p, and slot p holds car 10 + p, so a place can be followed to a car id in
    // the loop below.
    for (int32_t slot = 0; slot < 8; slot++) {
        store_s32(rdram, kCareerState + career::kSlots + career::kSlotBytes * u(slot), 10 + slot);
        store_s32(rdram, kCareerState + career::kStandings + 4 * u(slot), slot);
    }
    // Places count from 0, so place 3 is the fourth and lies just outside the top three. The
    // expected 3 in the first two cases is the cleared value left standing.
    const Case cases[] = {{false, 1, 3}, {true, 3, 3}, {true, 1, 1}};
    for (const Case& c : cases) {
        // Cleared for each case, so a best position from an earlier case cannot pass for a new
        // one.
        store_s32(rdram, series + career_series::kBestPosition, career_series::kNoPosition);
        store_s32(rdram, series + career_series::kCurrentRace, c.last ? races - 1 : 0);
        const int32_t slot = s32(kCareerState + career::kStandings + 4 * u(c.place));
        // Puts the car found at the wanted place into the set-up, because the awards page finds
        // the player's place through that car: place 1 leads to slot 1 and car 11.
        store_s32(rdram, rs::slot_car(rs::kCurrent, 0), s32(kCareerState + career::kSlots + career::kSlotBytes * u(slot)));
        run(racemenu_page_awards);
        EXPECT_EQ(s32(series + career_series::kBestPosition), c.best) << c.last << " " << c.place;
        // The awards are marked as pending in all three cases, also when no best position is
        // recorded.
        EXPECT_EQ(load_u8(rdram, rr::kAwardsPending), 1);
    }
}

TEST_F(PagesTest, ChoiceBlinksAndIsTakenAfterTheIdleFrames) {
    store_s32(rdram, rs::kCurrent + rs::kReplay, 1);
    open_page(8);
    run(racemenu_pages);
    std::vector<uint32_t> colours;
    // Eight frames cover two full turns of the blink: three frames highlighted, then one normal.
    for (int i = 0; i < 8; i++) {
        frame(race_overlay_draw);
        colours.push_back(one(rr::panel_a(0)).colour);
        EXPECT_EQ(one(rr::panel_a(0)).y, 45);
        EXPECT_EQ(one(rr::panel_a(1)).y, 60);
    }
    EXPECT_EQ(colours, (std::vector<uint32_t>{kHighlight, kHighlight, kHighlight, kNormal, kHighlight, kHighlight, kHighlight, kNormal}));

    // The eight frames above may already have moved the timer, so the count starts again from
    // zero.
    store_s32(rdram, rr::kIdleTimer, 0);
    int frames = 0;
    while (page() == 8 && frames < 10000) {
        frame(race_overlay_draw);
        frames++;
    }
    // The page survives 9000 frames without input, and the next one takes the choice.
    EXPECT_EQ(frames, 9001);
    EXPECT_EQ(s32(rr::kChoice), 1);
    EXPECT_EQ(page(), 9);
    EXPECT_EQ(s32(rg::kFadeActive), 1);
    // The timer is cleared when the choice is taken, so a later choice page would start with its
    // full time.
    EXPECT_EQ(s32(rr::kIdleTimer), 0);
}

}  // namespace race_menu_cases

namespace race_menu_cases {

namespace ip = zrv::game::info_pages;

TEST_F(PagesTest, TextPageRowsFollowTheLineStyles) {
    store_s32(rdram, kCurrentGameMode, game_mode::kFixedRun);
    // Styles as the page loader sets them from the first characters: ; % $ and plain.
    const char* lines[10] = {";AB", "B", "$A", "%B", "A", ";B", "AB", "A", "B", "BA"};
    const uint8_t styles[10] = {1, 0, 3, 2, 0, 1, 0, 0, 0, 0};
    for (uint32_t l = 0; l < 10; l++) {
        // Text, style and panel are set by hand because the page loader does not run here; the row
        // layout is tested on its own.
        text(ip::line(l), lines[l]);
        store_u8(rdram, ip::kLineStyles + l, styles[l]);
        Call(rdram).arg(rr::panel_a(l)).arg(l).arg(ip::line(l)).run(panel_create_kind4);
    }
    store_u8(rdram, rr::kInfoVisible, 1);
    // The page is marked visible but the picture is not dimmed. Both conditions are needed, and
    // the end of the test checks the opposite pairing.
    store_s32(rdram, rg::kScreenFlashLevel, 0);
    frame(race_overlay_draw);
    EXPECT_TRUE(draws.empty()) << "nothing while the picture is not dimmed";

    store_s32(rdram, rg::kScreenFlashLevel, 3);
    frame(race_overlay_draw);
    struct Place {
        uint32_t line;
        int32_t x, y;  // x: left edge, or the right edge (negative), or 0 when centred
    };
    const Place places[] = {{0, -155, 8}, {1, 165, 8}, {2, 0, 20}, {3, 0, 32}, {4, 165, 44},
                            {5, -155, 68}, {6, 165, 68}, {7, 165, 80}, {8, 165, 92}, {9, 165, 104}};
    for (const Place& p : places) {
        const uint32_t panel = rr::panel_a(p.line);
        const Draw d = one(panel);
        EXPECT_EQ(d.y, p.y) << "line " << p.line;
        // Turns the three forms of x into a left edge: 165 is used as it is, -155 becomes 155 less
        // the panel's width, and 0 centres the panel on the 320-pixel screen.
        const int32_t x = p.x > 0 ? p.x : p.x < 0 ? -p.x - width_of(panel) : (320 - width_of(panel)) >> 1;
        EXPECT_EQ(d.x, x) << "line " << p.line;
    }
    store_u8(rdram, rr::kInfoVisible, 0);
    frame(race_overlay_draw);
    EXPECT_TRUE(draws.empty());
}

TEST_F(PagesTest, CoursePreviewShowsOneBlockPerCameraShot) {
    store_s32(rdram, kCurrentGameMode, game_mode::kCoursePreview);
    for (uint32_t at : {0x8009D8C4u, 0x8009D8D8u, 0x8009D8E8u, 0x8009D8F8u, 0x8009D914u, 0x8009D930u, 0x8009D93Cu}) text(at, "%d");
    // These fixed texts have no number to print, while the addresses in the loop above hold
    // formats that each take one integer.
    for (uint32_t at : {0x8009D904u, 0x8009D920u, 0x8009D948u}) text(at, "AB");
    run(racemenu_create_widgets);
    EXPECT_EQ(s32(race_song::kSong), 16);
    // The seeded courses have no record holders yet.
    for (uint32_t b = 0; b < 3; b++) {
        text(kScratchText + 0x100 * b, "BA");
        // The holder panels are made here by hand, in the odd kind-5 slots 1, 3 and 5, so that
        // each block has all four of its panels to draw.
        Call(rdram).arg(rr::panel_a(9 + b)).arg(1 + 2 * b).arg(kScratchText + 0x100 * b).run(panel_create_kind5);
    }
    // Creating the widgets has only requested song 16; it still waits for its fade.
    EXPECT_EQ(load_u8(rdram, race_song::kWaiting), 1);
    store_s32(rdram, 0x8007E58Cu, 7);  // the fly-over's shot counter
    for (int32_t block = 0; block < 3; block++) {
        // The second pass leaves the shot counter alone and must draw the same block, so only a
        // change of the counter moves the display on.
        for (int repeat = 0; repeat < 2; repeat++) {
            frame(race_overlay_draw);
            const uint32_t b = static_cast<uint32_t>(block);
            // Exactly four panels, so nothing of the block before or after is on the screen with
            // this one.
            ASSERT_EQ(draws.size(), 4u) << "block " << block;
            EXPECT_EQ(one(rr::panel_a(b)).x, 20);
            EXPECT_EQ(one(rr::panel_a(b)).y, 5);
            EXPECT_EQ(one(rr::panel_a(b + 3)).x + width_of(rr::panel_a(b + 3)), 300);
            EXPECT_EQ(one(rr::panel_a(b + 3)).y, 100);
            EXPECT_EQ(one(rr::panel_a(b + 6)).x + width_of(rr::panel_a(b + 6)), 300);
            // The holder ends 5 pixels left of the record value, whose right edge is at 300, so
            // its place moves with the width of the value.
            EXPECT_EQ(one(rr::panel_a(b + 9)).x + width_of(rr::panel_a(b + 9)), 295 - width_of(rr::panel_a(b + 6)));
            EXPECT_EQ(one(rr::panel_a(b + 9)).y, 110);
            EXPECT_EQ(one(rr::panel_a(b)).colour, kHighlight);
        }
        // The counter goes from 7 to 8, 9 and 10. The first three values show blocks 0, 1 and 2,
        // and at 10 nothing is left to draw.
        store_s32(rdram, 0x8007E58Cu, 8 + block);
    }
    frame(race_overlay_draw);
    EXPECT_TRUE(draws.empty()) << "after the third block";
    store_s32(rdram, 0x8007E58Cu, 20);
    frame(race_overlay_draw);
    EXPECT_TRUE(draws.empty());
}

}  // namespace race_menu_cases
