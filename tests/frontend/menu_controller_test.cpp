// The menu controller: the entry table's reader, the pad-2 rule of the main screen, the start without
// a Controller Pak, the entry that drops a menu race set-up, the rows (built from the tables and the
// career, slid and drawn) and the navigation over them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/career/career_access.h"
#include "game/career/career_layout.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/input_records.h"
#include "game/kernel/main_heap.h"
#include "game/race/car_loader.h"
#include "game/race/car_record.h"
#include "game/render/display_list_words.h"
#include "game/sound/sound_layout.h"
#include "runtime/src/rom.h"
#include "tests/frontend/front_end_game_thread.h"
#include "tests/frontend/shell_fixture.h"
#include "tests/frontend/showroom_path_fixture.h"
#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace mc = menu_controller;
namespace mw = menu_words;
namespace ca = career_access;

namespace {

constexpr uint32_t kMc = mc::kAddress;
constexpr uint32_t kMcPreviewState = kMc + mc::kPreview + car_preview::kState;
constexpr uint32_t kMcPad2Absent = input_block::kLive + pad_record::kBytes + pad_record::kAbsent;
constexpr uint32_t kMcVoice6Sample = sound_layout::voice_pending(menu_sound::kVoice) + sound_layout::voice::kSample;
constexpr uint32_t kMcNoSound = 0;

// The sound that voice 6 was last asked to play, kMcNoSound when none since the last call.
uint32_t mc_take_sound(uint8_t* rdram) {
    const uint32_t s = load_u32(rdram, kMcVoice6Sample);
    store_u32(rdram, kMcVoice6Sample, 0);
    return s == 0 ? kMcNoSound : (s - sound_layout::kSampleRecords) / sound_layout::kSampleRecordBytes;
}

// Game memory of one call sequence: fonts, texts, tickers, the first series set, the car preview.
struct MenuMemory : zrv::test::ShellMemory {
    MenuMemory() { zrv::test::start_showroom_preview(rdram()); }
    void screen(int32_t s) { store_s32(rdram(), frontend_words::kCurrentScreenId, s); }
    int32_t screen() { return load_s32(rdram(), frontend_words::kCurrentScreenId); }
    int32_t field(uint32_t f) { return load_s32(rdram(), kMc + f); }
    void set(uint32_t f, int32_t v) { store_s32(rdram(), kMc + f, v); }
    uint8_t enabled(int32_t r) { return load_u8(rdram(), kMc + mc::row_enabled(r)); }
    // Rows as a builder leaves them, all enabled but those listed.
    void rows(int32_t count, std::vector<int32_t> disabled = {}) {
        set(mc::kRowCount, count);
        for (int32_t r = 0; r < mc::kMaxRows; r++) store_u8(rdram(), kMc + mc::row_enabled(r), 1);
        for (int32_t r : disabled) store_u8(rdram(), kMc + mc::row_enabled(r), 0);
    }
    uint32_t sound() { return mc_take_sound(rdram()); }
    void run(recomp::recomp_func_t* fn, std::initializer_list<uint32_t> extra = {}) {
        Call c(rdram());
        c.arg(kMc);
        for (uint32_t a : extra) c.arg(a);
        c.run(fn);
    }
};

// Career team t (id t) with the given cars, the first of them current.
void mc_seed_team(uint8_t* rdram, int32_t t, std::vector<int32_t> cars) {
    const uint32_t team = ca::career_team_addr(kCareerState, t);
    store_s32(rdram, team + career_team::kId, t);
    for (size_t i = 0; i < cars.size(); i++) {
        const uint32_t car = ca::career_car_addr(kCareerState, cars[i]);
        store_s32(rdram, car + career_car::kCarId, cars[i]);
        store_u32(rdram, team + career_team::kCars + 4 * static_cast<uint32_t>(i), car);
    }
    store_s32(rdram, team + career_team::kCarCount, static_cast<int32_t>(cars.size()));
    store_s32(rdram, team + career_team::kCurrentCar, 0);
    store_u8(rdram, team + career_team::kUnlocked, 1);
}

// ---- Runs on a game thread with a cartridge image whose resources are all empty, for the
// operations that load the bars' images ----

using McBody = std::function<void(uint8_t*, recomp::CpuContext*)>;

uint32_t mc_call(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args = {}) {
    return zrv::test::front_end_thread_call(rdram, ctx, fn, args);
}

// The controller's graphics allocated as the front end allocates them, over the shell's fonts and
// texts.
void run_menu_case(const McBody& body) {
    zrv::test::run_front_end_case([&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::install_showroom_path(rdram);
        for (uint32_t i = 0; i < 32; i++) store_u32(rdram, pak_screen::kMessageTexts + 4 * i, zrv::test::kEntryTexts);
        mc_call(rdram, ctx, menu_ctl_load_assets, {kMc});
        // A car screen's team and car, as the info panel's car page reads them.
        store_u32(rdram, mw::kCurrentTeam, ca::career_team_addr(kCareerState, 0));
        store_u32(rdram, mw::kCurrentCar, ca::career_car_addr(kCareerState, 0));
        body(rdram, ctx);
    });
}

void mc_set_entries(uint8_t* rdram, int32_t screen, int32_t first, int32_t count) { zrv::test::set_screen_entries(rdram, screen, first, count); }

// Slide steps from the start of a change until `done` holds (the step that made it hold counts).
int32_t mc_steps_until(uint8_t* rdram, recomp::CpuContext* ctx, const std::function<bool()>& done) {
    for (int32_t step = 1; step <= 200; step++) {
        mc_call(rdram, ctx, menu_ctl_slide_step, {kMc});
        mc_call(rdram, ctx, menu_ctl_follow_first, {kMc});
        if (done()) return step;
    }
    return -1;
}

}  // namespace

TEST(MenuController, EntryTextReadsTheTableOnlyBelowEntry180) {
    MenuMemory mem;
    // Entry 180 would lie over current_screen_id: its text word must not be read.
    store_u32(mem.rdram(), mw::entry_at(180) + mw::kEntryText, 0x80123456u);
    EXPECT_EQ(mem.call(menu_entry_text, {kMc, 180}), mw::kFallbackText);
    EXPECT_EQ(mem.call(menu_entry_text, {kMc, 179}), zrv::test::kEntryTexts + 8 * 179);
    EXPECT_EQ(mem.call(menu_entry_text, {kMc, 0}), zrv::test::kEntryTexts);
}

TEST(MenuController, MainScreenRowTwoFollowsTheSecondPad) {
    MenuMemory mem;
    mem.screen(0);
    mc_set_entries(mem.rdram(), 0, 10, 4);
    mem.run(menu_ctl_build_entry_rows);
    ASSERT_EQ(mem.field(mc::kRowCount), 4);
    mem.set(mc::kSlideState, kSlideStill);
    mem.set(mc::kCursor, 2);

    store_u32(mem.rdram(), kMcPad2Absent, 1);
    mem.run(menu_ctl_update);
    EXPECT_EQ(mem.field(mc::kCursor), 0);  // in the same tick
    EXPECT_EQ(mem.enabled(2), 0);
    EXPECT_EQ(load_u8(mem.rdram(), kMc + mc::row_panel(2) + panel::kSprite + sprite::kColor), 36);

    mem.set(mc::kCursor, 1);
    store_u32(mem.rdram(), kMcPad2Absent, 0);
    mem.run(menu_ctl_update);
    EXPECT_EQ(mem.enabled(2), 1);
    EXPECT_EQ(load_u8(mem.rdram(), kMc + mc::row_panel(2) + panel::kSprite + sprite::kColor), 143);
    EXPECT_EQ(mem.field(mc::kCursor), 1);
}

// A screen's table entry asking for more than the controller's ten rows gets ten; what follows the row
// panels in the controller (enabled bytes, flash counter, cursors) stays as it was.
TEST(MenuRows, AScreenAskingForMoreThanTenRowsGetsTen) {
    MenuMemory mem;
    mem.screen(3);
    struct Case {
        int32_t asked, made;
    };
    for (const Case& c : {Case{10, 10}, Case{11, 10}, Case{0x7FFFFFFF, 10}, Case{-3, 0}}) {
        SCOPED_TRACE(c.asked);
        mc_set_entries(mem.rdram(), 3, 20, c.asked);
        for (uint32_t f = mc::kRowEnabled; f < mc::kRowCount; f += 4) store_u32(mem.rdram(), kMc + f, 0xC0DE0000u + f);
        mem.run(menu_ctl_build_entry_rows);
        EXPECT_EQ(mem.field(mc::kRowCount), c.made);
        for (uint32_t f = mc::kRowEnabled; f < mc::kRowCount; f += 4) EXPECT_EQ(load_u32(mem.rdram(), kMc + f), 0xC0DE0000u + f) << f;
    }
}

TEST(MenuController, WithoutAControllerPakTheCareerIsNotLoaded) {
    run_menu_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        store_s32(rdram, kMc + mc::kRowCount, 5);
        store_s32(rdram, kMc + mc::kCursor, 3);
        store_s32(rdram, frontend_words::kCurrentScreenId, 12);
        mc_call(rdram, ctx, menu_ctl_init, {kMc});
        const uint32_t pm = kMc + mc::kPakManager;
        EXPECT_EQ(load_u8(rdram, kMc + mc::kPakLoading), 0);
        EXPECT_EQ(load_u8(rdram, pm + pak_manager::kBootLoad), 0);
        EXPECT_EQ(load_u8(rdram, pm + pak_manager::kLoadStarted), 0);
        EXPECT_EQ(load_s32(rdram, pm + pak_manager::kStep), pak_manager::kIdleStep);
        EXPECT_EQ(load_u8(rdram, kCareerState + career::kLoaded), 0);
        EXPECT_EQ(load_u8(rdram, kCareerState + career::kResetFlag), 1);  // as career_init left it
        EXPECT_EQ(load_u8(rdram, kMc + mc::kTeamSet), 1);
        EXPECT_EQ(load_s32(rdram, kMc + mc::kRowCount), 0);
        EXPECT_EQ(load_s32(rdram, kMc + mc::kCursor), 0);
        EXPECT_EQ(load_s32(rdram, frontend_words::kCurrentScreenId), 0);
    });
}

TEST(MenuController, EnteringTheFrontEndDropsAMenuRaceSetUp) {
    run_menu_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        const uint32_t mode = race_setup::kCurrent + race_setup::kGameMode;
        for (int32_t before : {10, 7}) {
            store_s32(rdram, mode, before);
            store_s32(rdram, kMc + mc::kSlideState, kSlideBlockOut);
            store_s32(rdram, kMc + mc::kCursor, 4);
            mc_call(rdram, ctx, menu_ctl_enter_screen, {kMc, 9u});
            EXPECT_EQ(load_s32(rdram, mode), before == 10 ? 0 : 7);
            EXPECT_EQ(load_s32(rdram, kMc + mc::kSlideState), kSlideStill);
            EXPECT_EQ(load_s32(rdram, kMc + mc::kTarget), 9);
            EXPECT_EQ(load_s32(rdram, kMc + mc::kCursor), 0);
        }
        EXPECT_EQ(load_s32(rdram, kMc + mc::kBar + sprite::kWidth), 176);
        EXPECT_EQ(load_u32(rdram, kMc + mc::kCursorBar + sprite::kPalette), load_u32(rdram, mw::kPaletteBuffers + 4));
        EXPECT_EQ(load_u8(rdram, kMc + mc::kBarCap + sprite::kFullRes), 1);
    });
}

TEST(MenuRows, SlidesBuildTheNextScreenAtTheirMidpoint) {
    run_menu_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        for (int32_t i = 0; i < 24; i++) {
            store_s32(rdram, mw::kSlideSteps + 4 * static_cast<uint32_t>(i), 8 + i % 2);
            store_s32(rdram, mw::kBlockSlideSteps + 4 * static_cast<uint32_t>(i), 9);
        }
        struct Case {
            int32_t rows;
            int32_t build_step;
        };
        // Row m moves in steps m to m + 23; the window then closes one step later.
        for (const Case& c : {Case{10, 35}, Case{1, 26}}) {
            store_s32(rdram, frontend_words::kCurrentScreenId, 3);
            mc_set_entries(rdram, 3, 0, c.rows);
            mc_call(rdram, ctx, menu_ctl_build_entry_rows, {kMc});
            mc_set_entries(rdram, 13, 20, 2);
            store_s32(rdram, kMc + mc::kTarget, 13);
            mc_call(rdram, ctx, menu_ctl_set_items, {kMc, 1u});
            std::vector<int32_t> moved(10, -1);  // last step on which each row moved
            std::vector<int32_t> x(10);
            for (int32_t r = 0; r < 10; r++) x[r] = load_s32(rdram, kMc + mc::row_x(r));
            const int32_t step = mc_steps_until(rdram, ctx, [&] {
                for (int32_t r = 0; r < 10; r++) {
                    const int32_t now = load_s32(rdram, kMc + mc::row_x(r));
                    if (now != x[r]) moved[r] = load_s32(rdram, kMc + mc::kSlideStep);
                    x[r] = now;
                }
                return load_s32(rdram, frontend_words::kCurrentScreenId) == 13;
            });
            EXPECT_EQ(step, c.build_step) << c.rows << " rows";
            EXPECT_EQ(moved[c.rows - 1], c.rows - 1 + 24) << "the last row's last move";
            EXPECT_EQ(load_s32(rdram, kMc + mc::kRowCount), 2);
            EXPECT_EQ(load_s32(rdram, kMc + mc::kSlideState), kSlideRowsIn);
        }

        // A screen without entries gets no rows; its slide-in still runs one window.
        store_s32(rdram, kMc + mc::kTarget, 40);
        mc_set_entries(rdram, 40, 0, 0);
        store_s32(rdram, frontend_words::kCurrentScreenId, 13);
        mc_call(rdram, ctx, menu_ctl_set_items, {kMc, 1u});
        mc_steps_until(rdram, ctx, [&] { return load_s32(rdram, frontend_words::kCurrentScreenId) == 40; });
        EXPECT_EQ(load_s32(rdram, kMc + mc::kRowCount), 0);
        EXPECT_EQ(mc_steps_until(rdram, ctx, [&] { return load_s32(rdram, kMc + mc::kSlideState) == kSlideStill; }), 26);

        // The block slide moves every row with row 0 and builds after 24 steps.
        store_s32(rdram, kMc + mc::kTarget, 13);
        mc_set_entries(rdram, 40, 0, 3);
        mc_call(rdram, ctx, menu_ctl_build_entry_rows, {kMc});
        mc_call(rdram, ctx, menu_ctl_set_items, {kMc, 0u});
        mc_call(rdram, ctx, menu_ctl_slide_step, {kMc});
        mc_call(rdram, ctx, menu_ctl_follow_first, {kMc});
        EXPECT_EQ(load_s32(rdram, kMc + mc::row_x(2)), -9);
        EXPECT_EQ(mc_steps_until(rdram, ctx, [&] { return load_s32(rdram, frontend_words::kCurrentScreenId) == 13; }), 24);
    });
}

TEST(MenuRows, BuildersDisableTheRowsWhoseChoiceIsLocked) {
    run_menu_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        const auto build = [&](int32_t screen) {
            store_s32(rdram, kMc + mc::kTarget, screen);
            mc_call(rdram, ctx, menu_ctl_build_screen, {kMc});
            EXPECT_EQ(load_s32(rdram, frontend_words::kCurrentScreenId), screen);
        };
        const auto enabled = [&](int32_t r) { return load_u8(rdram, kMc + mc::row_enabled(r)); };

        // Screen 17: the cursor starts on row 1 only when a loaded career enables it. (A name that no
        // cheat knows keeps the courses locked.)
        zrv::test::poke_string(rdram, kCareerState + career_profile::kName, "ZED");
        mc_set_entries(rdram, 17, 30, 3);
        for (uint8_t loaded : {0, 1}) {
            store_u8(rdram, kCareerState + career::kLoaded, loaded);
            build(17);
            EXPECT_EQ(enabled(1), loaded);
            EXPECT_EQ(enabled(2), loaded);
            EXPECT_EQ(load_s32(rdram, kMc + mc::kCursor), loaded) << "loaded " << int(loaded);
        }
        // The saved cursor wins over row 0 once.
        store_u8(rdram, kMc + mc::kRestore, 1);
        store_s32(rdram, kMc + mc::kSavedCursor, 2);
        mc_set_entries(rdram, 9, 40, 4);
        build(9);
        EXPECT_EQ(load_s32(rdram, kMc + mc::kCursor), 2);
        EXPECT_EQ(load_u8(rdram, kMc + mc::kRestore), 0);

        // Course rows: a row of six courses opens with any of them; the last row looks at course 54.
        zrv::test::poke_string(rdram, zrv::test::kText, "AB");
        store_u32(rdram, game_tables::kTrackDefs, zrv::test::kText);
        const auto course_open = [&](int32_t c, uint8_t open) {
            store_u8(rdram, ca::career_course_addr(kCareerState, c) + career_course::kUnlocked, open);
        };
        course_open(5, 1);
        course_open(55, 1);
        build(4);
        EXPECT_EQ(load_s32(rdram, kMc + mc::kRowCount), 10);
        EXPECT_EQ(enabled(0), 1);
        EXPECT_EQ(enabled(1), 0);
        EXPECT_EQ(enabled(9), 0) << "course 54 locked, 55 unlocked";
        course_open(54, 1);
        course_open(55, 0);
        build(29);
        EXPECT_EQ(enabled(9), 1);

        // A screen without entries has no rows: nothing is drawn and the flash ends.
        mc_set_entries(rdram, 39, 0, 0);
        build(39);
        EXPECT_EQ(load_s32(rdram, kMc + mc::kRowCount), 0);
        store_u8(rdram, kMc + mc::kFlashOn, 1);
        const uint32_t head = load_u32(rdram, display_list_words::kMainListHead);
        mc_call(rdram, ctx, menu_ctl_draw_rows, {kMc});
        EXPECT_EQ(load_u32(rdram, display_list_words::kMainListHead), head);
        EXPECT_EQ(load_u8(rdram, kMc + mc::kFlashOn), 0);
    });
}

TEST(MenuNavigation, TheCursorSkipsDisabledRows) {
    MenuMemory mem;
    uint8_t* rdram = mem.rdram();
    // The save screen: each move also steps the save manager's slot, a screen update that loads no
    // pictures for the views beside the rows.
    mem.screen(16);
    store_s32(rdram, kMcPreviewState, kPreviewSettled);
    const uint32_t slot = kMc + mc::kPakManager + pak_manager::kSelectedSlot;
    const auto move = [&](uint32_t down) { mem.run(menu_ctl_move_cursor, {down}); };

    // One row: no sound, the cursor stays, the screen's update still runs.
    mem.rows(1);
    mem.set(mc::kCursor, 0);
    store_s32(rdram, slot, 0);
    move(1);
    EXPECT_EQ(mem.sound(), kMcNoSound);
    EXPECT_EQ(mem.field(mc::kCursor), 0);
    EXPECT_EQ(load_s32(rdram, slot), 1);

    mem.rows(4, {1, 2});
    move(1);
    EXPECT_EQ(mem.sound(), menu_sound::kMove);
    EXPECT_EQ(mem.field(mc::kCursor), 3);
    EXPECT_EQ(load_s32(rdram, slot), 2);
    move(1);
    EXPECT_EQ(mem.field(mc::kCursor), 0);
    move(0);
    EXPECT_EQ(mem.field(mc::kCursor), 3);

    // Every row disabled: the cursor stays and no update runs.
    mem.rows(3, {0, 1, 2});
    mem.set(mc::kCursor, 1);
    store_s32(rdram, slot, 0);
    move(1);
    EXPECT_EQ(mem.field(mc::kCursor), 1);
    EXPECT_EQ(load_s32(rdram, slot), 0);
    move(0);
    EXPECT_EQ(mem.field(mc::kCursor), 1);

    // While the preview zooms in, up and down do nothing; in its other states they move.
    mem.rows(4);
    mem.set(mc::kCursor, 0);
    mem.sound();
    store_s32(rdram, kMcPreviewState, kPreviewZoomIn);
    move(1);
    EXPECT_EQ(mem.field(mc::kCursor), 0);
    EXPECT_EQ(mem.sound(), kMcNoSound);
    store_s32(rdram, kMcPreviewState, kPreviewSlide);
    move(1);
    EXPECT_EQ(mem.field(mc::kCursor), 1);
}

// Z cycles the shown car's option only on a settled preview, and the preview shows the option's
// colours: its shown car record reads the variant's palettes from the image.
TEST(MenuNavigation, ZCyclesTheShownCarsOptionOnASettledPreview) {
    run_menu_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        constexpr uint32_t kModel = 0x80500000u, kSpec = 0x80510000u;
        mc_call(rdram, ctx, car_preview_init, {kMc + mc::kPreview});
        store_s32(rdram, frontend_words::kCurrentScreenId, 7);
        mc_seed_team(rdram, 0, {3});
        const uint32_t car3 = ca::career_car_addr(kCareerState, 3);
        store_u32(rdram, mw::kCurrentCar, car3);
        const uint32_t record = car_record_at(0);
        store_u32(rdram, record + car_record::kModel, kModel);
        store_u32(rdram, record + car_record::kSpec, kSpec);
        for (uint32_t k = 0; k < car_model::kPaletteCount; k++) {
            store_u32(rdram, kModel + car_model::kPalettes + 4 * k, kModel + 0x100 + car_model::kPaletteBytes * k);
        }
        for (uint32_t v = 0; v < 3; v++) store_u32(rdram, kSpec + car_spec::kVariantRoms + car_spec::kVariantStride * v, zrv::test::kFrontEndEmptyResources);

        const uint32_t option = car3 + career_car::kOption;
        store_s32(rdram, kMcPreviewState, kPreviewSlide);
        mc_call(rdram, ctx, menu_ctl_alternate, {kMc});
        EXPECT_EQ(load_s32(rdram, option), 0);
        store_s32(rdram, kMcPreviewState, kPreviewSettled);
        std::vector<int32_t> seen, shown;
        for (int i = 0; i < 3; i++) {
            mc_call(rdram, ctx, menu_ctl_alternate, {kMc});
            seen.push_back(load_s32(rdram, option));
            shown.push_back(load_s32(rdram, record + car_record::kVariant));
        }
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0}));
        EXPECT_EQ(shown, seen);
    });
}

// Stepping the car builds the info panel's car page, which loads the team's pictures from the
// cartridge: a game thread.
TEST(MenuNavigation, CarScreensWaitForTheSettledPreview) {
    run_menu_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        const auto run = [&](recomp::recomp_func_t* fn) { mc_call(rdram, ctx, fn, {kMc}); };
        const auto sound = [&] { return mc_take_sound(rdram); };
        store_s32(rdram, frontend_words::kCurrentScreenId, 7);
        mc_seed_team(rdram, 0, {3, 4});
        const uint32_t team = ca::career_team_addr(kCareerState, 0);
        const uint32_t car3 = ca::career_car_addr(kCareerState, 3);
        const uint32_t car4 = ca::career_car_addr(kCareerState, 4);
        store_u32(rdram, mw::kCurrentTeam, team);
        store_u32(rdram, mw::kCurrentCar, car3);
        store_u8(rdram, kMc + mc::kTeamSet, 1);
        store_s32(rdram, kMc + mc::kRowCount, 7);
        for (int32_t r = 0; r < mc::kMaxRows; r++) store_u8(rdram, kMc + mc::row_enabled(r), 1);

        // Left and right: nothing until the preview has settled.
        for (int32_t state : {kPreviewZoomIn, kPreviewSlide, kPreviewZoomOut, kPreviewParked}) {
            store_s32(rdram, kMcPreviewState, state);
            run(menu_ctl_step_left);
            run(menu_ctl_step_right);
            EXPECT_EQ(load_u32(rdram, mw::kCurrentCar), car3) << "preview state " << state;
            EXPECT_EQ(sound(), kMcNoSound);
        }
        store_s32(rdram, kMcPreviewState, kPreviewSettled);
        run(menu_ctl_step_left);
        EXPECT_EQ(load_u32(rdram, mw::kCurrentCar), car4);
        EXPECT_EQ(sound(), menu_sound::kMove);
        EXPECT_EQ(load_s32(rdram, kMcPreviewState), kPreviewSlide);  // the preview slides to the new car
        store_s32(rdram, kMcPreviewState, kPreviewSettled);
        run(menu_ctl_step_right);
        EXPECT_EQ(load_u32(rdram, mw::kCurrentCar), car3);

        // R shows the other team set, starting with its first team.
        mc_seed_team(rdram, 7, {20});
        run(menu_ctl_toggle_set);
        EXPECT_EQ(load_u8(rdram, kMc + mc::kTeamSet), 0);
        EXPECT_EQ(load_u32(rdram, mw::kCurrentTeam), ca::career_team_addr(kCareerState, 7));
        EXPECT_EQ(load_u32(rdram, mw::kCurrentCar), ca::career_car_addr(kCareerState, 20));
    });
}
