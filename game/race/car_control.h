#pragma once
// What turns a pad (or the AI) into motion and the motion back into a pose: the tyre model and wheel
// spin, the engine and gearbox, the player's driving input and steering, the pose after the dynamics,
// and the body's set-up from the car parameter table. The CarBody fields are in car_dynamics.h.
#include "game/abi.h"
#include "game/race/car_dynamics.h"

namespace zrv::game {

namespace car_body {
constexpr uint32_t kSetupValues = 0x1E8;      // 4 x f32, unread by the race
constexpr uint32_t kNeutralRatio = 0x244;     // f32 0.0: the gear ratio of gear -1
constexpr uint32_t kSetupWord = 0x224;        // f32, unread by the race
constexpr uint32_t kEngineSpeed = car_record::kEngineSpeed - car_record::kBody;    // f32 behind the body
constexpr uint32_t kGearboxFlags = car_record::kGearboxFlags - car_record::kBody;  // u8 behind the body
}  // namespace car_body

// f32 constants of the game data for the tyres.
namespace tyre_data {
constexpr uint32_t kBrakeHoldSpin = 0x8009A7A8;
constexpr uint32_t kMaxWheelAccel = 0x8009A7AC;
constexpr uint32_t kSpinRatioMinSpeed = 0x8009A7B0;
constexpr uint32_t kSlideMinSpeed = 0x8009A7B4;
constexpr uint32_t kSlopeSlideFactor = 0x8009A7B8;
constexpr uint32_t kMinFrictionLimit = 0x8009A7C4;
constexpr uint32_t kFrictionCurveD = 0x8009A7C8;
constexpr uint32_t kFrictionCurveE = 0x8009A7CC;
constexpr uint32_t kStiffnessBlendLimit = 0x8009A7D0;
constexpr uint32_t kMinSlideNorm = 0x8009A7D8;
}  // namespace tyre_data

// f32 constants of the game data for the engine and gearbox.
namespace engine_data {
constexpr uint32_t kRevLimitSpeed = 0x8009A6A0;
constexpr uint32_t kRevLimitTarget = 0x8009A6A4;
constexpr uint32_t kUpshiftFactor = 0x8009A6A8;
constexpr uint32_t kDownshiftFactor = 0x8009A6AC;
constexpr uint32_t kIdleSpeed = 0x8009A704;
constexpr uint32_t kMaxFreeSpeed = 0x8009A708;
constexpr uint32_t kClutchSpeed = 0x8009A70C;
constexpr uint32_t kClutchRatioFactor = 0x8009A710;
constexpr uint32_t kClutchRatioLimit = 0x8009A714;
constexpr uint32_t kClutchMaxSpeed = 0x8009A718;
constexpr uint32_t kClutchTorqueSpeed = 0x8009A71C;
}  // namespace engine_data

// Game data of the player's driving input.
namespace steering_data {
constexpr uint32_t kLockTable = 0x8007E710;      // 15 x f32: lock factor at speed 0, 10, ... 140
constexpr uint32_t kAcosSmallInput = 0x8009A6B0;
constexpr uint32_t kAcosOfZero = 0x8009A6B4;
constexpr uint32_t kAcosOfMinusOne = 0x8009A6B8;
constexpr uint32_t kAcosScale = 0x8009A6BC;
constexpr uint32_t kSpeedFactor = 0x8009A6C0;    // forward speed to the table's speed
constexpr uint32_t kLockFast = 0x8009A6C4;       // lock factor from speed 140 up
constexpr uint32_t kTableStepInv = 0x8009A6C8;   // the table's speed to its index
constexpr uint32_t kCatchupFactor = 0x8009A6CC;
constexpr uint32_t kEngineBrakeFactor = 0x8009A6D0;
constexpr uint32_t kNameBonusCarFlag = 0x80092350;  // s32 name_bonus_car_flag
}  // namespace steering_data

// Game data of the pose after the dynamics.
namespace pose_data {
constexpr uint32_t kWheelMinTravel = 0x8009A6D4;
constexpr uint32_t kWheelAnimTime = 0x8009A6D8;
constexpr uint32_t kWheelAnglePeriod = 0x8009A6DC;
constexpr uint32_t kWheelSideYaw = 0x8009A6E0;
constexpr uint32_t kWheelRollFactor = 0x8009A6E4;
constexpr uint32_t kSkidLevelScale = 0x8009A6E8;
constexpr uint32_t kSkidThreshold = 0x8009A6EC;
constexpr uint32_t kGroundProbeDir = 0x8007E754;  // Vec3
}  // namespace pose_data

// The car parameter table (36 entries of 160 bytes) and the set-up's other game data.
namespace car_params {
constexpr uint32_t kTable = 0x80090CD0;
constexpr uint32_t kEntryBytes = 160;
constexpr uint32_t kAxleGeometry = 0x00;     // 6 x f32, as CarBody +0x60
constexpr uint32_t kFrontHalfTrack = 0x08;
constexpr uint32_t kRearHalfTrack = 0x0C;
constexpr uint32_t kFrontSpring = 0x18;      // spring, damper
constexpr uint32_t kRearSpring = 0x20;
constexpr uint32_t kMass = 0x28;
constexpr uint32_t kInertia = 0x2C;          // 3 x f32 about x, y, z
constexpr uint32_t kEngineCurve = 0x38;      // a, b
constexpr uint32_t kSurfaceDrag = 0x40;
constexpr uint32_t kDownforce = 0x44;        // front, rear
constexpr uint32_t kSideDrag = 0x4C;
constexpr uint32_t kGrips = 0x50;            // front, rear
constexpr uint32_t kGearCount = 0x58;        // s32
constexpr uint32_t kGearRatios = 0x5C;       // 7 x f32
constexpr uint32_t kFinalDrive = 0x78;
constexpr uint32_t kUpshifts = 0x7C;         // 6 x f32
constexpr uint32_t kMaxSteer = 0x94;
constexpr uint32_t kBrakeFactors = 0x98;     // front, rear
constexpr int32_t kNameBonusSpec = 27;       // the car entry a profile name may swap ...
constexpr int32_t kBonusSpec = 35;           // ... for this one
constexpr uint32_t kGridHeight = 0x8009C6E8;
constexpr uint32_t kWheelRadius = 0x8009C6EC;
constexpr uint32_t kLongStiffness = 0x8009C6F0;
constexpr uint32_t kWheelSetupValue = 0x8009C6F4;
constexpr uint32_t kEngineInertia = 0x8009C6F8;
constexpr uint32_t kDrivelineInertia = 0x8009C6FC;
constexpr uint32_t kBodySetupValue = 0x8009C700;
constexpr uint32_t kBonusName = 0x8009C6C0;  // text compared with the profile name
}  // namespace car_params

// The ratio of the gear the body is in (gear -1 reads the neutral ratio just below the table).
float current_gear_ratio(const uint8_t* rdram, uint32_t body);

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// tyre_model.cpp (wheel_contact_velocity, tyre_forces, tyre_apply_force, wheel_spin_accel: car_dynamics.h)
ZRV_GAME_FN(tyre_spin_ratio);          // f12 v, f14 w, a2 wheel -> f0
ZRV_GAME_FN(tyre_load_stiffness);      // f12 load -> f0

// engine_gearbox.cpp
ZRV_GAME_FN(engine_drive_torque);      // f12 mean rear spin, a1 CarBody, a2 gear, a3 throttle (float bits) -> f0
ZRV_GAME_FN(car_update_gear);          // a0 CarBody, a1 pad record or 0
ZRV_GAME_FN(rev_limit_driven_wheels);  // a0 CarBody

// player_input_drive.cpp (player_drive_input: race_loop.h)
ZRV_GAME_FN(player_update_steering);   // a0 CarBody, a1 shaped stick (float bits), a2 brake bit
ZRV_GAME_FN(acos_by_doubling);         // f12 x -> f0

// car_pose_update.cpp (car_post_dynamics: race_loop.h)
ZRV_GAME_FN(car_update_wheel_poses);   // a0 car

// car_dynamics_setup.cpp: car_dynamics_init (car_functions.h).

#undef ZRV_GAME_FN

}  // namespace zrv::game
