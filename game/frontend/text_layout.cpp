// Rendering a panel's text into its 4-bit image: glyph lookup, proportional and fixed-cell layout,
// and the glyph copier. Texels are two per byte, the even column in the high nibble.
#include <cstdio>

#include "game/call_args.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Halving the column gives the byte and its low bit the nibble: column 5 is the low nibble of byte
// 2, column 4 the high nibble of the same byte.
uint8_t texel(const uint8_t* rdram, uint32_t row, int32_t col) {
    const uint8_t b = load_u8(rdram, row + static_cast<uint32_t>(col >> 1));
    return (col & 1) ? b & 0xF : b >> 4;
}
// Read-modify-write, because the other half of the byte is a neighbouring texel that must survive.
// Writing 7 to column 4 over a byte of 0x3C gives 0x7C. Only the low four bits of `v` reach
// memory.
void put_texel(uint8_t* rdram, uint32_t row, int32_t col, uint8_t v) {
    const uint32_t at = row + static_cast<uint32_t>(col >> 1);
    const uint8_t b = load_u8(rdram, at);
    store_u8(rdram, at, (col & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0xF)) : static_cast<uint8_t>((b & 0x0F) | (v << 4)));
}

// One copy's parameters. `sheet` is the game address of the sheet's first row; columns, `width`
// and `gap` count texels while the row lengths count bytes, so a 112-byte row has 224 columns.
struct GlyphCopy {
    uint32_t sheet;
    uint32_t sheet_row_bytes;
    int32_t rows;
    uint32_t image_row_bytes;
    int32_t src_col;
    int32_t dst_col;
    int32_t width;
    int32_t gap;
    uint8_t background;
};

// Copies one glyph and its gap. Columns outside the image's row are left unwritten, so a text wider
// than its kind's image cannot reach the next row or the next buffer; returns whether any fell
// outside. Kinds 4 and 5 overlap neighbouring glyphs by two columns: a glyph's first column is ORed
// into what the previous glyph left there.
bool copy_glyph(uint8_t* rdram, uint32_t p, const GlyphCopy& g) {
    const int32_t kind = static_cast<int32_t>(load_u32(rdram, p + panel::kKind));
    // The glyph at column 0 has nothing to its left, and the buffer there may still hold an
    // earlier text, so it overwrites instead of being ORed.
    const bool overlap = (kind == 4 || kind == 5) && g.dst_col != 0;
    const int32_t columns = static_cast<int32_t>(2 * g.image_row_bytes);
    const auto inside = [&](int32_t col) { return col >= 0 && col < columns; };
    bool outside = false;
    uint32_t src = g.sheet;
    // The destination comes from the panel's sprite, so the creates must store the image address
    // there before any layout runs.
    uint32_t dst = load_u32(rdram, p + panel::kSprite + sprite::kImage);
    for (int32_t r = 0; r < g.rows; r++) {
        for (int32_t i = 0; i < g.width; i++) {
            const int32_t col = g.dst_col + i;
            if (!inside(col)) {
                outside = true;
                continue;
            }
            uint8_t v = texel(rdram, src, g.src_col + i);
            // Just the first column merges. The glyph's second column, though it also lies in the
            // overlap, replaces what was there.
            if (i == 0 && overlap) v |= texel(rdram, dst, col);
            put_texel(rdram, dst, col, v);
        }
        // Nothing clears the image before a rendering, so the gap is painted explicitly; otherwise
        // texels of the buffer's previous text would show between glyphs. A zero or negative gap
        // paints nothing.
        for (int32_t i = 0; i < g.gap; i++) {
            const int32_t col = g.dst_col + g.width + i;
            if (!inside(col)) {
                outside = true;
                continue;
            }
            put_texel(rdram, dst, col, g.background);
        }
        src += g.sheet_row_bytes;
        dst += g.image_row_bytes;
    }
    return outside;
}

// The number printed is the first column that was not written: 224 for a 112-byte row.
void report_outside(uint32_t p, uint32_t image_row_bytes) {
    char line[128];
    std::snprintf(line, sizeof line, "painel 0x%08X: texto mais largo que a imagem; colunas a partir de %u não escritas", p,
                  2 * image_row_bytes);
    shell::debug_print_line(shell::debug_clock_seconds(), line);
}

// The pen of one rendering: every copy goes to the pen column and moves it by width plus gap.
struct Pen {
    uint8_t* rdram;
    uint32_t panel;
    uint32_t sheet;
    uint32_t sheet_row_bytes;
    int32_t rows;
    uint32_t image_row_bytes;
    uint8_t background;
    // Gathers the result of every copy, so one rendering reports at most once, in finish().
    bool outside = false;

    // The pen has no position of its own: it lives in the panel's width word. That makes the final
    // position the text's width, and lets a second Pen on the same panel carry on where the first
    // stopped.
    int32_t column() const { return static_cast<int32_t>(load_u32(rdram, panel + panel::kWidth)); }
    void move(int32_t by) { store_u32(rdram, panel + panel::kWidth, static_cast<uint32_t>(column() + by)); }
    void write(int32_t src_col, int32_t width, int32_t gap, uint8_t value) {
        const GlyphCopy g{sheet, sheet_row_bytes, rows, image_row_bytes, src_col, column(), width, gap, value};
        // The copy uses the column from before the move. The pen advances by the full width plus
        // gap even when columns fell outside the image, so the width can exceed what was drawn.
        outside |= copy_glyph(rdram, panel, g);
        move(width + gap);
    }
    void glyph(int32_t src_col, int32_t width, int32_t gap) { write(src_col, width, gap, background); }
    // A copy of zero glyph columns whose whole extent is gap, hence painted with the background.
    void blank(int32_t columns) { write(0, 0, columns, background); }
    void count_char() { store_u32(rdram, panel + panel::kCount, load_u32(rdram, panel + panel::kCount) + 1); }
    void finish() const {
        if (outside) report_outside(panel, image_row_bytes);
    }
};

// The background is the low nibble of the sheet's first byte, that is, the texel at row 0, column
// 1. The sheet must therefore be unpacked before a pen is started. The pen's column is not reset
// here; the layouts do that by zeroing the width.
Pen start_pen(uint8_t* rdram, uint32_t p, const FontKind& kind, uint32_t image_row_bytes) {
    const uint32_t sheet = load_u32(rdram, kind.sheet_word);
    return Pen{rdram, p, sheet, kind.sheet_row_bytes, kind.height, image_row_bytes, static_cast<uint8_t>(load_u8(rdram, sheet) & 0xF)};
}

// The first match wins and all 33 entries are scanned, since no entry ends the table early. Gives
// -1 when the character is absent.
int32_t char_table_index(const uint8_t* rdram, uint32_t table, uint8_t ch) {
    for (int32_t k = 0; k < fonts::kCharTableLength; k++) {
        if (load_u8(rdram, table + static_cast<uint32_t>(k)) == ch) return k;
    }
    return -1;
}

// Letters of either case share glyphs 0-25; other characters come from the symbol table.
int32_t glyph_index(const uint8_t* rdram, uint8_t ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a';
    const int32_t k = char_table_index(rdram, fonts::kSymbolChars, ch);
    // Entry 2 of the table is glyph 28. The last entry would be glyph 58, more than some fonts
    // have, so the caller still checks the result against the font's glyph count.
    return k < 0 ? -1 : fonts::kFirstSymbolGlyph + k;
}

struct Glyph {
    int32_t start, width;
};
// Width is the distance to the next glyph's start, which is why the table needs one entry beyond
// the last glyph. Starts 20 and 31 give a glyph at column 20, 11 wide. The masks keep 16 bits of
// start and 8 of width.
Glyph glyph_at(const uint8_t* rdram, uint32_t table, int32_t i) {
    const uint32_t a = load_u32(rdram, table + 4 * static_cast<uint32_t>(i));
    const uint32_t b = load_u32(rdram, table + 4 * static_cast<uint32_t>(i + 1));
    return {static_cast<int32_t>(a & 0xFFFF), static_cast<int32_t>((b - a) & 0xFF)};
}

void init_panel_sprite(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t image_row_bytes, int32_t height, int32_t format) {
    // The sprite gets the buffer's full row in texels, not the text's width; the draws pass the
    // visible width separately.
    call_sprite_init(rdram, ctx, p + panel::kSprite, static_cast<int32_t>(2 * image_row_bytes), height, format);
}

}  // namespace

// Renders kinds 0, 1, 2, 4 and 5. A zero `cell` means proportional spacing, any other value
// centres each glyph in a cell that wide. The character count is only incremented here, so the
// create must have zeroed it.
void panel_layout_text(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t text = arg_word(rdram, ctx, 1);
    const int32_t cell = arg_s32(rdram, ctx, 2);
    store_u32(rdram, p + panel::kWidth, 0);
    store_u32(rdram, p + panel::kHeight, 0);
    const int32_t kind = static_cast<int32_t>(load_u32(rdram, p + panel::kKind));
    // Kind 3 is left to panel_layout_kind3, which knows its per-panel row length. A refused kind
    // returns with width and height already zero and the sprite untouched.
    if (kind < 0 || kind >= fonts::kKinds || kind == 3) return;
    const FontKind& font = fonts::kKind[kind];
    store_u32(rdram, p + panel::kHeight, static_cast<uint32_t>(font.height));
    Pen pen = start_pen(rdram, p, font, font.image_row_bytes);
    const bool overlapping = kind == 4 || kind == 5;
    for (uint32_t at = text;; at++) {
        const uint8_t ch = load_u8(rdram, at);
        if (ch == 0) break;
        // Reading one ahead stays within the string, because `ch` is not the terminator; after the
        // last character `next` is 0.
        const uint8_t next = load_u8(rdram, at + 1);
        pen.count_char();
        const int32_t i = glyph_index(rdram, ch);
        if (i >= 0 && i < font.glyph_count) {
            const Glyph g = glyph_at(rdram, font.glyph_table, i);
            // One column separates glyphs, except before a comma, which is drawn tight, and in
            // kind 4, which never has a gap.
            if (cell == 0) {
                pen.glyph(g.start, g.width, next == ',' || kind == 4 ? 0 : 1);
            } else {
                const int32_t pad = cell - g.width;
                // The odd column of padding goes to the left: a 7-wide glyph in a 12 cell gets 3
                // columns before and 2 after. A glyph wider than the cell makes the padding
                // negative; nothing is painted for it, but the pen still advances by exactly one
                // cell.
                const int32_t left = (pad >> 1) + (pad & 1);
                pen.blank(left);
                pen.glyph(g.start, g.width, (pad & 1) ? left - 1 : left);
            }
        } else {
            pen.blank(cell != 0 ? cell : kind == 2 ? 8 : 4);
        }
        // In kind 5 a 9-wide glyph at column 0 with its gap leaves the pen at 10; stepping back to
        // 8 lands the next glyph's first column on this one's last. The end of the text and a
        // following space keep the full advance.
        if (overlapping && next != 0 && next != ' ') pen.move(-2);
    }
    pen.finish();
    init_panel_sprite(rdram, ctx, p, font.image_row_bytes, font.height, sprite::kI4);
    if (overlapping) init_panel_sprite(rdram, ctx, p, font.image_row_bytes, font.height, sprite::kIa4);
}

// The 40 columns after the text keep the repeated copies of a ticker apart; the marker sits in the
// 16 clear ones.
void panel_layout_kind2(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t text = arg_word(rdram, ctx, 1);
    const FontKind& font = fonts::kKind[2];
    store_u32(rdram, p + panel::kWidth, 0);
    store_u32(rdram, p + panel::kHeight, static_cast<uint32_t>(font.height));
    // The nested call picks its font from the panel's kind, so that must already be 2. It leaves
    // the pen at the end of the text, and the Pen started below continues from there.
    call_game(rdram, ctx, panel_layout_text, p, text, 0u);
    Pen pen = start_pen(rdram, p, font, font.image_row_bytes);
    pen.blank(12);
    // Sixteen columns of value 0 rather than background, with 12 background columns on either
    // side; all 40 count towards the panel's width.
    pen.write(0, 0, 16, 0);
    pen.blank(12);
    pen.finish();
    call_sprite_init(rdram, ctx, p + panel::kSprite, 304, font.height, sprite::kI4);
}

void panel_layout_kind3(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t text = arg_word(rdram, ctx, 1);
    const FontKind& font = fonts::kKind[3];
    // The two kind 3 pools have different row lengths, so the create stores the panel's own before
    // calling here; a wrong value would skew the rows and misplace the bounds.
    const uint32_t row_bytes = load_u32(rdram, p + panel::kRowBytes);
    store_u32(rdram, p + panel::kWidth, 0);
    store_u32(rdram, p + panel::kHeight, static_cast<uint32_t>(font.height));
    Pen pen = start_pen(rdram, p, font, row_bytes);
    for (uint32_t at = text;; at++) {
        const uint8_t ch = load_u8(rdram, at);
        if (ch == 0) break;
        const uint8_t next = load_u8(rdram, at + 1);
        pen.count_char();
        // This table covers the whole character set of the font: letters get no case folding and
        // the index is the glyph number itself.
        const int32_t i = char_table_index(rdram, fonts::kKind3Chars, ch);
        if (i >= 0 && i < font.glyph_count) {
            const Glyph g = glyph_at(rdram, font.glyph_table, i);
            pen.glyph(g.start, g.width, 1);
        } else {
            pen.blank(4);
        }
        // The step back is the same as for kinds 4 and 5, but copy_glyph does not merge kind 3:
        // the next glyph's first column replaces the column it lands on.
        if (next != 0 && next != ' ') pen.move(-2);
    }
    pen.finish();
    init_panel_sprite(rdram, ctx, p, row_bytes, font.height, sprite::kIa4);
}

// The bare copier for callers that pass every parameter themselves. It takes the kind and image
// address from the panel but neither reads nor moves the pen.
void panel_blit_glyph(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    GlyphCopy g;
    g.sheet = arg_word(rdram, ctx, 1);
    g.sheet_row_bytes = arg_word(rdram, ctx, 2);
    g.rows = arg_s32(rdram, ctx, 3);
    g.image_row_bytes = arg_word(rdram, ctx, 4);
    g.src_col = arg_s32(rdram, ctx, 5);
    g.dst_col = arg_s32(rdram, ctx, 6);
    g.width = arg_s32(rdram, ctx, 7);
    g.gap = arg_s32(rdram, ctx, 8);
    g.background = static_cast<uint8_t>(arg_word(rdram, ctx, 9) & 0xF);
    if (copy_glyph(rdram, p, g)) report_outside(p, g.image_row_bytes);
}

namespace {
const GameFunction kTextLayoutFunctions[] = {
    {0x80051330, panel_layout_kind2},
    {0x80051468, panel_layout_text},
    {0x80051904, panel_layout_kind3},
    {0x80051ABC, panel_blit_glyph},
};
}  // namespace

FunctionList text_layout_functions() { return kTextLayoutFunctions; }

}  // namespace zrv::game
