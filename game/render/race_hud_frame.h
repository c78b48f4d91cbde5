#pragma once
// What draw_race_hud knows of the view it draws, shared by its dial half and its map-and-panel half.
#include "game/abi.h"

namespace zrv::game {

// HudPlacement: at view record + 0x2c4.
namespace hud_placement {
constexpr uint32_t kDialStyle = 0x00;  // s32: negative compact/small, 0 compact/large, positive large dial
constexpr uint32_t kDialX = 0x04;      // s32 HUD units from the view's left edge
constexpr uint32_t kDialY = 0x08;      // s32 HUD units from the view's top edge
constexpr uint32_t kShiftX = 0x0C;     // s32 0 or 1
constexpr uint32_t kShiftY = 0x10;
constexpr uint32_t kNeedle = 0x14;     // f32, -1.0 until set
}  // namespace hud_placement

// View record words of the HUD beyond those of view_records.h.
namespace hud_view {
constexpr uint32_t kHudModeOverride = 0x2F0;  // the HUD mode while the word at +0x2EC is set
constexpr int32_t kSideBySideBelow = 65;      // view record 2 starts above this line: side by side
}  // namespace hud_view

// Car record words that only the HUD reads.
namespace hud_car {
constexpr uint32_t kGear = 0xDE4;          // s32: -1, 0, 1 ...
constexpr uint32_t kTargetSpeed = 0xB64;   // f32, game mode 7
}  // namespace hud_car

struct HudFrame {
    uint32_t view = 0, car = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;  // the view, framebuffer pixels
    bool x_high = false, y_high = false;          // display at least 385 wide, 257 high
    bool split = false, side_by_side = false;
    bool split_right = false, split_left = false, split_lower = false, stacked = false;
    int32_t view_count = 0;
    int32_t hud_mode = 0;
    int32_t game_mode = 0;
    uint32_t video_mode = 0;
};

// Steps 9 and 10 of draw_race_hud: the track map with the car markers, and the progress panel.
void draw_hud_map_and_panel(uint8_t* rdram, CpuContext* ctx, const HudFrame& f);

// The HUD mode of a view record.
int32_t hud_mode_of(const uint8_t* rdram, uint32_t view);

}  // namespace zrv::game
