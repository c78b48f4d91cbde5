#pragma once
// The skid-mark pool: 48 mesh nodes behind the track globals that the renderer draws as they stand,
// each with its own origin, 6-byte vertices in 1/32 unit, quads and the pool's colour table; nodes
// that a wheel leaves go into a first-in first-out ring and are reused oldest first.
#include "game/abi.h"
#include "game/race/track_state.h"

namespace zrv::game {

constexpr uint32_t kSkidMarkPool = track_state::kAddress + track_state::kSkidMarks;  // skid_mark_pool

namespace skid_pool {
constexpr uint32_t kColours = 0x0000;  // 8 kinds x 16 levels of u32
constexpr uint32_t kKinds = 8;
constexpr uint32_t kLevels = 16;
constexpr uint32_t kNodes = 0x0200;
constexpr uint32_t kNodeCount = 48;
constexpr uint32_t kRing = 0xDE80;      // 48 node addresses
constexpr uint32_t kRingHead = 0xDF40;  // s32
constexpr uint32_t kRingCount = 0xDF44;  // s32
constexpr uint32_t kBytes = 57160;
}  // namespace skid_pool

// SkidMarkNode: four (address, count) pairs that the renderer walks, the origin, quads and vertices.
namespace skid_node {
constexpr uint32_t kFirstPair = 0x000;  // u32: address of the vertex pair
constexpr uint32_t kOrigin = 0x004;     // three s32 16.16
constexpr uint32_t kVertexArray = 0x010;
constexpr uint32_t kVertexCount = 0x014;
constexpr uint32_t kQuadArray = 0x018;
constexpr uint32_t kQuadCount = 0x01C;
constexpr uint32_t kBlockArray = 0x020;
constexpr uint32_t kBlockCount = 0x024;
constexpr uint32_t kColourArray = 0x028;
constexpr uint32_t kColourCount = 0x02C;
constexpr uint32_t kQuads = 0x038;
constexpr uint32_t kBlock = 0x338;
constexpr uint32_t kVertices = 0x340;  // s16 x, y, z relative to the origin, 1/32 unit
constexpr uint32_t kVertexBytes = 6;
constexpr uint32_t kAge = 0x490;  // s32: 0 while held or never used, 1 once retired; the renderer ages it
constexpr uint32_t kBytes = 1176;
constexpr int32_t kMaxQuads = 24;
constexpr int32_t kMaxAge = 2048;
constexpr int32_t kWindow = 2015;  // largest vertex coordinate either side of the origin
constexpr uint32_t kOriginShift = 11;  // 16.16 to 1/32 unit
}  // namespace skid_node

namespace skid_quad {
constexpr uint32_t kLength = 0x00;   // s16: -44 minus the whole units the quad was stretched to
constexpr uint32_t kFlag = 0x04;     // u8
constexpr uint32_t kCorner1 = 0x08;  // s16 vertex indices of the corners p1, p0, p2, p3
constexpr uint32_t kCorner0 = 0x0A;
constexpr uint32_t kCorner2 = 0x0C;
constexpr uint32_t kCorner3 = 0x0E;
constexpr uint32_t kCleared = 0x10;  // four s16
constexpr uint32_t kStartColours = 0x18;  // two s16 colour indices
constexpr uint32_t kEndColours = 0x1C;
constexpr uint32_t kBytes = 32;
constexpr int16_t kFreshLength = -44;
}  // namespace skid_quad

inline uint32_t skid_pool_node(uint32_t pool, uint32_t n) { return pool + skid_pool::kNodes + skid_node::kBytes * n; }

void skid_pool_init(uint8_t* rdram, CpuContext* ctx);      // a0 pool
void skid_node_init(uint8_t* rdram, CpuContext* ctx);      // a0 node
void skid_node_take(uint8_t* rdram, CpuContext* ctx);      // a0 pool: v0 an emptied node
void skid_node_retire(uint8_t* rdram, CpuContext* ctx);    // a0 pool, a1 node
// a0 pool, a1 point, a2 node or 0: v0 the node, or 0 when it was retired or none was given.
void skid_node_release_if_outside(uint8_t* rdram, CpuContext* ctx);
// a0 pool, a1 four edge points (p0, p1 before, p2, p3 now), a2 node or 0, a3 intensity, sp+16 the
// previous intensity, sp+20 the surface kind: v0 the node holding the new or stretched quad.
void skid_add_quad(uint8_t* rdram, CpuContext* ctx);
void skid_stretch_quad(uint8_t* rdram, CpuContext* ctx);
// The same on skid_mark_pool, less the pool argument.
void skid_release_if_outside(uint8_t* rdram, CpuContext* ctx);
void skid_start_quad(uint8_t* rdram, CpuContext* ctx);
void skid_extend_quad(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
