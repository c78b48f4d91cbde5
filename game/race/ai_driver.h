#pragma once
// The computer drivers: racing lines sampled by a spline follower, the AI block of the CarRecord, the
// per-series parameter blocks, the driver that steers toward its line and picks a pedal, and the
// traffic checks that move its aim point sideways past slower cars.
#include "game/abi.h"
#include "game/race/car_record.h"

namespace zrv::game {

// spline_basis_table: five rows (u = 0, 0.25 ... 1) of four f32 weights.
constexpr uint32_t kSplineBasisTable = 0x800AB270;
constexpr uint32_t kSplineBasisRows = 5;

// LineFollower (84 bytes at CarRecord +0xB14).
namespace line_follower {
constexpr uint32_t kSamples = 0x00;   // 5 x Vec2: S0 = P1 .. S4 = P2
constexpr uint32_t kP0 = 0x28;        // 4 x Vec2 control points P0..P3
constexpr uint32_t kP1 = 0x30;
constexpr uint32_t kP2 = 0x38;
constexpr uint32_t kP3 = 0x40;
constexpr uint32_t kNode = 0x48;      // u32 RacingLineNode holding P3, 0 = inactive
constexpr uint32_t kIndex = 0x4C;     // s32 index of P3 in it
constexpr uint32_t kSpeed = 0x50;     // f32 speed value
constexpr uint32_t kBytes = 84;
}  // namespace line_follower

// The AI block of the CarRecord (offsets in the record).
namespace car_ai {
constexpr uint32_t kIndex = 0xACC;         // s32 car index
constexpr uint32_t kPedal = 0xAD0;         // s32: 0 coast, 1 accelerate, 2 brake, 3 reverse
constexpr uint32_t kState = 0xAD4;         // s32: 0 follow, 1 overtake, 2 reverse out, 3 drive out
constexpr uint32_t kSide = 0xAD8;          // s32 overtaking side -1, 0, 1
constexpr uint32_t kLane = 0xADC;          // s32 0..2
constexpr uint32_t kSampleIndex = 0xAE0;   // s32 1..4
constexpr uint32_t kFrames = 0xAE4;        // s32 frames driven, saturating
constexpr uint32_t kSavedSteer = 0xAE8;    // f32
constexpr uint32_t kSteer = 0xAEC;         // f32
constexpr uint32_t kDrift = 0xAF0;         // Vec2 unit direction of the local velocity
constexpr uint32_t kOffset = 0xAF8;        // f32 aim offset from the line, positive to the right
constexpr uint32_t kCheckPosition = 0xAFC;  // Vec2 position at the last stuck check
constexpr uint32_t kSpeedFactor = 0xB04;   // f32
constexpr uint32_t kThrottle = 0xB08;      // f32
constexpr uint32_t kBaseSpeed = 0xB0C;     // f32 base target speed
constexpr uint32_t kCatchup = 0xB10;       // u8
constexpr uint32_t kSlowDown = 0xB11;      // u8
constexpr uint32_t kRecoveryFrames = 0xB12;  // u16
constexpr uint32_t kFollower = car_record::kFollower;
constexpr uint32_t kFollowerNode = kFollower + line_follower::kNode;
constexpr uint32_t kFollowerIndex = kFollower + line_follower::kIndex;
constexpr uint32_t kFollowerSpeed = kFollower + line_follower::kSpeed;
constexpr uint32_t kYawRate = 0xBD0;       // f32 CarBody +0x2C
constexpr int32_t kFrameLimit = 0x7FFFFFFE;
}  // namespace car_ai

// AiParams: eight entries of 36 bytes at ai_params, entry i for car index i.
namespace ai_params {
constexpr uint32_t kTable = 0x800AB2C0;
constexpr uint32_t kBytes = 36;
constexpr uint32_t kSpeedEarly = 0x00;     // f32
constexpr uint32_t kSpeedFrames = 0x04;    // s32
constexpr uint32_t kSpeedLate = 0x08;      // f32
constexpr uint32_t kThrottleFirst = 0x0C;  // f32
constexpr uint32_t kThrottleFirstEnd = 0x10;  // s32
constexpr uint32_t kThrottleSecond = 0x14;    // f32
constexpr uint32_t kThrottleSecondLength = 0x18;  // s32
constexpr uint32_t kThrottleLast = 0x1C;   // f32
constexpr uint32_t kCatchupThrottle = 0x20;  // f32, 0 or less: no catch-up
// The cartridge's parameter blocks: 288 bytes per race, 0x6C0 per series.
constexpr uint32_t kRomTable = 0xAA2B0;
constexpr uint32_t kRomSeriesBytes = 0x6C0;
constexpr uint32_t kRomRaceBytes = 0x120;
constexpr uint32_t kBlockBytes = 288;
constexpr uint32_t entry(uint32_t index) { return kTable + kBytes * index; }
}  // namespace ai_params

// ai_constants: f32 of the game data, by offset.
namespace ai_constants {
constexpr uint32_t kBase = 0x8009A180;
constexpr uint32_t kNearestStart = 0x00;       // start of the nearest-point search
constexpr uint32_t kInitSpeedScale = 0x04;
constexpr uint32_t kNodeSpeedScale = 0x08;
constexpr uint32_t kSpecialReverse = 0x0C;
constexpr uint32_t kSpecialLowLimit = 0x10;
constexpr uint32_t kSpecialHighLimit = 0x14;
constexpr uint32_t kSpecialThrottle = 0x18;
constexpr uint32_t kLowSpeedLimit = 0x1C;
constexpr uint32_t kRearBrakes = 0x20;         // wheels 2, 3
constexpr uint32_t kNearestCarStart = 0x28;
constexpr uint32_t kSpeedMargin = 0x2C;
constexpr uint32_t kMinClosing = 0x30;
constexpr uint32_t kClosingFloor = 0x34;
constexpr uint32_t kConeCos = 0x38;
constexpr uint32_t kCosFloor = 0x3C;
constexpr uint32_t kCosBelowFloor = 0x40;
constexpr uint32_t kOffsetStepNeg = 0x44;
constexpr uint32_t kOffsetStepPos = 0x48;
constexpr uint32_t kReturnDeadBand = 0x4C;
constexpr uint32_t kReturnFromNeg = 0x50;
constexpr uint32_t kReturnFromPos = 0x54;
constexpr uint32_t kFastGainFactor = 0x58;
constexpr uint32_t kFastGainLimit = 0x5C;
constexpr uint32_t kFastGainValue = 0x60;
constexpr uint32_t kGainFactor = 0x64;
constexpr uint32_t kSpecialSteerLimit = 0x68;
constexpr uint32_t kSpecialSteerScale = 0x6C;
constexpr uint32_t kDampSteerNeg = 0x70;
constexpr uint32_t kDampYawNeg = 0x74;
constexpr uint32_t kDampSteerPos = 0x78;
constexpr uint32_t kDampYawPos = 0x7C;
constexpr uint32_t kDampMagnitude = 0x80;
constexpr uint32_t kDampScale = 0x84;
constexpr uint32_t kBehindCos = 0x88;
constexpr uint32_t kRampSteer = 0x8C;
constexpr uint32_t kSlowSpeedFactor = 0xD8;
constexpr uint32_t kSlowThrottleFactor = 0xDC;
constexpr uint32_t kMinTarget = 0xE0;
constexpr uint32_t kTargetBelowMin = 0xE4;
constexpr uint32_t kSpecialTrackSpeed = 0x130;
constexpr uint32_t kSpecialTrackFactor = 0x134;
constexpr uint32_t kSpecialOtherSpeed = 0x138;
constexpr uint32_t kCoastMargin = 0x13C;
constexpr uint32_t kDriftAccelerate = 0x140;
constexpr uint32_t kBackNodeSpeedScale = 0x144;
constexpr uint32_t kLookAhead = 0x148;
constexpr uint32_t kDriftReverse = 0x14C;
constexpr uint32_t kDriftDriveOut = 0x150;
constexpr uint32_t kSpecialOutNeg = 0x154;
constexpr uint32_t kSpecialOutPos = 0x158;
constexpr uint32_t kOutNeg = 0x15C;
constexpr uint32_t kOutPos = 0x160;
constexpr uint32_t at(uint32_t offset) { return kBase + offset; }
}  // namespace ai_constants

namespace ai_globals {
constexpr uint32_t kFrameCounter = 0x8007DD12;     // u16 ai_frame_counter
constexpr uint32_t kLastPlaceFrames = 0x8007DD16;  // u16 ai_last_place_frames
constexpr uint32_t kSpeedTable = 0x8007DD18;       // f32 per car id: ai_speed_table
}  // namespace ai_globals

// Decisions of ai_traffic_check.
namespace ai_decision {
constexpr int32_t kHold = 0;
constexpr int32_t kBrake = 2;
constexpr int32_t kOvertake = 4;
constexpr int32_t kClear = 5;
}  // namespace ai_decision

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// ai_spline_follower.cpp (init_spline_basis: race_services.h)
ZRV_GAME_FN(follower_init);        // a0 follower, a1 car, a2 node, a3 start index
ZRV_GAME_FN(follower_sample);      // a0 follower
ZRV_GAME_FN(follower_advance);     // a0 follower -> v0 1 on entering a new node
ZRV_GAME_FN(line_nearest_point);   // a0 car, a1 node -> v0 index
ZRV_GAME_FN(line_lateral_offset);  // a0 car, a1 node, a2 index -> f0
ZRV_GAME_FN(point_line_distance);  // a0 point, a1 line point A, a2 line point B -> f0
ZRV_GAME_FN(move_toward);          // f12 current, f14 target, a2 step (float bits) -> f0

// ai_driver.cpp (ai_step_all: race_loop.h; ai_car_init: car_functions.h) and ai_controls.cpp
ZRV_GAME_FN(ai_race_init);
ZRV_GAME_FN(ai_drive_car);         // a0 car
ZRV_GAME_FN(ai_apply_controls);    // a0 car, a1 pedal, a2 steering (float bits)

// ai_traffic.cpp
ZRV_GAME_FN(ai_traffic_check);     // a0 car -> v0 decision
ZRV_GAME_FN(ai_car_in_cone);       // a0 unit direction Vec2, a1 vector Vec2 -> v0 1 or 0
ZRV_GAME_FN(ai_side_clear);        // a0 car -> v0 1 when the way back is free

#undef ZRV_GAME_FN

// A racing-line node of no segment (a patched image) holds no point to aim at: the first node from
// `node` on along `link` (racing_line_node::kNext or kPrev) that has a segment, stepping over at most
// kMaxEmptyLineNodes empty ones; 0 when there is none (or `node` is 0), with one line.
constexpr int32_t kMaxEmptyLineNodes = 64;
uint32_t racing_line_usable_node(const uint8_t* rdram, uint32_t node, uint32_t link);

}  // namespace zrv::game
