// Constructors of the menu screens (their entries carried by a ticker), the picture screens and the
// title screen.
#include "game/frontend/screen_build_parts.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace sb = screen_build;

namespace {

// Builds the menu, picture and title screens on the context whose address arrives in argument 0.
// Apart from the title, which fills a text panel, the constructors go through one of three shared
// builders and add their own song, history or cursor writes around it. A menu keeps its entries in
// a single ticker, T1 for the upper builder and T2 for the lower one, and the entries must be in
// that ticker before one of them is shown.
enum class MenuCursor { kNone, kMenuCursor, kFirstItem };

// What differs between the screens that share build_upper_menu: two picture numbers, a clip value
// and the entry shown at the start. With kNone no entry is selected, so T1 is left with its label.
struct MenuScreenLook {
    int32_t b1, b2, clip;
    MenuCursor cursor;
};

constexpr uint32_t kMainMenuLabel = 0x8009E150;
constexpr uint32_t kTitleText = 0x8009E144;
constexpr uint32_t kTitleDebugText = 0x8009E134;
constexpr int32_t kLowerMenuClip = 130;

// The entries go into T1; its label is the first entry's text (screen 13 keeps the label it has).
void build_upper_menu(uint8_t* rdram, CpuContext* ctx, uint32_t c, const MenuScreenLook& look) {
    const int32_t screen = sb::screen_of(rdram, c);
    sb::pictures(rdram, ctx, c, look.b1, look.b2);
    sb::clips(rdram, c, look.clip);
    // Must follow sb::clips, which is given one clip here, so that 130 stands as the second clip
    // of screens 12 and 13.
    if (screen == 12 || screen == 13) field_set(rdram, c, fc::kClip2, kLowerMenuClip);
    // The flag marks the ticker that carries entries: transition_follow_cursor moves a ticker to
    // the entry under the cursor when its flag is non-zero. Clearing T2 here and setting T1 below
    // makes T1 the one that follows.
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker2, 0u);
    const sb::MenuEntries m = sb::entries_of(rdram, screen);
    if (screen != 13) sb::label(rdram, ctx, c + fc::kTicker1, sb::entry_text(rdram, ctx, c, m.first), 2);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker1, 1u);
    sb::menu_items(rdram, ctx, c, c + fc::kTicker1, m);
    // Showing an entry needs the list that menu_items has just filled. kMenuCursor shows the entry
    // under the menu's cursor, kFirstItem shows entry 0 wherever the cursor is.
    if (look.cursor == MenuCursor::kMenuCursor) sb::show_item(rdram, ctx, c + fc::kTicker1, sb::menu_cursor(rdram, ctx, c));
    if (look.cursor == MenuCursor::kFirstItem) sb::show_item(rdram, ctx, c + fc::kTicker1, 0);
}

// The entries go into T2.
void build_lower_menu(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    sb::clips(rdram, c, 124, kLowerMenuClip);
    sb::item_flags(rdram, ctx, c, 0, 1);
    sb::menu_items(rdram, ctx, c, c + fc::kTicker2, sb::entries_of(rdram, sb::screen_of(rdram, c)));
}

void build_picture_screen(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t b1, int32_t b2) {
    sb::pictures(rdram, ctx, c, b1, b2);
    sb::item_flags(rdram, ctx, c, 0, 0);
}

}  // namespace

// With {51, 44, 151, kNone} the pictures are 51 and 44 and the clip is 151; no entry is picked, so
// the first entry's text stays as the label.
void screen_build_menu(uint8_t* rdram, CpuContext* ctx) { build_upper_menu(rdram, ctx, arg_word(rdram, ctx, 0), {51, 44, 151, MenuCursor::kNone}); }
void screen_build_9(uint8_t* rdram, CpuContext* ctx) { build_upper_menu(rdram, ctx, arg_word(rdram, ctx, 0), {33, 36, 137, MenuCursor::kMenuCursor}); }
void screen_build_11(uint8_t* rdram, CpuContext* ctx) { build_upper_menu(rdram, ctx, arg_word(rdram, ctx, 0), {15, 38, 135, MenuCursor::kNone}); }
void screen_build_12(uint8_t* rdram, CpuContext* ctx) { build_upper_menu(rdram, ctx, arg_word(rdram, ctx, 0), {15, 30, 135, MenuCursor::kMenuCursor}); }
void screen_build_13(uint8_t* rdram, CpuContext* ctx) { build_upper_menu(rdram, ctx, arg_word(rdram, ctx, 0), {15, 45, 135, MenuCursor::kFirstItem}); }
void screen_build_30(uint8_t* rdram, CpuContext* ctx) { build_upper_menu(rdram, ctx, arg_word(rdram, ctx, 0), {50, 3, 115, MenuCursor::kMenuCursor}); }

// Screen 35 takes the place of the 33 below it, so going back does not return to 33.
void screen_build_35(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    build_upper_menu(rdram, ctx, c, {34, 19, 123, MenuCursor::kMenuCursor});
    // With a history of 0, 33, 35 and the top at 2, entry 1 holds the 33 and becomes 35. Another
    // number below the top is left as it is.
    const uint32_t below = fc::history_at(field_get(rdram, c, fc::kHistoryTop) - 1);
    if (field_get(rdram, c, below) == 33) field_set(rdram, c, below, 35);
}

// The main menu, the root of the history.
void screen_build_0(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    sb::want_song(rdram, c, 8);
    sb::pictures(rdram, ctx, c, 25, 26);
    build_lower_menu(rdram, ctx, c);
    // On a quick change the label and the shown entry are left alone: transition_quick keeps the
    // tickers in view and has T2 follow the cursor just before it calls the constructor.
    if (!sb::quick_change(rdram, c)) {
        sb::label(rdram, ctx, c + fc::kTicker1, kMainMenuLabel, 0);
        sb::show_item(rdram, ctx, c + fc::kTicker2, sb::menu_cursor(rdram, ctx, c));
    }
    // Drops whatever path led here: entry 0 becomes screen 0 and the top points at it, so entries
    // above it no longer count.
    field_set(rdram, c, fc::kHistoryTop, 0);
    field_set(rdram, c, fc::history_at(0), 0);
}

void screen_build_1(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    build_lower_menu(rdram, ctx, c);
    // Starts on entry 0 wherever the cursor is, unlike screen 0, which shows the entry under the
    // cursor.
    sb::show_item(rdram, ctx, c + fc::kTicker2, 0);
}

void screen_build_2(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    build_picture_screen(rdram, ctx, c, 54, 36);
    sb::history_root(rdram, c, 2);
}
void screen_build_3(uint8_t* rdram, CpuContext* ctx) { build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), 54, 45); }
void screen_build_16(uint8_t* rdram, CpuContext* ctx) { build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), 24, 17); }
// Screens 26 and 27 share this body, and by_set chooses one number from each pair. Screen 41 has
// the same first pair with a different second one.
void screen_build_26_27(uint8_t* rdram, CpuContext* ctx) {
    build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), sb::by_set(rdram, 41, 42), sb::by_set(rdram, 17, 18));
}
void screen_build_32(uint8_t* rdram, CpuContext* ctx) { build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), 43, 19); }
void screen_build_33(uint8_t* rdram, CpuContext* ctx) { build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), 24, 19); }
void screen_build_34(uint8_t* rdram, CpuContext* ctx) { build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), 41, 19); }
void screen_build_36(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    build_picture_screen(rdram, ctx, c, 2, 36);
    // Writes the path by hand as 0, 9, 36 with the top at 2, so the way back is 9 and then 0
    // however screen 36 was reached.
    field_set(rdram, c, fc::history_at(0), 0);
    field_set(rdram, c, fc::history_at(1), 9);
    field_set(rdram, c, fc::history_at(2), 36);
    field_set(rdram, c, fc::kHistoryTop, 2);
}
void screen_build_39(uint8_t* rdram, CpuContext* ctx) { build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), 55, 39); }
void screen_build_40(uint8_t* rdram, CpuContext* ctx) { build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), 24, 39); }
void screen_build_41(uint8_t* rdram, CpuContext* ctx) {
    build_picture_screen(rdram, ctx, arg_word(rdram, ctx, 0), sb::by_set(rdram, 41, 42), sb::by_set(rdram, 39, 40));
}

void screen_build_title(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // transition_title compares the wanted song with the playing one right after the constructor
    // returns, so the song has to be asked for here.
    sb::want_song(rdram, c, 7);
    call_game(rdram, ctx, shell::debug_print, kTitleDebugText, c);
    const uint32_t k0 = c + fc::panel_at(0);
    // Comes before the colour and shadow calls, which work on the panel prepared here.
    call_game(rdram, ctx, panel_create, k0, 9u, kTitleText, 0u);
    call_game(rdram, ctx, panel_set_color, k0, 143u, 178u, 204u);
    call_game(rdram, ctx, panel_set_shadow, k0, 1u);
}

namespace {
// Rows run by rising game address, not by screen number. Screens that share a body, such as 26 and
// 27, have one row.
const GameFunction kScreenMenuConstructorFunctions[] = {
    {0x80053A2C, screen_build_title},
    {0x80053AAC, screen_build_0},
    {0x80053BFC, screen_build_1},
    {0x80053CE8, screen_build_12},
    {0x80053E1C, screen_build_13},
    {0x80054198, screen_build_16},
    {0x800541F4, screen_build_26_27},
    {0x800549E0, screen_build_11},
    {0x80054AF8, screen_build_9},
    {0x80054CC8, screen_build_menu},
    {0x80054DE0, screen_build_30},
    {0x80054F0C, screen_build_32},
    {0x80054F68, screen_build_35},
    {0x800550D0, screen_build_33},
    {0x8005512C, screen_build_34},
    {0x80055188, screen_build_36},
    {0x800551F8, screen_build_39},
    {0x80055254, screen_build_40},
    {0x800552B0, screen_build_41},
    {0x80055760, screen_build_2},
    {0x800557C4, screen_build_3},
};
}  // namespace

FunctionList screen_menu_constructor_functions() { return kScreenMenuConstructorFunctions; }

}  // namespace zrv::game
