#pragma once
// Records that the mesh transforms and the face emitters share: a model instance with its mesh, the
// mesh's faces and word tables, the screen vertices that the signal processor writes back, the
// primitive blocks made of them, and the switches of the view being drawn.
#include <cstdint>

namespace zrv::game {

// ModelInstance: the mesh and this frame's result buffers.
namespace model_instance {
constexpr uint32_t kMeshWord = 0x0;        // u32: address of a word holding the MeshRecord's address
constexpr uint32_t kScreenVertices = 0x4;  // u32: this frame's ScreenVertex buffer
constexpr uint32_t kReflection = 0x8;      // u32: this frame's reflection coordinates (two s16 each)
}  // namespace model_instance

namespace mesh_record {
constexpr uint32_t kVertices = 0x00;  // u32: 6-byte vertices (x, y, z s16)
constexpr uint32_t kVertexCount = 0x04;
constexpr uint32_t kFaces = 0x08;         // u32: MeshFace array
constexpr uint32_t kFaceCount = 0x0C;     // u32
constexpr uint32_t kTextureWords = 0x10;  // u32: table of texture words (s high, t low)
constexpr uint32_t kColourWords = 0x18;   // u32: table of colour words (R, G, B, A)
constexpr uint32_t kNormals = 0x20;       // u32: 3-byte normals (signed bytes)
constexpr uint32_t kNormalCount = 0x24;
}  // namespace mesh_record

namespace mesh_face {
constexpr uint32_t kBytes = 32;
constexpr uint32_t kDepthBias = 0x0;     // s16
constexpr uint32_t kMaskBits = 0x2;      // u16
constexpr uint32_t kStateIndex = 0x4;    // u8
constexpr uint32_t kVertex = 0x8;        // four s16 vertex indices; the fourth negative for a triangle
constexpr uint32_t kTextureIndex = 0x10;  // four u16, one per vertex position
constexpr uint32_t kColourIndex = 0x18;   // four u16, one per vertex position
}  // namespace mesh_face

namespace screen_vertex {
constexpr uint32_t kBytes = 16;
constexpr uint32_t kXY = 0x0;            // s16 x, s16 y: one word
constexpr uint32_t kInverseDepth = 0x4;  // u32
constexpr uint32_t kViewX = 0x8;         // s16
constexpr uint32_t kViewY = 0xA;         // s16
constexpr uint32_t kOutcode = 0xC;       // u8: bits of the planes the vertex is beyond
constexpr uint32_t kAlpha = 0xD;         // u8
constexpr uint32_t kViewZ = 0xE;         // s16: the depth that sorts faces
}  // namespace screen_vertex

// A state-table record holds three addresses of tables of state words, indexed by a face's state index.
namespace state_tables {
constexpr uint32_t kTables = 3;
}

// Primitive blocks: a link word, three state words, then 16-byte vertex slots.
namespace prim_block {
constexpr uint32_t kLink = 0x0;
constexpr uint32_t kStateWords = 0x4;
constexpr uint32_t kSlots = 0x10;
constexpr uint32_t kSlotBytes = 16;
constexpr uint32_t kTriangleType = 2;
constexpr uint32_t kQuadType = 4;
constexpr uint32_t kTriangleBytes = 64;
constexpr uint32_t kQuadBytes = 80;
// Slot words.
constexpr uint32_t kSlotXY = 0x0;
constexpr uint32_t kSlotColour = 0x4;
constexpr uint32_t kSlotTexture = 0x8;
constexpr uint32_t kSlotDepth = 0xC;
}  // namespace prim_block

// Switches of the view being drawn.
namespace render_switches {
constexpr uint32_t kAlphaCopy = 0x8007EF48;    // u32: non-zero copies each vertex's alpha into its slot
constexpr uint32_t kFaceMask = 0x8007EF4C;     // u32: faces whose mask bits meet it are skipped
constexpr uint32_t kBackfaceFlip = 0x8007EF58; // s32: 0, or -1 for a mirrored view
constexpr uint32_t kModelPartSwitch = 0x8007DF74;  // u32: sub-parts of track models are drawn when non-zero
}  // namespace render_switches

}  // namespace zrv::game
