#pragma once
// Path records in track data: point lists, path records, path chain nodes and their points, and
// the poses evaluated on them. Offsets within each record; pointers are game addresses once the
// track loader has relocated them.
#include <cstdint>

#include "common/game_memory.h"

namespace zrv::game {

// A counted run of points: n is the index of the last point (n + 1 points of 16 bytes).
namespace point_list {
constexpr uint32_t n = 0x00;       // s32
constexpr uint32_t points = 0x04;  // 16 bytes each: x, y, z, length of the segment to the next point
constexpr uint32_t point_size = 16;
constexpr uint32_t point_length = 12;  // float; 0 for point n
inline uint32_t point(uint32_t list, int32_t k) { return list + points + static_cast<uint32_t>(k) * point_size; }
}  // namespace point_list

// A track-data record owning a point list.
namespace path_record {
constexpr uint32_t flags = 0x00;  // u32
constexpr uint32_t list = 0x04;   // PointList, relative to the load base until prepared
constexpr uint32_t rate = 0x08;   // float: a divisor on input; total length / divisor once prepared
constexpr uint32_t has_list = 0x1000;
constexpr uint32_t drop_last_point = 0x200;
constexpr uint32_t first_half_only = 0x40;
}  // namespace path_record

// One node of a path chain: a run of points linked to the previous and the next node.
namespace path_node {
constexpr uint32_t next = 0x00;          // PathNode (the chain may be circular)
constexpr uint32_t prev = 0x04;          // PathNode
constexpr uint32_t n = 0x08;             // s32: index of the last point
constexpr uint32_t total_length = 0x0C;  // float
constexpr uint32_t start_distance = 0x10;  // float: length of the chain from its head to this node
constexpr uint32_t extra_flag = 0x1C;    // word: when not 0, the word at extra is a pointer
constexpr uint32_t extra = 0x20;         // pointer
constexpr uint32_t link = 0x24;          // pointer or 0
constexpr uint32_t points = 0x28;        // PathPoint array
}  // namespace path_node

// A point of a path node (24 bytes).
namespace path_point {
constexpr uint32_t length = 0x0C;  // float: segment length to the next point of the node; 0 for the last
constexpr uint32_t along = 0x10;   // float: distance along the node from point 0
constexpr uint32_t wall_list = 0x14;  // u16: the segment's wall edge list, in halfwords from the node's link
constexpr uint32_t view_set = 0x16;   // u16: the segment's view-set reference
constexpr uint32_t size = 24;
}  // namespace path_point

inline uint32_t path_node_point(uint32_t node, int32_t k) {
    return node + path_node::points + static_cast<uint32_t>(k) * path_point::size;
}
inline int32_t path_node_n(const uint8_t* rdram, uint32_t node) { return recomp::load_s32(rdram, node + path_node::n); }
inline uint32_t path_node_next(const uint8_t* rdram, uint32_t node) { return recomp::load_u32(rdram, node + path_node::next); }
inline uint32_t path_node_prev(const uint8_t* rdram, uint32_t node) { return recomp::load_u32(rdram, node + path_node::prev); }
inline float path_segment_length(const uint8_t* rdram, uint32_t node, int32_t k) {
    return recomp::load_f32(rdram, path_node_point(node, k) + path_point::length);
}

// A pose on a path: an orientation along the path with the position in row 3, and where it was
// evaluated.
namespace path_pose {
constexpr uint32_t matrix = 0x00;    // Mtx44
constexpr uint32_t position = 0x30;  // row 3 of the matrix
constexpr uint32_t path = 0x40;      // the PointList or PathNode evaluated
constexpr uint32_t segment = 0x44;   // s32
constexpr uint32_t fraction = 0x48;  // float, 0 to 1 within the segment
}  // namespace path_pose

}  // namespace zrv::game
