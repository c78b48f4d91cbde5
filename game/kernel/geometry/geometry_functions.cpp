/*
 * Binds the geometry routines to the addresses at which the game knows them, and hands the table
 * out as a function list. The routines themselves live in the sibling sources, and this is plain
 * data without any state.
 */
#include "game/kernel/geometry/geometry.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace {

// Rows are in ascending address order. The address identifies a row, not the function:
// point_in_triangle_3d_margin stands at both 0x8001476C and 0x80014984, each 0x124 bytes before
// the next entry. A wrong address would tie a routine to the wrong place in the game.
const GameFunction kGeometryFunctions[] = {
    {0x80012B3Cu, path_measure_segments},
    {0x80012BECu, path_prepare},
    {0x80012E74u, tri_normal},
    {0x80012ECCu, tri_unit_normal},
    {0x80012F2Cu, vec3_rotate_about_axis},
    {0x800130ACu, vec2_rotate},
    {0x80013118u, mtx_project_point},
    {0x800131F8u, mtx_transform_point4},
    {0x800132C8u, mtx_transform_vertex_s16},
    {0x800133B4u, mtx_project_point_2d},
    {0x8001347Cu, mtx_project_direction},
    {0x80013544u, mtx_transform_point},
    {0x800135E4u, mtx_rotate_vector},
    {0x80013644u, mtx_mul_full},
    {0x800138A4u, mtx_mul_in_place},
    {0x80013998u, mtx_mul_affine_in_place},
    {0x80013A50u, mtx_mul},
    {0x80013B78u, mtx_from_euler},
    {0x80013CC4u, mtx_from_scale_rot_trans},
    {0x80013E04u, mtx_from_scale_rot_trans_scaled},
    {0x80013EB8u, mtx_invert_affine},
    {0x800142B4u, mtx_invert_rigid},
    {0x800142F8u, mtx_orient_along},
    {0x8001431Cu, mtx_orient_towards},
    {0x80014648u, point_in_triangle_3d},
    {0x8001476Cu, point_in_triangle_3d_margin},
    {0x80014890u, point_in_triangle_2d},
    {0x80014984u, point_in_triangle_3d_margin},  // the game carries this routine twice
    {0x80014AA8u, segments_intersect_2d},
    {0x80014D60u, segment_intersection_2d},
    {0x8001504Cu, segment_crosses_line_2d},
    {0x80015170u, triangle_interpolate_2d},
    {0x800153F4u, triangle_interpolate_rgb},
    {0x800155C0u, path_segment_project},
    {0x800158FCu, path_search_nearest},
    {0x80015C04u, path_find_nearest},
    {0x80015D0Cu, hermite_eval},
    {0x80015DECu, hermite_tangent},
    {0x80015F5Cu, polyline_pose_at},
    {0x8001620Cu, path_chain_pose_at},
    {0x800163E8u, path_chain_advance},
    {0x800164D4u, path_chain_node_measure},
    {0x8001659Cu, path_chain_node_relocate},
    {0x80016608u, reloc_ptr_pair_nonnull},
};

}  // namespace

// The array takes its length from its rows, so a new routine needs only a row above and no count
// here.
FunctionList geometry_functions() { return kGeometryFunctions; }

}  // namespace zrv::game
