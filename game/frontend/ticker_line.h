#pragma once
// The ticker line: a text label repeated side by side across the screen and scrolling without end,
// with a rule under it and a marker between the copies for the kind-2 label. It can slide down out
// of view, change to one of ten stored item texts and slide back.
#include "game/abi.h"
#include "game/frontend/text_panel.h"

namespace zrv::game {

// Ticker, in the front-end context.
namespace ticker {
constexpr uint32_t kSpeed = 0x000;        // s32: pixels per step
constexpr uint32_t kCopies = 0x004;       // s32: 312 / label width + 2
constexpr uint32_t kCopiesDrawn = 0x008;  // s32
constexpr uint32_t kOffset = 0x00C;       // s32: scroll offset, between -label width and 0
constexpr uint32_t kSlideState = 0x010;   // s32: a SlideState
constexpr uint32_t kY = 0x014;            // s32: current y
constexpr uint32_t kRestY = 0x018;        // s32
constexpr uint32_t kDirection = 0x01C;    // s32: 0 = the text moves left; 1 also mirrors the marker
constexpr uint32_t kLabelKind = 0x020;    // s32: 0 (font kind 0, slot 19) or 2 (with rule and marker)
constexpr uint32_t kLabel = 0x024;        // Panel
constexpr uint32_t kItems = 0x05C;        // 10 texts of 20 bytes
constexpr uint32_t kItemBytes = 20;
constexpr uint32_t kItemCount = 10;
constexpr uint32_t kPendingItem = 0x124;  // s32: item to show when the running slide-out ends
constexpr uint32_t kFlag = 0x128;         // u8 kept for the caller
constexpr uint32_t kMarker = 0x12C;       // Sprite, 16 x 18 I4

enum SlideState : int32_t { kResting = 0, kSlideOut = 3, kSlideIn = 4, kSlideOutFast = 5 };

constexpr uint32_t kMarkerImage = 0x800DF580;  // u32: the marker's unpacked image
constexpr uint32_t kRuleSprite = 0x800DF588;   // Sprite, 304 x 1 I4
}  // namespace ticker

void text_copy(uint8_t* rdram, CpuContext* ctx);            // a0 destination, a1 text; v0 characters
void ticker_load_graphics(uint8_t* rdram, CpuContext* ctx);
void ticker_init(uint8_t* rdram, CpuContext* ctx);          // a0 ticker, a1 text, a2 label kind, a3 direction, +16 rest y
void ticker_set_flag(uint8_t* rdram, CpuContext* ctx);
void ticker_get_flag(uint8_t* rdram, CpuContext* ctx);
void ticker_set_item(uint8_t* rdram, CpuContext* ctx);      // a0 ticker, a1 text, a2 item 0-9
void ticker_set_text(uint8_t* rdram, CpuContext* ctx);      // a0 ticker, a1 text, a2 label kind
void ticker_show_item(uint8_t* rdram, CpuContext* ctx);     // a0 ticker, a1 item
void ticker_update(uint8_t* rdram, CpuContext* ctx);
void ticker_slide_step(uint8_t* rdram, CpuContext* ctx);
void ticker_draw(uint8_t* rdram, CpuContext* ctx);
void ticker_draw_label(uint8_t* rdram, CpuContext* ctx);
void ticker_slide_out(uint8_t* rdram, CpuContext* ctx);
void ticker_slide_in(uint8_t* rdram, CpuContext* ctx);
void ticker_apply_colors(uint8_t* rdram, CpuContext* ctx);
void ticker_set_speed_1(uint8_t* rdram, CpuContext* ctx);
void ticker_set_speed_2(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
