#pragma once
// Game-data constants and work areas of the geometry routines, by game address. The constants come
// from the game image; no code writes them.
#include <cstdint>

namespace zrv::game::geometry_data {

constexpr uint32_t orient_origin_constant = 0x8007E6F0u;     // Vec3: the position mtx_orient_along passes on
constexpr uint32_t camera_axis_constant = 0x8007E6E0u;       // Vec3: the world up vector of every path pose
constexpr uint32_t affine_invert_message = 0x8009A640u;      // text: singular matrix, for fatal_error
constexpr uint32_t affine_invert_limit = 0x8009A664u;        // float: conditioning limit of the affine inverse
constexpr uint32_t hermite_tangent_constants = 0x8009A680u;  // five floats K0..K4
constexpr uint32_t polyline_closed_limits = 0x8009A694u;     // two floats: squared closing distances

// Work arrays of the nearest-path search: the node and segment index of each visited segment.
constexpr uint32_t path_search_nodes = 0x800B12C0u;
constexpr uint32_t path_search_indices = 0x800B16C0u;
constexpr unsigned path_search_slots = 256;

}  // namespace zrv::game::geometry_data
