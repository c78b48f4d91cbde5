/*
 * Checks where the game's heap and per-frame allocators put their blocks and how far a call moves
 * their tops, by running the game functions on emulated memory and reading their words back. The
 * heap tests set the bounds with heap_init, apply them with heap_reset, then allocate downwards
 * from the heap's end. The frame tests first describe the display-list buffers through
 * lay_out_lists, whose two resets derive the pool top and the block top from those words. A Kernel
 * is built afresh for each test or table case, so no allocation carries over.
 */
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/demo_buffers.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/main_heap.h"
#include "game/render/display_list_words.h"
#include "tests/game/kernel_memory.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::store_u32;

using Kernel = zrv::test::KernelMemory;

TEST(MainHeap, StandardLayoutLeaves2763488BytesAfterA320x240Mode) {
    Kernel k;
    k.call(heap_init);
    EXPECT_EQ(load_u32(k.rdram(), main_heap::kHeapBase), 0x800E3880u);
    EXPECT_EQ(load_u32(k.rdram(), main_heap::kHeapEnd), 0x803D1360u);
    // The heap stops exactly where the chunk buffer starts; the demo buffer follows 0x7D00 = 32000
    // bytes higher.
    EXPECT_EQ(load_u32(k.rdram(), compressed_loader::kChunkBuffer), 0x803D1360u);
    EXPECT_EQ(load_u32(k.rdram(), demo_buffers::kDemoBuffer), 0x803D9060u);
    EXPECT_EQ(load_u32(k.rdram(), demo_buffers::kDemoBuffer2), 0x803D9060u + 14256);
    EXPECT_EQ(load_u32(k.rdram(), compressed_loader::kStreamBuffer), 0u);
    EXPECT_EQ(k.call(framebuffer_bytes, {320, 240, 2, 2}), 0x800E3880u);
    k.call(heap_reset);
    // The bounds span 0x803D1360 - 0x800E3880 = 3070688 bytes; the mode's 320 * 240 * 2 * 2 =
    // 307200 come off that, which leaves 2763488.
    EXPECT_EQ(k.call(heap_free_bytes), 2763488u);
    // A second set-up, as the game runs at boot, computes the same bounds.
    k.call(heap_init);
    EXPECT_EQ(load_u32(k.rdram(), main_heap::kHeapEnd), 0x803D1360u);
}

TEST(MainHeap, AllocationsComeFromTheTopIn16ByteSteps) {
    Kernel k;
    k.call(heap_init);
    k.call(heap_reset);
    const uint32_t a = k.call(heap_alloc, {1});
    EXPECT_EQ(a, 0x803D1360u - 16);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(k.call(heap_alloc, {0}), a);  // nothing taken: the previous block's address
    // 17 bytes round up to two steps of 16, so the block starts 32 below the previous one.
    EXPECT_EQ(k.call(heap_alloc, {17}), a - 32);
    k.call(alloc_stream_buffer);
    // 32000 is 2000 * 16, so the stream buffer comes off the top without rounding.
    EXPECT_EQ(load_u32(k.rdram(), compressed_loader::kStreamBuffer), a - 32 - 32000);
    k.call(heap_reset);
    // The reset gives back everything taken above at once: the next block lies directly below the
    // heap's end again.
    EXPECT_EQ(k.call(heap_alloc, {16}), 0x803D1360u - 16);
}

namespace {

constexpr uint32_t kTransformStart = 0x80200000u;
// The starts are 0x40000 apart and a list is 0x2000 * 8 = 0x10000 bytes long, so the two buffers
// cannot overlap.
constexpr uint32_t kMainStart0 = 0x80300000u, kMainStart1 = 0x80340000u;

// Display-list buffers as the renderer describes them, both lists empty, both areas reset.
void lay_out_lists(Kernel& k) {
    namespace dlw = display_list_words;
    store_u32(k.rdram(), dlw::kTransformListBuffer, kTransformStart);
    store_u32(k.rdram(), dlw::kTransformListCapacity, 0x1001);  // 8-byte words; its end is not 16-aligned
    store_u32(k.rdram(), dlw::kMainListStarts, kMainStart0);
    store_u32(k.rdram(), dlw::kMainListStarts + 4, kMainStart1);
    store_u32(k.rdram(), dlw::kMainListSize, 0x2000);
    // Index 1 selects the second start; a reset that ignored the index would put the block top in
    // the first buffer and fail the placement test.
    store_u32(k.rdram(), dlw::kMainListIndex, 1);
    store_u32(k.rdram(), dlw::kTransformListHead, kTransformStart);
    store_u32(k.rdram(), dlw::kMainListHead, kMainStart1);
    // The resets come last because they compute both tops from the words stored above.
    k.call(frame_pool_reset);
    k.call(dl_top_reset);
}

}  // namespace

TEST(FrameAllocators, ResetsPlaceTheTopsAtTheBufferEnds) {
    Kernel k;
    lay_out_lists(k);
    // 0x1001 * 8 = 0x8008 puts the buffer's end at 0x80208008; the top rounds down to 0x80208000,
    // since rounding up would leave the buffer.
    EXPECT_EQ(load_u32(k.rdram(), frame_pool::kFramePoolTop), (kTransformStart + 0x1001 * 8) & ~15u);
    EXPECT_EQ(load_u32(k.rdram(), frame_pool::kDlBlockTop), kMainStart1 + 0x2000 * 8);
}

TEST(FrameAllocators, AmountsTakenByEachAllocator) {
    struct Case {
        const char* name;
        recomp::recomp_func_t* fn;
        std::initializer_list<uint32_t> args;
        // Both amounts are checked for every case, so a zero asserts that the call left the other
        // area's top alone.
        uint32_t pool_bytes;
        uint32_t block_bytes;
    };
    // The amounts include the rounding: 3 display-list words are 24 bytes and take 32, while 9
    // frame words are 36 bytes and take 64. Array allocators multiply an element size, as in 5
    // vertices * 16 = 80 or 3 matrices * 64 = 192.
    const Case cases[] = {
        {"dl_alloc_words 3", dl_alloc_words, {3}, 0, 32},
        {"dl_alloc_words 0", dl_alloc_words, {0}, 0, 0},
        {"frame_alloc_words 1", frame_alloc_words, {1}, 32, 0},
        {"frame_alloc_words 8", frame_alloc_words, {8}, 32, 0},
        {"frame_alloc_words 9", frame_alloc_words, {9}, 64, 0},
        {"frame_alloc_dl_words 3", frame_alloc_dl_words, {3}, 32, 0},
        {"frame_alloc_mtx", frame_alloc_mtx, {}, 64, 0},
        {"frame_alloc_mtx_array 3", frame_alloc_mtx_array, {3}, 192, 0},
        {"frame_alloc_16a", frame_alloc_16a, {}, 16, 0},
        {"frame_alloc_16b", frame_alloc_16b, {}, 16, 0},
        {"frame_alloc_16", frame_alloc_16, {}, 16, 0},
        {"frame_alloc_32", frame_alloc_32, {}, 32, 0},
        {"frame_alloc_vertices 5", frame_alloc_vertices, {5}, 80, 0},
        {"frame_alloc_draw_item", frame_alloc_draw_item, {0x80123456u}, 48, 0},
        {"frame_alloc_draw_node", frame_alloc_draw_node, {0x80123456u}, 16, 0},
        {"frame_alloc_car_node", frame_alloc_car_node, {0x80123456u}, 16, 0},
        {"frame_alloc_object_node", frame_alloc_object_node, {0x80123456u}, 16, 0},
        {"frame_alloc_section_node", frame_alloc_section_node, {0x80123456u}, 16, 0},
        {"frame_alloc 5 (re-aligned)", frame_alloc, {5}, 16, 0},
        {"frame_alloc 16", frame_alloc, {16}, 16, 0},
        {"dl_alloc_tri_blocks 2", dl_alloc_tri_blocks, {2}, 0, 128},
        {"dl_alloc_quad_blocks 2", dl_alloc_quad_blocks, {2}, 0, 160},
        {"dl_alloc_block16", dl_alloc_block16, {}, 0, 16},
    };
    for (const Case& c : cases) {
        Kernel k;
        lay_out_lists(k);
        const uint32_t pool = load_u32(k.rdram(), frame_pool::kFramePoolTop);
        const uint32_t blocks = load_u32(k.rdram(), frame_pool::kDlBlockTop);
        const uint32_t v0 = k.call(c.fn, c.args);
        EXPECT_EQ(pool - load_u32(k.rdram(), frame_pool::kFramePoolTop), c.pool_bytes) << c.name;
        EXPECT_EQ(blocks - load_u32(k.rdram(), frame_pool::kDlBlockTop), c.block_bytes) << c.name;
        // dl_alloc_words 0 moves neither top, so its byte count cannot tell which area its result
        // belongs to; the function itself is compared instead.
        const bool block_area = c.fn == dl_alloc_words || c.block_bytes != 0;
        // Both areas grow downwards, so the returned address is the old top less the bytes taken,
        // which is also the new top.
        EXPECT_EQ(v0, block_area ? blocks - c.block_bytes : pool - c.pool_bytes) << c.name;
    }
}

TEST(FrameAllocators, BlockAreaRefusesABlockThatWouldReachBelowTheMainList) {
    namespace dlw = display_list_words;
    struct Case {
        const char* name;
        recomp::recomp_func_t* fn;
        std::initializer_list<uint32_t> args;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"dl_alloc_words 3", dl_alloc_words, {3}, 32},
        {"dl_alloc_tri_blocks 2", dl_alloc_tri_blocks, {2}, 128},
        {"dl_alloc_quad_blocks 2", dl_alloc_quad_blocks, {2}, 160},
        {"dl_alloc_block16", dl_alloc_block16, {}, 16},
    };
    for (const Case& c : cases) {
        // Room to the byte, one byte short, and a main list already past the top.
        for (int32_t room : {static_cast<int32_t>(c.bytes), static_cast<int32_t>(c.bytes) - 1, -16}) {
            Kernel k;
            lay_out_lists(k);
            const uint32_t top = load_u32(k.rdram(), frame_pool::kDlBlockTop);
            // The list head is placed `room` bytes below the top. For -16 the unsigned subtraction
            // wraps and puts it 16 above, a gap that a check done in unsigned arithmetic would
            // take for a huge one.
            store_u32(k.rdram(), dlw::kMainListHead, top - static_cast<uint32_t>(room));
            const uint32_t v0 = k.call(c.fn, c.args);
            const bool fits = room == static_cast<int32_t>(c.bytes);
            EXPECT_EQ(v0, fits ? top - c.bytes : 0u) << c.name << " room " << room;
            // A refusal returns 0 and must leave the top where it was, so a smaller block could
            // still be taken afterwards.
            EXPECT_EQ(load_u32(k.rdram(), frame_pool::kDlBlockTop), fits ? top - c.bytes : top) << c.name << " room " << room;
        }
    }
}

TEST(FrameAllocators, FillsWriteThePointersTheyAreGiven) {
    Kernel k;
    lay_out_lists(k);
    const uint32_t list = k.call(frame_alloc_ptr_list, {3, 0x80111000u});
    EXPECT_EQ(list % 16, 0u);
    // Entries are 8 bytes apart while the pointers they hold advance by 16: entry 2, at list + 16,
    // holds 0x80111020.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(load_u32(k.rdram(), list + i * 8), 0x80111000u + i * 16);
    const uint32_t node = k.call(frame_alloc_car_node, {0x80222220u});
    EXPECT_EQ(load_u32(k.rdram(), node), 0x80222220u);
    const uint32_t item = k.call(frame_alloc_draw_item, {0x80333330u});
    EXPECT_EQ(load_u32(k.rdram(), item + 4), 0x80333330u);
    // Lowering the top by 8 breaks its 16-byte alignment, so the array allocation below has to
    // restore it before taking its 96 bytes.
    store_u32(k.rdram(), frame_pool::kFramePoolTop, load_u32(k.rdram(), frame_pool::kFramePoolTop) - 8);
    const uint32_t top = load_u32(k.rdram(), frame_pool::kFramePoolTop);
    const uint32_t array = k.call(frame_alloc_48_array, {2, 0x80444440u});
    EXPECT_EQ(array, (top & ~15u) - 96);
    EXPECT_EQ(load_u32(k.rdram(), array + 4), 0x80444440u);
    // Elements are 48 bytes, so 52 is offset 4 of the second one; both elements get the same
    // pointer.
    EXPECT_EQ(load_u32(k.rdram(), array + 52), 0x80444440u);
}

TEST(FrameAllocators, AFloatMatrixIsStoredInFixedPoint) {
    Kernel k;
    lay_out_lists(k);
    constexpr uint32_t kSrc = 0x80100000u;
    for (uint32_t i = 0; i < 16; i++) recomp::store_f32(k.rdram(), kSrc + 4 * i, i == 0 ? 1.5f : 0.0f);
    const uint32_t m = k.call(frame_alloc_mtx_from_float, {kSrc});
    EXPECT_EQ(m, load_u32(k.rdram(), frame_pool::kFramePoolTop));
    // 1.5 in 16.16 fixed point is 0x00018000. The sixteen integer halves fill the first 32 bytes
    // and the fractions the next 32, so element 0 is split between offsets 0 and 32.
    EXPECT_EQ(recomp::load_u16(k.rdram(), m), 1u);            // integer half of element 0
    EXPECT_EQ(recomp::load_u16(k.rdram(), m + 32), 0x8000u);  // its fraction half
}
