#pragma once
// The track's collision mesh as the loaded track holds it: the SurfaceMesh at TrackData + 0x20, its
// sections, their packed 10-byte triangles, 20-byte vertices and 12-byte border links.
#include <cstdint>

#include "common/game_memory.h"

namespace zrv::game {

namespace surface_mesh {
constexpr uint32_t kTrackDataMesh = 0x20;  // TrackData
constexpr uint32_t kSections = 0x00;       // u32: table of SurfaceSection addresses (0 = none)
constexpr uint32_t kSectionCount = 0x04;   // s32
}  // namespace surface_mesh

namespace surface_section {
constexpr uint32_t kTriangles = 0x00;      // u32
constexpr uint32_t kTriangleCount = 0x04;  // s32
constexpr uint32_t kVertices = 0x08;       // u32
constexpr uint32_t kVertexCount = 0x0C;    // s32
constexpr uint32_t kLinks = 0x10;          // u32
constexpr uint32_t kVertexRefs = 0x18;     // u32: the layout's vertex reference table
constexpr uint32_t kVertexRefCount = 0x1C;  // s32: its 4-byte entries
}  // namespace surface_section

// Corners run counter-clockwise seen from above; edge k runs from corner k to corner k + 1.
namespace surface_triangle {
constexpr uint32_t kCorners = 0x00;     // 3 x u16 vertex index
constexpr uint32_t kNeighbours = 0x06;  // 3 x s8: offset in triangles across each edge, 0 = none
constexpr uint32_t kLinkIndex = 0x06;   // s16 of a border triangle: its entry in the link table
constexpr uint32_t kBorderMark = 0x08;  // s8 -128 marks a border triangle
constexpr uint32_t kKind = 0x09;        // u8 surface kind
constexpr int8_t kBorder = -128;
constexpr uint32_t kBytes = 10;
}  // namespace surface_triangle

// Per edge: s16 section index (-1 = none) and s16 triangle index.
namespace surface_link {
constexpr uint32_t kEdgeBytes = 4;
constexpr uint32_t kBytes = 12;
}  // namespace surface_link

namespace surface_vertex {
constexpr uint32_t kPosition = 0x00;  // Vec3
constexpr uint32_t kPathNode = 0x10;  // u16 track section (path node) number, kByLayout: see below
constexpr uint32_t kSegment = 0x12;   // u16 segment number, or the entry of the vertex reference table
constexpr uint16_t kByLayout = 0xFFFF;
constexpr uint32_t kBytes = 20;
}  // namespace surface_vertex

// An entry of a section's per-layout vertex reference table.
namespace vertex_ref {
constexpr uint32_t kPathNode = 0x00;  // u16
constexpr uint32_t kSegment = 0x02;   // u16
constexpr uint32_t kBytes = 4;
}  // namespace vertex_ref

inline uint32_t surface_vertex_of(const uint8_t* rdram, uint32_t section, uint32_t triangle, unsigned corner) {
    return recomp::load_u32(rdram, section + surface_section::kVertices) +
           recomp::load_u16(rdram, triangle + surface_triangle::kCorners + 2 * corner) * surface_vertex::kBytes;
}

// The triangle across `edge` of `triangle`, with its section; triangle 0 when there is none, and
// broken_link when a border link names no triangle.
struct SurfaceNeighbour {
    uint32_t triangle, section;
    bool broken_link;
};
inline SurfaceNeighbour surface_neighbour(const uint8_t* rdram, uint32_t mesh, uint32_t section, uint32_t triangle,
                                          unsigned edge) {
    namespace tri = surface_triangle;
    if (static_cast<int8_t>(recomp::load_u8(rdram, triangle + tri::kBorderMark)) == tri::kBorder) {
        const int16_t link = recomp::load_s16(rdram, triangle + tri::kLinkIndex);
        const uint32_t entry = recomp::load_u32(rdram, section + surface_section::kLinks) +
                               static_cast<uint32_t>(link) * surface_link::kBytes + edge * surface_link::kEdgeBytes;
        const int16_t to_section = recomp::load_s16(rdram, entry), to_triangle = recomp::load_s16(rdram, entry + 2);
        if (to_section == -1 || to_triangle == -1) return {0, 0, true};
        const uint32_t next = recomp::load_u32(rdram, recomp::load_u32(rdram, mesh + surface_mesh::kSections) + 4u * static_cast<uint32_t>(to_section));
        if (next == 0) return {0, 0, true};
        return {recomp::load_u32(rdram, next + surface_section::kTriangles) + static_cast<uint32_t>(to_triangle) * tri::kBytes, next, false};
    }
    const int8_t offset = static_cast<int8_t>(recomp::load_u8(rdram, triangle + tri::kNeighbours + edge));
    if (offset == 0) return {0, 0, false};
    return {triangle + static_cast<uint32_t>(static_cast<int32_t>(offset) * static_cast<int32_t>(tri::kBytes)), section, false};
}

}  // namespace zrv::game
