#pragma once
// Demo record and playback: per race step and recorded pad, the race byte and the replay stick byte,
// each stream run-length coded by its own coder, the four coders of a DemoRecord writing into one
// shared buffer in the order they are called.
#include "game/abi.h"

namespace zrv::game {

namespace demo {
// DemoRecord (128 bytes): two coder pairs, then the DemoBuffer and the counters.
constexpr uint32_t kPairBytes = 48;  // pad i's pair at record + 48 x i
constexpr uint32_t kStickCoder = 0x00;  // within a pair
constexpr uint32_t kRaceCoder = 0x18;
constexpr uint32_t kBuffer = 0x60;      // DemoBuffer
constexpr uint32_t kFrames = 0x70;
constexpr uint32_t kPadMask = 0x74;
constexpr uint32_t kPresentMask = 0x78;
constexpr uint32_t kOption = 0x7C;
constexpr uint32_t kRecordBytes = 128;

// DemoBuffer.
constexpr uint32_t kBufBase = 0x0;
constexpr uint32_t kBufPos = 0x4;
constexpr uint32_t kBufEnd = 0x8;
constexpr uint32_t kBufLimit = 0xC;
constexpr uint32_t kLengthBytes = 4;  // the recording's length word at the buffer's start

// RleCoder (24 bytes).
constexpr uint32_t kRunHead = 0x00;
constexpr uint32_t kRunByte = 0x04;
constexpr uint32_t kRunCount = 0x08;   // s32
constexpr uint32_t kWindowFill = 0x0C;
constexpr uint32_t kWindow = 0x10;     // 3 bytes
constexpr uint32_t kCoderBuffer = 0x14;

// Globals.
constexpr uint32_t kDemoMode = 0x8007DF94;  // 0 off, 1 recording, 2 playing back
constexpr uint32_t kPlaybackWords = 0x8007DF98;  // two 64-bit words cleared at playback start
constexpr uint32_t kSlotA = 0x8007DFA8;
constexpr uint32_t kSlotB = 0x8007E028;
constexpr uint32_t kLongLiteralText = 0x8009A120;  // game format texts for the debug print
constexpr uint32_t kLengthText = 0x8009A140;
}  // namespace demo

void demo_init(uint8_t* rdram, CpuContext* ctx);             // a0 record, a1 buffer, a2 size, a3 option
void demo_rewind(uint8_t* rdram, CpuContext* ctx);           // a0 record
void demo_start_recording(uint8_t* rdram, CpuContext* ctx);  // a0 record
void demo_stop_recording(uint8_t* rdram, CpuContext* ctx);   // a0 record
void demo_start_playback(uint8_t* rdram, CpuContext* ctx);   // a0 record
void demo_stop_playback(uint8_t* rdram, CpuContext* ctx);
void demo_record_frame(uint8_t* rdram, CpuContext* ctx);     // a0 record, a1 pad records; v0 1/0
void demo_play_frame(uint8_t* rdram, CpuContext* ctx);       // a0 record, a1 pad records; v0 1/0
void demo_encode_pad(uint8_t* rdram, CpuContext* ctx);       // a0 pair, a1 PadRecord or 0; v0 1/0
void demo_decode_pad(uint8_t* rdram, CpuContext* ctx);       // a0 pair, a1 PadRecord; v0 1/0
void demo_rle_put(uint8_t* rdram, CpuContext* ctx);          // a0 coder, a1 byte; v0 1 stored, 0 full
void demo_rle_get(uint8_t* rdram, CpuContext* ctx);          // a0 coder, a1 output byte address; v0 1/0
void demo_flush(uint8_t* rdram, CpuContext* ctx);            // a0 record
void demo_close_coder_pair(uint8_t* rdram, CpuContext* ctx);  // a0 pair
void demo_close_run(uint8_t* rdram, CpuContext* ctx);        // a0 coder
void demo_buffer_init(uint8_t* rdram, CpuContext* ctx);      // a0 DemoBuffer, a1 address, a2 size
void demo_coder_pair_attach(uint8_t* rdram, CpuContext* ctx);  // a0 pair, a1 DemoBuffer
void demo_coder_attach(uint8_t* rdram, CpuContext* ctx);     // a0 coder, a1 DemoBuffer
void demo_coder_reset(uint8_t* rdram, CpuContext* ctx);      // a0 coder
void demo_coder_pair_reset(uint8_t* rdram, CpuContext* ctx);  // a0 pair
void demo_buffer_rewind(uint8_t* rdram, CpuContext* ctx);    // a0 DemoBuffer
void demo_buffer_skip_length(uint8_t* rdram, CpuContext* ctx);
void demo_buffer_store_length(uint8_t* rdram, CpuContext* ctx);
void demo_buffer_load_length(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
