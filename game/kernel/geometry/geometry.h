#pragma once
// The game's geometry library: point transforms and matrix products, matrix builders and inverses,
// triangle and segment queries, point lists and path chains with their poses, and the nearest
// racing-path search. Every function is a translated game function: arguments and results in the
// console's calling convention, floats computed one single-precision operation at a time in the
// game's order (physics and recorded demos depend on bit-identical results).
#include <cstdint>

#include "game/abi.h"

namespace zrv::game {

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// point_transforms.cpp
ZRV_GAME_FN(mtx_transform_point);
ZRV_GAME_FN(mtx_project_point);
ZRV_GAME_FN(mtx_transform_point4);
ZRV_GAME_FN(mtx_transform_vertex_s16);
ZRV_GAME_FN(mtx_project_point_2d);
ZRV_GAME_FN(mtx_project_direction);
ZRV_GAME_FN(mtx_rotate_vector);

// matrix_products.cpp
ZRV_GAME_FN(mtx_mul_full);
ZRV_GAME_FN(mtx_mul_in_place);
ZRV_GAME_FN(mtx_mul_affine_in_place);
ZRV_GAME_FN(mtx_mul);

// matrix_builders.cpp
ZRV_GAME_FN(mtx_from_euler);
ZRV_GAME_FN(mtx_from_scale_rot_trans);
ZRV_GAME_FN(mtx_from_scale_rot_trans_scaled);
ZRV_GAME_FN(mtx_orient_towards);
ZRV_GAME_FN(mtx_orient_along);

// matrix_inverses.cpp
ZRV_GAME_FN(mtx_invert_affine);
ZRV_GAME_FN(mtx_invert_rigid);

// axis_rotations.cpp
ZRV_GAME_FN(vec3_rotate_about_axis);
ZRV_GAME_FN(vec2_rotate);

// triangle_queries.cpp
ZRV_GAME_FN(tri_normal);
ZRV_GAME_FN(tri_unit_normal);
ZRV_GAME_FN(point_in_triangle_3d);
ZRV_GAME_FN(point_in_triangle_3d_margin);
ZRV_GAME_FN(point_in_triangle_2d);

// segment_queries.cpp
ZRV_GAME_FN(segments_intersect_2d);
ZRV_GAME_FN(segment_intersection_2d);
ZRV_GAME_FN(segment_crosses_line_2d);

// triangle_interpolation.cpp
ZRV_GAME_FN(triangle_interpolate_2d);
ZRV_GAME_FN(triangle_interpolate_rgb);

// point_lists.cpp
ZRV_GAME_FN(path_measure_segments);
ZRV_GAME_FN(path_prepare);
ZRV_GAME_FN(polyline_pose_at);

// hermite.cpp
ZRV_GAME_FN(hermite_eval);
ZRV_GAME_FN(hermite_tangent);

// path_chains.cpp
ZRV_GAME_FN(path_chain_pose_at);
ZRV_GAME_FN(path_chain_advance);
ZRV_GAME_FN(path_chain_node_measure);
ZRV_GAME_FN(path_chain_node_relocate);
ZRV_GAME_FN(reloc_ptr_pair_nonnull);

// path_search.cpp
ZRV_GAME_FN(path_segment_project);
ZRV_GAME_FN(path_search_nearest);
ZRV_GAME_FN(path_find_nearest);

#undef ZRV_GAME_FN

}  // namespace zrv::game
