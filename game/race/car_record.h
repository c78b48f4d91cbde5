#pragma once
// The map of the CarRecord (6,304 bytes, eight at car_records): the fields the car code itself
// defines, the WheelRecord and ShapeDescriptor sub-records, and where the regions that race progress,
// the AI driver, the surface tracker and the vehicle body own begin. Every game module that reaches a
// car field takes its offset from here.
#include <cstdint>

#include "game/career/game_tables.h"
#include "game/race/track_state.h"

namespace zrv::game {

constexpr uint32_t kCarRecords = 0x800BA7F0;  // car_records
constexpr uint32_t kCarRecordBytes = 6304;
constexpr uint32_t kCarRecordCount = 8;
constexpr uint32_t kCarCount = 0x80080D90;  // s32 car_count: cars of the current race
constexpr uint32_t car_record_at(uint32_t index) { return kCarRecords + index * kCarRecordBytes; }

namespace car_record {
constexpr uint32_t kModel = 0x000;    // u32: the loaded model buffer
constexpr uint32_t kSpec = 0x004;     // u32: the car's CarSpec entry
constexpr uint32_t kVariant = 0x008;  // s32
constexpr uint32_t kRaceWordA = 0x00C;  // s32: -1 after the race initialisation
constexpr uint32_t kRaceWordB = 0x010;  // s32: 0 after the race initialisation
constexpr uint32_t kMatrix = 0x014;   // Mtx44: rows forward, left, up, position
constexpr uint32_t kForward = 0x014;
constexpr uint32_t kLeft = 0x024;
constexpr uint32_t kUp = 0x034;
constexpr uint32_t kPosition = 0x044;  // Vec3, row 3 of the matrix
constexpr uint32_t kPositionZ = 0x04C;
constexpr uint32_t kPrevMatrix = 0x054;  // Mtx44 at the start of the race step
constexpr uint32_t kPrevPosition = 0x084;
constexpr uint32_t kWheels = 0x094;  // four WheelRecords
constexpr uint32_t kBoxMin = 0x2A4;  // Vec3
constexpr uint32_t kBoxMax = 0x2B0;  // Vec3
constexpr uint32_t kInnerMin = 0x2BC;
constexpr uint32_t kInnerMax = 0x2C8;
constexpr uint32_t kWheelCentre = 0x2D4;  // Vec3
constexpr uint32_t kWheelCentreZ = 0x2DC;
constexpr uint32_t kGridSlot = 0x2E0;      // s32 0..7
constexpr uint32_t kFlashCounter = 0x2E4;  // s32
constexpr uint32_t kLights = 0x2E8;        // s32
constexpr uint32_t kLampLevel = 0x2EC;     // s32 0..255
constexpr uint32_t kDisplayFlag = 0x2F0;   // s32
constexpr uint32_t kTracker = 0x2F4;       // SurfaceTracker (game/race/surface_tracker.h)
constexpr uint32_t kSpinAngle = 0x378;     // f32
constexpr uint32_t kSteerAngle = 0x37C;    // f32
constexpr uint32_t kWheelRadius = 0x380;   // f32
constexpr uint32_t kStepDistance = 0x384;  // f32
constexpr uint32_t kDisplacement = 0x388;  // Vec3, world
constexpr uint32_t kLocalDisplacement = 0x394;  // Vec3, car axes
constexpr uint32_t kSpinStep = 0x3A0;      // f32
constexpr uint32_t kSpeed = 0x3A4;         // f32
constexpr uint32_t kVelocity = 0x3A8;      // Vec3, world
constexpr uint32_t kLocalVelocity = 0x3B4;  // Vec3, car axes; x is the forward speed
constexpr uint32_t kSpinRate = 0x3C0;      // f32
constexpr uint32_t kPathNode = 0x3C4;      // u32, 0 = none
constexpr uint32_t kPathIndex = 0x3C8;     // s32
constexpr uint32_t kPathValue = 0x3CC;     // f32
constexpr uint32_t kPathPoint = 0x3D0;     // Vec3
constexpr uint32_t kTopSpeed = 0x3DC;      // f32
constexpr uint32_t kPalettes = 0x3E0;      // 7 x 32 bytes
constexpr uint32_t kAppearanceSeen = 0x5E0;  // s32
constexpr uint32_t kDrawMatrix = 0x5E4;      // Mtx44
constexpr uint32_t kDrawTranslation = 0x614;  // Vec3, row 3 of the draw matrix
constexpr uint32_t kFootprintShape = 0x634;   // ShapeDescriptor
constexpr uint32_t kFootprintRef = 0x65C;     // u32: address of the footprint shape
constexpr uint32_t kOutlineShape = 0x66C;     // ShapeDescriptor
constexpr uint32_t kOutlineRef = 0x694;       // u32: address of the outline shape
constexpr uint32_t kShadowPoints = 0x6A4;     // 24 x {low Vec3, high Vec3}
constexpr uint32_t kShadowPointBytes = 24;
constexpr uint32_t kShadowPointCount = 24;
constexpr uint32_t kFootprint = 0x8F0;        // 8 x 3 s16
constexpr uint32_t kFootprintPoints = 8;
constexpr uint32_t kShadowOutline = 0x920;    // 24 x 3 s16
constexpr uint32_t kOutlinePointBytes = 6;
constexpr uint32_t kColours = 0x9C0;          // 2 x u32
constexpr uint32_t kDrawCache = 0x9F8;        // u32 bits below, cleared once per frame
constexpr uint32_t kDrawn = 0x9FC;            // u32
constexpr uint32_t kDrawMatrixValid = 1u << 0;
constexpr uint32_t kOutlineValid = 1u << 1;
constexpr uint32_t kAiDriven = 0xAC8;         // s32
constexpr uint32_t kLoading = 0xB68;          // s32
constexpr uint32_t kAppearanceCounter = 0xB6C;  // s32
constexpr uint32_t kDrawWord = 0xB70;         // s32: 255 after the race initialisation
constexpr uint32_t kParticlePhase = 0xB74;    // s32
constexpr uint32_t kParticleSet = 0xB78;      // u32
constexpr uint32_t kRandomState = 0xBA0;      // s32
constexpr uint32_t kEngineSpeed = 0x1898;     // f32
constexpr uint32_t kGearboxFlags = 0x189C;    // u8
constexpr uint8_t kManualGearbox = 1u << 0;

// Regions whose fields other modules define.
constexpr uint32_t kProgress = 0xA18;  // race progress, to +0xAC7 (below)
constexpr uint32_t kAiBlock = 0xACC;   // AI driver, to +0xB67
constexpr uint32_t kFollower = 0xB14;  // the AI's racing-line follower (84 bytes)
constexpr uint32_t kBody = 0xBA4;      // CarBody of the vehicle dynamics, to +0x1897
}  // namespace car_record

// Race progress fields (the region at car_record::kProgress).
namespace car_progress {
constexpr uint32_t kLapCount = 0xA18;      // s32 completed laps
constexpr uint32_t kLapsHandled = 0xA1C;   // s32
constexpr uint32_t kDistanceLap = 0xA20;   // s32, -1 before the first crossing of the start line
constexpr uint32_t kRaceSlot = 0xA24;      // s32
constexpr uint32_t kTrackDistance = 0xA28;  // f32
constexpr uint32_t kDistanceDelta = 0xA2C;  // f32
constexpr uint32_t kGap = 0xA30;           // f32
constexpr uint32_t kGapSlot = 0xA34;       // s32
constexpr uint32_t kPrevMarker = 0xA38;    // u32
constexpr uint32_t kNextMarker = 0xA3C;    // u32
constexpr uint32_t kFrontier = 0xA40;      // u32
constexpr uint32_t kLapTimes = 0xA44;      // 30 x f32
constexpr int32_t kLapTimeEntries = 30;
constexpr uint32_t kBestLap = 0xABC;       // f32
constexpr uint32_t kTotalTime = 0xAC0;     // f32
}  // namespace car_progress

// Fields of the CarBody (at car_record::kBody) that code outside the dynamics reads.
namespace car_body {
constexpr uint32_t kPosition = 0x000;         // Vec3, world
constexpr uint32_t kVelocity = 0x018;         // Vec3, world
constexpr uint32_t kAngularVelocity = 0x024;  // Vec3, body axes
constexpr uint32_t kWheelAttachments = 0x098;  // 4 x Vec3, body axes
constexpr uint32_t kWheelTravel = 0x0F8;      // 4 x f32: each wheel's ground ray parameter
constexpr uint32_t kWheelGroundNormals = 0x108;  // 4 x Vec3, world
constexpr uint32_t kInverseMass = 0x140;      // f32
constexpr uint32_t kBrakeTorques = 0x204;     // 4 x f32, per wheel (control input)
constexpr uint32_t kDriveTorques = 0x214;     // 4 x f32, per wheel (control input)
constexpr uint32_t kGear = 0x240;             // s32: 0 first gear, -1 neutral
constexpr uint32_t kInverseInertia = 0x144;   // Mtx44, body axes
constexpr uint32_t kOrientation = 0x188;      // Mtx44: rows forward, left, up, position
// Ground-contact slots: 0..3 under the wheels, 4 under the body centre.
constexpr uint32_t kSlotTriangles = 0x28C;    // 5 x u32 SurfaceTriangle
constexpr uint32_t kSlotSections = 0x2A0;     // 5 x u32 SurfaceSection
constexpr uint32_t kSlotVertex0 = 0x2B4;      // 5 x u32 SurfaceVertex of each corner
constexpr uint32_t kSlotVertex1 = 0x2C8;
constexpr uint32_t kSlotVertex2 = 0x2DC;
constexpr uint32_t kSlotPlanes = 0x2F0;       // 5 x {unit normal Vec3, f32 offset}
constexpr uint32_t kSlotPlaneBytes = 16;
constexpr uint32_t kGroundSlots = 5;
constexpr uint32_t kWheelContacts = 0x0C8;  // 4 x Vec3 wheel contact points, 12 bytes apart
// The ring of wall edges near the car: first and end slot (s32), then the slots.
constexpr uint32_t kWallFirst = 0x374;
constexpr uint32_t kWallEnd = 0x378;
constexpr uint32_t kWalls = 0x37C;
constexpr uint32_t kWallBytes = 48;
constexpr int32_t kWallSlots = 50;
}  // namespace car_body

// WheelRecord (132 bytes, four per car).
namespace wheel_record {
constexpr uint32_t kMatrix = 0x00;          // Mtx44 for drawing
constexpr uint32_t kCentre = 0x30;          // Vec3, the translation row of the matrix
constexpr uint32_t kSkidEdges = 0x40;       // 4 x Vec3: p0, p1 at the last mark step, p2, p3 now
constexpr uint32_t kSkidEdgesEnd = 0x70;
constexpr uint32_t kSkidLevel = 0x70;       // s32
constexpr uint32_t kMarkIntensity = 0x74;   // s32
constexpr uint32_t kStretchCountdown = 0x78;  // s32
constexpr uint32_t kOwner = 0x7C;           // u32 CarRecord
constexpr uint32_t kSkidNode = 0x80;        // u32
constexpr uint32_t kBytes = 132;
constexpr uint32_t kCount = 4;
}  // namespace wheel_record
constexpr uint32_t car_wheel(uint32_t car, uint32_t w) {
    return car + car_record::kWheels + w * wheel_record::kBytes;
}

// ShapeDescriptor (32 bytes), read by the renderer.
namespace shape_descriptor {
constexpr uint32_t kPoints = 0x00;
constexpr uint32_t kPointCount = 0x04;
constexpr uint32_t kTable = 0x08;
constexpr uint32_t kTableEntries = 0x0C;
constexpr uint32_t kListA = 0x10;
constexpr uint32_t kListALength = 0x14;
constexpr uint32_t kListB = 0x18;
constexpr uint32_t kListBLength = 0x1C;
constexpr uint32_t kBytes = 32;
}  // namespace shape_descriptor

// The loaded car model (at car_record::kModel): the fields the car code reads.
namespace car_model {
constexpr uint32_t kEyeForward = 0x04;   // f32: in-car eye ahead of the car's origin
constexpr uint32_t kEyeHeight = 0x0C;    // f32
constexpr uint32_t kWheelMounts = 0x14;  // 4 x Vec3 wheel mounting points
}  // namespace car_model

// Game data and words the car code reads or clears.
namespace car_data {
constexpr uint32_t kCarSpecs = game_tables::kCarSpecs;  // CarSpec entries, laid out in car_spec
constexpr uint32_t kCarSpecBytes = car_spec::kBytes;
constexpr uint32_t kWheelRadius = 0x8009B190;  // f32
constexpr uint32_t kTurn = 0x8009B194;         // f32: one wheel turn
constexpr uint32_t kMirrorAngle = 0x8009B198;  // f32: turns the odd wheels over
constexpr uint32_t kFootprintTable = 0x80080DA0;
constexpr uint32_t kFootprintTableEntries = 3;
constexpr uint32_t kOutlineTable = 0x80080E00;
constexpr uint32_t kOutlineTableEntries = 8;
constexpr uint32_t kShapeListA = 0x800C6CF0;  // one-word lists of both shapes, cleared per car
constexpr uint32_t kShapeListB = 0x800C6D18;
constexpr uint32_t kRaceIsLive = 0x8007DF40;   // s32 race_is_live
constexpr uint32_t kTrackState = track_state::kAddress;  // its first word is the TrackData address
constexpr uint32_t kTrackGrid = 0x174;         // TrackData: 8 grid entries of two Vec3
constexpr uint32_t kGridEntryBytes = 24;
}  // namespace car_data

}  // namespace zrv::game
