#pragma once
// The loader of compressed resources: zlib chunks streamed from the cartridge through a 32,000-byte
// double buffer (the next chunk is fetched while the previous one is decompressed), whole in one call
// or one chunk per call through a LoadState record.
#include "game/abi.h"

namespace zrv::game {

namespace compressed_loader {
constexpr uint32_t kChunkBuffer = 0x8007D860;    // u32: buffer of ordinary loads
constexpr uint32_t kStreamBuffer = 0x8007D864;   // u32: buffer of resumable loads, 0 when none
constexpr uint32_t kChunkSizeWord = 0x800AB258;  // 8 bytes: resource header, then each chunk's size
constexpr uint32_t kBufferBytes = 32000;
constexpr uint32_t kHalfBytes = 16000;
constexpr uint32_t kNoBufferText = 0x8009A084;   // game text of the missing-buffer fatal error

// CompressedResource header (big-endian words in the cartridge).
constexpr uint32_t kHeaderBytes = 8;

// LoadState, eight words owned by the caller of a resumable load.
namespace load_state {
constexpr uint32_t kRomPos = 0x00;
constexpr uint32_t kOutPos = 0x04;  // 0 = not started
constexpr uint32_t kBuffer = 0x08;
constexpr uint32_t kHalf = 0x0C;
constexpr uint32_t kTotal = 0x10;
constexpr uint32_t kUnpacked = 0x14;
constexpr uint32_t kRemaining = 0x18;  // 0 = load complete
constexpr uint32_t kChunkSize = 0x1C;
}  // namespace load_state
}  // namespace compressed_loader

void load_compressed(uint8_t* rdram, CpuContext* ctx);        // a0 dst, a1 cartridge offset, a2 LoadState or 0
void reset_load_state(uint8_t* rdram, CpuContext* ctx);       // a0 LoadState, a1 buffer
void set_inflate_arena(uint8_t* rdram, CpuContext* ctx);      // a0 start, a1 size
void reserve_loader_buffer(uint8_t* rdram, CpuContext* ctx);  // a0 heap top; v0 the new top
void alloc_stream_buffer(uint8_t* rdram, CpuContext* ctx);
void clear_stream_buffer(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
