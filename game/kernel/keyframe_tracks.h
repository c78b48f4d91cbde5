#pragma once
// Keyframe tracks: a time advanced over a table of key times, giving the current interval and the
// fraction within it, with looping and mirrored playback at either end; a streamed variant that queues
// each new key's data from the cartridge; and cycle records that rotate a table of 16-bit entries.
#include "game/abi.h"

namespace zrv::game {

namespace key_track {
constexpr uint32_t kKeyCount = 0x00;    // i32
constexpr uint32_t kKeyIndex = 0x04;    // i32, -1 = none yet
constexpr uint32_t kKeyFraction = 0x08;  // f32
constexpr uint32_t kTrackTime = 0x0C;    // f32
constexpr uint32_t kFlags = 0x10;        // u32
constexpr uint32_t kKeyTimes = 0x14;     // address of key_count f32 times
constexpr uint32_t kLoopBefore = 0x01, kLoopAfter = 0x02, kMirrorBefore = 0x04, kMirrorAfter = 0x08, kFrozen = 0x10;
// StreamTrack fields after the track.
constexpr uint32_t kStreamLen1 = 0x1A;  // u16
constexpr uint32_t kStreamLen2 = 0x1E;  // u16
constexpr uint32_t kStreamDst1 = 0x20;
constexpr uint32_t kStreamDst2 = 0x24;
constexpr uint32_t kStreamRom1 = 0x28;  // table of u32 cartridge offsets per key, 0 = no stream
constexpr uint32_t kStreamRom2 = 0x2C;
}  // namespace key_track

namespace cycle_record {
constexpr uint32_t kDirection = 0x0;  // u8: 0 toward the start
constexpr uint32_t kFirst = 0x1;      // u8
constexpr uint32_t kCount = 0x2;      // u16
constexpr uint32_t kPeriod = 0x4;     // f32
constexpr uint32_t kTime = 0x8;       // f32
constexpr uint32_t kTable = 0xC;      // address of u16 entries
}  // namespace cycle_record

void anim_track_advance(uint8_t* rdram, CpuContext* ctx);  // a0 KeyTrack, a1 time step (float bits)
void anim_stream_update(uint8_t* rdram, CpuContext* ctx);  // a0 StreamTrack, a1 time step
void anim_track_clear(uint8_t* rdram, CpuContext* ctx);    // a0 KeyTrack
void cycle_table_update(uint8_t* rdram, CpuContext* ctx);  // a0 CycleRecord, a1 time step
void anim_clock_reset(uint8_t* rdram, CpuContext* ctx);    // a0 CycleRecord

}  // namespace zrv::game
