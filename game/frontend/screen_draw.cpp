// Drawing the current screen over the showroom: one of six layouts of the context's widgets, chosen
// by the screen id. The tickers are visible from their clip column to column 312 only.
#include "game/call_args.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/picture_box.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/frontend/ticker_line.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace fc = front_end_context;

namespace {

// Draws whichever screen id screen_construct last published as current. screen_draw rejects ids
// outside the range, maps the rest to a layout and hands over to that layout's function, which
// reads widgets at fixed offsets in the front-end context. In the ticker layouts the order is
// pictures, menu, clipped tickers, then strips, with the full scissor restored before the strips.
constexpr uint32_t kUnknownScreenText = 0x8009E0C8;
constexpr uint32_t kUnknownScreenIdText = 0x8009E0E8;
constexpr int32_t kTickerRightEdge = 312;
constexpr int32_t kLastDrawnScreen = 46;

enum class ScreenLayout : uint8_t { kNone, kTwoTickers, kOneTicker, kPlain, kTitle, kNameEntry, kMessage, kRace };

// Ids not listed fall to the one-ticker layout, for example 4 or 17. That includes any number
// beyond the known screens, so screen_draw has to check the range first.
constexpr ScreenLayout screen_layout_of(int32_t id) {
    using L = ScreenLayout;
    switch (id) {
    case 0: case 1: case 10: return L::kTwoTickers;
    case 2: case 3: case 16: case 26: case 27: case 32: case 33: case 34: case 36: case 39: case 40: case 41: return L::kPlain;
    case 5: case 6: case 14: case 15: return L::kNameEntry;
    case 43: return L::kMessage;
    case 44: return L::kTitle;
    case 45: return L::kRace;
    case 46: return L::kNone;
    default: return L::kOneTicker;
    }
}

// The last two values are a width and a height, not the right and bottom edges.
void screen_scissor(uint8_t* rdram, CpuContext* ctx, int32_t x, int32_t y, int32_t w, int32_t h) {
    call_game(rdram, ctx, set_scissor, x, y, w, h);
}
void screen_full_scissor(uint8_t* rdram, CpuContext* ctx) { screen_scissor(rdram, ctx, 0, 0, 320, 480); }

void screen_draw_pictures(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, picture_draw, c + fc::kBox1);
    call_game(rdram, ctx, picture_draw, c + fc::kBox2);
}
void screen_draw_strips(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    call_game(rdram, ctx, strip_draw, c + fc::kStrip1);
    call_game(rdram, ctx, strip_draw, c + fc::kStrip2);
}
// T1 in rows 50-119, T2 over the whole height.
void screen_draw_ticker(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t ticker, uint32_t clip, int32_t y, int32_t h) {
    // The clip argument is the offset of the field with the ticker's left column, which the
    // screen's constructor fills. Screen 7 stores 149, which gives a width of 312 - 149 = 163 and
    // keeps the right edge at 312.
    const int32_t column = field_get(rdram, c, clip);
    screen_scissor(rdram, ctx, column, y, kTickerRightEdge - column, h);
    call_game(rdram, ctx, ticker_draw, c + ticker);
}

// With lower false the second ticker is not drawn, though its text and clip stay in the context.
void screen_draw_tickers(uint8_t* rdram, CpuContext* ctx, uint32_t c, bool lower) {
    screen_draw_pictures(rdram, ctx, c);
    call_game(rdram, ctx, menu_ctl_draw, c + fc::kMenuController);
    screen_draw_ticker(rdram, ctx, c, fc::kTicker1, fc::kClip1, 50, 70);
    if (lower) screen_draw_ticker(rdram, ctx, c, fc::kTicker2, fc::kClip2, 0, 480);
    // Without this the strips, which start at column 8, would be cut to the last ticker's window.
    screen_full_scissor(rdram, ctx);
    screen_draw_strips(rdram, ctx, c);
}

}  // namespace

void screen_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    const int32_t id = recomp::load_s32(rdram, frontend_words::kCurrentScreenId);
    // The unsigned comparison also catches negative ids: -1 becomes 0xFFFFFFFF, which is above 46.
    if (static_cast<uint32_t>(id) > static_cast<uint32_t>(kLastDrawnScreen)) {
        call_game(rdram, ctx, shell::debug_print, kUnknownScreenText);
        call_game(rdram, ctx, shell::debug_print, kUnknownScreenIdText, id);
        return;
    }
    // The layout functions are called directly and fetch the context address from ctx themselves.
    // It is still there because no game call has been made on this path, so do not insert one
    // before the switch.
    switch (screen_layout_of(id)) {
    case ScreenLayout::kTwoTickers: screen_draw_two_tickers(rdram, ctx); break;
    case ScreenLayout::kOneTicker: screen_draw_one_ticker(rdram, ctx); break;
    case ScreenLayout::kPlain: screen_draw_plain(rdram, ctx); break;
    case ScreenLayout::kTitle: screen_draw_title(rdram, ctx); break;
    case ScreenLayout::kNameEntry: screen_draw_name_entry(rdram, ctx); break;
    case ScreenLayout::kMessage: screen_draw_message(rdram, ctx); break;
    // Only the backdrop is drawn: no menu and no tickers.
    case ScreenLayout::kRace:
        screen_draw_pictures(rdram, ctx, c);
        screen_draw_strips(rdram, ctx, c);
        break;
    case ScreenLayout::kNone: break;
    }
}

void screen_draw_two_tickers(uint8_t* rdram, CpuContext* ctx) { screen_draw_tickers(rdram, ctx, arg_word(rdram, ctx, 0), true); }
void screen_draw_one_ticker(uint8_t* rdram, CpuContext* ctx) { screen_draw_tickers(rdram, ctx, arg_word(rdram, ctx, 0), false); }

// The menu goes between pictures and strips as in the ticker layouts, but no scissor is set, so
// none has to be restored.
void screen_draw_plain(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    screen_draw_pictures(rdram, ctx, c);
    call_game(rdram, ctx, menu_ctl_draw, c + fc::kMenuController);
    screen_draw_strips(rdram, ctx, c);
}

// The 224 x 78 title picture as 7 x 3 tiles, and the title panel centred under it.
void screen_draw_title(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_sprite_draw_tiled(rdram, ctx, c + fc::sprite_at(4), 50, 80, 21, 32, 26);
    // Column 162 is the middle of the picture above, which starts at 50 and is 224 wide: 50 + 112.
    call_game(rdram, ctx, panel_draw_centered, c + fc::panel_at(0), 162, 0);
}

namespace {
const GameFunction kScreenDrawFunctions[] = {
    {0x800525F8, screen_draw},
    {0x800532D0, screen_draw_title},
    {0x80053328, screen_draw_two_tickers},
    {0x800533C8, screen_draw_one_ticker},
    {0x80053448, screen_draw_plain},
};
}  // namespace

FunctionList screen_draw_functions() { return kScreenDrawFunctions; }

}  // namespace zrv::game
