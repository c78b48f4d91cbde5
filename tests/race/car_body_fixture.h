#pragma once
// A car body of synthetic parameters over a flat floor of two triangles at z = 0 (x and y from -1000
// to 1000), with the dynamics' game constants seeded as the values the code needs without cartridge
// data (W = 2 pi, rk2 weights 1/3 and 2/3, rk4_sixth = 1/6, friction curve D = 1/3 and E = 1/9, blend
// limit 2 pi). Mass 1000, springs 20000 and dampers 3000 per wheel, attachment points 0.3 below the
// centre: the body rests with its centre at z = 0.3. Wheels of radius 0.3 on a surface of grip 1.
// Shared by the dynamics tests and the dynamics benchmark.
#include <cstdint>

#include "common/game_memory.h"
#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/race/car_control.h"
#include "game/race/car_dynamics.h"
#include "game/race/ground_slots.h"
#include "game/race/surface_mesh.h"
#include "game/race/track_locator.h"
#include "tests/game/game_data_seeds.h"

namespace zrv::test::car_body_fixture {

constexpr uint32_t kTrackData = 0x80230000u;
constexpr uint32_t kSectionTable = 0x80231000u;
constexpr uint32_t kSection = 0x80231100u;
constexpr uint32_t kTriangles = 0x80231200u;  // two 10-byte triangles; byte 9 is the surface kind
constexpr uint32_t kVertices = 0x80231300u;   // 20 bytes apart
constexpr uint32_t kLinks = 0x80231400u;
constexpr uint32_t kPathNodeTable = 0x80231500u;  // no path node: a path search under the floor finds none
constexpr float kRestHeight = 0.3f;
constexpr float kPi = 3.14159265358979f;

inline void seed_constants(uint8_t* rdram) {
    namespace dd = game::dynamics_data;
    seed_sdk_trig_constants(rdram);
    const struct {
        uint32_t addr;
        float value;
    } constants[] = {
        {dd::kMinStepTime, 0.0f},          {dd::kBisectMinIncrement, 1e-4f}, {dd::kStepDoneThreshold, 1e-6f},
        {dd::kYawWrapPeriod, 2.0f * kPi},  {dd::kTiltMax, 0.5f},             {dd::kTiltMin, -0.5f},
        {dd::kSinSmallC3, 1.0f / 6.0f},    {dd::kCosSmallC4, 1.0f / 24.0f},  {dd::kRk2Weight1, 1.0f / 3.0f},
        {dd::kRk2Weight2, 2.0f / 3.0f},    {dd::kRk4Sixth, 1.0f / 6.0f},     {dd::kRk4MaxStep, 0.01f},
        {dd::kSpringPreloadG, 9.8f},       {dd::kGravityZ, -9.8f},           {dd::kDownforceLateralWeight, 0.5f},
        {dd::kDownforceFrontFactor, 1.0f}, {dd::kDownforceRearFactor, 1.0f},
        // The tyres.
        {game::tyre_data::kBrakeHoldSpin, 1.0f},       {game::tyre_data::kMaxWheelAccel, 2000.0f},
        {game::tyre_data::kSpinRatioMinSpeed, 1.0f},   {game::tyre_data::kSlideMinSpeed, 1.0f},
        {game::tyre_data::kSlopeSlideFactor, 0.5f},    {game::tyre_data::kMinFrictionLimit, 1.0f},
        {game::tyre_data::kFrictionCurveD, 1.0f / 3.0f}, {game::tyre_data::kFrictionCurveE, 1.0f / 9.0f},
        {game::tyre_data::kStiffnessBlendLimit, 2.0f * kPi}, {game::tyre_data::kMinSlideNorm, 0.01f},
        {game::dynamics_globals::kSurfaceGrip, 1.0f},
    };
    for (const auto& c : constants) recomp::store_f32(rdram, c.addr, c.value);
    recomp::store_s32(rdram, game::dynamics_globals::kOdeMethod, 0);
}

// The floor as the collision mesh of the track at `track_data`: one section, two triangles over four
// corners.
inline void build_floor(uint8_t* rdram, uint32_t track_data = kTrackData) {
    namespace sm = game::surface_mesh;
    namespace ss = game::surface_section;
    recomp::store_u32(rdram, game::car_data::kTrackState, track_data);
    recomp::store_u32(rdram, track_data + sm::kTrackDataMesh + sm::kSections, kSectionTable);
    recomp::store_u32(rdram, track_data + game::track_data::path_nodes, kPathNodeTable);
    recomp::store_s32(rdram, track_data + sm::kTrackDataMesh + sm::kSectionCount, 1);
    recomp::store_u32(rdram, kSectionTable, kSection);
    recomp::store_u32(rdram, kSection + ss::kTriangles, kTriangles);
    recomp::store_s32(rdram, kSection + ss::kTriangleCount, 2);
    recomp::store_u32(rdram, kSection + ss::kVertices, kVertices);
    recomp::store_u32(rdram, kSection + ss::kLinks, kLinks);
    const game::Vec3 corners[4] = {{-1000, -1000, 0}, {1000, -1000, 0}, {-1000, 1000, 0}, {1000, 1000, 0}};
    for (uint32_t k = 0; k < 4; k++) game::store_vec3(rdram, kVertices + 20 * k, corners[k]);
    // Triangles (0, 1, 3) and (0, 3, 2) share the diagonal: edge 1 of the first, edge 0 of the second.
    const uint16_t tris[2][3] = {{0, 1, 3}, {0, 3, 2}};
    const int8_t neighbours[2][3] = {{-1, 1, -1}, {0, -1, -1}};
    for (uint32_t t = 0; t < 2; t++) {
        for (uint32_t k = 0; k < 3; k++) {
            recomp::store_u16(rdram, kTriangles + 10 * t + 2 * k, tris[t][k]);
            recomp::store_u8(rdram, kTriangles + 10 * t + 6 + k, static_cast<uint8_t>(neighbours[t][k]));
        }
        recomp::store_u8(rdram, kTriangles + 10 * t + game::car_body::kSurfaceKind, 0);
    }
}

// A level car at rest at (x, y) with its centre `lift` above the rest height.
inline void place_car(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t car, float x, float y, float lift) {
    namespace cb = game::car_body;
    const uint32_t body = car + game::car_record::kBody;
    for (uint32_t k = 0; k < 0x374; k += 4) recomp::store_u32(rdram, body + k, 0);
    game::store_vec3(rdram, body, {x, y, kRestHeight + lift});
    recomp::store_f32(rdram, body + cb::kMass, 1000.0f);
    recomp::store_f32(rdram, body + cb::kInverseMass, 0.001f);
    const float inertia[3] = {1.0f / 400.0f, 1.0f / 1500.0f, 1.0f / 1600.0f};
    for (uint32_t k = 0; k < 3; k++) recomp::store_f32(rdram, body + cb::kInverseInertia + 20 * k, inertia[k]);
    const game::Vec3 mounts[4] = {{1.5f, 0.8f, -kRestHeight}, {1.5f, -0.8f, -kRestHeight},
                                  {-1.5f, 0.8f, -kRestHeight}, {-1.5f, -0.8f, -kRestHeight}};
    for (uint32_t i = 0; i < 4; i++) {
        game::store_vec3(rdram, body + cb::kWheelAttachments + 12 * i, mounts[i]);
        recomp::store_f32(rdram, body + cb::kSpringRates + 4 * i, 20000.0f);
        recomp::store_f32(rdram, body + cb::kDamperRates + 4 * i, 3000.0f);
    }
    for (uint32_t i = 0; i < 4; i++) {
        recomp::store_f32(rdram, body + cb::kWheelRadii + 4 * i, 0.3f);
        recomp::store_f32(rdram, body + cb::kLongStiffness + 4 * i, 20000.0f);
    }
    recomp::store_f32(rdram, body + cb::kWheelInertia, 7.0f);
    recomp::store_f32(rdram, body + cb::kAxleGrips, 1.0f);
    recomp::store_f32(rdram, body + cb::kAxleGrips + 4, 1.0f);
    for (uint32_t k = 0; k < 16; k++) recomp::store_f32(rdram, body + cb::kOrientation + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    for (uint32_t slot = 0; slot < 5; slot++) game::call_game(rdram, ctx, game::ground_find_triangle, body, slot);
}

// The game data of the tyres' neighbours, of our own making: the engine and gearbox, the steering
// (acos_scale pi, acos_of_zero pi / 2, acos_of_minus_one pi; lock table 1.0 - k / 20 at speed 10 k),
// the pose after the dynamics (period 2 pi, probe straight down), the set-up's constants (grid
// height 0.3, wheel radius 0.3), and the arc tangent constants the set-up reads. Game data only, so
// that a synthetic image can carry it too.
inline void seed_drive_constants(uint8_t* rdram) {
    namespace ed = game::engine_data;
    namespace sd = game::steering_data;
    namespace pd = game::pose_data;
    namespace cp = game::car_params;
    const float atan2_constants[6] = {kPi, kPi / 2, kPi / 2, kPi / 4, 1e-4f, 0.0f};
    for (uint32_t k = 0; k < 6; k++) recomp::store_f32(rdram, 0x8009A668u + 4 * k, atan2_constants[k]);
    const struct {
        uint32_t addr;
        float value;
    } constants[] = {
        {ed::kRevLimitSpeed, 5000.0f}, {ed::kRevLimitTarget, 4500.0f}, {ed::kUpshiftFactor, 1.0f},
        {ed::kDownshiftFactor, 0.5f},  {ed::kIdleSpeed, 50.0f},        {ed::kMaxFreeSpeed, 600.0f},
        {ed::kClutchSpeed, 100.0f},    {ed::kClutchRatioFactor, 1.0f}, {ed::kClutchRatioLimit, 1.0f},
        {ed::kClutchMaxSpeed, 300.0f}, {ed::kClutchTorqueSpeed, 150.0f},
        {sd::kAcosSmallInput, 1e-7f},  {sd::kAcosOfZero, kPi / 2},     {sd::kAcosOfMinusOne, kPi},
        {sd::kAcosScale, kPi},         {sd::kSpeedFactor, 1.0f},       {sd::kLockFast, 0.25f},
        {sd::kTableStepInv, 0.1f},     {sd::kCatchupFactor, 1.25f},    {sd::kEngineBrakeFactor, 0.01f},
        {pd::kWheelMinTravel, -0.2f},  {pd::kWheelAnimTime, 1.0f / 60.0f}, {pd::kWheelAnglePeriod, 2.0f * kPi},
        {pd::kWheelSideYaw, kPi},      {pd::kWheelRollFactor, 1.0f / 0.3f}, {pd::kSkidLevelScale, 100.0f},
        {pd::kSkidThreshold, 0.2f},
        {cp::kGridHeight, kRestHeight}, {cp::kWheelRadius, 0.3f},      {cp::kLongStiffness, 20000.0f},
        {cp::kWheelSetupValue, 0.0f},  {cp::kEngineInertia, 0.2f},     {cp::kDrivelineInertia, 0.1f},
        {cp::kBodySetupValue, 0.0f},
    };
    for (const auto& c : constants) recomp::store_f32(rdram, c.addr, c.value);
    for (uint32_t k = 0; k < 15; k++) recomp::store_f32(rdram, sd::kLockTable + 4 * k, 1.0f - static_cast<float>(k) / 20.0f);
    game::store_vec3(rdram, pd::kGroundProbeDir, {0.0f, 0.0f, -1.0f});
}

// Those constants with the sine table that the set-up reads, built as the boot builds it.
inline void seed_drive_data(uint8_t* rdram) {
    seed_sine_table(rdram);
    seed_drive_constants(rdram);
}

// Entry `spec` of the car parameter table: the body of place_car (mass 1000, wheels 1.5 ahead and
// behind, 0.8 to each side, 0.3 below), an engine of peak torque 150 x 1.25 near speed 200, five
// gears from 3.0 down with final drive 3.5, upshifts from a mean rear spin of 20.
inline void seed_car_parameters(uint8_t* rdram, uint32_t spec) {
    namespace cp = game::car_params;
    const uint32_t e = cp::kTable + cp::kEntryBytes * spec;
    const float words[] = {1.5f,   1.5f,   0.8f,   0.8f,   -kRestHeight, -kRestHeight, 20000.0f, 3000.0f,
                           20000.0f, 3000.0f, 1000.0f, 400.0f, 1500.0f, 1600.0f, 60000.0f, 400.0f,
                           0.0f,   0.0f,   0.0f,   0.0f,   1.0f,   1.0f};
    for (uint32_t k = 0; k < sizeof words / sizeof words[0]; k++) recomp::store_f32(rdram, e + 4 * k, words[k]);
    recomp::store_s32(rdram, e + cp::kGearCount, 5);
    const float ratios[7] = {3.0f, 2.0f, 1.5f, 1.2f, 1.0f, 0.9f, 0.8f};
    for (uint32_t k = 0; k < 7; k++) recomp::store_f32(rdram, e + cp::kGearRatios + 4 * k, ratios[k]);
    recomp::store_f32(rdram, e + cp::kFinalDrive, 3.5f);
    for (uint32_t k = 0; k < 6; k++) recomp::store_f32(rdram, e + cp::kUpshifts + 4 * k, 20.0f + 15.0f * static_cast<float>(k));
    recomp::store_f32(rdram, e + cp::kMaxSteer, 0.5f);
    recomp::store_f32(rdram, e + cp::kBrakeFactors, 0.5f);
    recomp::store_f32(rdram, e + cp::kBrakeFactors + 4, 0.3f);
}

}  // namespace zrv::test::car_body_fixture
