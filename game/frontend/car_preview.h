#pragma once
// The showroom's car preview: three car records standing on the front-end track's path, the camera
// rig of view 0 watching one of them, and the queue of cars the menus asked to see. The record sits
// in the menu controller; its operations are declared with the controller's other views in
// menu_views.h, car_preview_place_cars with the shell in front_end_context.h.
#include "game/abi.h"
#include "game/frontend/menu_views.h"

namespace zrv::game {

// CarPreview, 484 bytes at menu controller + 0x100 (kState is named in menu_views.h).
namespace car_preview {
constexpr uint32_t kFollowerBytes = 76;  // PathFollower: a path pose
constexpr uint32_t kBase = 0x000;        // F0: car slot 0 stands here; the others are placed from it
constexpr uint32_t kFocus = 0x0E4;       // F3: the point the camera rig follows
constexpr uint32_t kRig = 0x130;         // u32 CameraRig in use
constexpr uint32_t kAngle = 0x134;       // f32 camera angle carried through the zooms
constexpr uint32_t kDistance = 0x13C;    // f32
constexpr uint32_t kHeight = 0x140;      // f32
constexpr uint32_t kBobPhase = 0x144;    // f32
constexpr uint32_t kBlend = 0x148;       // f32 0-1: focus moved from the previous slot to the shown one
constexpr uint32_t kShownSlot = 0x14C;   // s32 0-2
constexpr uint32_t kZoomTicks = 0x154;   // s32 0-60
constexpr uint32_t kSlideTicks = 0x16C;  // s32
constexpr uint32_t kCar = 0x174;         // u32 current CareerCar, 0 = none
constexpr uint32_t kQueueCars = 0x178;   // 12 x u32 CareerCar; entry 0 is the car sliding in
constexpr uint32_t kQueueDirections = 0x1A8;  // 12 x s32: 1 next, 0 previous
constexpr uint32_t kQueueCount = 0x1D8;  // s32
constexpr uint32_t kDirection = 0x1DC;   // s32 of the running slide: 1 next, 0 previous
constexpr uint32_t kLoadPending = 0x1E0; // u8: the current car still has to be loaded
constexpr int32_t kQueueCapacity = 12;
constexpr int32_t kSlots = 3;
constexpr int32_t kZoomTickCount = 60;
constexpr int32_t kDirectionNext = 1;

constexpr uint32_t follower(int32_t slot) { return kBase + kFollowerBytes * static_cast<uint32_t>(slot); }
constexpr uint32_t queue_car(int32_t i) { return kQueueCars + 4 * static_cast<uint32_t>(i); }
constexpr uint32_t queue_direction(int32_t i) { return kQueueDirections + 4 * static_cast<uint32_t>(i); }
}  // namespace car_preview

// Game data and globals of the preview; the constants come from the cartridge image.
namespace car_preview_data {
constexpr uint32_t kFrameToggle = 0x80099968;       // u8: car loads advance when it turns 1
constexpr uint32_t kSlideSteps = 0x800998F0;        // f32 blend step per two slide ticks
constexpr uint32_t kQueueFullText = 0x8009F8F0;
constexpr uint32_t kLoadMarkLabel = 0x8009F91C;     // handed to the profiler, never read
constexpr uint32_t kStartAngle = 0x8009F920;
constexpr uint32_t kBobAmplitude = 0x8009F938;
constexpr uint32_t kBobHeight = 0x8009F93C;
constexpr uint32_t kZoomInHeightStep = 0x8009F940;
constexpr uint32_t kZoomInDistanceStep = 0x8009F944;
constexpr uint32_t kZoomInBlendStep = 0x8009F948;
constexpr uint32_t kZoomInAngleStep = 0x8009F94C;
constexpr uint32_t kSettledHeight = 0x8009F950;
constexpr uint32_t kSettledAngle = 0x8009F954;
constexpr uint32_t kSettledBobPhase = 0x8009F958;
constexpr uint32_t kZoomOutHeightStep = 0x8009F95C;
constexpr uint32_t kZoomOutDistanceStep = 0x8009F960;
constexpr uint32_t kZoomOutBlendStep = 0x8009F964;
constexpr uint32_t kZoomOutAngleStep = 0x8009F968;
constexpr uint32_t kParkedAngle = 0x8009F96C;
}  // namespace car_preview_data

// Internal steps: a0 preview.
void car_preview_load_car(uint8_t* rdram, CpuContext* ctx);     // one stage of loading the current car
void car_preview_start_slide(uint8_t* rdram, CpuContext* ctx);  // toward the direction at kDirection

}  // namespace zrv::game
