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
constexpr uint32_t kNormal = 0x6C;        // Vec3: unit surface normal
constexpr uint32_t kSurfacePoint = 0x78;  // Vec3: the surface point under the car
constexpr uint32_t kBytes = 132;
}  // namespace surface_tracker

void surface_tracker_clear(uint8_t* rdram, CpuContext* ctx);  // a0 tracker: lost, scan from the start
void surface_tracker_reset(uint8_t* rdram, CpuContext* ctx);  // a0 tracker: cleared, complete scan next
void surface_tracker_init(uint8_t* rdram, CpuContext* ctx);   // a0 tracker

}  // namespace zrv::game
