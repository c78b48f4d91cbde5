#pragma once
// The map of TrackData, the unpacked track model that track_state's first word points to, and of the
// entries in it that the model load relocates.
#include <cstdint>

namespace zrv::game {

namespace track_data {
constexpr uint32_t kModelBytes = 0x000;     // s32: the layout's parts load from TrackData + this
constexpr uint32_t kBlockSlot = 0x00C;      // slot of a block relocated with the model
constexpr uint32_t kSurfaceParts = 0x020;   // part header A
constexpr uint32_t kViewSetParts = 0x034;   // part header B
constexpr uint32_t kSectionParts = 0x04C;   // part header C
constexpr uint32_t kSectionHead = 0x05C;    // u32: head TrackSection of the chain (section parts +0x10)
constexpr uint32_t kRacingLineParts = 0x068;  // four part headers D, 24 bytes apart
constexpr uint32_t kRacingLinePartBytes = 0x18;
constexpr uint32_t kRacingLines = 4;
constexpr uint32_t kPathParts = 0x0C8;      // part header B
constexpr uint32_t kMarkerList = 0x0DC;     // 44-byte entry table
constexpr uint32_t kShotList = 0x0E8;       // 56-byte entry table: u32 array, s32 count
constexpr uint32_t kDlSets = 0x0F4;         // three DlSets, 40 bytes apart
constexpr uint32_t kDlSetCount = 3;
constexpr uint32_t kAnimStreams = 0x16C;    // u32 array of 48-byte animated-stream entries
constexpr uint32_t kAnimStreamCount = 0x170;
constexpr uint32_t kStartGrid = 0x174;      // 8 x {Vec3 A, Vec3 B}
constexpr uint32_t kStartGridB = 0x234;
constexpr uint32_t kStartGridBytes = 8 * 24;
constexpr uint32_t kLightRecord = 0x2F4;    // u32 array of 28-byte records, the light first
constexpr uint32_t kLightRecordCount = 0x2F8;
constexpr uint32_t kObjectNodes = 0x2FC;    // u32 array of 40-byte object nodes
constexpr uint32_t kObjectNodeCount = 0x300;
constexpr uint32_t kPairTable = 0x304;      // u32 array of 12-byte pointer pairs
constexpr uint32_t kPairCount = 0x308;
constexpr uint32_t kQuadA = 0x30C;          // two quadrilaterals of four Vec3
constexpr uint32_t kQuadB = 0x33C;
constexpr uint32_t kOptionalBlock = 0x36C;  // u32, relocated unless 0
constexpr uint32_t kCycleTableCount = 0x37C;
constexpr uint32_t kCycleTables = 0x380;    // u32 array of 16-byte cycle tables
}  // namespace track_data

// TrackPartTable: the header of one loadable part; the part-specific words follow.
namespace track_part {
constexpr uint32_t kItems = 0x00;        // u32: item table, one address per item number (0 = not loaded)
constexpr uint32_t kItemCount = 0x04;    // s32
constexpr uint32_t kLayoutLists = 0x08;  // u32: one TrackLayoutList address per layout
constexpr uint32_t kLayoutCount = 0x0C;  // s32
constexpr uint32_t kChainHead = 0x10;    // u32: head item of a chained part (sections, racing lines)
constexpr uint32_t kChainLength = 0x14;  // f32 of the section part: the lap length
constexpr uint32_t kRacingLineBytes = 24;
}  // namespace track_part

// RacingLineNode: a chained item of a racing-line part.
namespace racing_line_node {
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kPrev = 0x04;
constexpr uint32_t kSegments = 0x08;  // s32 n
constexpr uint32_t kSpeed = 0x0C;     // f32, the AI's speed value
constexpr uint32_t kOther = 0x10;     // f32, exchanged with the speed value by the reversal
constexpr uint32_t kPoints = 0x14;    // n + 1 points of 2 x f32
constexpr uint32_t kPointBytes = 8;
}  // namespace racing_line_node

// TrackShot (56 bytes), an element of the shot list.
namespace track_shot {
constexpr uint32_t kRefs = 0x24;            // per layout: u16 section number, u16 segment number
constexpr uint32_t kExcludedLayouts = 0x34;  // u16: bit n set = the shot does not exist in layout n
constexpr uint32_t kBytes = 56;
}  // namespace track_shot

// A section reference: a track section number and a segment number of it.
namespace section_ref {
constexpr uint32_t kSection = 0x00;  // u16, 0xFFFF = depends on the layout
constexpr uint32_t kSegment = 0x02;  // u16
constexpr uint16_t kByLayout = 0xFFFF;
}  // namespace section_ref

namespace track_entry_bytes {
constexpr uint32_t kAnimStream = 48;
constexpr uint32_t kObjectNode = 40;
constexpr uint32_t kPointerPair = 12;
constexpr uint32_t kCycleTable = 16;
}  // namespace track_entry_bytes

// Animated-stream entry (48 bytes).
namespace anim_stream {
constexpr uint32_t kKeyCount = 0x00;  // s32
constexpr uint32_t kKeys = 0x14;      // u32 key table
constexpr uint32_t kOptionalA = 0x20;
constexpr uint32_t kOptionalB = 0x24;
constexpr uint32_t kStreamRomA = 0x28;  // u32: key count cartridge addresses of the first stream
constexpr uint32_t kStreamRomB = 0x2C;
}  // namespace anim_stream

}  // namespace zrv::game
