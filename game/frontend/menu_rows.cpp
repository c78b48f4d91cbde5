// The menu rows of a screen: the builders that make them from the menu tables or from the career
// (courses, teams, cars, series), and the build at the midpoint of a screen change that switches to
// the target screen, disables the rows whose choice is locked and places the cursor.
#include "game/frontend/menu_controller.h"

#include <algorithm>

#include "game/call_args.h"
#include "game/career/career_access.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/input_records.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/sdk/format_engine.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace mc = menu_controller;
namespace mw = menu_words;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u8;

namespace {

// The bar starts at x 8 and its text at x 23, so the text begins 15 pixels into the bar. Adding 15
// to the widest text makes the bar end where that text ends, and the cap follows.
constexpr int32_t kRowsBarPadding = 15;
// format_to_buffer is given no length, so a formatted name has to fit in 63 characters and its
// terminator.
constexpr uint32_t kRowsTextBuffer = 64;  // a formatted team or car name
// The ten rows fill the controller's row limit. The last row is short: its block starts at course
// 54 and ends at 57.
constexpr int32_t kRowsCourseRows = 10;
constexpr int32_t kRowsCoursesPerRow = 6;
constexpr int32_t kRowsSeriesRows = 10;
constexpr int32_t kRowsFirstSetRows = 7;
constexpr int32_t kRowsSecondSetRows = 8;
constexpr int32_t kRowsFirstSetNames = 8;  // the first set's names follow the second set's in the table
// A set has at most eight rows, numbers 0 to 7, so panel 9 is free to hold the label of the set.
constexpr int32_t kRowsSetLabel = 9;
constexpr uint32_t kRowsFirstSetLabel = 0x8009F0E0;
constexpr uint32_t kRowsSecondSetLabel = 0x8009F0E4;
constexpr uint32_t kRowsTeamFormat = 0x8009F100;        // a team with a car to choose
constexpr uint32_t kRowsLockedTeamFormat = 0x8009F104;
constexpr uint32_t kRowsCarFormat = 0x8009F0F8;
constexpr uint32_t kRowsLockedCarFormat = 0x8009F0FC;
constexpr uint32_t kRowsCarCountText = 0x8009F0E8;
constexpr int32_t kRowsRecordsScreen = 12;
// Screen 12 shows five rows at least; one more for each of the two last series makes the full
// seven.
constexpr int32_t kRowsRecordsBaseCount = 5;
constexpr int32_t kRowsRecordsAllCount = 7;
constexpr int32_t kRowsLastFirstSetSeries = 9;    // series ids of the twenty
constexpr int32_t kRowsLastSecondSetSeries = 19;
constexpr int32_t kRowsTopRank = 1;
constexpr int32_t kRowsMessageScreen = 43;

// Bar images of each series set: the cursor bar keeps its one look.
struct RowsBarImages {
    // The addresses are read straight from the cartridge. The caps have no palette field of their
    // own; palettes are given for the two bars.
    uint32_t bar, bar_palette, disabled_bar, disabled_palette, disabled_cap, cap;
};
constexpr RowsBarImages kRowsFirstSetBars{0xA0E9B0, 0xA0E9E0, 0xA0EB70, 0xA0EBA0, 0xA0EBC0, 0xA0EA00};
constexpr RowsBarImages kRowsSecondSetBars{0xA0E800, 0xA0E830, 0xA0E8E0, 0xA0E910, 0xA0E930, 0xA0E850};
constexpr uint32_t kRowsPaletteBytes = 32;

recomp::CappedWarning warn_row_count(4);

// The rows a screen's table entry asks for, held to the controller's ten: past them the row panels
// would run into the enabled bytes and the rest of the controller.
int32_t rows_within_controller(const uint8_t* rdram, int32_t count) {
    // A count from 0 to 10 passes unchanged, -1 becomes 0 and 12 becomes 10. The table entry
    // itself is not corrected, so each build of that screen comes through here again.
    if (count >= 0 && count <= mc::kMaxRows) return count;
    const int32_t kept = count < 0 ? 0 : mc::kMaxRows;
    warn_row_count("[menu] tela %d com %d linhas no menu: ficam %d\n", load_s32(rdram, frontend_words::kCurrentScreenId), count, kept);
    return kept;
}

int32_t rows_screen(const uint8_t* rdram) { return load_s32(rdram, frontend_words::kCurrentScreenId); }
// Chooses the bar images and the teams of screen 19. The team screens use the controller's own set
// byte instead.
bool rows_first_set(const uint8_t* rdram) { return load_s32(rdram, frontend_words::kSeriesSetSelector) != 0; }
int32_t rows_screen_count(const uint8_t* rdram, int32_t screen) {
    // A table entry is 8 bytes, the first text index and then the row count. The count of screen
    // 12 is at offset 8 * 12 + 4 = 100.
    return load_s32(rdram, front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(screen) + 4);
}
void rows_set_entries(uint8_t* rdram, int32_t screen, int32_t first, int32_t count) {
    const uint32_t e = front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(screen);
    store_s32(rdram, e, first);
    store_s32(rdram, e + 4, count);
}

// Row panels measured as they are made: the bar is as wide as the widest text.
class RowMaker {
public:
    // The width starts at 0 in each maker, so one maker serves one build and nothing carries over
    // from the previous screen.
    RowMaker(uint8_t* rdram, CpuContext* ctx, uint32_t m) : rdram_(rdram), ctx_(ctx), m_(m) {}
    // Making a row paints it in the enabled colour, so menu_row_disable has to come after this
    // call or its colour would be lost. The enabled byte is not written here. The panel is
    // measured after it has been created from the text.
    void row(int32_t r, uint32_t text) {
        const uint32_t p = m_ + mc::row_panel(r);
        call_game(rdram_, ctx_, panel_create, p, static_cast<uint32_t>(r), text, 0u);
        menu_row_set_color(rdram_, ctx_, m_, r, kRowEnabledColor);
        width_ = std::max(width_, panel_width_of(rdram_, p));
    }
    // Row r's text formatted from one argument into a buffer on the game stack.
    void formatted_row(int32_t r, uint32_t format, uint32_t arg) {
        // The buffer sits above the area reserved for outgoing call arguments, so a called
        // function that stores its arguments there does not overwrite the text.
        const uint32_t outgoing = outgoing_area_size(4);
        GameStackFrame frame(ctx_, outgoing + kRowsTextBuffer);
        call_game(rdram_, ctx_, format_to_buffer, frame.at(outgoing), format, arg);
        // The row is made while the stack frame still exists, since the frame is given back when
        // this method returns.
        row(r, frame.at(outgoing));
    }
    // Called after the last row, because the bar width is known just then. A widest text of 90
    // gives a bar of 105.
    void finish(int32_t count) {
        field_set(rdram_, m_, mc::kRowCount, count);
        field_set(rdram_, m_, mc::kBarWidth, width_ + kRowsBarPadding);
    }

private:
    uint8_t* rdram_;
    CpuContext* ctx_;
    uint32_t m_;
    int32_t width_ = 0;
};

uint32_t rows_team(uint8_t* rdram, CpuContext* ctx, int32_t index) { return call_game_u32(rdram, ctx, career_get_team, kCareerState, index); }
// The index is first turned into the course's record, and the lock test takes that record. Any
// nonzero answer counts as open.
bool rows_course_unlocked(uint8_t* rdram, CpuContext* ctx, int32_t course) {
    return call_game_u32(rdram, ctx, career_course_is_unlocked, call_game_u32(rdram, ctx, career_get_course, kCareerState, course)) != 0;
}

void rows_load_bar_images(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    const RowsBarImages& set = rows_first_set(rdram) ? kRowsFirstSetBars : kRowsSecondSetBars;
    // Copies 32 bytes of palette from the cartridge into palette buffer n. The bar uses buffer 0
    // and the disabled bar buffer 2; buffer 1 is left as it is.
    const auto palette = [&](int32_t n, uint32_t start) {
        const uint32_t buffer = load_u32(rdram, mw::kPaletteBuffers + 4 * static_cast<uint32_t>(n));
        call_game(rdram, ctx, dma_read, buffer, start, start + kRowsPaletteBytes, kRowsPaletteBytes);
    };
    call_game(rdram, ctx, sprite_load_image, m + mc::kBar, set.bar);
    palette(0, set.bar_palette);
    call_game(rdram, ctx, sprite_load_image, m + mc::kDisabledBar, set.disabled_bar);
    palette(2, set.disabled_palette);
    call_game(rdram, ctx, sprite_load_image, m + mc::kDisabledCap, set.disabled_cap);
    call_game(rdram, ctx, sprite_load_image, m + mc::kBarCap, set.cap);
}

// A course row is open when one of its courses is. The last row (courses 54-57) stops looking at the
// first course it finds locked, which is always its first one when that is locked: it is closed
// exactly when course 54 is.
void rows_disable_locked_courses(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    for (int32_t r = 0; r < kRowsCourseRows - 1; r++) {
        bool open = false;
        // The search stops at the first open course, which is enough to keep the row. Row 2 looks
        // at courses 12 to 17.
        for (int32_t c = kRowsCoursesPerRow * r; c < kRowsCoursesPerRow * (r + 1) && !open; c++) open = rows_course_unlocked(rdram, ctx, c);
        if (!open) menu_row_disable(rdram, ctx, m, r);
    }
    if (!rows_course_unlocked(rdram, ctx, kRowsCoursesPerRow * (kRowsCourseRows - 1))) menu_row_disable(rdram, ctx, m, kRowsCourseRows - 1);
}

// Runs after the team set rows have been made, and picks the set from the same byte as they do, so
// row r here is the team named on row r.
void rows_disable_locked_teams(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    const bool first = load_u8(rdram, m + mc::kTeamSet) != 0;
    const int32_t count = first ? kRowsFirstSetRows : kRowsSecondSetRows;
    for (int32_t r = 0; r < count; r++) {
        // Rows count from 0 in both sets; in the second set the index of its first team is added
        // to reach the career's team number.
        const uint32_t team = rows_team(rdram, ctx, first ? r : r + career::kFirstSecondSetTeam);
        if (call_game_u32(rdram, ctx, career_team_is_unlocked, team) == 0) menu_row_disable(rdram, ctx, m, r);
    }
}

bool rows_series_won(uint8_t* rdram, CpuContext* ctx, int32_t id) {
    // Positions count from 0, so a best position of 0 is first place.
    return call_game_u32(rdram, ctx, career_series_get_best_position, career_access::career_series_addr(kCareerState, id)) == 0;
}

// The records screen offers one more row for each last series won, the second only to a player of
// the top rank; a cheat opens all of them.
void rows_size_records_screen(uint8_t* rdram, CpuContext* ctx) {
    // The count is worked out afresh from 5 at each visit and does not build on the value left in
    // the table. With just the first set's last series won it comes to 6.
    int32_t count = kRowsRecordsBaseCount;
    if (rows_series_won(rdram, ctx, kRowsLastFirstSetSeries)) count++;
    if (rows_series_won(rdram, ctx, kRowsLastSecondSetSeries) &&
        static_cast<int32_t>(call_game_u32(rdram, ctx, career_rank_from_points, kCareerState)) == kRowsTopRank) {
        count++;
    }
    // The cheat assigns the full count rather than adding to it, so rows already earned are not
    // counted twice.
    if (call_game_u32(rdram, ctx, career_get_option_a, kCareerState) != 0) count = kRowsRecordsAllCount;
    // Stored in the table because menu_ctl_build_entry_rows takes its row count from there, which
    // is why this must run before that builder.
    store_s32(rdram, front_end_words::kMenuScreenTable + 8 * kRowsRecordsScreen + 4, count);
}

// The series screen: a race already run cannot be run again, and the series's first race cannot be
// skipped before it is run.
void rows_disable_series_choices(uint8_t* rdram, CpuContext* ctx, uint32_t m) {
    // The two conditions need opposite values of done, so at most one of rows 1 and 4 is disabled.
    // Past the first race, with the current one not yet run, both stay open.
    const uint32_t series = call_game_u32(rdram, ctx, career_get_current_series, kCareerState);
    const bool done = call_game_u32(rdram, ctx, career_course_is_done, call_game_u32(rdram, ctx, career_series_get_current_course, series)) != 0;
    if (done) menu_row_disable(rdram, ctx, m, 1);
    if (call_game_u32(rdram, ctx, career_get_current_index, series) == 0 && !done) menu_row_disable(rdram, ctx, m, 4);
}

// The cursor of the team screens starts on the team shown.
void rows_cursor_on_current_team(uint8_t* rdram, uint32_t m) {
    const uint32_t team = load_u32(rdram, mw::kCurrentTeam);
    const bool first = load_u8(rdram, m + mc::kTeamSet) != 0;
    const int32_t count = first ? kRowsFirstSetRows : kRowsSecondSetRows;
    const int32_t id = load_s32(rdram, team + career_team::kId);
    // If the shown team belongs to the other set no row matches, and the cursor keeps the value it
    // already had.
    for (int32_t r = 0; r < count; r++) {
        if (id == (first ? r : r + career::kFirstSecondSetTeam)) {
            field_set(rdram, m, mc::kCursor, r);
            return;
        }
    }
}

}  // namespace

// Changes the colour alone; whether the row can be chosen depends on its enabled byte.
void menu_row_set_color(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t row, RowColor c) {
    call_game(rdram, ctx, panel_set_color, m + mc::row_panel(row), c.r, c.g, c.b);
}
// The enabled byte decides the colour, so a disabled row returns to its disabled look when the
// cursor leaves it.
void menu_row_restore_color(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t row) {
    menu_row_set_color(rdram, ctx, m, row, load_u8(rdram, m + mc::row_enabled(row)) != 0 ? kRowEnabledColor : kRowDisabledColor);
}
// The cleared byte makes the cursor search skip the row and the drawing use the disabled bar.
// Nothing here sets it again; menu_ctl_build_screen does that for all rows before the next build.
void menu_row_disable(uint8_t* rdram, CpuContext* ctx, uint32_t m, int32_t row) {
    store_u8(rdram, m + mc::row_enabled(row), 0);
    menu_row_set_color(rdram, ctx, m, row, kRowDisabledColor);
}

// Rows take consecutive texts starting at the entry's first index: an entry of 138 and 1 gives one
// row with text 138. The entry is chosen by the current screen word, which must therefore be set
// beforehand.
void menu_ctl_build_entry_rows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const uint32_t e = front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(rows_screen(rdram));
    const int32_t first = load_s32(rdram, e);
    const int32_t count = rows_within_controller(rdram, load_s32(rdram, e + 4));
    // With no rows the old bar width stays in place, which does no harm because menu_ctl_draw_rows
    // returns before using it.
    if (count == 0) {
        field_set(rdram, m, mc::kRowCount, 0);
        return;
    }
    RowMaker rows(rdram, ctx, m);
    for (int32_t r = 0; r < count; r++) rows.row(r, call_game_u32(rdram, ctx, menu_entry_text, m, first + r));
    rows.finish(count);
}

// Each row stands for a block of six courses and shows the track of the block's first.
void menu_ctl_build_course_rows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    RowMaker rows(rdram, ctx, m);
    for (int32_t r = 0; r < kRowsCourseRows; r++) {
        // Row 3 asks for course 18, the first of the block 18 to 23.
        const uint32_t course = call_game_u32(rdram, ctx, career_get_course, kCareerState, kRowsCoursesPerRow * r);
        rows.row(r, call_game_u32(rdram, ctx, course_get_track_word0, course));
    }
    rows.finish(kRowsCourseRows);
}

// The set comes from the series set selector and the count from the career. A team with no
// unlocked car gets the other text format but its row stays enabled, so the cursor can still stop
// on it.
void menu_ctl_build_team_rows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t count = static_cast<int32_t>(call_game_u32(rdram, ctx, career_get_team_set_size, kCareerState));
    const bool first = rows_first_set(rdram);
    RowMaker rows(rdram, ctx, m);
    for (int32_t r = 0; r < count; r++) {
        const uint32_t team = rows_team(rdram, ctx, first ? r : r + career::kFirstSecondSetTeam);
        const bool open = call_game_u32(rdram, ctx, career_team_has_unlocked_car, team) != 0;
        rows.formatted_row(r, open ? kRowsTeamFormat : kRowsLockedTeamFormat, call_game_u32(rdram, ctx, career_team_get_name, team));
    }
    rows.finish(count);
}

// Lists the cars of the team in kCurrentTeam, so that word must hold a valid team record first. As
// with the teams, a locked car differs in its text format and its row is not disabled.
void menu_ctl_build_car_rows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const uint32_t team = load_u32(rdram, mw::kCurrentTeam);
    const int32_t count = static_cast<int32_t>(call_game_u32(rdram, ctx, career_team_get_car_count, team));
    call_game(rdram, ctx, shell::debug_print, kRowsCarCountText, count);
    RowMaker rows(rdram, ctx, m);
    for (int32_t r = 0; r < count; r++) {
        const uint32_t car = call_game_u32(rdram, ctx, career_team_select_car, team, r);
        const bool open = call_game_u32(rdram, ctx, career_car_is_unlocked, car) != 0;
        rows.formatted_row(r, open ? kRowsCarFormat : kRowsLockedCarFormat, call_game_u32(rdram, ctx, car_spec_get_name, car));
    }
    rows.finish(count);
}

void menu_ctl_build_series_rows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    RowMaker rows(rdram, ctx, m);
    for (int32_t r = 0; r < kRowsSeriesRows; r++) {
        const uint32_t series = call_game_u32(rdram, ctx, career_get_series, kCareerState, r);
        rows.row(r, call_game_u32(rdram, ctx, career_series_get_name, series));
        // The row is disabled after it is made, since making it paints the enabled colour. Its
        // text still counts towards the bar width.
        if (call_game_u32(rdram, ctx, career_series_is_unlocked, series) == 0) menu_row_disable(rdram, ctx, m, r);
    }
    rows.finish(kRowsSeriesRows);
}

void menu_ctl_build_team_set_rows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const bool first = load_u8(rdram, m + mc::kTeamSet) != 0;
    const int32_t count = first ? kRowsFirstSetRows : kRowsSecondSetRows;
    // The name table holds the second set in entries 0 to 7 and the first set from entry 8. Row 2
    // of the first set is therefore entry 10, at byte offset 40.
    const int32_t base = first ? kRowsFirstSetNames : 0;
    RowMaker rows(rdram, ctx, m);
    for (int32_t r = 0; r < count; r++) rows.row(r, load_u32(rdram, mw::kTeamNames + 4 * static_cast<uint32_t>(base + r)));
    rows.finish(count);
    // The label is created after finish, so it adds neither to the row count nor to the bar width,
    // and the row drawing loop does not reach it.
    call_game(rdram, ctx, panel_create, m + mc::row_panel(kRowsSetLabel), static_cast<uint32_t>(kRowsSetLabel),
              first ? kRowsFirstSetLabel : kRowsSecondSetLabel, 0u);
}

// Called by menu_ctl_slide_step once the old rows have slid out. The order matters: screen word,
// enabled bytes, rows, disabled rows, cursor, and then the two panels that depend on the cursor.
void menu_ctl_build_screen(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t m = arg_word(rdram, ctx, 0);
    const int32_t screen = field_get(rdram, m, mc::kTarget);
    // Set before any builder runs, because the table lookup in menu_ctl_build_entry_rows goes by
    // this word.
    store_s32(rdram, frontend_words::kCurrentScreenId, screen);
    // All ten rows start enabled, as the steps below just turn rows off; without this, rows
    // disabled on the last screen would stay closed here.
    for (int32_t r = 0; r < mc::kMaxRows; r++) store_u8(rdram, m + mc::row_enabled(r), 1);
    rows_load_bar_images(rdram, ctx, m);

    // The builders read the controller from their first argument, so they are called through
    // call_game with m rather than directly.
    const auto build = [&](recomp::recomp_func_t* builder) { call_game(rdram, ctx, builder, m); };
    switch (screen) {
    case 0:
        build(menu_ctl_build_entry_rows);
        // Row 2 is closed when the pad with index 1 is absent.
        if (load_u32(rdram, input_block::pad(input_block::kLive, 1) + pad_record::kAbsent) != 0) menu_row_disable(rdram, ctx, m, 2);
        break;
    case 2:
        build(menu_ctl_build_entry_rows);
        // Row 1 is checked just when the table gives this screen five rows; with any other count
        // it is left enabled.
        if (rows_screen_count(rdram, 2) == 5 && call_game_u32(rdram, ctx, career_get_race_end_code, kCareerState) == 0) {
            menu_row_disable(rdram, ctx, m, 1);
        }
        break;
    case 4:
    case 29:
    case 38:
    case 42:
        build(menu_ctl_build_course_rows);
        rows_disable_locked_courses(rdram, ctx, m);
        break;
    case 7:
    case 8:
    case 28:
    case 31:
    case 37:
        build(menu_ctl_build_team_set_rows);
        rows_disable_locked_teams(rdram, ctx, m);
        break;
    case 9:
        call_game(rdram, ctx, career_clear_playback_flags, kCareerState);
        build(menu_ctl_build_entry_rows);
        break;
    case 11:
        // The same rows as the other course screens, but locked blocks are not disabled here.
        build(menu_ctl_build_course_rows);
        break;
    case 12:
        // The row count has to be in the table before the entry rows are built from it.
        rows_size_records_screen(rdram, ctx);
        build(menu_ctl_build_entry_rows);
        break;
    case 17:
        // Puts the entry of screen 43 back to a single row with text 138.
        rows_set_entries(rdram, kRowsMessageScreen, 138, 1);
        // The career is renewed before it is asked whether one is loaded, so the answer below
        // describes the state after this call.
        call_game(rdram, ctx, career_new, kCareerState, 0u);
        build(menu_ctl_build_entry_rows);
        if (call_game_u32(rdram, ctx, career_is_loaded, kCareerState) == 0) {
            menu_row_disable(rdram, ctx, m, 1);
            menu_row_disable(rdram, ctx, m, 2);
        }
        break;
    case 19:
        build(menu_ctl_build_team_rows);
        break;
    case 20:
        build(menu_ctl_build_car_rows);
        break;
    case 21:
        call_game(rdram, ctx, career_set_current_series_index, kCareerState, 0u);
        build(menu_ctl_build_series_rows);
        break;
    case 23:
        build(menu_ctl_build_entry_rows);
        rows_disable_series_choices(rdram, ctx, m);
        break;
    case 30:
        build(menu_ctl_build_entry_rows);
        // Unlike screens 2 and 36, this one looks at the race end flag instead of the race end
        // code, and just when it has five rows.
        if (rows_screen_count(rdram, 30) == 5 && call_game_u32(rdram, ctx, career_get_race_end_flag, kCareerState) == 0) {
            menu_row_disable(rdram, ctx, m, 2);
        }
        break;
    case 36:
        build(menu_ctl_build_entry_rows);
        if (call_game_u32(rdram, ctx, career_get_race_end_code, kCareerState) == 0) menu_row_disable(rdram, ctx, m, 2);
        break;
    default:
        build(menu_ctl_build_entry_rows);
        break;
    }

    // The saved cursor is used once: the flag is cleared with it, so the next build starts at row
    // 0 unless the flag is set again.
    if (load_u8(rdram, m + mc::kRestore) != 0) {
        field_set(rdram, m, mc::kCursor, field_get(rdram, m, mc::kSavedCursor));
        store_u8(rdram, m + mc::kRestore, 0);
    } else {
        field_set(rdram, m, mc::kCursor, 0);
    }
    // This overrides a restored cursor as well. Row 1 is enabled here exactly when a career was
    // found loaded above.
    if (screen == 17 && load_u8(rdram, m + mc::row_enabled(1)) != 0) field_set(rdram, m, mc::kCursor, 1);
    // Runs after the cursor has its default, because the search leaves the cursor alone when the
    // team is not in the set on show.
    if (screen == 7 || screen == 8) rows_cursor_on_current_team(rdram, m);

    // Read back at the end, since any of the steps above may have placed the cursor. Both panels
    // are then built for that row.
    const int32_t cursor = field_get(rdram, m, mc::kCursor);
    call_game(rdram, ctx, info_panel_build, m + mc::kInfoPanel, cursor);
    call_game(rdram, ctx, page_view_build, m + mc::kPageView, cursor);
}

namespace {
// Pairs each builder's game address with its function; menu_ctl_build_screen also calls the others
// directly by function.
const GameFunction kMenuRowFunctions[] = {
    {0x8005906C, menu_ctl_build_screen},
    {0x8005A888, menu_ctl_build_entry_rows},
    {0x8005AC94, menu_ctl_build_team_set_rows},
    {0x8005AE44, menu_ctl_build_car_rows},
    {0x8005AFB0, menu_ctl_build_team_rows},
    {0x8005B134, menu_ctl_build_course_rows},
    {0x8005B218, menu_ctl_build_series_rows},
};
}  // namespace

FunctionList menu_row_functions() { return kMenuRowFunctions; }

}  // namespace zrv::game
