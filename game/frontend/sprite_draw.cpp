// The four sprite draws: each has the main list run a load block, a state block and a rectangle block.
// With the layout flag on the frame has 480 lines: y doubles, and a sprite drawn at layout resolution
// doubles its rows too (by halving the T step).
#include <algorithm>

#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/frontend/sprite.h"
#include "game/frontend/sprite_blocks.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/state_block_writer.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace sprite_blocks;
using recomp::load_u32;
using recomp::load_u8;

namespace {

// Game address of the text that sprite_draw_clipped hands to debug_print, with the rejected format
// as the second argument.
constexpr uint32_t kClipFormatText = 0x800A18E8;  // game text: the clipped draw has no such format

// Host copy of the sprite record's fields, read once when a draw starts, so later writes to the
// record in game memory do not show here. addr is kept because state() and load() take the
// sprite's game address.
struct SpriteView {
    uint32_t addr;
    int32_t width, height, format;
    bool full_res;
    SpriteView(const uint8_t* rdram, uint32_t s)
        : addr(s),
          width(static_cast<int32_t>(load_u32(rdram, s + sprite::kWidth))),
          height(static_cast<int32_t>(load_u32(rdram, s + sprite::kHeight))),
          format(static_cast<int32_t>(load_u32(rdram, s + sprite::kFormat))),
          full_res(load_u8(rdram, s + sprite::kFullRes) != 0) {}
};

// Read afresh in each draw. full_res then decides whether the sprite's rows double as well or only
// its position.
bool layout_doubled(const uint8_t* rdram) { return load_u32(rdram, sprite::kLayoutFlag) != 0; }

// A block is 0 when it has none: an unknown format, or no room left in the block area.
void run(uint8_t* rdram, uint32_t block) {
    if (block != 0) dl::append_run_block(rdram, block);
}
void run_state(uint8_t* rdram, CpuContext* ctx, const SpriteView& s, int32_t format, int32_t w, int32_t h, uint32_t mask) {
    run(rdram, state(rdram, ctx, s.addr, format, w, h, mask));
}
// Loads the whole picture in one go: a row length of s.width, all rows, from column 0 and row 0.
// Pictures too large for that go through sprite_draw_tiled.
void run_whole_load(uint8_t* rdram, CpuContext* ctx, const SpriteView& s) {
    run(rdram, load(rdram, ctx, s.addr, s.width, s.height, 0, 0));
}

// Makes the bits unsigned before they are shifted and masked into a command word. A negative value
// keeps its two's complement bits: x = -1 gives (-4) & 0xFFC = 0xFFC, which the rectangle reads as
// pixel 1023. Draws that can start off the screen use c() instead.
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
// Screen coordinates clipped at the left and top edges, taken as 16-bit values first.
uint32_t c(int32_t v) { return u(std::max<int32_t>(static_cast<int16_t>(v), 0)); }
// Texel units cut off at an edge, in s10.5 per `step`.
int32_t cut(int32_t coord, int32_t step) { return coord < 0 ? step * -coord : 0; }

}  // namespace

// Draws the whole sprite without clipping: coordinates are only masked to the field width, so x
// and y should not be negative. Use sprite_draw_clipped or sprite_draw_tiled where they can be.
void sprite_draw(uint8_t* rdram, CpuContext* ctx) {
    const SpriteView s(rdram, arg_word(rdram, ctx, 0));
    const int32_t x = arg_s32(rdram, ctx, 1);
    const int32_t y = arg_s32(rdram, ctx, 2);
    // Only the low byte of the flag arguments counts, so 0x100 reads as false.
    const bool mirror = (arg_word(rdram, ctx, 3) & 0xFF) != 0;
    const bool stored_order = (arg_word(rdram, ctx, 4) & 0xFF) != 0;
    const int32_t w = s.width, h = s.height;
    if (s.format >= 0 && s.format < sprite::kFormatCount) run_state(rdram, ctx, s, s.format, w, h, 9);
    run_whole_load(rdram, ctx, s);

    StateBlockWriter b(rdram, ctx, 12);
    // The main list gets just the block's address, so the entry can be added before the words
    // below are filled in. The other draws do the same.
    run(rdram, b.block());
    uint32_t slopes = kSlopesHalfStep;
    if (!layout_doubled(rdram)) {
        // Corners are in quarter pixels, lower right in the first word and upper left in the
        // second. Shifting x + w by 14 is the same as multiplying by 4 and shifting by 12: x = 10
        // and w = 32 give 42 << 14, which is 168 << 12.
        b.word(kTexRect | (u(x + w) & 0x3FF) << 14 | (u((y + h) * 4) & 0xFFC), (u(x * 4) & 0xFFC) << 12 | (u(y * 4) & 0xFFC));
    } else if (!s.full_res) {
        const int32_t y2 = 2 * y;
        b.word(kTexRect | (u(x + w) & 0x3FF) << 14 | (u((y2 + 2 * h) * 4) & 0xFF8), (u(x * 4) & 0xFFC) << 12 | (u(y2 * 4) & 0xFFC));
        slopes = kSlopesRowsDoubled;
    } else {
        // Only the position doubles. The rows already match the 480-line frame, so the height
        // stays h and the T step stays at one row per line.
        const int32_t y2 = 2 * y;
        b.word(kTexRect | (u((x + w) * 4) & 0xFFC) << 12 | (u((y2 + h) * 4) & 0xFFC), (u(x * 4) & 0xFFC) << 12 | (u(y2 * 4) & 0xFFC));
    }
    // One pixel advances S or T by 16 units. T starts so that the h rows end exactly at 0x800: h =
    // 32 starts at 0x600. Mirroring likewise starts S so that the w columns end at 0x4000: w = 32
    // starts at 0x3E00.
    b.word(kRectCoords, st_word(mirror ? 0x4000 - 16 * w : 0, stored_order ? 0 : 0x800 - 16 * h));
    b.word(kRectSlopes, slopes);
    // Makes later pipeline changes wait until this rectangle is finished.
    b.word(kPipeSync, 0);
    b.word(kEnd, 0);
}

// The texture's rows run along x: a one-row sprite drawn one texel wide is a vertical rule.
void sprite_draw_flipped(uint8_t* rdram, CpuContext* ctx) {
    const SpriteView s(rdram, arg_word(rdram, ctx, 0));
    const int32_t x = arg_s32(rdram, ctx, 1);
    const int32_t y = arg_s32(rdram, ctx, 2);
    const int32_t w = arg_s32(rdram, ctx, 3);
    const int32_t h = arg_s32(rdram, ctx, 4);
    run_whole_load(rdram, ctx, s);
    run_state(rdram, ctx, s, sprite::kI4, s.width, s.height, 8);

    StateBlockWriter b(rdram, ctx, 8);
    run(rdram, b.block());
    const bool doubled = layout_doubled(rdram);
    const uint32_t lower_y = doubled ? (u(y + h) & 0x1FF) << 3 : (u(y + h) & 0x3FF) << 2;
    const uint32_t upper_y = doubled ? u(y * 8) & 0xFF8 : u(y * 4) & 0xFFC;
    b.word(kTexRectFlip | (u(x + w) & 0x3FF) << 14 | lower_y, (u(x * 4) & 0xFFC) << 12 | upper_y);
    // The same T origin as in sprite_draw, 16 * (128 - height), kept to 16 bits. A one-row sprite
    // starts at 0x7F0.
    b.word(kRectCoords, st_word(0, static_cast<int32_t>((u(0x80 - s.height) << 4) & 0xFFF0)));
    b.word(kRectSlopes, doubled ? kSlopesRowsDoubled : kSlopesHalfStep);
    b.word(kEnd, 0);
}

// Draws w columns of the sprite from first_column, at full height, and may start left of or above
// the screen. Each edge is clamped to 0, and S and T move forward by the part cut off, so the
// visible part keeps its place.
void sprite_draw_clipped(uint8_t* rdram, CpuContext* ctx) {
    const SpriteView s(rdram, arg_word(rdram, ctx, 0));
    const int32_t x = arg_s32(rdram, ctx, 1);
    const int32_t y = arg_s32(rdram, ctx, 2);
    const int32_t first_column = arg_s32(rdram, ctx, 3);
    const int32_t w = arg_s32(rdram, ctx, 4);
    const int32_t h = s.height;
    if (s.format != sprite::kI4 && s.format != sprite::kCi4) {
        // The call's own argument slots are reused for the message. This is possible because every
        // argument was copied to a local above; nothing is drawn for such a format.
        set_arg(rdram, ctx, 0, kClipFormatText);
        set_arg(rdram, ctx, 1, u(s.format));
        shell::debug_print(rdram, ctx);
        return;
    }
    run_whole_load(rdram, ctx, s);
    const bool ci4 = s.format == sprite::kCi4;
    run_state(rdram, ctx, s, s.format, s.width, s.height, ci4 ? 8 : 9);

    StateBlockWriter b(rdram, ctx, 8);
    run(rdram, b.block());
    // c() works on the scaled value as 16 bits, so a coordinate from pixel 8192 up turns negative
    // and is clamped to 0.
    const uint32_t x_lower = (c(4 * (x + w)) & 0xFFC) << 12;
    const uint32_t x_upper = (c(4 * x) & 0xFFC) << 12;
    uint32_t slopes = kSlopesHalfStep;
    // Covers both row layouts: a hidden layout row is one line of 16 T units, or two lines of 8
    // when rows double. At full resolution it is two lines of 16, hence the 32 in the last branch.
    int32_t t_cut = cut(y, 16);
    // CI4 sprites take the doubled-row branch whatever the layout flag says. The flag and full_res
    // matter only for I4.
    if (!ci4 && !layout_doubled(rdram)) {
        b.word(kTexRect | x_lower | (c(4 * (y + h)) & 0xFFC), x_upper | (c(4 * y) & 0xFFF));
    } else if (ci4 || !s.full_res) {
        b.word(kTexRect | x_lower | (c(8 * (y + h)) & 0xFF8), x_upper | (c(8 * y) & 0xFFF));
        slopes = kSlopesRowsDoubled;
    } else {
        b.word(kTexRect | x_lower | (c(4 * (2 * y + h)) & 0xFFC), x_upper | (c(8 * y) & 0xFFF));
        t_cut = cut(y, 32);
    }
    // With first_column = 8 and x = -3, S starts at 128 + 48 = 176, so column 11 lands on pixel 0.
    b.word(kRectCoords, st_word(16 * first_column + cut(x, 16), 16 * (0x80 - h) + t_cut));
    b.word(kRectSlopes, slopes);
    b.word(kEnd, 0);
}

// With n = 1 the top-left tw x th of an image whose rows are `width` texels long (the text labels);
// with more, a grid of tiles row by row (the pictures, larger than texture memory).
void sprite_draw_tiled(uint8_t* rdram, CpuContext* ctx) {
    const SpriteView s(rdram, arg_word(rdram, ctx, 0));
    const int32_t x = arg_s32(rdram, ctx, 1);
    const int32_t y = arg_s32(rdram, ctx, 2);
    const int32_t n = arg_s32(rdram, ctx, 3);
    const int32_t tw = arg_s32(rdram, ctx, 4);
    const int32_t th = arg_s32(rdram, ctx, 5);
    // tw divides s.width below, so a zero width has to leave here.
    if (tw == 0) return;
    const bool doubled = layout_doubled(rdram);
    const int32_t y0 = doubled ? 2 * y : y;
    // I4 and IA4 are set up with the size of the whole sprite, the others with the size of one
    // tile. An unknown format adds no state block, but its tiles are still drawn.
    switch (s.format) {
        case sprite::kRgba16: run_state(rdram, ctx, s, s.format, tw, th, 6); break;
        case sprite::kI4:
        case sprite::kIa4: run_state(rdram, ctx, s, s.format, s.width, s.height, 9); break;
        case sprite::kCi4:
        case sprite::kCi8: run_state(rdram, ctx, s, s.format, tw, th, 9); break;
        default: break;
    }
    // Only whole tiles count: a width of 70 with tw = 32 gives 64, and the last 6 columns are
    // never drawn.
    const int32_t row_length = div_s32(s.width, tw) * tw;
    const int32_t t0 = 0x800 - 16 * th;
    int32_t col = 0, row = 0;
    for (int32_t i = 0; i < n; i++) {
        // The wrap is tested before a tile is built. With a 320-texel row and tw = 32, tile 10 is
        // the first of the second row.
        if (col == row_length) {
            col = 0;
            row += th;
        }
        // Each tile is loaded just before its own rectangle, because the next load replaces it in
        // texture memory. A single tile passes the full picture width as its row length, several
        // pass tw.
        run(rdram, load(rdram, ctx, s.addr, n == 1 ? s.width : tw, th, col, row));
        StateBlockWriter b(rdram, ctx, 11);
        run(rdram, b.block());
        const int32_t left = x + col, right = left + tw;
        int32_t top, bottom, t_cut;
        uint32_t slopes;
        // top is in output lines here, with y already doubled, so the cut is 16 units per hidden
        // line, or 8 when a row takes two lines. For y = -5 with doubled rows, top is -10 and the
        // cut is 80, which is five rows.
        if (!doubled || s.full_res) {
            top = y0 + row, bottom = top + th, slopes = kSlopesHalfStep, t_cut = cut(top, 16);
        } else {
            top = y0 + 2 * row, bottom = y0 + 2 * (row + th), slopes = kSlopesRowsDoubled, t_cut = cut(top, 8);
        }
        b.word(kTexRect | (c(4 * right) & 0xFFC) << 12 | (c(4 * bottom) & 0xFFC), (c(4 * left) & 0xFFF) << 12 | (c(4 * top) & 0xFFF));
        b.word(kRectCoords, st_word(cut(left, 16), t0 + t_cut));
        b.word(kRectSlopes, slopes);
        b.word(kEnd, 0);
        col += tw;
    }
}

// Arguments past the fourth travel on the game stack, so the frame reserves their space for the
// length of the call. The other wrappers do the same for their counts.
void call_sprite_draw(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, uint32_t mirror, uint32_t stored) {
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, sprite_draw, s, x, y, mirror, stored);
}
void call_sprite_draw_tiled(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, int32_t n, int32_t tw, int32_t th) {
    GameStackFrame frame(ctx, outgoing_area_size(6));
    call_game(rdram, ctx, sprite_draw_tiled, s, x, y, n, tw, th);
}
void call_sprite_draw_clipped(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, int32_t column, int32_t width) {
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, sprite_draw_clipped, s, x, y, column, width);
}

namespace {
// Each entry pairs a game address with the host function for it.
const GameFunction kSpriteDrawFunctions[] = {
    {0x8006CA7C, sprite_draw_flipped},
    {0x8006CCD4, sprite_draw},
    {0x8006D22C, sprite_draw_clipped},
    {0x8006DA18, sprite_draw_tiled},
};
}  // namespace

FunctionList sprite_draw_functions() { return kSpriteDrawFunctions; }

}  // namespace zrv::game
