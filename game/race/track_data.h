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
constexpr uint32_t kShotList = 0x0E8;       // 56-byte entry table
constexpr uint32_t kDlSets = 0x0F4;         // three DlSets, 40 bytes apart
constexpr uint32_t kDlSetCount = 3;
constexpr uint32_t kAnimStreams = 0x16C;    // u32 array of 48-byte animated-stream entries
constexpr uint32_t kAnimStreamCount = 0x170;
constexpr uint32_t kStartGrid = 0x174;      // 8 x {Vec3 A, Vec3 B}
constexpr uint32_t kStartGridB = 0x234;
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
