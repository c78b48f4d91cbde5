/*
 * Builds a pose in two steps around one game-stack frame: the first writes segment vectors there,
 * the caller turns them into end tangents, and the second evaluates the curve from the same frame.
 */
#include "game/kernel/geometry/path_pose.h"

#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/geometry_data.h"
#include "game/kernel/math_types.h"
#include "game/kernel/geometry/path_records.h"
#include "game/kernel/vec3.h"

namespace zrv::game {

void store_segment_vectors(uint8_t* rdram, CpuContext* ctx, uint32_t frame_sp, uint32_t prev, uint32_t p0, uint32_t p1,
                           uint32_t next, uint32_t point_size) {
    // The end is prev + point_size, not p0, since across a node link prev belongs to another node
    // with its own point n. When prev equals p0, this gives the segment itself.
    call_game(rdram, ctx, vec3_sub, frame_sp + pose_frame::before, prev + point_size, prev);
    call_game(rdram, ctx, vec3_sub, frame_sp + pose_frame::segment, p1, p0);
    call_game(rdram, ctx, vec3_sub, frame_sp + pose_frame::after, next + point_size, next);
}

void finish_path_pose(uint8_t* rdram, CpuContext* ctx, uint32_t frame_sp, uint32_t p0, uint32_t p1, uint32_t pose,
                      uint32_t path, int32_t segment, float t) {
    const uint32_t block = frame_sp + pose_frame::block;
    call_game(rdram, ctx, vec3_copy, frame_sp + pose_frame::block_p0, p0);
    call_game(rdram, ctx, vec3_copy, frame_sp + pose_frame::block_p1, p1);
    const uint32_t position = frame_sp + pose_frame::position, direction = frame_sp + pose_frame::direction;
    call_game(rdram, ctx, hermite_eval, block, position, t);
    call_game(rdram, ctx, hermite_tangent, block, direction, t);
    call_game(rdram, ctx, vec3_normalize_in_place, direction);
    call_game(rdram, ctx, mtx_orient_along, pose + path_pose::matrix, geometry_data::camera_axis_constant, direction);
    // Row 3 lies inside the matrix, so this must follow mtx_orient_along to replace whatever that
    // call leaves there.
    store_vec3(rdram, pose + path_pose::position, load_vec3(rdram, position));
    // path_chain_advance resumes from these three fields: fraction 0.25 on a segment of length 8,
    // moved by 3, gives 5 / 8 = 0.625.
    recomp::store_u32(rdram, pose + path_pose::path, path);
    recomp::store_s32(rdram, pose + path_pose::segment, segment);
    recomp::store_f32(rdram, pose + path_pose::fraction, t);
}

}  // namespace zrv::game
