#pragma once
// Text panels: a text rendered once, at creation, into a 4-bit image in one of six bitmap fonts (the
// panel's kind) and drawn every frame as a sprite. Image buffers come from per-kind pools that the
// screens' graphics loads allocate; the caller of a create picks the pool slot.
#include "game/abi.h"
#include "game/frontend/sprite.h"

namespace zrv::game {

// Panel, 56 bytes, embedded in its users' records.
namespace panel {
constexpr uint32_t kRowBytes = 0x00;   // s32: kind 3 only, image row length in bytes (16 or 72)
constexpr uint32_t kCount = 0x04;      // s32: characters rendered
constexpr uint32_t kWidth = 0x08;      // s32: pen position after rendering, in pixels
constexpr uint32_t kHeight = 0x0C;     // s32: rows of the kind
constexpr uint32_t kShadow = 0x10;     // u8: draws a black copy one pixel right and down first
constexpr uint32_t kSprite = 0x14;     // Sprite
constexpr uint32_t kKind = 0x34;       // s32, 0-5
constexpr uint32_t kBytes = 56;
}  // namespace panel

// The six fonts. A sheet is a 4-bit image with the glyphs side by side; a glyph table holds one more
// start column than glyphs. `sheet_word` holds the sheet's address.
struct FontKind {
    int32_t height;
    uint32_t image_row_bytes;  // kind 3: per panel (+0x00)
    uint32_t pool_table;       // game addresses of the pool buffers; 0 for kind 2
    int32_t pool_slots;        // room in the pool table; a pool size stays within it
    uint32_t pool_size_word;
    uint32_t sheet_resource;   // cartridge offset of the compressed sheet
    uint32_t sheet_row_bytes;
    uint32_t sheet_word;
    uint32_t glyph_table;
    int32_t glyph_count;
    uint8_t full_res;
    uint32_t slot_text;        // game text of a slot beyond the pool
};
namespace fonts {
constexpr int32_t kKinds = 6;
constexpr FontKind kKind[kKinds] = {
    {11, 80, 0x800DF5F8, 30, 0x800DF80C, 0x9B1990, 112, 0x800DF5F0, 0x80095160, 56, 1, 0x8009DF10},
    {16, 112, 0x800DF690, 20, 0x800DF808, 0x9B1BB0, 160, 0x800DF670, 0x80095240, 56, 1, 0x8009DF40},
    {18, 152, 0, 0, 0, 0x9B1250, 304, 0x800DF6E0, 0x80095320, 51, 0, 0},
    {16, 16, 0x800DF710, 8, 0x800DF810, 0x9B1F90, 88, 0x800DF6E8, 0x80095400, 14, 0, 0x8009DF74},
    {10, 104, 0x800DF738, 40, 0x800DF818, 0x9B2140, 256, 0x800DF730, 0x80095438, 60, 0, 0x8009DFB0},
    {12, 104, 0x800DF7E0, 10, 0x800DF81C, 0x9B24A0, 160, 0x800DF7D8, 0x80095528, 60, 1, 0x8009DFE0},
};
// Kind 3's second pool: 1,152-byte buffers of 72-byte rows.
constexpr uint32_t kKind3WideRowBytes = 72;
constexpr uint32_t kKind3WidePoolTable = 0x800DF6F0;
constexpr uint32_t kKind3WidePoolSize = 0x800DF814;
constexpr uint32_t kKind3WideSlotText = 0x8009DF94;
constexpr int32_t kKind3WidePoolSlots = 8;
// Kind 2 renders into one shared buffer.
constexpr uint32_t kKind2Buffer = 0x800DF6E4;
// Kind 1's sheet is also drawn directly, glyph by glyph, through this sprite.
constexpr uint32_t kFontSheetSprite = 0x800DF670;
constexpr int32_t kFontSheetWidth = 320;
constexpr uint8_t kFontSheetGrey = 175;
// Characters other than letters: entry k is glyph 26 + k (kind 3: glyph k).
constexpr uint32_t kSymbolChars = 0x80095618;
constexpr uint32_t kKind3Chars = 0x8009563C;
constexpr int32_t kCharTableLength = 33;
constexpr int32_t kFirstSymbolGlyph = 26;
}  // namespace fonts

void panel_textures_load_kind3(uint8_t* rdram, CpuContext* ctx);  // a0 wide pool size, a1 narrow pool size
void ui_textures_load(uint8_t* rdram, CpuContext* ctx);  // a0 kind 0, a1 kind 1, a2 kind 2 wanted, a3 kind 4, +16 kind 5
void panel_get_sprite(uint8_t* rdram, CpuContext* ctx);
void get_record_word4(uint8_t* rdram, CpuContext* ctx);    // a0 record; v0 its word at +4
void panel_create_kind0(uint8_t* rdram, CpuContext* ctx);  // a0 panel, a1 slot, a2 text
void panel_create(uint8_t* rdram, CpuContext* ctx);        // a0 panel, a1 slot, a2 text, a3 cell width (kind 1)
void panel_create_kind2(uint8_t* rdram, CpuContext* ctx);  // a0 panel, a1 text
void panel_create_kind3(uint8_t* rdram, CpuContext* ctx);  // a0 panel, a1 slot, a2 text
void panel_create_kind3b(uint8_t* rdram, CpuContext* ctx);
void panel_create_kind4(uint8_t* rdram, CpuContext* ctx);
void panel_create_kind5(uint8_t* rdram, CpuContext* ctx);
void panel_get_width(uint8_t* rdram, CpuContext* ctx);     // a0 record; v0 its word at +8
void panel_get_height(uint8_t* rdram, CpuContext* ctx);
void panel_set_color(uint8_t* rdram, CpuContext* ctx);     // a0 panel, a1..a3 r, g, b
void panel_set_shadow(uint8_t* rdram, CpuContext* ctx);    // a0 record, a1 byte at +0x10
void panel_draw(uint8_t* rdram, CpuContext* ctx);          // a0 panel, a1 x, a2 y
void panel_draw_centered(uint8_t* rdram, CpuContext* ctx); // a0 panel, a1 y, a2 centre x (0 = screen's)
void panel_draw_right(uint8_t* rdram, CpuContext* ctx);    // a0 panel, a1 right edge, a2 y
void panel_draw_char(uint8_t* rdram, CpuContext* ctx);     // a0 panel, a1 character, a2 x, a3 y
void panel_layout_kind2(uint8_t* rdram, CpuContext* ctx);  // a0 panel, a1 text
void panel_layout_text(uint8_t* rdram, CpuContext* ctx);   // a0 panel, a1 text, a2 cell width
void panel_layout_kind3(uint8_t* rdram, CpuContext* ctx);  // a0 panel, a1 text
void panel_blit_glyph(uint8_t* rdram, CpuContext* ctx);    // ten arguments, see text_layout.cpp

// Host-side calls for the other widgets.
void call_panel_draw(uint8_t* rdram, CpuContext* ctx, uint32_t p, int32_t x, int32_t y);
int32_t panel_width_of(const uint8_t* rdram, uint32_t p);

}  // namespace zrv::game
