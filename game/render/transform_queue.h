#pragma once
// Transform-list work for one mesh instance: its vertices to screen vertices, its normals to
// reflection coordinates (each into a buffer of this frame's pool that the signal processor fills),
// a view's viewport, and the reflection coordinates' mapping once they are back.
#include "game/abi.h"

namespace zrv::game {

// ModelInstance: the mesh and this frame's result buffers.
namespace model_instance {
constexpr uint32_t kMeshWord = 0x0;      // u32: address of a word holding the MeshRecord's address
constexpr uint32_t kScreenVertices = 0x4;  // u32: this frame's ScreenVertex buffer
constexpr uint32_t kReflection = 0x8;      // u32: this frame's reflection coordinates (two s16 each)
}  // namespace model_instance

// MeshRecord words read here.
namespace mesh_record {
constexpr uint32_t kVertices = 0x00;  // u32: 6-byte vertices (x, y, z s16)
constexpr uint32_t kVertexCount = 0x04;
constexpr uint32_t kNormals = 0x20;  // u32: 3-byte normals (signed bytes)
constexpr uint32_t kNormalCount = 0x24;
}  // namespace mesh_record

void queue_vertex_transform(uint8_t* rdram, CpuContext* ctx);      // a0 instance
void queue_reflection_transform(uint8_t* rdram, CpuContext* ctx);  // a0 instance
void set_viewport(uint8_t* rdram, CpuContext* ctx);                // a0 x, a1 y, a2 w, a3 h
void prepare_reflection_coords(uint8_t* rdram, CpuContext* ctx);   // a0 instance

}  // namespace zrv::game
