#pragma once
// Cars in the world pass and the overlay pass: the transform work and draw item of each car seen by
// the view, the model renderer that turns the item into block chains, and the payload between them.
#include "game/abi.h"
#include "game/kernel/cheat_codes.h"
#include "game/render/car_draw_words.h"
#include "game/render/scene_drawers.h"

namespace zrv::game {

// a0 car record, a1 CarModelDraw.
void draw_car_model(uint8_t* rdram, CpuContext* ctx);
// a0 car record, a1 list (48 u16), a2 camera matrix, a3 detail level.
void select_part_order(uint8_t* rdram, CpuContext* ctx);

// CarModelDraw, the payload of a car's draw item.
namespace car_model_draw {
constexpr uint32_t kCar = 0x00;
constexpr uint32_t kBody = 0x04;        // ModelInstance
constexpr uint32_t kParts = 0x08;       // eight 8-byte instances of parts 29 to 36, or 0
constexpr uint32_t kGround = 0x0C;      // ModelInstance, or 0
constexpr uint32_t kFlags = 0x14;
constexpr uint32_t kBaseColour = 0x18;  // RGBA8
constexpr uint32_t kShading = 0x1C;     // intensity in R, G, B, 0xFF in A; 0 for none
constexpr uint32_t kSize = 0x24;        // f32
}  // namespace car_model_draw

// Draw flags: the detail level's flags with the view's layout word.
namespace car_draw_flags {
constexpr uint32_t kNoPlacedParts = 0x0020;
constexpr uint32_t kNoShading = 0x0040;
constexpr uint32_t kNoGround = 0x0080;
constexpr uint32_t kPlainGround = 0x0100;
constexpr uint32_t kNotDrawn = 0x0200;
constexpr uint32_t kNotDrawnInMode2 = 0x0400;
}  // namespace car_draw_flags

// Switches, tables and scratch of the car drawing.
namespace car_drawing {
constexpr uint32_t kLodTable = 0x8007E880;        // 8-byte entries: f32 size threshold, u16 flags at +6
constexpr uint32_t kDrawModeWord = 0x8007F748;    // 0 keeps every car at level 0
constexpr uint32_t kGroundSwitch = 0x8007D7F4;    // 0 leaves the ground model out
constexpr uint32_t kCarSwitch = cheat::kCarDrawB;  // 0 draws no car
constexpr uint32_t kHalfSizeSwitch = cheat::kCarDrawC;  // non-zero draws every car at half size
constexpr uint32_t kGroundPoints = 0x80090108;    // point table of the detailed ground model
constexpr uint32_t kBodyMatrix = 0x800B2B00;      // Mtx44 scratch
constexpr uint32_t kWheelMatrix = 0x800B2980;
constexpr uint32_t kGroundMatrix = 0x800B29C0;
}  // namespace car_drawing

}  // namespace zrv::game
