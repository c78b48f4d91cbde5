/*
 * Keeps the game's main heap as a single offset that moves downward from the heap end. heap_init
 * fixes the two limits, and heap_reset then has to set the offset before the first heap_alloc.
 * Blocks are not released singly; a reset gives them back together. The framebuffer reserve at the
 * bottom is only a number that heap_free_bytes subtracts.
 */
#include "game/kernel/main_heap.h"

#include "game/call_args.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/demo_buffers.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace main_heap;
using recomp::load_u32;
using recomp::store_u32;

namespace {
constexpr uint32_t align16(uint32_t v) { return (v + 15u) & ~15u; }
}  // namespace

void heap_init(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, kHeapEnd, kFixedTop);
    set_arg(rdram, ctx, 0, load_u32(rdram, kHeapEnd));
    // Each reserving call receives the current end and returns the new one, so the second starts
    // where the first left off.
    demo_reserve_buffers(rdram, ctx);
    store_u32(rdram, kHeapEnd, result_u32(ctx));
    set_arg(rdram, ctx, 0, load_u32(rdram, kHeapEnd));
    reserve_loader_buffer(rdram, ctx);
    store_u32(rdram, kHeapEnd, result_u32(ctx));
    store_u32(rdram, kHeapBase, kBaseAddress);
    const int32_t size = static_cast<int32_t>(load_u32(rdram, kHeapEnd) - load_u32(rdram, kHeapBase));
    // The limits span 0x2FC740 bytes before the reservations, so the warning comes once these take
    // more than 0xB4740. The comparison is signed, so an end below the base also warns.
    if (size < kSmallHeapWarning) {
        set_arg(rdram, ctx, 0, kSmallHeapText);
        shell::debug_print(rdram, ctx);
    }
    clear_stream_buffer(rdram, ctx);
}

void heap_alloc(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t size = arg_word(rdram, ctx, 0);
    // With the offset at 0x1000, a request for 20 bytes takes 32 and returns base + 0xFE0. A size
    // of 0 returns the current lowest block again.
    const uint32_t free = load_u32(rdram, kHeapFree) - align16(size);
    store_u32(rdram, kHeapFree, free);
    return_u32_sign_extended(ctx, load_u32(rdram, kHeapBase) + free);
}

void heap_reset(uint8_t* rdram, CpuContext* ctx) {
    // The pending frame is finished before the offset goes back up and its blocks can be handed
    // out again.
    finish_pending_frame(rdram, ctx);
    store_u32(rdram, kHeapFree, load_u32(rdram, kHeapEnd) - load_u32(rdram, kHeapBase));
}

void heap_free_bytes(uint8_t* rdram, CpuContext* ctx) {
    // Once allocations reach into the reserve, the difference wraps and reads as a negative
    // number.
    return_u32_sign_extended(ctx, load_u32(rdram, kHeapFree) - load_u32(rdram, kFramebufferReserve));
}

void framebuffer_bytes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg_word(rdram, ctx, 0), b = arg_word(rdram, ctx, 1);
    const uint32_t c = arg_word(rdram, ctx, 2), d = arg_word(rdram, ctx, 3);
    // Each buffer is rounded to 16 bytes before multiplying: 320 x 240 x 2 is 153600, and two take
    // 307200. The reserve is replaced, not added to.
    store_u32(rdram, kFramebufferReserve, align16(a * b * c) * d);
    return_u32_sign_extended(ctx, load_u32(rdram, kHeapBase));
}

namespace {
const GameFunction kMainHeapFunctions[] = {
    {0x8003C940, heap_free_bytes},
    {0x8003C95C, framebuffer_bytes},
    {0x8003C9A4, heap_reset},
    {0x8003C9DC, heap_alloc},
    {0x8003CA10, heap_init},
};
}  // namespace

FunctionList main_heap_functions() { return kMainHeapFunctions; }

uint32_t call_heap_alloc(uint8_t* rdram, CpuContext* ctx, uint32_t bytes) {
    call_game(rdram, ctx, heap_alloc, bytes);
    return result_u32(ctx);
}

}  // namespace zrv::game
