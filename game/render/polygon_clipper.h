#pragma once
// Faces that cross a clip plane are cut against near, top, left, right and bottom in that order, on
// clip vertices that carry view and screen position, inverse depth, texture coordinates and colour,
// and the surviving triangles go into the face's bucket.
#include "game/abi.h"
#include "game/render/prim_blocks.h"

namespace zrv::game {

namespace clip_plane {
constexpr uint32_t kTable = 0x8007EF04;  // five planes: near, top, left, right, bottom
constexpr uint32_t kBytes = 12;
constexpr uint32_t kCount = 5;
constexpr uint32_t kMask = 0x0;         // u8: the plane's clip outcode bit
constexpr uint32_t kBound = 0x2;        // s16: screen bound (unused by the near plane)
constexpr uint32_t kNormal = 0x4;       // s16 p, s16 q
constexpr uint32_t kEdgeRoutine = 0x8;  // u32: game address of the plane's edge routine
enum Index : uint32_t { kNear, kTop, kLeft, kRight, kBottom };
constexpr uint32_t at(uint32_t index) { return kTable + kBytes * index; }
}  // namespace clip_plane

namespace clip_vertex {
constexpr uint32_t kBytes = 24;
constexpr uint32_t kX = 0x0;  // s16 screen x
constexpr uint32_t kY = 0x2;  // s16 screen y
constexpr uint32_t kInverseDepth = 0x4;
constexpr uint32_t kViewX = 0x8;
constexpr uint32_t kViewY = 0xA;
constexpr uint32_t kTransformOutcode = 0xC;
constexpr uint32_t kClipOutcode = 0xD;
constexpr uint32_t kViewZ = 0xE;
constexpr uint32_t kTextureS = 0x10;  // s16; with t, the texture word
constexpr uint32_t kTextureT = 0x12;
constexpr uint32_t kColour = 0x14;  // R, G, B, A bytes
}  // namespace clip_vertex

namespace clip_state {
constexpr uint32_t kVertices = 0x800B3B50;       // room for 154 clip vertices
constexpr uint32_t kTriangleCount = 0x8007EF00;  // u32: triangles of the last clipped face
constexpr uint32_t kNearDepthWord = 0x8007EF44;  // u32: inverse depth of the near plane
constexpr uint32_t kDepthScale = 0x8007ED64;     // u16: the view's perspective normalisation
constexpr int32_t kNearZ = 32;
// Clip outcode bits.
constexpr uint8_t kOutNear = 0x4;
constexpr uint8_t kOutLeft = 0x10, kOutRight = 0x1;
constexpr uint8_t kOutBottom = 0x20, kOutTop = 0x2;
}  // namespace clip_state

// a0 viewport: the planes' screen bounds and side normals for the view.
void set_clip_planes(uint8_t* rdram, CpuContext* ctx);
// a0 instance, a1 face: the face's clip vertices; v0 the OR of their clip outcodes.
void setup_clip_vertices(uint8_t* rdram, CpuContext* ctx);
// a0 instance, a1 tail cell, a2 state-table record, a3 block top, sp+16 face: v0 0 when the face
// needs no cutting (nothing written), else the new block top.
void clip_and_emit_face(uint8_t* rdram, CpuContext* ctx);
// a0 inside vertex, a1 outside vertex, a2 address of the plane's p, q pair, a3 out: v0 1, or 2 for an
// edge parallel to the plane.
void clip_edge_intersect(uint8_t* rdram, CpuContext* ctx);
// Edge routines: a0 inside vertex, a1 outside vertex, a2 plane record, a3 out.
void clip_edge_near(uint8_t* rdram, CpuContext* ctx);
void clip_edge_horizontal(uint8_t* rdram, CpuContext* ctx);
void clip_edge_vertical(uint8_t* rdram, CpuContext* ctx);

// The driver as the sorted emitter runs it, carving from its own area so that a full block area
// stops the whole mesh: 0 when the face needs no cutting, else the area's top after the face.
uint32_t clip_and_emit(uint8_t* rdram, CpuContext* ctx, uint32_t instance, uint32_t cell, uint32_t tables,
                       BlockCarver& area, uint32_t face);

}  // namespace zrv::game
