#pragma once
// The picture box (one of 57 full-width CI8 pictures, changed with a fade, with a badge and a caption
// for some) and the colour strip (a band whose palette follows the active series set).
#include "game/abi.h"
#include "game/frontend/text_panel.h"

namespace zrv::game {

// PictureBox, in the front-end context.
namespace picture_box {
constexpr uint32_t kSprite = 0x00;      // Sprite, 304 x 60 CI8
constexpr uint32_t kCaption = 0x20;     // Panel (pictures 20 and 21)
constexpr uint32_t kY = 0x58;           // s32: 5 for variant 0, 175 for variant 1
constexpr uint32_t kClearedBytes = 0x5C;  // two u8 cleared whenever a picture is set
constexpr uint32_t kFadeState = 0x60;   // s32: a FadeState
constexpr uint32_t kGrey = 0x64;        // s32, 0-200: colour components 0 and 1
constexpr uint32_t kScale = 0x68;       // s32, 0-255: colour component 2
constexpr uint32_t kShown = 0x6C;       // s32: picture shown
constexpr uint32_t kNext = 0x70;        // s32
constexpr uint32_t kVariant = 0x74;     // s32: 0 or 1
constexpr uint32_t kSelector = 0x78;    // s32: series_set_selector taken when a variant-0 fade-in runs

enum FadeState : int32_t { kBrighten = 0, kDarken = 1, kFadeIn = 2, kIdle = 3 };

constexpr uint32_t kPalettes = 0x800DF5B0;  // two u32: 256-entry palettes
constexpr uint32_t kBuffers = 0x800DF5B8;   // two u32: image buffers of variants 0 and 1
constexpr uint32_t kBadge = 0x800DF5C0;     // Sprite, 8 x 8 CI8
constexpr uint32_t kTable = 0x80094FA0;     // 57 entries of 8 bytes: cartridge offset, palette byte
constexpr uint32_t kTableEntryBytes = 8;
constexpr uint32_t kEntryPaletteByte = 4;   // non-zero: the first palette
constexpr int32_t kLastPicture = 56;
}  // namespace picture_box

// ColorStrip.
namespace color_strip {
constexpr uint32_t kSelector = 0x00;  // s32: series_set_selector whose palette is in use
constexpr uint32_t kY = 0x04;         // s32
constexpr uint32_t kClearedBytes = 0x08;
constexpr uint32_t kSprite = 0x10;    // Sprite, 304 x 5 CI4

constexpr uint32_t kImage = 0x800DF5E4;     // u32
constexpr uint32_t kPalettes = 0x800DF5E8;  // two u32: 16-entry palettes
}  // namespace color_strip

void picture_load_graphics(uint8_t* rdram, CpuContext* ctx);
void picture_init(uint8_t* rdram, CpuContext* ctx);        // a0 box, a1 variant
void picture_set(uint8_t* rdram, CpuContext* ctx);         // a0 box, a1 picture
void picture_set_next(uint8_t* rdram, CpuContext* ctx);    // a0 box, a1 picture
void picture_start_fade(uint8_t* rdram, CpuContext* ctx);  // a0 box, a1 byte: non-zero starts with the fade-in
void picture_draw(uint8_t* rdram, CpuContext* ctx);
void picture_update(uint8_t* rdram, CpuContext* ctx);
void picture_fade_step(uint8_t* rdram, CpuContext* ctx);
void strip_load_graphics(uint8_t* rdram, CpuContext* ctx);
void strip_update_palette(uint8_t* rdram, CpuContext* ctx);
void strip_draw(uint8_t* rdram, CpuContext* ctx);
void strip_init(uint8_t* rdram, CpuContext* ctx);          // a0 strip, a1 y

}  // namespace zrv::game
