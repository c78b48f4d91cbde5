#pragma once
// The controller thread (game thread 9): per pass it waits for retrace ticks, publishes one input
// snapshot into a ring of eight, serves the Controller Pak manager's requests and runs the rumble.
#include "game/abi.h"

namespace zrv::game {

namespace controller_words {
constexpr uint32_t kTickQueue = 0x800B7600;  // one-slot queue of ticks: 0 a retrace, 1 a frame end
constexpr uint32_t kTickQueueBuffer = 0x800B7618;
constexpr uint32_t kInputRingLock = 0x8007FE28;  // one-slot queue used as the snapshot ring's lock
constexpr uint32_t kInputRingLockBuffer = 0x8007FE40;
constexpr uint32_t kControllerLock = 0x8007FE44;  // one-slot queue used as the lock over a pass
constexpr uint32_t kControllerLockBuffer = 0x8007FE5C;
constexpr uint32_t kPakRequestQueue = 0x800DF940;  // carries the address of the pak request
constexpr uint32_t kPakRequestMsg = 0x8007FE60;    // u32: each request message is received here
constexpr uint32_t kPakFileSystems = 0x800AAC98;   // four 104-byte OSPfs records
constexpr uint32_t kPakFileSystemBytes = 104;
constexpr uint32_t kThreadRecord = 0x800B7620;
constexpr uint32_t kThreadStackTop = 0x800B97E8;
constexpr uint32_t kThreadEntry = 0x8002C500;
constexpr int32_t kThreadId = 9;
constexpr int32_t kThreadPriority = 11;
constexpr uint32_t kSnapshotRing = 0x800B97E8;  // eight 512-byte InputBlocks
constexpr uint32_t kSnapshotBytes = 512;
constexpr uint32_t kSnapshotSlots = 8;
constexpr uint32_t kRetraceForwarding = 0x8007FE10;   // u32: 1 while ticks go to the tick queue
constexpr uint32_t kSnapshotsPending = 0x8007FE14;    // u32: published and not yet taken (0..8)
constexpr uint32_t kSnapshotReadIndex = 0x8007FE18;   // u32: slot of the oldest untaken snapshot
constexpr uint32_t kSnapshotExtraTicks = 0x8007FE1C;  // u32: retrace ticks per pass beyond the first
constexpr uint32_t kSnapshotCallback = 0x8007FE24;    // u32: game function called with each snapshot
constexpr uint32_t kClockFixedStep = 0x8007FDF0;      // u64: frame length in count ticks, high word first
constexpr uint32_t kTicksPerFrame = 781250;           // count-register ticks of one 60 Hz retrace

constexpr uint32_t kTickRetrace = 0;
constexpr uint32_t kTickFrameEnd = 1;

constexpr uint32_t snapshot_slot(uint32_t slot) { return kSnapshotRing + kSnapshotBytes * slot; }
}  // namespace controller_words

// PakRequest, filled by the pak manager.
namespace pak_request {
constexpr uint32_t kKind = 0x00;         // u32 operation 0..9
constexpr uint32_t kResult = 0x04;       // s32 out
constexpr uint32_t kFileNo = 0x08;       // s32 in/out
constexpr uint32_t kGameCode = 0x0C;     // u32
constexpr uint32_t kCompanyCode = 0x10;  // u16
constexpr uint32_t kPort = 0x14;         // s32 0..3
constexpr uint32_t kArgA = 0x18;         // s32 in/out
constexpr uint32_t kArgB = 0x1C;         // s32 in/out
constexpr uint32_t kSize = 0x20;         // s32
constexpr uint32_t kGameName = 0x28;     // u32 game address of 16 bytes
constexpr uint32_t kExtName = 0x2C;      // u32 game address of 4 bytes
constexpr uint32_t kData = 0x34;         // u32 game address of the data buffer
constexpr uint32_t kState = 0x38;        // u32 game address of a file-state record
constexpr uint32_t kReplyQueue = 0x3C;   // u32 game address of the answer's queue
}  // namespace pak_request

void start_controller_thread(uint8_t* rdram, CpuContext* ctx);  // a0 snapshot callback or 0, a1 extra ticks
void stop_controller_thread(uint8_t* rdram, CpuContext* ctx);
void take_input_snapshot(uint8_t* rdram, CpuContext* ctx);  // v0 1 when a snapshot went into input_block
void controller_thread(uint8_t* rdram, CpuContext* ctx);    // thread argument (not read); never returns

}  // namespace zrv::game
