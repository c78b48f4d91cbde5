#pragma once
// Transformed meshes into primitive blocks: every face in order onto one chain (the far scenery), or
// each face into the ordering-table bucket of its depth after the mask, outcode and facing tests,
// with the drawers of the draw queue's mesh items.
#include "game/abi.h"

namespace zrv::game {

// a0 instance, a1 cell holding the chain's last link address, a2 state-table record.
void emit_face_blocks(uint8_t* rdram, CpuContext* ctx);
// a0 address of a word holding the state record's address, a1 address of a word holding the instance's.
void emit_far_mesh(uint8_t* rdram, CpuContext* ctx);
// a0 address of a word holding the instance's address (a draw-queue item of the far scenery).
void draw_far_mesh(uint8_t* rdram, CpuContext* ctx);

// a0 instance, a1 tail cells, a2 last bucket index, a3 state-table record.
void emit_sorted_mesh(uint8_t* rdram, CpuContext* ctx);
// Drawers of draw-queue payloads: a0 the payload (the emit_* forms: a0 its first word, a1 the payload).
void draw_mesh_item(uint8_t* rdram, CpuContext* ctx);
void emit_mesh_item_parts(uint8_t* rdram, CpuContext* ctx);
void draw_track_mark_item(uint8_t* rdram, CpuContext* ctx);
void draw_object_node_item(uint8_t* rdram, CpuContext* ctx);
void emit_object_node_mesh(uint8_t* rdram, CpuContext* ctx);

// Draw-queue payloads of the mesh items.
namespace mesh_item {  // a track segment
constexpr uint32_t kModel = 0x0;      // u32: model record (u8 +0x1E: number of sub-part instances)
constexpr uint32_t kInstance = 0x4;   // u32
constexpr uint32_t kParts = 0x8;      // u32: array of 8-byte sub-part instances
constexpr uint32_t kStateTables = 0xC;
constexpr uint32_t kFaceMask = 0x10;
constexpr uint32_t kModelPartCount = 0x1E;  // in the model record
constexpr uint32_t kPartBytes = 8;
}  // namespace mesh_item
namespace track_mark_item {
constexpr uint32_t kInstance = 0x0;
constexpr uint32_t kStateTables = 0x4;
constexpr uint32_t kAlphaCopy = 0xC;
constexpr uint32_t kThirdTableOffset = 0x10;  // in entries
}  // namespace track_mark_item
namespace object_node_item {
constexpr uint32_t kInstance = 0x4;
constexpr uint32_t kFaceMask = 0x8;
}  // namespace object_node_item

}  // namespace zrv::game
