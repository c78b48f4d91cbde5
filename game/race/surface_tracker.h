#pragma once
// SurfaceTracker (132 bytes, at CarRecord + 0x2F4): where the track surface walk last found the car,
// and where its budgeted scan of the collision mesh resumes.
#include <cstdint>

#include "game/abi.h"

namespace zrv::game {

namespace surface_tracker {
constexpr uint32_t kTriangle = 0x00;      // u32: current triangle, 0 while the car is off the surface
constexpr uint32_t kSection = 0x04;       // u32: the current triangle's section
constexpr uint32_t kResumeTriangle = 0x08;  // s32
constexpr uint32_t kResumeSection = 0x0C;   // s32
constexpr uint32_t kCompleteScan = 0x10;  // s32: the next lost query scans every triangle once
constexpr uint32_t kCorners = 0x14;       // 3 x Vec3 of the current triangle
constexpr uint32_t kEdgeDirections = 0x38;  // 3 x Vec2: unit direction of edge k (corner k to k + 1)
constexpr uint32_t kEdgeNormals = 0x50;   // 3 x Vec2: inward normal (-dy, dx) of each edge
constexpr uint32_t kGap = 0x68;           // f32: height gap between the point and its surface
constexpr uint32_t kNormal = 0x6C;        // Vec3: unit surface normal
constexpr uint32_t kSurfacePoint = 0x78;  // Vec3: the surface point under the car
constexpr uint32_t kBytes = 132;
}  // namespace surface_tracker

void surface_tracker_clear(uint8_t* rdram, CpuContext* ctx);  // a0 tracker: lost, scan from the start
void surface_tracker_reset(uint8_t* rdram, CpuContext* ctx);  // a0 tracker: cleared, complete scan next
void surface_tracker_init(uint8_t* rdram, CpuContext* ctx);   // a0 tracker

// a0 SurfaceMesh, a1 tracker, a2 previous position, a3 new position: the triangle under the point.
void track_surface_walk(uint8_t* rdram, CpuContext* ctx);
// a0 tracker, a1 previous position, a2 new position: the walk on the loaded track's mesh.
void track_query_movement(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
