#pragma once
// The front end's 2D images: the Sprite record (an image in game memory with its size, texel format,
// colour and palette) and the builders that draw one as texture rectangles. Each draw writes its
// blocks into the frame's block area and runs them from the main list.
#include "game/abi.h"

namespace zrv::game {

// Sprite, 32 bytes, embedded in its users' records.
namespace sprite {
constexpr uint32_t kImage = 0x00;     // u32: texel rows, bottom row first
constexpr uint32_t kWidth = 0x04;     // s32 texels
constexpr uint32_t kHeight = 0x08;    // s32 rows
constexpr uint32_t kCapacity = 0x0C;  // s32: bytes of the image buffer (sprite_alloc_image only)
constexpr uint32_t kFormat = 0x10;    // s32: a TexelFormat
constexpr uint32_t kColor = 0x14;     // three u8: red (grey in tint mode), green, blue (texel scale)
constexpr uint32_t kTint = 0x17;      // u8: colour-index formats draw tinted when non-zero
constexpr uint32_t kPalette = 0x18;   // u32: 16-bit RGBA entries
constexpr uint32_t kFullRes = 0x1C;   // u8: with the layout flag on, one screen line per row
constexpr uint32_t kBytes = 32;

enum TexelFormat : int32_t { kRgba16 = 0, kI4 = 1, kIa4 = 2, kCi4 = 3, kCi8 = 4 };
constexpr int32_t kFormatCount = 5;

// u32: non-zero when the frame has twice the 240 lines of the layout coordinates.
constexpr uint32_t kLayoutFlag = 0x80099C60;
// One 304 x 60 CI8 picture, the one size that loads into a buffer reported as smaller.
constexpr int32_t kPictureBytes = 18240;
}  // namespace sprite

void sprite_init(uint8_t* rdram, CpuContext* ctx);           // a0 sprite, a1 width, a2 height, a3 format
void sprite_alloc_image(uint8_t* rdram, CpuContext* ctx);    // a0 sprite, a1 bytes
void sprite_load_image(uint8_t* rdram, CpuContext* ctx);     // a0 sprite, a1 cartridge offset
void sprite_set_color(uint8_t* rdram, CpuContext* ctx);      // a0 sprite, a1..a3 components
void sprite_get_color(uint8_t* rdram, CpuContext* ctx);      // a0 sprite, a1 three bytes
void sprite_set_palette(uint8_t* rdram, CpuContext* ctx);    // a0 sprite, a1 palette
void get_first_word(uint8_t* rdram, CpuContext* ctx);        // a0 record; v0 its word 0
void sprite_set_image(uint8_t* rdram, CpuContext* ctx);      // a0 sprite, a1 image; v0 a1
void sprite_set_tint(uint8_t* rdram, CpuContext* ctx);       // a0 sprite, a1 byte
void sprite_set_full_res(uint8_t* rdram, CpuContext* ctx);   // a0 sprite, a1 byte
void sprite_get_full_res(uint8_t* rdram, CpuContext* ctx);   // a0 sprite
void float_to_int_trunc(uint8_t* rdram, CpuContext* ctx);    // f12; v0 truncated toward zero

// Draws (sprite_draw.cpp): x, y in the 320 x 240 layout.
void sprite_draw_flipped(uint8_t* rdram, CpuContext* ctx);  // a0 sprite, a1 x, a2 y, a3 width, +16 height
void sprite_draw(uint8_t* rdram, CpuContext* ctx);          // a0 sprite, a1 x, a2 y, a3 mirror, +16 stored order
void sprite_draw_clipped(uint8_t* rdram, CpuContext* ctx);  // a0 sprite, a1 x, a2 y, a3 column, +16 width
void sprite_draw_tiled(uint8_t* rdram, CpuContext* ctx);    // a0 sprite, a1 x, a2 y, a3 n, +16 tw, +20 th

// Blocks (sprite_blocks.cpp); v0 the block.
void sprite_dl_load_texture(uint8_t* rdram, CpuContext* ctx);  // a0 sprite, a1 row width, a2 rows, a3 column, +16 row
void sprite_dl_setup_rgba16(uint8_t* rdram, CpuContext* ctx);  // a0 sprite, a1 width, a2 height, a3 S mask
void sprite_dl_setup_ci4(uint8_t* rdram, CpuContext* ctx);
void sprite_dl_setup_ci8(uint8_t* rdram, CpuContext* ctx);
void sprite_dl_setup_i4(uint8_t* rdram, CpuContext* ctx);
void sprite_dl_setup_ia4(uint8_t* rdram, CpuContext* ctx);

// Host-side calls of the above for the toolkit's own widgets.
void call_sprite_draw(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, uint32_t mirror, uint32_t stored);
void call_sprite_draw_tiled(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, int32_t n, int32_t tw, int32_t th);
void call_sprite_draw_clipped(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t x, int32_t y, int32_t column, int32_t width);
void call_sprite_set_color(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t c0, uint32_t c1, uint32_t c2);
void call_sprite_init(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t w, int32_t h, int32_t format);

}  // namespace zrv::game
