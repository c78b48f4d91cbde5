#pragma once
// The track's share of the world pass: the far scenery, the segments around the camera with their
// billboards, the marks the cars leave, and the placed objects with their node trees; and the
// relocation and animation of the object nodes that the track loader and the race code run.
#include "common/game_memory.h"
#include "game/abi.h"
#include "game/kernel/math_types.h"
#include "game/kernel/cheat_codes.h"
#include "game/race/relocation.h"
#include "game/race/skid_marks.h"
#include "game/race/track_data.h"
#include "game/race/track_state.h"
#include "game/render/player_camera.h"
#include "game/render/renderer_services.h"
#include "game/render/scene_drawers.h"
#include "game/render/view_passes.h"

namespace zrv::game {

// The passes themselves (queue_far_mesh, draw_track_sections, draw_track_marks, queue_track_object)
// are in scene_drawers.h, the node relocation and animation in renderer_services.h.
void build_cull_matrix(uint8_t* rdram, CpuContext* ctx);
// a0 6-byte vertices, a1 centre (Vec3), a2 count: v0 1 when all lie beyond one plane of the view.
void box_outside_view(uint8_t* rdram, CpuContext* ctx);
void draw_track_section(uint8_t* rdram, CpuContext* ctx);  // a0 TrackSegment: v0 1
// Detail level 0..6 of a point by its depth before the view's camera.
int32_t track_detail_level(uint8_t* rdram, Vec3 position);
void draw_track_mark(uint8_t* rdram, CpuContext* ctx);        // a0 TrackMark
// The view's world matrix moved to a 16.16 origin, into the MtxFixed at m: whether the origin lies
// within 128 units of the view (marks and smoke are not drawn beyond).
bool view_matrix_near_origin(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t origin);
// A draw item of `kind` queued in the current view, with the matrix at m copied for the frame and
// multiplied with the view-projection on the signal processor: the item.
uint32_t queue_item_with_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t kind, uint32_t m);
void transform_object_tree(uint8_t* rdram, CpuContext* ctx);  // a0 instance, a1 root ObjectNode
void relocate_object_subnode(uint8_t* rdram, CpuContext* ctx);  // a0 ObjectNode, a1 base
void relocate_anim_track(uint8_t* rdram, CpuContext* ctx);      // a0 AnimTrack, a1 base
void object_track_evaluate(uint8_t* rdram, CpuContext* ctx);    // a0 AnimTrack, a1 time step
void anim_track_reset(uint8_t* rdram, CpuContext* ctx);         // a0 AnimTrack
void noop_two_args(uint8_t* rdram, CpuContext* ctx);

// Switches and results of the track passes.
namespace track_pass {
constexpr uint32_t kFarMeshSwitch = 0x8007DF6C;
constexpr uint32_t kDetailSwitch = view_pass::kTrackDetailSwitch;
constexpr uint32_t kMarkSwitch = 0x8007DF84;
constexpr uint32_t kLodLimit = cheat::kTrackLodLimit;  // levels below it use the near state tables
constexpr uint32_t kLevelRemapMode = 0x8007E580;       // 2 selects the second remap
constexpr uint32_t kLevelRemapInset = 0x8007E934;      // seven s32 of the game image
constexpr uint32_t kLevelRemapAlt = 0x8007E950;        // seven s32 of the game image
constexpr uint32_t kVisibleCount = 0x8007E920;         // s32
constexpr uint32_t kVisibleSegments = 0x800B2880;      // TrackSegment addresses, culled ones 0
constexpr int32_t kVisibleSlots = 64;
constexpr uint32_t kViewMatrix = 0x8007E924;       // MtxFixed: 1/32 scale, minus the camera position
constexpr uint32_t kBillboardMatrix = 0x8007E928;  // MtxFixed: facing the camera about z
constexpr uint32_t kCullMatrix = 0x800B2840;       // Mtx44
constexpr uint32_t kCullNear = 0x8009AAA0;         // f32 of the game image
constexpr uint32_t kFarMeshMatrix = 0x8007E8E0;    // MtxFixed of the game image
constexpr uint32_t kMarkStateBlock = 0x8007ED18;   // state-table record of the game image
constexpr uint32_t kObjectStack = 0x800B2440;      // 16-byte traversal frames
constexpr uint32_t kObjectStackEnd = 0x800B2840;
constexpr uint32_t kObjectScratch = view_pass::kReflectViewMatrix;  // Mtx44, free again by then
}  // namespace track_pass

// TrackData words the passes read.
namespace track_words {
constexpr uint32_t kFarMesh = track_data::kBlockSlot;  // word holding the far mesh's MeshRecord address
constexpr uint32_t kSegments = track_data::kViewSetParts + track_part::kItems;  // TrackSegment by number
constexpr uint32_t kCells = track_data::kSectionParts + track_part::kItems;     // cell by number
constexpr uint32_t kNearStates = track_data::kDlSets;
constexpr uint32_t kFarStates = track_data::kDlSets + 2 * dl_set::kBytes;
constexpr uint32_t kObjects = track_data::kObjectNodes;
constexpr uint32_t kObjectCount = track_data::kObjectNodeCount;
constexpr uint32_t kObjectBytes = track_entry_bytes::kObjectNode;
}  // namespace track_words

namespace track_segment {
constexpr uint32_t kNext = 0x00;       // link +0
constexpr uint32_t kOther = 0x04;      // link +4
constexpr uint32_t kMesh = 0x08;       // word holding the MeshRecord address; its last 8 vertices the box
constexpr uint32_t kCentre = 0x0C;     // Fixed16Vec3
constexpr uint32_t kBillboards = 0x18;
constexpr uint32_t kWalkNext = 0x1C;   // u8
constexpr uint32_t kWalkOther = 0x1D;  // u8
constexpr uint32_t kBillboardCount = 0x1E;  // u8
constexpr uint32_t kSoundCount = 0x1F;      // u8
constexpr uint32_t kSounds = 0x20;
constexpr uint32_t kSoundBytes = 20;
constexpr uint32_t kBillboardBytes = 16;
constexpr uint32_t kBillboardPosition = 0x4;  // Fixed16Vec3
constexpr uint32_t kBoxCorners = 8;
}  // namespace track_segment

// A track cell's polygon reference: bits 0-11 a segment number, or with bit 15 an entry of the cell's
// indirection table, whose 0xFFFF means no segment.
namespace cell_polygon {
constexpr uint32_t kRefs = camera_track::kCellPolygons + 0x16;  // u16 per polygon
constexpr uint32_t kRefBytes = camera_track::kCellPolygonBytes;
constexpr uint32_t kIndirection = 0x20;
constexpr uint16_t kIndirect = 0x8000;
constexpr uint16_t kNumberBits = 0x0FFF;
constexpr uint16_t kNoSegment = 0xFFFF;
}  // namespace cell_polygon

inline uint32_t polygon_segment_number(const uint8_t* rdram, uint32_t cell, int32_t polygon) {
    namespace cp = cell_polygon;
    const uint16_t ref = recomp::load_u16(rdram, cell + cp::kRefs + cp::kRefBytes * static_cast<uint32_t>(polygon));
    if ((ref & cp::kIndirect) == 0) return ref & cp::kNumberBits;
    return recomp::load_u16(rdram, recomp::load_u32(rdram, cell + cp::kIndirection) + 2u * (ref & cp::kNumberBits));
}

// The skid-mark pool's nodes as the mark pass draws them.
namespace track_mark {
constexpr uint32_t kFirstOffset = skid_pool::kNodes;
constexpr uint32_t kCount = skid_pool::kNodeCount;
constexpr uint32_t kBytes = skid_node::kBytes;
constexpr uint32_t kPosition = skid_node::kOrigin;  // Fixed16Vec3
constexpr uint32_t kFaceCount = skid_node::kQuadCount;
constexpr uint32_t kAge = skid_node::kAge;          // frames, 0 = not ageing
constexpr uint32_t kMaxAge = skid_node::kMaxAge;
}  // namespace track_mark

// The 40-byte object entry of the track and the nodes of its tree.
namespace object_entry {
constexpr uint32_t kMesh = 0x00;    // the MeshRecord (a block of five pointers)
constexpr uint32_t kRoot = 0x10;    // root ObjectNode, 0 = none
constexpr uint32_t kTracks = 0x14;  // AnimTrack array
constexpr uint32_t kTrackCount = 0x18;
constexpr uint32_t kSound = 0x24;   // 20-byte sound source, 0 = none; +8 receives the position
constexpr uint32_t kSoundPosition = 0x08;
}  // namespace object_entry
namespace object_node {
constexpr uint32_t kPosition = 0x00;  // Vec3
constexpr uint32_t kAngles = 0x0C;    // Vec3
constexpr uint32_t kPivot = 0x18;     // Vec3
constexpr uint32_t kScale = 0x24;     // f32
constexpr uint32_t kChildren = 0x28;
constexpr uint32_t kChildCount = 0x2C;
constexpr uint32_t kParts = 0x30;
constexpr uint32_t kPartCount = 0x34;
constexpr uint32_t kPartBytes = 8;  // u16 first vertex, u16 count, f32 factor
}  // namespace object_node
namespace anim_track {
constexpr uint32_t kBytes = 32;
constexpr uint32_t kKeyCount = 0x00;
constexpr uint32_t kKeyIndex = 0x04;
constexpr uint32_t kFraction = 0x08;
constexpr uint32_t kKeyTimes = 0x14;
constexpr uint32_t kOutput = 0x18;
constexpr uint32_t kKeys = 0x1C;
constexpr uint32_t kKeyBytes = 40;  // keys and the output record: three Vec3, then a float
constexpr uint32_t kValue = 0x24;
}  // namespace anim_track

}  // namespace zrv::game
