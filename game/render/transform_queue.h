#pragma once
// Transform-list work for one mesh instance: its vertices to screen vertices, its normals to
// reflection coordinates (each into a buffer of this frame's pool that the signal processor fills),
// a view's viewport, and the reflection coordinates' mapping once they are back.
#include "game/abi.h"
#include "game/render/mesh_layout.h"

namespace zrv::game {

void queue_vertex_transform(uint8_t* rdram, CpuContext* ctx);      // a0 instance
void queue_reflection_transform(uint8_t* rdram, CpuContext* ctx);  // a0 instance
void set_viewport(uint8_t* rdram, CpuContext* ctx);                // a0 x, a1 y, a2 w, a3 h
void prepare_reflection_coords(uint8_t* rdram, CpuContext* ctx);   // a0 instance

}  // namespace zrv::game
