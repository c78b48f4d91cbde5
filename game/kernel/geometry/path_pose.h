#pragma once
// The last steps shared by the pose routines of point lists and path chains.
#include <cstdint>

#include "common/cpu_context.h"

namespace zrv::game {

// Game-stack layout of a pose routine's frame: the Hermite block (P0, P1, T0, T1), the three
// neighbouring segment vectors and the evaluated position and direction.
namespace pose_frame {
constexpr uint32_t size = 0x80;
constexpr uint32_t block = 0x10;  // P0 +0, P1 +12, T0 +24, T1 +36
constexpr uint32_t block_p0 = block, block_p1 = block + 12, block_t0 = block + 24, block_t1 = block + 36;
constexpr uint32_t before = 0x40, segment = 0x4C, after = 0x58;
constexpr uint32_t position = 0x64, direction = 0x70;
}  // namespace pose_frame

// Writes the vectors of the segment before, this segment and the segment after (each from a point to
// the point `point_size` bytes after it) into the frame at `frame_sp`.
void store_segment_vectors(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t frame_sp, uint32_t prev, uint32_t p0,
                           uint32_t p1, uint32_t next, uint32_t point_size);

// With the end tangents already in the frame's block: copies P0 and P1 into it, evaluates it at t into
// the pose (the orientation along the normalised curve direction with the world up vector, row 3 the
// curve point) and records the path, segment index and fraction.
void finish_path_pose(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t frame_sp, uint32_t p0, uint32_t p1,
                      uint32_t pose, uint32_t path, int32_t segment, float t);

}  // namespace zrv::game
