#pragma once
// The four view records and their three camera sub-records as they lie in game memory, with the
// layout words, the camera programs' words and the game data the camera code reads.
#include <cstdint>

#include "game/race/car_record.h"

namespace zrv::game {

namespace views {
constexpr uint32_t kRecords = 0x800ABE40;  // four ViewRecords
constexpr uint32_t kRecordBytes = 5144;
constexpr uint32_t kRecordCount = 4;
constexpr uint32_t record(uint32_t k) { return kRecords + k * kRecordBytes; }
constexpr uint32_t kViewCount = 0x8007E574;    // i32: 2 or 4 after a layout pass
constexpr uint32_t kCurrentView = 0x8007E570;  // address of the view being drawn
// Layout in use, requested layout, split in use, requested split.
constexpr uint32_t kLayoutState = 0x8007E578;
constexpr uint32_t kLayoutInUse = kLayoutState + 0x0;
constexpr uint32_t kLayoutRequested = kLayoutState + 0x4;
constexpr uint32_t kSplitInUse = kLayoutState + 0x8;
constexpr uint32_t kSplitRequested = kLayoutState + 0xC;
// High-resolution flag in use and requested.
constexpr uint32_t kHiResInUse = 0x8007E5B4;
constexpr uint32_t kHiResRequested = 0x8007E5B8;
constexpr uint32_t kRaceMirrorFlag = 0x8007E588;
// Eight 24-byte HUD placement blocks of the game image.
constexpr uint32_t kHudLayoutTables = 0x8007E5BC;
constexpr uint32_t kHudBlockBytes = 24;
}  // namespace views

// ViewRecord fields.
namespace view {
constexpr uint32_t kX = 0x000;
constexpr uint32_t kY = 0x004;
constexpr uint32_t kWidth = 0x008;
constexpr uint32_t kHeight = 0x00C;
constexpr uint32_t kRight = 0x010;
constexpr uint32_t kBottom = 0x014;
constexpr uint32_t kViewport = 0x018;
constexpr uint32_t kViewProjection = 0x01C;
constexpr uint32_t kPerspNorm = 0x05C;
constexpr uint32_t kDepthScale = 0x060;  // f32
constexpr uint32_t kEnabled = 0x064;
constexpr uint32_t kQueueHead = 0x068;
constexpr uint32_t kQueueTailSlot = 0x06C;
constexpr uint32_t kLayoutWord = 0x070;
constexpr uint32_t kCameraMode = 0x074;
constexpr uint32_t kLookBack = 0x078;
constexpr uint32_t kOwnFlip = 0x07C;
constexpr uint32_t kMirror = 0x080;
constexpr uint32_t kFlip = 0x084;
constexpr uint32_t kLinkedInset = 0x088;
constexpr uint32_t kInsetFlag = 0x08C;
constexpr uint32_t kBackground = 0x090;  // bytes R, G, B
constexpr uint32_t kFocalLength = 0x098;
constexpr uint32_t kDirectCamera = 0x09C;  // CameraBase
constexpr uint32_t kChaseCamera = 0x11C;   // CameraRig
constexpr uint32_t kTrackCamera = 0x224;   // TrackCamera
constexpr uint32_t kDemoTimer = 0x2B0;
constexpr uint32_t kDemoIndex = 0x2B4;
constexpr uint32_t kHoldCounter = 0x2B8;
constexpr uint32_t kTrackCameraRecord = 0x2C0;
constexpr uint32_t kHudPlacement = 0x2C4;
constexpr uint32_t kActiveCamera = 0x2DC;
constexpr uint32_t kFollowedCar = 0x2E0;
constexpr uint32_t kWord2E4 = 0x2E4;
constexpr uint32_t kInCarFlag = 0x2E8;
constexpr uint32_t kHudOverride = 0x2EC;
// The display mode 0..2 the display-mode key cycles, and the override that holds it in a playback.
constexpr uint32_t kDisplayMode = kInCarFlag;
constexpr uint32_t kDisplayOverride = kHudOverride;
constexpr uint32_t kOverrideDisplayMode = 0x2F0;
constexpr uint32_t kCameraProgram = 0x1400;
constexpr uint32_t kTrackPoint = 0x1404;
constexpr uint32_t kTrackTravel = 0x1408;  // f32
constexpr uint32_t kCutCounter = 0x140C;
constexpr uint32_t kCutSeen = 0x1410;
constexpr uint32_t kWrongWayTimer = 0x1414;
}  // namespace view

// CameraBase: the direct camera and the head of the other two.
namespace camera {
constexpr uint32_t kOrientation = 0x00;  // Mtx44: forward, side, up rows, position row
constexpr uint32_t kForward = 0x00;
constexpr uint32_t kSide = 0x10;
constexpr uint32_t kUp = 0x20;
constexpr uint32_t kPosition = 0x30;
constexpr uint32_t kPrevPosition = 0x40;
constexpr uint32_t kCutFlag = 0x4C;
constexpr uint32_t kSideTravel = 0x50;
constexpr uint32_t kFovFactor = 0x60;
constexpr uint32_t kFovBase = 0x64;
constexpr uint32_t kFovHalfAngle = 0x68;
constexpr uint32_t kFovSin = 0x6C;
constexpr uint32_t kFovCos = 0x70;
constexpr uint32_t kFovTan = 0x74;
constexpr uint32_t kFovCot = 0x78;
constexpr uint32_t kFovHorizontalTan = 0x7C;  // tangent x aspect of the last projection
// TrackCamera adds:
constexpr uint32_t kTarget = 0x80;        // address of the target Mtx44
constexpr uint32_t kTargetDepth = 0x84;   // f32 distance or depth of the target
constexpr uint32_t kTargetHeight = 0x88;  // f32
// CameraRig adds:
constexpr uint32_t kZoom = 0x8C;
constexpr uint32_t kDistance = 0x90;
constexpr uint32_t kScaledDistance = 0x94;
constexpr uint32_t kHeight = 0x98;
constexpr uint32_t kScaledHeight = 0x9C;
constexpr uint32_t kOffset = 0xA0;      // Vec3
constexpr uint32_t kLookOffset = 0xAC;  // Vec3
constexpr uint32_t kFrame = 0xB8;       // Mtx44; row 3 the look point
constexpr uint32_t kFramePosition = kFrame + 0x30;
constexpr uint32_t kResetRequest = 0xF8;
constexpr uint32_t kYaw = 0xFC;
constexpr uint32_t kYawOffset = 0x100;
constexpr uint32_t kYawSum = 0x104;
}  // namespace camera

// Game data and globals the cameras read.
namespace camera_data {
constexpr uint32_t kDefaultFov = 0x8007D834;  // f32 base half-angle
constexpr uint32_t kAxisUp = 0x8007E6E0;      // Vec3 up vector of every construction
constexpr uint32_t kYawTurn = 0x8009A624;
constexpr uint32_t kYawOffsetTurn = 0x8009A628;
constexpr uint32_t kWallPullSlow = 0x8009A62C;
constexpr uint32_t kWallPullSlope = 0x8009A630;
constexpr uint32_t kZoomK1 = 0x8009A634;
constexpr uint32_t kZoomK2 = 0x8009A638;
constexpr uint32_t kRaceIsLive = car_data::kRaceIsLive;
}  // namespace camera_data

// Car record fields the cameras read, under the cameras' names.
namespace camera_car {
constexpr uint32_t kModel = car_record::kModel;
constexpr uint32_t kModelEyeForward = car_model::kEyeForward;
constexpr uint32_t kModelEyeHeight = car_model::kEyeHeight;
constexpr uint32_t kMatrix = car_record::kMatrix;
constexpr uint32_t kPosition = car_record::kPosition;
constexpr uint32_t kBodyA = car_record::kBoxMin;
constexpr uint32_t kBodyB = car_record::kBoxMax;
constexpr uint32_t kRideHeight = car_record::kWheelCentreZ;
constexpr uint32_t kSpeed = car_record::kSpeed;
constexpr uint32_t kCell = car_record::kPathNode;
constexpr uint32_t kCellPolygon = car_record::kPathIndex;
constexpr uint32_t kCellTravel = car_record::kPathValue;
constexpr uint32_t kRaceOrder = car_progress::kRaceSlot;
constexpr uint32_t kMode17Measure = car_progress::kTrackDistance;
constexpr uint32_t kWallFirst = car_record::kBody + car_body::kWallFirst;
constexpr uint32_t kWallEnd = car_record::kBody + car_body::kWallEnd;
constexpr uint32_t kWalls = car_record::kBody + car_body::kWalls;
constexpr uint32_t kWallBytes = car_body::kWallBytes;
constexpr int32_t kWallSlots = car_body::kWallSlots;
}  // namespace camera_car

}  // namespace zrv::game
