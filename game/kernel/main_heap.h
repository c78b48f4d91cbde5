#pragma once
// The game's main heap: from just above the zero-initialised area up to the loader and demo buffers
// below a fixed top. The two framebuffers sit at its bottom; blocks are taken from its top downward
// until the whole heap is reset.
#include "game/abi.h"

namespace zrv::game {

// MainHeap, four words.
namespace main_heap {
constexpr uint32_t kHeapBase = 0x800924A0;           // lowest heap address
constexpr uint32_t kHeapEnd = 0x800924A4;            // address after the highest heap byte
constexpr uint32_t kFramebufferReserve = 0x800924A8;  // bytes at the bottom taken by the framebuffers
constexpr uint32_t kHeapFree = 0x800924AC;           // offset from the base of the lowest allocated byte

constexpr uint32_t kFixedTop = 0x803DFFC0;   // the top from which heap_init reserves downward
constexpr uint32_t kBaseAddress = 0x800E3880;
constexpr int32_t kSmallHeapWarning = 0x248000;  // heap_init warns below this many bytes
constexpr uint32_t kSmallHeapText = 0x8009CF80;  // game text of that warning
}  // namespace main_heap

void heap_init(uint8_t* rdram, CpuContext* ctx);
void heap_alloc(uint8_t* rdram, CpuContext* ctx);        // a0 size; v0 block (16-byte multiple)
void heap_reset(uint8_t* rdram, CpuContext* ctx);
void heap_free_bytes(uint8_t* rdram, CpuContext* ctx);   // v0 bytes between allocations and framebuffers
void framebuffer_bytes(uint8_t* rdram, CpuContext* ctx);  // a0..a3 width, height, bytes per pixel, count

// heap_alloc as game code calls it: the block of `bytes`.
uint32_t call_heap_alloc(uint8_t* rdram, CpuContext* ctx, uint32_t bytes);

}  // namespace zrv::game
