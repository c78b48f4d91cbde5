// Path chains: nodes of points linked to their previous and next node. Past a node's last segment
// comes point 0 of the next node; before its first segment, segment n - 1 of the previous node.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/geometry/path_pose.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/relocation.h"
#include "game/kernel/vec3.h"

namespace zrv::game {

// pose, node, i, t: the pose on segment i of the node at fraction t. The end tangents average the
// neighbouring segments (across node links) and have the segment's length.
void path_chain_pose_at(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pose = arg_word(rdram, ctx, 0), node = arg_word(rdram, ctx, 1);
    const int32_t i = static_cast<int32_t>(arg_word(rdram, ctx, 2));
    const float t = arg_float(rdram, ctx, 3);
    const uint32_t p0 = path_node_point(node, i), p1 = path_node_point(node, i + 1);
    const uint32_t next = i + 1 < path_node_n(rdram, node) ? p1 : path_node_point(path_node_next(rdram, node), 0);
    uint32_t prev;
    if (i >= 1) {
        prev = path_node_point(node, i - 1);
    } else {
        const uint32_t prev_node = path_node_prev(rdram, node);
        prev = path_node_point(prev_node, path_node_n(rdram, prev_node) - 1);
    }

    GameStackFrame frame(ctx, pose_frame::size);
    const uint32_t before = frame.at(pose_frame::before), segment = frame.at(pose_frame::segment);
    const uint32_t after = frame.at(pose_frame::after);
    const uint32_t t0 = frame.at(pose_frame::block_t0), t1 = frame.at(pose_frame::block_t1);
    store_segment_vectors(rdram, ctx, frame.sp(), prev, p0, p1, next, path_point::size);
    call_game(rdram, ctx, vec3_midpoint, t0, before, segment);
    call_game(rdram, ctx, vec3_midpoint, t1, segment, after);
    const float length = path_segment_length(rdram, node, i);
    for (uint32_t tangent : {t0, t1}) {
        call_game(rdram, ctx, vec3_normalize_in_place, tangent);
        call_game(rdram, ctx, vec3_scale_in_place, tangent, length);
    }
    finish_path_pose(rdram, ctx, frame.sp(), p0, p1, pose, node, i, t);
}

// pose, distance (negative: backward): moves a pose written by path_chain_pose_at along its chain,
// through the node links as far as the distance goes. A distance that ends exactly on a segment's
// end stays in that segment with fraction 1.
void path_chain_advance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pose = arg_word(rdram, ctx, 0);
    const float distance = arg_float(rdram, ctx, 1);
    uint32_t node = recomp::load_u32(rdram, pose + path_pose::path);
    int32_t k = recomp::load_s32(rdram, pose + path_pose::segment);
    float d = path_segment_length(rdram, node, k);
    float e = recomp::load_f32(rdram, pose + path_pose::fraction) * d + distance;
    while (e < 0.0f) {
        if (k == 0) {
            node = path_node_prev(rdram, node);
            k = path_node_n(rdram, node);
        }
        d = path_segment_length(rdram, node, k - 1);
        k = k - 1;
        e = e + d;
    }
    while (e > d) {
        const int32_t n = path_node_n(rdram, node);
        k = k + 1;
        e = e - d;
        if (k == n) {
            node = path_node_next(rdram, node);
            k = 0;
        }
        d = path_segment_length(rdram, node, k);
    }
    call_game(rdram, ctx, path_chain_pose_at, pose, node, static_cast<uint32_t>(k), e / d);
}

// Fills each point's segment length and distance along the node, and the node's total length.
void path_chain_node_measure(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t node = arg_word(rdram, ctx, 0);
    const int32_t n = path_node_n(rdram, node);
    float run = 0.0f;
    for (int32_t k = 0; k < n; k++) {
        const uint32_t point = path_node_point(node, k);
        call_game(rdram, ctx, vec3_distance, point, path_node_point(node, k + 1));
        const float length = result_float(ctx);
        recomp::store_f32(rdram, point + path_point::length, length);
        recomp::store_f32(rdram, point + path_point::along, run);
        run = run + length;
    }
    recomp::store_f32(rdram, path_node_point(node, n) + path_point::length, 0.0f);
    recomp::store_f32(rdram, path_node_point(node, n) + path_point::along, run);
    recomp::store_f32(rdram, node + path_node::total_length, run);
}

// node, load base: relocates the links and the node's pointers, then measures the node.
void path_chain_node_relocate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t node = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    for (uint32_t field : {path_node::next, path_node::prev, path_node::link}) {
        call_game(rdram, ctx, reloc_ptr_nonnull, node + field, base);
    }
    if (recomp::load_u32(rdram, node + path_node::extra_flag) != 0) {
        call_game(rdram, ctx, reloc_ptr, node + path_node::extra, base);
    }
    call_game(rdram, ctx, path_chain_node_measure, node);
}

// record, load base: the two words at +0 and +4, each relocated unless 0.
void reloc_ptr_pair_nonnull(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, reloc_ptr_nonnull, record, base);
    call_game(rdram, ctx, reloc_ptr_nonnull, record + 4, base);
}

}  // namespace zrv::game
