#pragma once
// The player camera: camera modes and programs, the track cameras, the fly-by shots and the cut
// counters. "view" is the address of a view record.
#include "game/abi.h"
#include "game/career/race_setup.h"
#include "game/race/race_globals.h"
#include "game/race/track_state.h"

namespace zrv::game {

// Words of the camera programs.
namespace camera_programs {
constexpr uint32_t kCameraState = 0x8007E58C;
constexpr uint32_t kNextShot = kCameraState + 0x0;      // i32 index of the next fly-by shot
constexpr uint32_t kShotTimeLeft = kCameraState + 0x4;  // f32 seconds
constexpr uint32_t kCurrentShot = kCameraState + 0x8;   // address of the current FlybyShot, 0 when none
constexpr uint32_t kMode17Changes = kCameraState + 0xC;
constexpr uint32_t kShotVelocity = 0x800B0EA0;  // Vec3 units per second
constexpr uint32_t kCellCursor = 0x800B0EAC;    // address of the scripted sequence's TrackCell
constexpr uint32_t kDemoModes = 0x8007E59C;     // six i32 camera modes
constexpr uint32_t kDemoModeCount = 6;
constexpr int32_t kDemoCycleFrames = 480;
constexpr uint32_t kRaceFadeActive = race_globals::kFadeActive;
constexpr uint32_t kRaceFadeState = race_globals::kFadeState;  // +0 level, +4 step, +8 +0xC +0x10 colour words
constexpr uint32_t kScreenFlashLevel = race_globals::kScreenFlashLevel;
constexpr uint32_t kGameMode = race_setup::kCurrent + race_setup::kGameMode;
// Game data constants of the camera placements.
constexpr uint32_t kFadeInScale = 0x8009A564;
constexpr uint32_t kFadeOutScale = 0x8009A568;
constexpr uint32_t kRearEyeRaise = 0x8009A5A8;
constexpr uint32_t kRearEyeRaise2 = 0x8009A5AC;
constexpr uint32_t kInsetFovScale = 0x8009A5B0;
constexpr uint32_t kMode5Side = 0x8009A5B4;
constexpr uint32_t kMode6Side = 0x8009A5B8;
constexpr uint32_t kMode17FadeScale = 0x8009A5BC;
constexpr uint32_t kTrackTargetRaise = 0x8009A5E4;
constexpr uint32_t kChaseHeightRaise = 0x8009A5E8;
constexpr uint32_t kChaseTargetRaise = 0x8009A5EC;
}  // namespace camera_programs

// Loaded track data and its records read by the camera programs.
namespace camera_track {
constexpr uint32_t kTrackState = track_state::kAddress;  // +0 TrackData address, +8 variant index
constexpr uint32_t kVariant = kTrackState + 8;
constexpr uint32_t kFirstCell = 0x5C;     // TrackData: first TrackCell of the scripted sequence
constexpr uint32_t kTrackCameras = 0xC8;  // TrackData: table of TrackCameraRecord addresses
constexpr uint32_t kShots = 0xE8;         // TrackData: FlybyShot array
constexpr uint32_t kShotCount = 0xEC;
constexpr uint32_t kShotBytes = 56;
constexpr uint32_t kShotStart = 0x00;
constexpr uint32_t kShotEnd = 0x0C;
constexpr uint32_t kShotDirection = 0x18;
constexpr uint32_t kShotVariantMask = 0x34;  // u16
constexpr uint32_t kCellNext = 0x00;
constexpr uint32_t kCellPolygonCount = 0x08;
constexpr uint32_t kCellCameraIndex = 0x14;  // u16 per variant
constexpr uint32_t kCellPolygons = 0x28;
constexpr uint32_t kCellPolygonBytes = 24;
constexpr uint32_t kCellPolygonLength = 0x0C;
constexpr uint32_t kRecordType = 0x0;
constexpr uint32_t kRecordPath = 0x4;
constexpr uint32_t kRecordSpeed = 0x8;
constexpr uint32_t kPathCount = 0x0;
constexpr uint32_t path_point(uint32_t path, uint32_t j) { return path + 4 + 16 * j; }
constexpr uint32_t kPointLength = 0x0C;
}  // namespace camera_track

void update_player_camera(uint8_t* rdram, CpuContext* ctx);   // a0 view, a1 snap
void camera_set_mode(uint8_t* rdram, CpuContext* ctx);        // a0 view, a1 mode
void camera_follow_car(uint8_t* rdram, CpuContext* ctx);      // a0 view, a1 car
void camera_set_look_back(uint8_t* rdram, CpuContext* ctx);   // a0 view, a1 on
void view_update_cut_counter(uint8_t* rdram, CpuContext* ctx);  // a0 view
void views_update_cut_flags(uint8_t* rdram, CpuContext* ctx);
void reset_camera_shot_sequence(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
