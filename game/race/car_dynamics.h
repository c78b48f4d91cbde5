#pragma once
// The car as one rigid body on four suspended wheels: the 16-value CarState, the CarBody fields of
// the dynamics (CarRecord offset = car_record::kBody + the CarBody offset), the step driver, the three
// integrators and the derivative routine with its force terms. The fields other modules read are in
// car_record.h (namespace car_body); this header adds the dynamics' own.
#include "game/abi.h"
#include "game/race/car_record.h"
#include "game/race/race_globals.h"

namespace zrv::game {

// CarState: 16 x f32 at CarBody +0x00, and the layout of its derivative.
namespace car_state {
constexpr uint32_t kValues = 16;
constexpr uint32_t kBytes = 64;
constexpr uint32_t kPosition = 0;  // indices: x, y, z in world axes
constexpr uint32_t kRoll = 3;      // about the body x axis
constexpr uint32_t kPitch = 4;     // about the body y axis
constexpr uint32_t kYaw = 5;       // about the world z axis, kept in [0, W)
constexpr uint32_t kVelocity = 6;  // world axes
constexpr uint32_t kRates = 9;     // p, q, r in body axes
constexpr uint32_t kSpins = 12;    // wheels 0..3
constexpr uint32_t at(uint32_t state, uint32_t index) { return state + 4 * index; }
}  // namespace car_state

namespace car_body {
constexpr uint32_t kState = 0x000;            // CarState                            (CarRecord +0xBA4)
constexpr uint32_t kWheelAngles = 0x050;      // 4 x f32 visual rotation            (+0xBF4)
constexpr uint32_t kAxleGeometry = 0x060;     // 6 x f32                             (+0xC04)
constexpr uint32_t kSpringRates = 0x078;      // 4 x f32                             (+0xC1C)
constexpr uint32_t kDamperRates = 0x088;      // 4 x f32                             (+0xC2C)
constexpr uint32_t kWheelLoaded = 0x138;      // 4 x u8                              (+0xCDC)
constexpr uint32_t kMass = 0x13C;             // f32                                 (+0xCE0)
constexpr uint32_t kInverseYawInertia = 0x184;  // f32                               (+0xD28)
constexpr uint32_t kLongStiffness = 0x1C8;    // 4 x f32                             (+0xD6C)
constexpr uint32_t kWheelRadii = 0x1D8;       // 4 x f32                             (+0xD7C)
constexpr uint32_t kWheelInertia = 0x1F8;     // f32                                 (+0xD9C)
constexpr uint32_t kEngineInertia = 0x1FC;    // f32                                 (+0xDA0)
constexpr uint32_t kDrivelineInertia = 0x200;  // f32                                (+0xDA4)
constexpr uint32_t kSteerAngle = 0x228;       // f32, positive turns left            (+0xDCC)
constexpr uint32_t kSideDrag = 0x22C;         // f32                                 (+0xDD0)
constexpr uint32_t kFrontDownforce = 0x230;   // f32                                 (+0xDD4)
constexpr uint32_t kRearDownforce = 0x234;    // f32                                 (+0xDD8)
constexpr uint32_t kSurfaceDrag = 0x238;      // f32                                 (+0xDDC)
constexpr uint32_t kGearCount = 0x23C;        // f32                                 (+0xDE0)
constexpr uint32_t kGearRatios = 0x248;       // 7 x f32                             (+0xDEC)
constexpr uint32_t kFinalDrive = 0x264;       // f32                                 (+0xE08)
constexpr uint32_t kUpshiftThresholds = 0x268;  // 6 x f32                           (+0xE0C)
constexpr uint32_t kTorqueCurve = 0x280;      // 3 x f32                             (+0xE24)
constexpr uint32_t kAxleGrips = 0x340;        // 2 x f32: front, rear                (+0xEE4)
constexpr uint32_t kMaxSteerAngle = 0x348;    // f32                                 (+0xEEC)
constexpr uint32_t kBrakeFactors = 0x34C;     // 2 x f32                             (+0xEF0)
constexpr uint32_t kFrictionUse = 0x354;      // 2 x f32                             (+0xEF8)
constexpr uint32_t kFrictionLimits = 0x35C;   // 4 x f32                             (+0xF00)
constexpr uint32_t kWallImpact = 0x36C;       // f32                                 (+0xF10)
constexpr uint32_t kCarImpact = 0x370;        // f32                                 (+0xF14)
constexpr uint32_t kSurfaceKind = 9;          // byte of the SurfaceTriangle under a slot
}  // namespace car_body

namespace dynamics_globals {
constexpr uint32_t kStepTime = race_globals::kCarStepTime;  // f32 car_step_time
constexpr uint32_t kStepCounter = 0x8007E750;     // s32 dynamics_step_counter
constexpr uint32_t kBodyTouching = 0x8007E760;    // s32 body_touching
constexpr uint32_t kCurrentBody = 0x8007E764;     // u32 current_body
constexpr uint32_t kOdeMethod = 0x8007E76C;       // s32: 0 automatic, 1 Euler, else two-stage
constexpr uint32_t kAttitudeTrig = 0x800B1AF0;    // 6 x f32: cos, sin of pitch, roll, yaw
constexpr uint32_t kLocalVelocity = 0x800B1AC0;   // 3 x f32 body_local_velocity
constexpr uint32_t kWheelLongVelocity = 0x800B1AD0;  // 4 x f32
constexpr uint32_t kWheelLatVelocity = 0x800B1AE0;   // 4 x f32
// Surface tables by surface kind (6 entries each).
constexpr uint32_t kSurfaceRoughness = 0x8007E770;
constexpr uint32_t kSurfaceDragTable = 0x8007E788;
constexpr uint32_t kSurfaceGrip = 0x8007E7A0;
constexpr uint32_t kDerivativesAddress = 0x80018F74;  // car_body_derivatives, as the integrators call it
}  // namespace dynamics_globals

// f32 constants of the game data.
namespace dynamics_data {
constexpr uint32_t kMinStepTime = 0x8009A7EC;
constexpr uint32_t kBisectMinIncrement = 0x8009A7F0;
constexpr uint32_t kStepDoneThreshold = 0x8009A7F4;
constexpr uint32_t kYawWrapPeriod = 0x8009A7F8;
constexpr uint32_t kTiltMax = 0x8009A7FC;
constexpr uint32_t kTiltMin = 0x8009A800;
constexpr uint32_t kSinSmallC3 = 0x8009A78C;
constexpr uint32_t kCosSmallC4 = 0x8009A790;
constexpr uint32_t kRk2Weight1 = 0x8009A794;
constexpr uint32_t kRk2Weight2 = 0x8009A798;
constexpr uint32_t kRk4Sixth = 0x8009A79C;
constexpr uint32_t kRk4MaxStep = 0x8009A7A0;
constexpr uint32_t kSpringPreloadG = 0x8009A7A4;
constexpr uint32_t kDownforceLateralWeight = 0x8009A7DC;
constexpr uint32_t kDownforceFrontFactor = 0x8009A7E0;
constexpr uint32_t kDownforceRearFactor = 0x8009A7E4;
constexpr uint32_t kGravityZ = 0x8009A7E8;
// Texts of the game data for the wall-recovery diagnostics.
constexpr uint32_t kStuckText = 0x8009A720;
constexpr uint32_t kUnstuckText = 0x8009A73C;
constexpr uint32_t kTiltStuckText = 0x8009A750;
constexpr uint32_t kTiltUnstuckText = 0x8009A770;
}  // namespace dynamics_data

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// car_dynamics_step.cpp
ZRV_GAME_FN(car_dynamics_advance);     // a0 car
ZRV_GAME_FN(body_attitude_trig);       // a0 CarState
ZRV_GAME_FN(body_matrix_from_state);   // a0 Mtx44, a1 position Vec3
ZRV_GAME_FN(sin_small);                // f12 x -> f0
ZRV_GAME_FN(cos_small);                // f12 x -> f0
ZRV_GAME_FN(car_unstick_toward_path);  // a0 car
// car_dynamics_step and dynamics_step_counter_tick: game/race/race_loop.h.

// ode_integrators.cpp: a0 y, a1 dydx, a2 t (float bits), a3 h (float bits), sp+16 yout, sp+20 derivs.
ZRV_GAME_FN(ode_step);
ZRV_GAME_FN(ode_step_euler);
ZRV_GAME_FN(ode_step_rk2);
ZRV_GAME_FN(ode_step_rk4);

// body_derivatives.cpp
ZRV_GAME_FN(car_body_derivatives);     // f12 t (not read), a1 y, a2 dydt
ZRV_GAME_FN(wheel_probe_ground);       // a0 y
ZRV_GAME_FN(suspension_spring_force);  // a0 F, a1 wheel -> f0 load
ZRV_GAME_FN(suspension_damper_force);  // a0 y, a1 F, a2 wheel -> f0 force
ZRV_GAME_FN(downforce_apply);          // a0 dydt
ZRV_GAME_FN(side_drag_apply);          // a0 y, a1 dydt
ZRV_GAME_FN(surface_drag_apply);       // a0 dydt
ZRV_GAME_FN(ray_hit_ground_plane);     // a0 P, a1 D, a2 hit out, a3 normal out, sp+16 parameter out
ZRV_GAME_FN(zero_force_stub);          // -> f0 0.0
ZRV_GAME_FN(rear_side_drag_magnitude);  // a0 y -> f0

// tyre_model.cpp (the rest of the tyres: game/race/car_control.h); the wall routines are in
// game/race/wall_contacts.h.
ZRV_GAME_FN(wheel_contact_velocity);   // a0 long out, a1 lat out, a2 y, a3 wheel
ZRV_GAME_FN(tyre_forces);              // a0 Fl out, a1 Ft out, a2 unused, a3 wheel, sp+16 load, sp+20 y, sp+24 grip
ZRV_GAME_FN(tyre_apply_force);         // a0 F, a1 Fl, a2 Ft, a3 wheel
ZRV_GAME_FN(wheel_spin_accel);         // a0 y, a1 wheel, a2 Fl -> f0

#undef ZRV_GAME_FN

}  // namespace zrv::game
