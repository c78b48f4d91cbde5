#pragma once
// Decompression of one zlib chunk by the zlib library, with the game's own allocator over an arena in
// game memory: every stream set-up starts the arena over, and a set-up without an arena blanks the
// screen for the next two frame ends.
#include <zlib.h>

#include "game/abi.h"

namespace zrv::game {

namespace inflate_arena {
constexpr uint32_t kWorkArea = 0x800C81D0;  // u32 arena start, end (0, 0 = none), next free, limit
constexpr uint32_t kArenaStart = kWorkArea + 0x0;
constexpr uint32_t kArenaEnd = kWorkArea + 0x4;
constexpr uint32_t kNextFree = kWorkArea + 0x8;
constexpr uint32_t kLimit = kWorkArea + 0xC;
constexpr uint32_t kZlibVersionText = 0x8009D050;  // the game's zlib version text
constexpr uint32_t kArenaFullText = 0x8009D310;     // game text of the allocator's fatal error
}  // namespace inflate_arena

// zlib's inflate set-up with the game's defaults: checks the version against the game's zlib version
// text, gives a stream without allocator the arena allocator, then zlib's own set-up. zlib result code.
int inflate_init_arena(uint8_t* rdram, CpuContext* ctx, z_stream* stream, int window_bits, const char* version,
                       int stream_size);

// zlib's uncompress of `src_len` bytes at game address `src` into at most `capacity` bytes at `dst`,
// set up through inflate_init_arena. The output length that zlib reports, whatever its result.
uint32_t arena_uncompress(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t capacity, uint32_t src,
                          uint32_t src_len);

}  // namespace zrv::game
