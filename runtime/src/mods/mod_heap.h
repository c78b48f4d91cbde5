#pragma once
// The mod heap: one arena in game memory above the mod code, up to the end of usable memory, from
// which mods allocate (recomp_alloc / recomp_free) and into which the functions offered to mods put
// the strings they return. Free fragments sit in 32 power-of-two size classes with a mask of the
// non-empty ones, so allocating and freeing take a fixed number of steps.
//
// Layout, all positions relative to the arena start (0 means none), 32-bit fields in host order:
// a 160-byte header (class heads, the mask, capacity and counters), then fragments that tile the
// capacity, each with a 16-byte header (next, prev, size, used) and, while free, its class links.
#include <cstddef>
#include <cstdint>

namespace recomp::mods {

namespace arena_layout {
constexpr uint32_t kBins = 0;           // u32[32]
constexpr uint32_t kNonemptyMask = 128;
constexpr uint32_t kCapacity = 136;
constexpr uint32_t kAllocated = 140;
constexpr uint32_t kPeakAllocated = 144;
constexpr uint32_t kPeakRequestSize = 148;
constexpr uint32_t kOomCount = 152;     // u64
constexpr uint32_t kHeaderSize = 160;
// Fragment fields.
constexpr uint32_t kNext = 0;
constexpr uint32_t kPrev = 4;
constexpr uint32_t kSize = 8;
constexpr uint32_t kUsed = 12;          // u8
constexpr uint32_t kNextFree = 16;
constexpr uint32_t kPrevFree = 20;
constexpr uint32_t kFragmentHeader = 16;
constexpr uint32_t kMinFragment = 32;
constexpr uint32_t kClasses = 32;
}  // namespace arena_layout

// Null for a null or unaligned (16) pointer or fewer than 192 bytes.
void* arena_init(void* memory, size_t size);
// A 16-aligned block of at least `amount` bytes, or null (counted as a failure unless amount is 0).
void* arena_alloc(void* arena, uint64_t amount);
// Frees a block in use that arena_alloc handed out; anything else (null, a block freed already, a
// pointer into the middle of one or outside the arena) changes nothing.
void arena_free(void* arena, void* block);

struct ArenaStats {
    uint32_t capacity = 0;
    uint32_t allocated = 0;
    uint32_t peak_allocated = 0;
    uint32_t peak_request_size = 0;
    uint64_t oom_count = 0;
};
ArenaStats arena_stats(const void* arena);

// The mod heap from game address `address` (rounded up to 16) to the end of usable game memory.
void init_heap(uint8_t* rdram, uint32_t address);
// Host pointers into the mod heap; null before init_heap or when the heap cannot satisfy the request.
// The heap's own end is kept on the host, so a mod that writes over the heap's headers cannot lead
// either call outside the heap.
void* recomp_heap_alloc(uint8_t* rdram, uint64_t amount);
// False, with one log line, for anything but a block in use that the heap handed out (a block freed
// twice, an address inside a block or outside the heap): nothing is then written.
bool recomp_heap_free(uint8_t* rdram, void* block);
// Host offset of the arena in game memory; 0 before init_heap.
uint32_t heap_offset();

}  // namespace recomp::mods
