#pragma once
// A car body of synthetic parameters over a flat floor of two triangles at z = 0 (x and y from -1000
// to 1000), with the dynamics' game constants seeded as the values the code needs without cartridge
// data (W = 2 pi, rk2 weights 1/3 and 2/3, rk4_sixth = 1/6). Mass 1000, springs 20000 and dampers
// 3000 per wheel, attachment points 0.3 below the centre: the body rests with its centre at z = 0.3.
// Shared by the dynamics tests and the dynamics benchmark.
#include <cstdint>

#include "game/call_args.h"
#include "game/kernel/math_types.h"
#include "game/race/car_dynamics.h"
#include "game/race/ground_slots.h"
#include "game/race/surface_mesh.h"
#include "runtime/src/game_memory.h"
#include "tests/game/game_data_seeds.h"

namespace zrv::test::car_body_fixture {

constexpr uint32_t kTrackData = 0x80230000u;
constexpr uint32_t kSectionTable = 0x80231000u;
constexpr uint32_t kSection = 0x80231100u;
constexpr uint32_t kTriangles = 0x80231200u;  // two 10-byte triangles; byte 9 is the surface kind
constexpr uint32_t kVertices = 0x80231300u;   // 20 bytes apart
constexpr uint32_t kLinks = 0x80231400u;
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
    recomp::store_f32(rdram, body + cb::kAxleGrips, 1.0f);
    recomp::store_f32(rdram, body + cb::kAxleGrips + 4, 1.0f);
    for (uint32_t k = 0; k < 16; k++) recomp::store_f32(rdram, body + cb::kOrientation + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    for (uint32_t slot = 0; slot < 5; slot++) game::call_game(rdram, ctx, game::ground_find_triangle, body, slot);
}

}  // namespace zrv::test::car_body_fixture
