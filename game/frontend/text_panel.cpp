// Text panels: the font pools and sheets, one create per kind, the accessors and the draws.
#include "game/frontend/text_panel.h"

#include "game/call_args.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// 18 rows of 152 bytes, the height and row length of kind 2; it has to change with them.
constexpr uint32_t kKind2BufferBytes = 2736;
constexpr int32_t kScreenWidth = 320;

recomp::CappedWarning warn_pool_slot(4);


// A sheet's buffer of the resource's unpacked size; the decompression comes after the pools.
uint32_t alloc_sheet(uint8_t* rdram, CpuContext* ctx, const FontKind& font) {
    // The call's result is the size that the next line allocates.
    call_game(rdram, ctx, read_rom_table_entry, font.sheet_resource);
    const uint32_t sheet = call_heap_alloc(rdram, ctx, result_u32(ctx));
    // Kept in game memory because unpack_sheet, and later every pen, find the sheet through this
    // word.
    store_u32(rdram, font.sheet_word, sheet);
    return sheet;
}
// Needs alloc_sheet to have run for the same font, since the destination is read back from the
// sheet word.
void unpack_sheet(uint8_t* rdram, CpuContext* ctx, const FontKind& font) {
    call_game(rdram, ctx, load_compressed, load_u32(rdram, font.sheet_word), font.sheet_resource, 0u);
}
// Writes `size` consecutive words from `table`, so the size has to stay within the table's room,
// the font's `pool_slots`. A size of zero allocates nothing.
void alloc_pool(uint8_t* rdram, CpuContext* ctx, uint32_t table, int32_t size, uint32_t bytes) {
    for (int32_t i = 0; i < size; i++) store_u32(rdram, table + 4 * static_cast<uint32_t>(i), call_heap_alloc(rdram, ctx, bytes));
}
// Bytes of one image: kind 1 takes 112 x 16 = 1,792. Kind 3's wide pool has longer rows and
// computes its own size.
uint32_t pool_bytes(const FontKind& font) { return font.image_row_bytes * static_cast<uint32_t>(font.height); }

// Loads one font in the order sheet buffer, image buffers, sheet contents. The sheet's address is
// valid from the first step, its texels only after the last, so no panel can be rendered in
// between.
void load_kind(uint8_t* rdram, CpuContext* ctx, int32_t kind, int32_t pool_size) {
    const FontKind& font = fonts::kKind[kind];
    const uint32_t sheet = alloc_sheet(rdram, ctx, font);
    // Kind 2 has no pool table, so `pool_size` is unused here and its single buffer goes into a
    // word of its own.
    if (kind == 2) {
        store_u32(rdram, fonts::kKind2Buffer, call_heap_alloc(rdram, ctx, kKind2BufferBytes));
    } else {
        alloc_pool(rdram, ctx, font.pool_table, pool_size, pool_bytes(font));
    }
    unpack_sheet(rdram, ctx, font);
    if (kind == 1) {
        // This sprite has the same address as kind 1's `sheet_word`, so the two constants must
        // move together. It is set up for panel_draw_char, which draws from the sheet without
        // rendering an image first.
        const uint32_t s = fonts::kFontSheetSprite;
        store_u32(rdram, s + sprite::kImage, sheet);
        call_sprite_init(rdram, ctx, s, fonts::kFontSheetWidth, font.height, sprite::kI4);
        call_sprite_set_color(rdram, ctx, s, fonts::kFontSheetGrey, fonts::kFontSheetGrey, fonts::kFontSheetGrey);
        store_u8(rdram, s + sprite::kFullRes, 1);
    }
}

// A slot at or beyond the pool is reported, as the game does, and refused with it: the table holds no
// buffer of this pool there (at best a stale one of an earlier screen's, or beyond the table's room
// another table's words), and rendering into it would write over what the heap holds now. A refused
// create leaves the panel as it was; false.
bool start_create(uint8_t* rdram, CpuContext* ctx, uint32_t p, int32_t slot, int32_t kind, uint32_t pool_table,
                  int32_t pool_slots, uint32_t pool_size_word, uint32_t slot_text) {
    const int32_t pool_size = static_cast<int32_t>(load_u32(rdram, pool_size_word));
    // A negative slot gets no game message; it is still refused by the test below.
    if (slot >= pool_size) {
        call_game(rdram, ctx, shell::debug_print, slot_text, slot, pool_size);
    }
    // The loaded size and the table's room are separate limits: kind 1 has room for slots 0 to 19,
    // but with a pool of 6 only 0 to 5 hold buffers.
    if (slot < 0 || slot >= pool_size || slot >= pool_slots) {
        warn_pool_slot("[menu] painel %08X: espaco %d fora dos %d da fonte %d, nao criado\n", p, slot, pool_size, kind);
        return false;
    }
    // The layout chooses its font by this word, so it has to be set before the layout is called.
    store_u32(rdram, p + panel::kKind, static_cast<uint32_t>(kind));
    store_u8(rdram, p + panel::kShadow, 0);
    // The layouts add to the count without resetting it; without this a reused panel would keep
    // counting from its old text.
    store_u32(rdram, p + panel::kCount, 0);
    // The panel borrows the slot's buffer. Two panels created on one slot share it, and the later
    // text replaces the earlier one in both.
    store_u32(rdram, p + panel::kSprite + sprite::kImage, load_u32(rdram, pool_table + 4 * static_cast<uint32_t>(slot)));
    store_u8(rdram, p + panel::kSprite + sprite::kFullRes, fonts::kKind[kind].full_res);
    return true;
}

// Common body of the creates for kinds 0, 1, 4 and 5: claim the slot, then render. If the slot is
// refused the layout is skipped, so the panel keeps showing its former text.
void create_text(uint8_t* rdram, CpuContext* ctx, int32_t kind, uint32_t cell) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const int32_t slot = arg_s32(rdram, ctx, 1);
    const uint32_t text = arg_word(rdram, ctx, 2);
    const FontKind& font = fonts::kKind[kind];
    if (!start_create(rdram, ctx, p, slot, kind, font.pool_table, font.pool_slots, font.pool_size_word, font.slot_text)) return;
    call_game(rdram, ctx, panel_layout_text, p, text, cell);
}

// Common body for kind 3's two pools. `row_bytes` must belong to the pool in `table`: narrow
// buffers hold 16 x 16 = 256 bytes, wide ones 72 x 16 = 1,152, and the copier's only limit is the
// row length it is given.
void create_kind3(uint8_t* rdram, CpuContext* ctx, uint32_t row_bytes, uint32_t table, int32_t slots, uint32_t size_word,
                  uint32_t slot_text) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const int32_t slot = arg_s32(rdram, ctx, 1);
    const uint32_t text = arg_word(rdram, ctx, 2);
    if (!start_create(rdram, ctx, p, slot, 3, table, slots, size_word, slot_text)) return;
    // Stored after the slot is accepted and before the layout, which reads it back from the panel.
    store_u32(rdram, p + panel::kRowBytes, row_bytes);
    call_game(rdram, ctx, panel_layout_kind3, p, text);
}

}  // namespace

void panel_textures_load_kind3(uint8_t* rdram, CpuContext* ctx) {
    const int32_t wide = arg_s32(rdram, ctx, 0);
    const int32_t narrow = arg_s32(rdram, ctx, 1);
    const FontKind& font = fonts::kKind[3];
    // Both sizes are stored even when zero, so that creates on a pool this load left out are
    // refused instead of picking up old buffer addresses.
    store_u32(rdram, fonts::kKind3WidePoolSize, static_cast<uint32_t>(wide));
    store_u32(rdram, font.pool_size_word, static_cast<uint32_t>(narrow));
    // Only the wide pool brings the sheet with it. A load with just narrow buffers allocates no
    // sheet, and its panels render from the one the sheet word already names.
    if (wide != 0) {
        alloc_sheet(rdram, ctx, font);
        alloc_pool(rdram, ctx, fonts::kKind3WidePoolTable, wide, fonts::kKind3WideRowBytes * static_cast<uint32_t>(font.height));
        unpack_sheet(rdram, ctx, font);
    }
    if (narrow != 0) alloc_pool(rdram, ctx, font.pool_table, narrow, pool_bytes(font));
}

void ui_textures_load(uint8_t* rdram, CpuContext* ctx) {
    // Indexed by kind. Kind 3 stays 0 because it has its own loader, which shifts the fourth and
    // fifth arguments to kinds 4 and 5. For kind 2 the value is a flag, not a count.
    const int32_t sizes[fonts::kKinds] = {arg_s32(rdram, ctx, 0), arg_s32(rdram, ctx, 1), arg_s32(rdram, ctx, 2), 0,
                                          arg_s32(rdram, ctx, 3), arg_s32(rdram, ctx, 4)};
    // Done for zero sizes too, so that start_create refuses slots of fonts this load leaves out.
    // Kind 2 is absent because it has no pool size word.
    for (int32_t kind : {0, 1, 4, 5}) store_u32(rdram, fonts::kKind[kind].pool_size_word, static_cast<uint32_t>(sizes[kind]));
    for (int32_t kind : {0, 1, 2, 4, 5}) {
        if (sizes[kind] != 0) load_kind(rdram, ctx, kind, sizes[kind]);
    }
}

// Computes an address inside the panel and reads nothing from it: a panel at 0x80100000 gives
// 0x80100014.
void panel_get_sprite(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0) + panel::kSprite); }

// Shared with the career's records, whose second word is read through the same body.
void get_record_word4(uint8_t* rdram, CpuContext* ctx) { return_u32_sign_extended(ctx, load_u32(rdram, arg_word(rdram, ctx, 0) + 4)); }

void panel_create_kind0(uint8_t* rdram, CpuContext* ctx) { create_text(rdram, ctx, 0, 0); }
// The only create that passes a cell width on; with 0 it is proportional like the others.
void panel_create(uint8_t* rdram, CpuContext* ctx) { create_text(rdram, ctx, 1, arg_word(rdram, ctx, 3)); }
void panel_create_kind4(uint8_t* rdram, CpuContext* ctx) { create_text(rdram, ctx, 4, 0); }
void panel_create_kind5(uint8_t* rdram, CpuContext* ctx) { create_text(rdram, ctx, 5, 0); }

void panel_create_kind3(uint8_t* rdram, CpuContext* ctx) {
    const FontKind& font = fonts::kKind[3];
    create_kind3(rdram, ctx, font.image_row_bytes, font.pool_table, font.pool_slots, font.pool_size_word, font.slot_text);
}
// Same sheet and glyphs as panel_create_kind3, but an image of 144 columns instead of 32, for
// longer texts.
void panel_create_kind3b(uint8_t* rdram, CpuContext* ctx) {
    create_kind3(rdram, ctx, fonts::kKind3WideRowBytes, fonts::kKind3WidePoolTable, fonts::kKind3WidePoolSlots, fonts::kKind3WidePoolSize,
                 fonts::kKind3WideSlotText);
}

// Takes no slot and so skips start_create, setting the same fields itself. Its buffer is shared:
// creating another kind 2 panel replaces the text of the previous one. The buffer exists only
// after a ui_textures_load with a non-zero third argument.
void panel_create_kind2(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t text = arg_word(rdram, ctx, 1);
    store_u32(rdram, p + panel::kKind, 2);
    store_u8(rdram, p + panel::kShadow, 0);
    store_u32(rdram, p + panel::kCount, 0);
    store_u32(rdram, p + panel::kSprite + sprite::kImage, load_u32(rdram, fonts::kKind2Buffer));
    store_u8(rdram, p + panel::kSprite + sprite::kFullRes, 0);
    call_game(rdram, ctx, panel_layout_kind2, p, text);
}

// Because this is the pen's final position, it includes what follows the last glyph: usually a
// one-column gap in proportional text, and 40 columns in kind 2, where 100 columns of text measure
// 140.
int32_t panel_width_of(const uint8_t* rdram, uint32_t p) { return static_cast<int32_t>(load_u32(rdram, p + panel::kWidth)); }

// Shared with the career's records, whose third word is read through the same body.
void panel_get_width(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, panel_width_of(rdram, arg_word(rdram, ctx, 0))); }

// Heights the layouts of the screens assume; kinds 4 and 5 count as 16.
void panel_get_height(uint8_t* rdram, CpuContext* ctx) {
    // Not the panel's stored height, which panel_draw uses: a kind 4 panel answers 16 here but
    // draws 10 rows.
    switch (static_cast<int32_t>(load_u32(rdram, arg_word(rdram, ctx, 0) + panel::kKind))) {
        case 0: return_s32(ctx, 11); break;
        case 2: return_s32(ctx, 18); break;
        default: return_s32(ctx, 16); break;
    }
}

void panel_set_color(uint8_t* rdram, CpuContext* ctx) {
    // The colour belongs to the sprite, so changing it needs no new rendering of the text.
    call_sprite_set_color(rdram, ctx, arg_word(rdram, ctx, 0) + panel::kSprite, arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2),
                          arg_word(rdram, ctx, 3));
}

// Shared with the career's records, whose byte at +0x10 is set through the same body.
void panel_set_shadow(uint8_t* rdram, CpuContext* ctx) {
    store_u8(rdram, arg_word(rdram, ctx, 0) + panel::kShadow, static_cast<uint8_t>(arg_word(rdram, ctx, 1)));
}

// The image is drawn as one tile: its top-left width x height, rows as long as the pool buffer's.
void panel_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const int32_t x = arg_s32(rdram, ctx, 1);
    const int32_t y = arg_s32(rdram, ctx, 2);
    const uint32_t s = p + panel::kSprite;
    const int32_t w = panel_width_of(rdram, p);
    const int32_t h = static_cast<int32_t>(load_u32(rdram, p + panel::kHeight));
    // The shadow is the same image drawn first in black, so that the text then covers it. It
    // borrows the sprite's colour, which has to be saved before and put back after.
    if (load_u8(rdram, p + panel::kShadow) != 0) {
        GameStackFrame frame(ctx, outgoing_area_size(4) + 8);
        // sprite_get_color writes to a game address, so the colour needs room on the game's stack.
        // It sits above the outgoing argument area, where the arguments of the calls below cannot
        // overwrite it.
        const uint32_t saved = frame.at(outgoing_area_size(4));
        call_game(rdram, ctx, sprite_get_color, s, saved);
        call_sprite_set_color(rdram, ctx, s, 0, 0, 0);
        call_sprite_draw_tiled(rdram, ctx, s, x + 1, y + 1, 1, w, h);
        // Must come before the final draw, which would otherwise be black as well, as would later
        // frames.
        call_sprite_set_color(rdram, ctx, s, load_u8(rdram, saved), load_u8(rdram, saved + 1), load_u8(rdram, saved + 2));
    }
    call_sprite_draw_tiled(rdram, ctx, s, x, y, 1, w, h);
}

// Goes through call_game because panel_draw takes its arguments from the context, not as C++
// parameters.
void call_panel_draw(uint8_t* rdram, CpuContext* ctx, uint32_t p, int32_t x, int32_t y) { call_game(rdram, ctx, panel_draw, p, x, y); }

void panel_draw_centered(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const int32_t y = arg_s32(rdram, ctx, 1);
    const int32_t centre = arg_s32(rdram, ctx, 2);
    const int32_t w = panel_width_of(rdram, p);
    // Zero selects the screen's centre. The two forms round odd widths differently: 101 columns
    // start at (320 - 101) >> 1 = 109 with 0, but at 160 - 50 = 110 with an explicit 160.
    call_panel_draw(rdram, ctx, p, centre == 0 ? (kScreenWidth - w) >> 1 : centre - (w >> 1), y);
}

void panel_draw_right(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    // The edge itself is not covered: a 50-wide text with its edge at 300 starts at 250 and ends
    // on column 299.
    call_panel_draw(rdram, ctx, p, arg_s32(rdram, ctx, 1) - panel_width_of(rdram, p), arg_s32(rdram, ctx, 2));
}

// One kind-1 glyph straight from the font sheet; upper-case letters and unknown characters show glyph 0.
void panel_draw_char(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint8_t ch = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    const int32_t x = arg_s32(rdram, ctx, 2);
    const int32_t y = arg_s32(rdram, ctx, 3);
    // Leaves before the lookup, where a character without an entry would be drawn as glyph 0.
    if (ch == ' ') return;
    int32_t i = 0;
    if (ch >= 'a' && ch <= 'z') {
        i = ch - 'a';
    } else {
        for (int32_t k = 0; k < fonts::kCharTableLength; k++) {
            if (load_u8(rdram, fonts::kSymbolChars + static_cast<uint32_t>(k)) == ch) {
                i = fonts::kFirstSymbolGlyph + k;
                break;
            }
        }
    }
    const uint32_t table = fonts::kKind[1].glyph_table;
    const int32_t start = static_cast<int32_t>(load_u32(rdram, table + 4 * static_cast<uint32_t>(i)));
    const int32_t width = static_cast<int32_t>(load_u32(rdram, table + 4 * static_cast<uint32_t>(i + 1))) - start;
    const uint32_t sheet = fonts::kFontSheetSprite;
    const uint32_t ps = p + panel::kSprite;
    // The sheet's sprite is shared by all panels, so the resolution flag is copied from this panel
    // on each draw, reduced to 0 or 1.
    store_u8(rdram, sheet + sprite::kFullRes, load_u8(rdram, ps + sprite::kFullRes) != 0 ? 1 : 0);
    if (load_u8(rdram, p + panel::kShadow) != 0) {
        call_sprite_set_color(rdram, ctx, sheet, 0, 0, 0);
        call_sprite_draw_clipped(rdram, ctx, sheet, x + 1, y + 1, start, width);
        // The panel's own colour is read from its sprite, which the black pass did not touch, so
        // unlike panel_draw nothing has to be saved. The sheet keeps this colour after the draw.
        call_sprite_set_color(rdram, ctx, sheet, load_u8(rdram, ps + sprite::kColor), load_u8(rdram, ps + sprite::kColor + 1),
                              load_u8(rdram, ps + sprite::kColor + 2));
    }
    // Start and width select the glyph's columns within the sheet, so no image buffer of the panel
    // is involved.
    call_sprite_draw_clipped(rdram, ctx, sheet, x, y, start, width);
}

namespace {
const GameFunction kTextPanelFunctions[] = {
    {0x80050710, panel_textures_load_kind3},
    {0x80050810, ui_textures_load},
    {0x80050B28, panel_get_sprite},
    {0x80050B34, get_record_word4},
    {0x80050B40, panel_create_kind0},
    {0x80050BDC, panel_create},
    {0x80050C7C, panel_create_kind2},
    {0x80050CDC, panel_create_kind3},
    {0x80050D80, panel_create_kind3b},
    {0x80050E24, panel_create_kind4},
    {0x80050EC4, panel_create_kind5},
    {0x80050F64, panel_get_width},
    {0x80050F70, panel_get_height},
    {0x80050FC4, panel_set_color},
    {0x80051010, panel_set_shadow},
    {0x80051028, panel_draw},
    {0x80051114, panel_draw_centered},
    {0x80051164, panel_draw_right},
    {0x8005118C, panel_draw_char},
    // The career's records read and set their fields through the same bodies.
    {0x800563D8, get_record_word4},
    {0x800563F0, panel_get_width},
    {0x800569FC, panel_set_shadow},
};
}  // namespace

FunctionList text_panel_functions() { return kTextPanelFunctions; }

}  // namespace zrv::game
