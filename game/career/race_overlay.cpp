// What the race draws over its picture outside the pause menu: the open result page (placed and
// coloured here, built when it opened), the information pages of the special runs and the course
// preview, and in a two-player race a lap label in the middle of each player's view.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/race/race_progress.h"
#include "game/render/frame_lists.h"
#include "game/render/renderer_services.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace {

namespace rres = results;
namespace rg = race_globals;
namespace rs = race_setup;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

// Indexed by race slot, so a slot outside 0 to 3 has no text here; overlay_lap_labels drops such a
// car before it reads the table.
constexpr uint32_t kLapLabelTexts[4] = {0x8009D82C, 0x8009D838, 0x8009D844, 0x8009D850};
// The labels take slots 10 to 13, one for each race slot.
constexpr uint32_t kLapLabelSlot = 10;
// Counted in draws of page 8 and compared by equality, so a counter that has climbed past this
// value does not trigger again.
constexpr int32_t kIdleChoiceFrames = 9001;

struct OverlayScreen {
    int32_t width, height;
};
// The size is read through the current video mode's record on each call, so nothing here keeps a
// width or height across a change of mode.
OverlayScreen overlay_screen(const uint8_t* rdram) {
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    return {load_s32(rdram, mode + video_mode_words::kWidth), load_s32(rdram, mode + video_mode_words::kHeight)};
}
// Sets the clip back to the whole screen, which the table pages narrow while they draw their rows.
void overlay_full_scissor(uint8_t* rdram, CpuContext* ctx) {
    const OverlayScreen s = overlay_screen(rdram);
    call_game(rdram, ctx, set_scissor, 0, 0, s.width, s.height);
}
bool overlay_layout_in_use(const uint8_t* rdram) { return load_u32(rdram, views::kLayoutInUse) == 1; }

void overlay_at(uint8_t* rdram, CpuContext* ctx, uint32_t panel, int32_t x, int32_t y) { call_game(rdram, ctx, panel_draw, panel, x, y); }
// For value columns: x is the right edge, so texts of different length line up at their ends.
void overlay_right(uint8_t* rdram, CpuContext* ctx, uint32_t panel, int32_t right, int32_t y) {
    call_game(rdram, ctx, panel_draw_right, panel, right, y);
}
// Here the row comes first and x second, the reverse of the two helpers above. The 0 stands where
// the lap labels pass the middle of a view.
void overlay_centred(uint8_t* rdram, CpuContext* ctx, uint32_t panel, int32_t row) {
    call_game(rdram, ctx, panel_draw_centered, panel, row, 0);
}
// The panel numbers are a contract with the page builders: a panel drawn here must be one that the
// open page's builder has filled under the same number.
uint32_t overlay_a(uint32_t n) { return rres::panel_a(n); }
uint32_t overlay_b(uint32_t n) { return rres::panel_b(n); }

// The first call's result is the series handed to the second, so it has to be read before that
// call replaces it.
bool overlay_last_race(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, career_get_current_series, kCareerState);
    call_game(rdram, ctx, career_series_is_last_race, result_u32(ctx));
    return result_s32(ctx) != 0;
}

// One row per car, 25 lines apart: row 1 puts place, time and entrant at y 45 and the car name at
// 56. Row n uses panels A(n), B(n), A(4+n) and A(8+n), as racemenu_page_versus fills them.
void overlay_versus_times(uint8_t* rdram, CpuContext* ctx) {
    overlay_centred(rdram, ctx, overlay_a(25), 5);
    const int32_t cars = load_s32(rdram, rs::kCurrent + rs::kCarsInRace);
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t n = static_cast<uint32_t>(i);
        const int32_t y = 25 * i + 20;
        overlay_at(rdram, ctx, overlay_a(n), 30, y);
        overlay_right(rdram, ctx, overlay_b(n), 290, y);
        overlay_at(rdram, ctx, overlay_a(4 + n), 48, y);
        overlay_at(rdram, ctx, overlay_a(8 + n), 48, y + 11);
    }
}

// Labels start at x 75 and values end at 240. A career run stops after the race time and the two
// speeds, without the lap label, lap times or record markers.
void overlay_summary(uint8_t* rdram, CpuContext* ctx) {
    overlay_at(rdram, ctx, overlay_a(0), 75, 15);
    overlay_at(rdram, ctx, overlay_a(2), 75, 85);
    overlay_at(rdram, ctx, overlay_a(3), 75, 100);
    overlay_right(rdram, ctx, overlay_a(4), 240, 15);
    overlay_right(rdram, ctx, overlay_a(5), 240, 85);
    overlay_right(rdram, ctx, overlay_a(6), 240, 100);
    if (current_game_mode(rdram) == game_mode::kCareerRun) return;
    overlay_at(rdram, ctx, overlay_a(1), 75, 30);
    const int32_t laps = load_s32(rdram, rs::kCurrent + rs::kLaps);
    // Five rows at most, at y 30 to 70, which keeps them above the speeds at 85. In a longer race
    // the same five panels hold the last five laps.
    for (int32_t k = 0; k < laps && k < 5; k++) overlay_right(rdram, ctx, overlay_a(7 + static_cast<uint32_t>(k)), 240, 30 + 10 * k);
    // The builder looks for the best lap's row only in races of up to five laps and otherwise
    // leaves kBestLap at -1, so there is no row to mark. The other two markers are skipped with
    // it.
    if (laps > 5) return;
    // Record markers beside the race time, the best lap and the top speed.
    if (load_u8(rdram, rres::kRecordFlags + 0) != 0) overlay_at(rdram, ctx, overlay_a(22), 243, 19);
    // The marker sits 4 lines below the top of its row, as the other two do: best lap index 2 has
    // its row at 50 and its marker at 54.
    if (load_u8(rdram, rres::kRecordFlags + 1) != 0) overlay_at(rdram, ctx, overlay_a(22), 243, 34 + 10 * load_s32(rdram, rres::kBestLap));
    if (load_u8(rdram, rres::kRecordFlags + 2) != 0) overlay_at(rdram, ctx, overlay_a(22), 243, 89);
}

// Pages 3-5: rows slid by the current offset, clipped above row 35; `marked(i)` for the marker of
// pages 4 and 5 (none on page 3).
template <class Marked>
void overlay_table(uint8_t* rdram, CpuContext* ctx, int32_t value_right, int32_t marker_x, Marked marked) {
    overlay_centred(rdram, ctx, overlay_a(25), 5);
    const OverlayScreen s = overlay_screen(rdram);
    call_game(rdram, ctx, set_scissor, 0, 35, s.width, s.height - 35);
    const int32_t slide = load_s32(rdram, rres::kSlideCurrent);
    for (uint32_t i = 0; i < 8; i++) {
        // With a slide of 0, row 1 lies at 10 + 25 = 35, just inside the clip, and row 0 at 10 is
        // hidden. A slide of 25 brings row 0 to 35.
        const int32_t y = slide + 25 * static_cast<int32_t>(i) + 10;
        overlay_at(rdram, ctx, overlay_a(i), 30, y);
        overlay_right(rdram, ctx, overlay_b(i), value_right, y);
        overlay_at(rdram, ctx, overlay_a(8 + i), 48, y);
        overlay_at(rdram, ctx, overlay_a(16 + i), 48, y + 11);
    }
    // A marker x of 0 means that the page has no marker, and `marked` is then not called.
    if (marker_x == 0) return;
    for (uint32_t i = 0; i < 8; i++) {
        // One panel serves all eight rows, so its colour has to be set again before each draw. It
        // is drawn 7 lines below the top of the row.
        racemenu_colour_panel(rdram, ctx, overlay_a(26), marked(i));
        overlay_at(rdram, ctx, overlay_a(26), marker_x, slide + 25 * static_cast<int32_t>(i) + 17);
    }
}

void overlay_awards(uint8_t* rdram, CpuContext* ctx) {
    overlay_centred(rdram, ctx, overlay_a(1), 20);
    overlay_at(rdram, ctx, overlay_a(4), 95, 50);
    overlay_right(rdram, ctx, overlay_a(5), 225, 50);
    overlay_centred(rdram, ctx, overlay_a(0), 10);
    const int32_t rows[][3] = {{2, 3, 40}, {6, 7, 80}, {8, 9, 90}, {10, 11, 100}};
    // Label panel, value panel and y. The gap between 40 and 80 leaves room for the final award at
    // 50 and the series award at 60.
    for (const auto& r : rows) {
        overlay_at(rdram, ctx, overlay_a(static_cast<uint32_t>(r[0])), 95, r[2]);
        overlay_right(rdram, ctx, overlay_a(static_cast<uint32_t>(r[1])), 225, r[2]);
    }
    // The builder fills panels 12 and 13 for every race; whether they show is decided here.
    if (overlay_last_race(rdram, ctx)) {
        overlay_at(rdram, ctx, overlay_a(12), 95, 60);
        overlay_right(rdram, ctx, overlay_a(13), 225, 60);
    }
}

// Page 8: the choice blinks, highlighted three frames in four; left alone long enough, the game
// carries on by itself.
void overlay_choice(uint8_t* rdram, CpuContext* ctx) {
    int32_t blink = load_s32(rdram, rres::kBlinkCounter) + 1;
    if (blink > 3) blink = 0;
    store_s32(rdram, rres::kBlinkCounter, blink);
    const uint32_t choice = overlay_a(load_u32(rdram, rres::kChoice));
    // The colour is touched at counts 1 and 0 only; counts 2 and 3 keep the highlight. The panel
    // that is not chosen is left as it is.
    if (blink == 1) racemenu_colour_panel(rdram, ctx, choice, true);
    if (blink == 0) racemenu_colour_panel(rdram, ctx, choice, false);
    overlay_centred(rdram, ctx, overlay_a(0), 45);
    overlay_centred(rdram, ctx, overlay_a(1), 60);
    const int32_t idle = load_s32(rdram, rres::kIdleTimer) + 1;
    store_s32(rdram, rres::kIdleTimer, idle);
    if (idle == kIdleChoiceFrames) {
        // The choice is stored first because the confirm call is given none: running out of time
        // selects entry 1, whatever was highlighted.
        store_s32(rdram, rres::kChoice, 1);
        racemenu_page_confirm(rdram, ctx);
    }
}

// Draws the open page; false when nothing was drawn and the closing full-screen scissor is left out.
bool overlay_page(uint8_t* rdram, CpuContext* ctx, int32_t page) {
    const int32_t mode = current_game_mode(rdram);
    switch (page) {
    case 1:
        // race_overlay_draw sends a two-player race here with page 1 only during a replay;
        // otherwise that page gets the lap labels.
        if (mode == game_mode::kVersus) return false;
        overlay_centred(rdram, ctx, overlay_a(0), 30);
        break;
    case 2:
        if (mode == game_mode::kVersus) {
            overlay_versus_times(rdram, ctx);
        } else {
            overlay_summary(rdram, ctx);
        }
        break;
    case 3:
        overlay_table(rdram, ctx, 290, 0, [](uint32_t) { return false; });
        break;
    case 4: {
        // Page 4 lists the cars in finishing order, so the player's position is also the row
        // number to mark.
        const int32_t rank = load_s32(rdram, race_results::entry(0) + race_results::kPosition);
        overlay_table(rdram, ctx, 270, 273, [rank](uint32_t i) { return static_cast<int32_t>(i) == rank; });
        break;
    }
    case 5: {
        // Page 5 lists career slots, not finishing places, so the player's row is found by
        // comparing car ids, looked up again for each row on every draw.
        const int32_t car_id = load_s32(rdram, rs::slot_car(rs::kCurrent, 0));
        overlay_table(rdram, ctx, 265, 268, [&](uint32_t i) {
            call_game(rdram, ctx, career_get_slot_car, kCareerState, i);
            call_game(rdram, ctx, panel_get_width, result_u32(ctx));  // the car's id
            return result_s32(ctx) == car_id;
        });
        break;
    }
    case 6:
        overlay_awards(rdram, ctx);
        break;
    case 7:
        overlay_centred(rdram, ctx, overlay_a(0), 20);
        overlay_centred(rdram, ctx, overlay_a(1), 40);
        overlay_centred(rdram, ctx, overlay_a(2), 50);
        overlay_centred(rdram, ctx, overlay_b(0), 80);
        break;
    case rres::kChoicePage:
        overlay_choice(rdram, ctx);
        break;
    default:
        break;
    }
    return true;
}

// The clip and the layout flag are set before any panel is drawn, and the clip is opened again
// afterwards because a table page leaves it narrowed.
void overlay_results(uint8_t* rdram, CpuContext* ctx) {
    const int32_t page = load_s32(rdram, rg::kMenuState);
    if (page == 0) return;
    request_screen_clear(rdram, ctx);
    overlay_full_scissor(rdram, ctx);
    store_u32(rdram, sprite::kLayoutFlag, overlay_layout_in_use(rdram) ? 1 : 0);
    // A page change is drawn from the second frame on.
    if (load_u8(rdram, rres::kInfoVisible) != 1) {
        store_u8(rdram, rres::kInfoVisible, 1);
        return;
    }
    if (overlay_page(rdram, ctx, page)) overlay_full_scissor(rdram, ctx);
}

// Two-player race before the results: each finished player's view gets its label in the middle.
void overlay_lap_labels(uint8_t* rdram, CpuContext* ctx) {
    if (load_s32(rdram, rg::kPaused) != 0) return;
    overlay_full_scissor(rdram, ctx);
    const int32_t count = load_s32(rdram, views::kViewCount);
    // Views are taken in steps of two: a count of 4 visits records 0 and 2, the same two that the
    // builder of page 2 sets up.
    for (int32_t v = 0; v < count; v += 2) {
        const uint32_t view = views::record(static_cast<uint32_t>(v));
        const uint32_t car = load_u32(rdram, view + view::kFollowedCar);
        call_game(rdram, ctx, car_has_finished, car);
        if (result_s32(ctx) == 0) continue;
        request_screen_clear(rdram, ctx);
        const int32_t x = load_s32(rdram, view + view::kX) + (load_s32(rdram, view + view::kWidth) >> 1);
        // The middle of the view, less 4 lines: a view at y 120 with height 120 gives 120 + 60 - 4
        // = 176, or 88 once halved for the layout in use.
        int32_t y = load_s32(rdram, view + view::kY) + (load_s32(rdram, view + view::kHeight) >> 1) - 4;
        if (overlay_layout_in_use(rdram)) y >>= 1;
        const int32_t slot = load_s32(rdram, car + car_progress::kRaceSlot);
        // The slot indexes the four label texts and picks the panel, so a car outside that range
        // gets no label.
        if (slot < 0 || slot > 3) continue;
        const uint32_t n = static_cast<uint32_t>(slot);
        // The label is rebuilt on each draw and takes over panels A0 to A3, which the result pages
        // use as well.
        call_game(rdram, ctx, panel_create_kind4, overlay_a(n), kLapLabelSlot + n, kLapLabelTexts[n]);
        racemenu_colour_panel(rdram, ctx, overlay_a(n), true);
        call_game(rdram, ctx, panel_draw_centered, overlay_a(n), y, x);
    }
}

}  // namespace

// Picks one of four pictures by game mode: the text page of a special run, the course preview, a
// result page, or the lap labels.
void race_overlay_draw(uint8_t* rdram, CpuContext* ctx) {
    const int32_t mode = current_game_mode(rdram);
    if (mode == game_mode::kFixedRun || mode == game_mode::kSpecialRun || mode == game_mode::kSpecialRun2) {
        race_info_draw_text_page(rdram, ctx);
        return;
    }
    if (mode == game_mode::kCoursePreview) {
        race_info_draw_preview(rdram, ctx);
        return;
    }
    const int32_t page = load_s32(rdram, rg::kMenuState);
    const bool replay = load_s32(rdram, rs::kCurrent + rs::kReplay) != 0;
    // Labels and result pages share panels, so a two-player race leaves the labels as soon as page
    // 2 or a later one is open. A replay takes the result path on any page.
    if (mode != game_mode::kVersus || page > 1 || replay) {
        overlay_results(rdram, ctx);
    } else {
        overlay_lap_labels(rdram, ctx);
    }
}

namespace {
// The single entry point; the rest of the code above is reached through it.
const GameFunction kRaceOverlayFunctions[] = {
    {0x80046D40u, race_overlay_draw},
};
}  // namespace

FunctionList race_overlay_functions() { return kRaceOverlayFunctions; }

}  // namespace zrv::game
