// What the direction buttons, R, Z and the C buttons mean on each menu screen: the cursor over the
// enabled rows with the selection that follows it, the pages, cars and Controller Pak ports and
// slots stepped left and right, the two team sets, a car's option and the pak repair.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_layout.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/pak_manager.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace mc = menu_controller;
namespace mw = menu_words;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Course indices are built as this times the row plus the page index, so it has to agree with the
// block size that menu_ctl_build_course_rows uses for its rows.
constexpr int32_t kNavCoursesPerRow = 6;
constexpr int32_t kNavCarOptions = 3;
constexpr int32_t kNavSeriesScreen = 23;

int32_t nav_screen(const uint8_t* rdram) { return load_s32(rdram, frontend_words::kCurrentScreenId); }
bool nav_first_series_set(const uint8_t* rdram) { return load_s32(rdram, frontend_words::kSeriesSetSelector) == 1; }
// The team screens keep their set in a byte of the controller, apart from the series set word that
// screen 19 reads. Nonzero means the first set.
bool nav_first_team_set(const uint8_t* rdram, uint32_t m) { return load_u8(rdram, m + mc::kTeamSet) != 0; }

// Callers use this as a gate: cursor moves are refused during the zoom-in, while car steps and
// option changes wait for the settled state.
int32_t nav_preview_state(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    return static_cast<int32_t>(call_game_u32(rdram, ctx, car_preview_get_state, m + mc::kPreview));
}
// A cursor move that lands on a new team or car passes force 1. Car steps and the set toggle pass
// 0.
void nav_request_car(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t car, uint32_t direction, uint32_t force) {
    call_game(rdram, ctx, car_preview_request_car, m + mc::kPreview, car, direction, force);
}
void nav_info(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t value) { call_game(rdram, ctx, info_panel_build, m + mc::kInfoPanel, value); }
void nav_page(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t value) { call_game(rdram, ctx, page_view_build, m + mc::kPageView, value); }

// On these screens the cursor picks a team and left and right step through its cars. Screen 19
// also lists teams but is left out, because it takes its set from another word and requests no
// preview.
bool nav_team_screen(int32_t s) { return s == 7 || s == 8 || s == 28 || s == 31 || s == 37; }
// The same four ids are spelled out as cases in nav_follow_cursor, so a screen added here needs
// its case there too. Screen 4 shows course rows as well, but there just the page follows the
// cursor.
bool nav_course_screen(int32_t s) { return s == 11 || s == 29 || s == 38 || s == 42; }
// Left and right change the port on all of these and the alternate button repairs the pak. Cursor
// moves step the slot on 16 and 26 alone.
bool nav_pak_screen(int32_t s) { return s == 16 || s == 26 || s == 27 || s == 33 || s == 34 || s == 40 || s == 41; }

// The browsed team becomes the shown team, with its first car.
uint32_t nav_browse_team(uint8_t* rdram, CpuContext* ctx, int32_t team_index) {
    // The index goes in and the team's record address comes back out, so the set has to precede
    // the get. The address is what the rest of the menu reads from kCurrentTeam.
    call_game(rdram, ctx, career_set_browse_team, kCareerState, team_index);
    const uint32_t team = call_game_u32(rdram, ctx, career_get_browse_team, kCareerState);
    store_u32(rdram, mw::kCurrentTeam, team);
    const uint32_t car = call_game_u32(rdram, ctx, career_team_select_car, team, 0);
    store_u32(rdram, mw::kCurrentCar, car);
    return car;
}

// The next enabled row from the cursor, or -1 after a whole pass found none.
int32_t nav_next_enabled_row(const uint8_t* rdram, uint32_t m, int32_t n, bool down) {
    int32_t c = field_get(rdram, m, mc::kCursor);
    // The n-th try comes back to the starting row, so a lone enabled row finds itself instead of
    // giving -1. With n at 0 the loop does not run and the result is -1.
    for (int32_t tries = 0; tries < n; tries++) {
        // Adding n before the remainder keeps the value from going negative when moving up from
        // row 0: with 5 rows, (0 - 1 + 5) % 5 is 4. Moving down from row 4 gives 0.
        c = down ? (c + 1) % n : (c - 1 + n) % n;
        if (load_u8(rdram, m + mc::row_enabled(c)) != 0) return c;
    }
    return -1;
}

// The selection that follows the cursor on the current screen.
void nav_follow_cursor(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t direction) {
    const int32_t c = field_get(rdram, m, mc::kCursor);
    const int32_t screen = nav_screen(rdram);
    if (nav_team_screen(screen)) {
        // The row number is the team index in the first set. In the second set the rows count from
        // 0 again, so the set's first index is added.
        const uint32_t car = nav_browse_team(rdram, ctx, nav_first_team_set(rdram, m) ? c : c + career::kFirstSecondSetTeam);
        // The panels take the row number, not the team index, and are built after the shown team
        // and car have been stored.
        nav_info(rdram, ctx, m, c);
        nav_page(rdram, ctx, m, c);
        nav_request_car(rdram, ctx, m, car, direction, 1);
        return;
    }
    switch (screen) {
    case 11:
    case 29:
    case 38:
    case 42: {
        // The page view is built for the new row before its index is read, as that index is the
        // second half of the course number. Row 2 with page index 3 selects course 6 * 2 + 3 = 15.
        // The info panel is built once the selection is stored.
        nav_page(rdram, ctx, m, c);
        const int32_t page = static_cast<int32_t>(call_game_u32(rdram, ctx, page_view_get_index, m + mc::kPageView));
        call_game(rdram, ctx, career_set_selected_course_index, kCareerState, kNavCoursesPerRow * c + page);
        nav_info(rdram, ctx, m, c);
        break;
    }
    case 16:
    case 26:
        // The slot moves by one step in the cursor's direction; the row number is not used. Any
        // direction other than 1 goes back.
        call_game(rdram, ctx, direction == 1 ? pakmgr_select_next_slot : pakmgr_select_prev_slot, m + mc::kPakManager);
        break;
    case 19:
        // The set here comes from the series set selector, and the team is fetched directly, so
        // the browsed team and the current car stay as they were.
        store_u32(rdram, mw::kCurrentTeam,
                  call_game_u32(rdram, ctx, career_get_team, kCareerState, nav_first_series_set(rdram) ? c : c + career::kFirstSecondSetTeam));
        nav_info(rdram, ctx, m, c);
        nav_page(rdram, ctx, m, c);
        break;
    case 3:
    case 4:
    case 13:
    case 32:
    case 39:
        nav_page(rdram, ctx, m, c);
        break;
    case 20: {
        const uint32_t team = load_u32(rdram, mw::kCurrentTeam);
        // A team with a single car has nothing to switch to, so the car, the info panel and the
        // preview are left alone.
        if (call_game_u32(rdram, ctx, career_team_get_car_count, team) == 1) break;
        const uint32_t car = call_game_u32(rdram, ctx, career_team_select_car, team, c);
        store_u32(rdram, mw::kCurrentCar, car);
        nav_info(rdram, ctx, m, c);
        nav_request_car(rdram, ctx, m, car, direction, 1);
        break;
    }
    case 21:
        // The series index is stored first, so the page and the info panel are built with the new
        // series already current.
        call_game(rdram, ctx, career_set_current_series_index, kCareerState, c);
        nav_page(rdram, ctx, m, c);
        nav_info(rdram, ctx, m, c);
        break;
    default:
        break;
    }
}

// Left shows the team's next car, right its previous one, once the preview has settled.
void nav_step_car(uint8_t* rdram, CpuContext* ctx, uint32_t m, bool left) {
    // A press during a preview change is dropped whole: no sound, no new car and no request.
    if (nav_preview_state(rdram, ctx, m) != kPreviewSettled) return;
    menu_play_sound(rdram, ctx, menu_sound::kMove);
    const uint32_t team = load_u32(rdram, mw::kCurrentTeam);
    const uint32_t car = call_game_u32(rdram, ctx, left ? career_team_next_car : career_team_prev_car, team);
    store_u32(rdram, mw::kCurrentCar, car);
    // The info panel gets the car's index within the team, read after the step, while the page
    // stays tied to the cursor's row.
    nav_info(rdram, ctx, m, static_cast<int32_t>(call_game_u32(rdram, ctx, career_get_current_index, team)));
    nav_page(rdram, ctx, m, field_get(rdram, m, mc::kCursor));
    nav_request_car(rdram, ctx, m, car, left ? 1 : 0, 0);
}

// Left means the previous page or port but the next car. A screen in none of the groups ignores
// the press.
void nav_step(uint8_t* rdram, CpuContext* ctx, bool left) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t screen = nav_screen(rdram);
    if (screen == 3 || screen == 4 || screen == 13 || screen == 21) {
        call_game(rdram, ctx, left ? page_view_prev : page_view_next, m + mc::kPageView);
    } else if (nav_team_screen(screen)) {
        nav_step_car(rdram, ctx, m, left);
    } else if (nav_course_screen(screen)) {
        call_game(rdram, ctx, left ? page_view_prev : page_view_next, m + mc::kPageView);
        // The info panel is rebuilt after the page has turned, for the same row.
        nav_info(rdram, ctx, m, field_get(rdram, m, mc::kCursor));
    } else if (nav_pak_screen(screen)) {
        call_game(rdram, ctx, left ? pakmgr_select_prev_port : pakmgr_select_next_port, m + mc::kPakManager);
    }
}

uint32_t nav_pak_query(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn) {
    return call_game_u32(rdram, ctx, fn, arg_word(rdram, ctx, 0) + mc::kPakManager);
}

}  // namespace

// With every row disabled no row can take the cursor: it stays, and nothing follows it.
void menu_ctl_move_cursor(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const uint32_t direction = arg_word(rdram, ctx, 1);
    // Moves are refused while the preview zooms in, before the cursor or any colour is touched.
    if (nav_preview_state(rdram, ctx, m) == kPreviewZoomIn) return;
    const int32_t n = field_get(rdram, m, mc::kRowCount);
    // A screen without rows skips the cursor work but still reaches nav_follow_cursor, so on
    // screens 16 and 26 the direction steps the slot even then.
    if (n != 0) {
        if (n > 1) menu_play_sound(rdram, ctx, menu_sound::kMove);
        // menu_ctl_draw_rows paints the cursor's row in the cursor colour and does not undo it, so
        // the row being left must get its own colour back here while the cursor still points at
        // it.
        menu_row_restore_color(rdram, ctx, m, field_get(rdram, m, mc::kCursor));
        const int32_t next = nav_next_enabled_row(rdram, m, n, direction == 1);
        if (next < 0) return;
        field_set(rdram, m, mc::kCursor, next);
    }
    nav_follow_cursor(rdram, ctx, m, direction);
}

// On team screens this flips the set and shows the new set's first team with its first car. On
// screen 19 the selector is read, not flipped, and the first team of the set it names is shown.
// The cursor and the row panels are not changed here.
void menu_ctl_toggle_set(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t screen = nav_screen(rdram);
    if (nav_team_screen(screen)) {
        const bool first = !nav_first_team_set(rdram, m);
        store_u8(rdram, m + mc::kTeamSet, first ? 1 : 0);
        const uint32_t car = nav_browse_team(rdram, ctx, first ? 0 : career::kFirstSecondSetTeam);
        nav_request_car(rdram, ctx, m, car, 1, 0);
    } else if (screen == 19) {
        store_u32(rdram, mw::kCurrentTeam,
                  call_game_u32(rdram, ctx, career_get_team, kCareerState, nav_first_series_set(rdram) ? 0 : career::kFirstSecondSetTeam));
    }
}

void menu_ctl_step_left(uint8_t* rdram, CpuContext* ctx) { nav_step(rdram, ctx, true); }
void menu_ctl_step_right(uint8_t* rdram, CpuContext* ctx) { nav_step(rdram, ctx, false); }

void menu_ctl_alternate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t screen = nav_screen(rdram);
    // This branch cannot run together with the ones below, since screen 23 is neither a team nor a
    // pak screen. The page is rebuilt for row 0 after the series has moved on.
    if (call_game_u32(rdram, ctx, career_get_option_b, kCareerState) != 0 && screen == kNavSeriesScreen) {
        call_game(rdram, ctx, career_series_next_race, call_game_u32(rdram, ctx, career_get_current_series, kCareerState));
        nav_page(rdram, ctx, m, 0);
    }
    if (nav_team_screen(screen) || screen == 18 || screen == 20) {
        if (nav_preview_state(rdram, ctx, m) != kPreviewSettled) return;
        const uint32_t car = load_u32(rdram, mw::kCurrentCar);
        // The option cycles 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 is 0. The same value goes
        // to the car's record and to the preview, which keeps the car shown in step with the car
        // stored.
        const int32_t option = (load_s32(rdram, car + career_car::kOption) + 1) % kNavCarOptions;
        call_game(rdram, ctx, career_car_set_option, car, option);
        call_game(rdram, ctx, car_preview_set_variant, m + mc::kPreview, option);
    } else if (nav_pak_screen(screen)) {
        call_game(rdram, ctx, pakmgr_repair_pak, m + mc::kPakManager);
    }
}

void menu_ctl_info_scroll_up(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, info_panel_scroll_up, arg_word(rdram, ctx, 0) + mc::kInfoPanel);
}
void menu_ctl_info_scroll_down(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, info_panel_scroll_down, arg_word(rdram, ctx, 0) + mc::kInfoPanel);
}
// The three pak queries pass the manager's answer on unchanged as their own return value.
void menu_ctl_pak_dismiss(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, static_cast<int32_t>(nav_pak_query(rdram, ctx, pakmgr_dismiss_message))); }
void menu_ctl_pak_is_done(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, static_cast<int32_t>(nav_pak_query(rdram, ctx, pakmgr_is_done))); }
void menu_ctl_pak_has_saved(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, static_cast<int32_t>(nav_pak_query(rdram, ctx, pakmgr_has_saved))); }

namespace {
// Each entry pairs a game address with the function that answers for it, so the two must be
// changed together.
const GameFunction kMenuNavigationFunctions[] = {
    {0x8005821C, menu_ctl_move_cursor},
    {0x80058650, menu_ctl_toggle_set},
    {0x80058774, menu_ctl_info_scroll_down},
    {0x80058798, menu_ctl_info_scroll_up},
    {0x800587BC, menu_ctl_step_left},
    {0x800588CC, menu_ctl_step_right},
    {0x800589DC, menu_ctl_alternate},
    {0x80058B40, menu_ctl_pak_dismiss},
    {0x80058B64, menu_ctl_pak_is_done},
    {0x80058B88, menu_ctl_pak_has_saved},
};
}  // namespace

FunctionList menu_navigation_functions() { return kMenuNavigationFunctions; }

}  // namespace zrv::game
