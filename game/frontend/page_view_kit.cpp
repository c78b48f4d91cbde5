// What every page's builder and drawer does the same way: texts into the page's panels, pictures into
// its hidden slot, the window, the arrows and the frame lines.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/page_view.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/rom_dma.h"
#include "game/render/renderer_services.h"
#include "game/sdk/format_engine.h"

namespace zrv::game::page_kit {

namespace pv = page_view;

namespace {
// Wraps the calls that page builders and drawers make on one page view, where v is the address of
// the view's record in game memory. Builders put texts into the record's panels and load a palette
// and picture into the slot that is not shown; drawers then place the window, arrows, panels,
// pictures and rules. No state is kept on the C++ side, so v has to point at a record whose
// palette buffer addresses are already set.
constexpr int32_t kKitTileRows = 15;
constexpr int32_t kKitTiles = 3;
constexpr int32_t kKitIconWidth = 40;
constexpr int32_t kKitFrameWidth = 320;
constexpr int32_t kKitFrameLines = 480;

// The result is an address in game memory, and n is not checked, so callers have to stay within
// the panels the record holds.
uint32_t kit_panel(uint32_t v, int32_t n) { return v + pv::panel_at(n); }
}  // namespace

int32_t screen(const uint8_t* rdram) { return recomp::load_s32(rdram, frontend_words::kCurrentScreenId); }
int32_t shown(const uint8_t* rdram, uint32_t v) { return field_get(rdram, v, pv::kShown); }
// Picture slots are numbered 0 and 1, so the subtraction swaps them: while slot 0 is shown,
// builders load into slot 1. This gives a usable slot only as long as the shown word is 0 or 1.
int32_t hidden(const uint8_t* rdram, uint32_t v) { return 1 - shown(rdram, v); }
int32_t x(const uint8_t* rdram, uint32_t v) { return field_get(rdram, v, pv::kX); }

void load_palette(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, uint32_t rom_start, uint32_t rom_end) {
    // The record holds the buffer's address, not the palette itself. rom_end is exclusive, so the
    // length is the plain difference.
    const uint32_t buffer = recomp::load_u32(rdram, v + pv::picture_palette(slot));
    call_game(rdram, ctx, dma_read, buffer, rom_start, rom_end, rom_end - rom_start);
}

void load_picture(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, uint32_t resource) {
    call_game(rdram, ctx, sprite_load_image, v + pv::picture(slot), resource);
}

void text(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t slot, uint32_t t) {
    call_game(rdram, ctx, panel_create, kit_panel(v, n), slot, t, 0u);
}

void text_kind0(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t slot, uint32_t t) {
    call_game(rdram, ctx, panel_create_kind0, kit_panel(v, n), slot, t);
}

void formatted(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t slot, uint32_t format, uint32_t a, uint32_t b) {
    const uint32_t outgoing = outgoing_area_size(4);
    // The string sits above the area reserved for outgoing call arguments, so the argument slots
    // of the formatter and of the panel call cannot overwrite it. The frame lasts until the
    // function returns, which keeps the buffer in place through both calls.
    GameStackFrame frame(ctx, outgoing + kTextBuffer);
    call_game(rdram, ctx, format_to_buffer, frame.at(outgoing), format, a, b);
    text(rdram, ctx, v, n, slot, frame.at(outgoing));
}

void number(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, uint32_t format, uint32_t a) {
    const uint32_t outgoing = outgoing_area_size(4);
    GameStackFrame frame(ctx, outgoing + kTextBuffer);
    call_game(rdram, ctx, format_to_buffer, frame.at(outgoing), format, a);
    // Unlike text(), this passes a fixed slot 0, so callers choose only the panel.
    call_game(rdram, ctx, panel_create_kind3b, kit_panel(v, n), 0u, frame.at(outgoing));
}

void color(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, PanelColor c) {
    call_game(rdram, ctx, panel_set_color, kit_panel(v, n), c.r, c.g, c.b);
}

void shadow(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n) { call_game(rdram, ctx, panel_set_shadow, kit_panel(v, n), 1u); }

void draw_centered(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t row, int32_t column) {
    call_game(rdram, ctx, panel_draw_centered, kit_panel(v, n), row, column);
}

void draw_at(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t px, int32_t py) { call_panel_draw(rdram, ctx, kit_panel(v, n), px, py); }

void draw_in_window(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t wx, int32_t py) {
    const uint32_t p = kit_panel(v, n);
    const int32_t w = static_cast<int32_t>(call_game_u32(rdram, ctx, panel_get_width, p));
    // Half of the space left over goes before the panel. A panel 7 narrower than the window moves
    // in by 3; one 7 wider starts 4 before wx, because the shift rounds down.
    call_panel_draw(rdram, ctx, p, wx + ((pv::kWidth - w) >> 1), py);
}

void window(uint8_t* rdram, CpuContext* ctx, uint32_t v) { call_game(rdram, ctx, page_view_draw_frame, v); }

void arrows(uint8_t* rdram, CpuContext* ctx, uint32_t v, bool left, bool right) {
    call_game(rdram, ctx, page_view_draw_arrows, v, left ? 1u : 0u, right ? 1u : 0u);
}

void rule_color(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t r, uint32_t g, uint32_t b) {
    call_sprite_set_color(rdram, ctx, v + pv::kRule, r, g, b);
}

void rule_across(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t px, int32_t py, int32_t width) {
    call_sprite_draw_clipped(rdram, ctx, v + pv::kRule, px, py, 0, width);
}

// The rule's one texel row drawn along y.
void rule_down(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t px, int32_t py, int32_t height) {
    // The fifth argument, height, does not fit in the four argument registers and travels on the
    // stack, so room for five is reserved first.
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, sprite_draw_flipped, v + pv::kRule, px, py, 1, height);
}

void scissor(uint8_t* rdram, CpuContext* ctx, int32_t sx, int32_t sy, int32_t w, int32_t h) { call_game(rdram, ctx, set_scissor, sx, sy, w, h); }
void full_scissor(uint8_t* rdram, CpuContext* ctx) { scissor(rdram, ctx, 0, 0, kKitFrameWidth, kKitFrameLines); }

void draw_picture(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, int32_t px, int32_t py) {
    call_sprite_draw_tiled(rdram, ctx, v + pv::picture(slot), px, py, kKitTiles, pv::kWidth, kKitTileRows);
}

void draw_icon(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, int32_t px, int32_t py) {
    call_sprite_draw_tiled(rdram, ctx, v + pv::icon(slot), px, py, kKitTiles, kKitIconWidth, kKitTileRows);
}

uint32_t current_series(uint8_t* rdram, CpuContext* ctx) { return call_game_u32(rdram, ctx, career_get_current_series, kCareerState); }

}  // namespace zrv::game::page_kit
