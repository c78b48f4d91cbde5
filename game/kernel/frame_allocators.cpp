/*
 * Hands out frame memory by lowering a top word and returning the new top as the block's address.
 * Blocks are not freed one by one: frame_pool_reset and dl_top_reset move the tops back to the
 * buffer ends, and must run before the first allocation from a new buffer. The frame_alloc
 * routines go through take, which reports an overflow but still returns the block, while the
 * dl_alloc routines go through take_block, which checks first and can return 0. Callers of the
 * latter must therefore test the result.
 */
#include "game/kernel/frame_allocators.h"

#include "game/kernel/mtx_basic.h"
#include "game/module_lists.h"
#include "game/render/display_list_words.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace frame_pool;
namespace dlw = display_list_words;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// One of the two areas: its top word and the list write pointer that grows toward it.
struct Area {
    // Both fields are addresses of words in game memory, not the values, so each allocation
    // compares against the list's write pointer as it stands at that moment.
    uint32_t top;
    uint32_t floor;
};
constexpr Area kPool{kFramePoolTop, dlw::kTransformListHead};
constexpr Area kBlocks{kDlBlockTop, dlw::kMainListHead};

// Keep is enough where the amount is a multiple of 16, since the top then stays aligned by itself.
// Realign is for amounts that may not be, such as a plain byte count or a list of 8-byte entries.
enum class Align { Keep, Realign };

// Lowers the area's top by `amount` (then clears it to a multiple of 16 when asked), reports an
// overflow with the allocator's own game text, and returns the new top: the block.
uint32_t take(uint8_t* rdram, CpuContext* ctx, Area area, uint32_t amount, Align align, uint32_t message) {
    uint32_t top = load_u32(rdram, area.top) - amount;
    // Rounding down moves the block's start and so makes it larger, never smaller: from a top of
    // 0x80100040, 20 bytes give 0x8010002C and then 0x80100020.
    if (align == Align::Realign) top &= ~15u;
    store_u32(rdram, area.top, top);
    // A top equal to the write pointer already counts as an overflow. The new top is stored by
    // then, and the block is returned all the same.
    if (load_u32(rdram, area.floor) >= top) {
        set_arg(rdram, ctx, 0, message);
        shell::debug_print(rdram, ctx);
    }
    return top;
}

recomp::CappedWarning warn_block_area(4);

// A block of the main list's block area. One that would reach below the main list's write pointer
// would overwrite commands already written: it is refused (0, the top stays where it was) with the
// game's overflow report and one line of ours, and the caller leaves out what it was for.
uint32_t take_block(uint8_t* rdram, CpuContext* ctx, uint32_t amount, uint32_t message) {
    const uint32_t top = load_u32(rdram, kBlocks.top), floor = load_u32(rdram, kBlocks.floor);
    // The first test guards the subtraction, which would wrap to a huge unsigned value if the top
    // were below the floor. An amount that exactly fills the gap is granted, though take then
    // prints the overflow report.
    if (top < floor || amount > top - floor) {
        warn_block_area("[desenho] area de blocos cheia: %u bytes recusados (topo 0x%08X, lista principal em 0x%08X)\n", amount,
                        top, floor);
        set_arg(rdram, ctx, 0, message);
        shell::debug_print(rdram, ctx);
        return 0;
    }
    return take(rdram, ctx, kBlocks, amount, Align::Keep, message);
}

// Rounds the count up to an even number of 8-byte words, so the size is a multiple of 16 and the
// top stays aligned: 3 words give 4, or 32 bytes. The mask keeps 16 bits, so the count must not
// exceed 0xFFFE.
constexpr uint32_t even_words_bytes(uint32_t n) { return ((n + 1) & 0xFFFEu) * 8; }

// Sign extension gives the form in which a 64-bit MIPS register holds a 32-bit value: 0x80100020
// becomes 0xFFFFFFFF80100020.
void give(CpuContext* ctx, uint32_t block) { return_u32_sign_extended(ctx, block); }

// A 16-byte node whose first word points at the argument.
void node(uint8_t* rdram, CpuContext* ctx, uint32_t message) {
    // Read before the allocation, because an overflow report puts the message address into
    // argument 0.
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t block = take(rdram, ctx, kPool, 16, Align::Keep, message);
    store_u32(rdram, block, p);
    give(ctx, block);
}

}  // namespace

void frame_alloc(uint8_t* rdram, CpuContext* ctx) {
    give(ctx, take(rdram, ctx, kPool, arg_word(rdram, ctx, 0), Align::Realign, 0x8009ADF0));
}
void frame_alloc_16a(uint8_t* rdram, CpuContext* ctx) { give(ctx, take(rdram, ctx, kPool, 16, Align::Keep, 0x8009AE18)); }
void frame_alloc_mtx(uint8_t* rdram, CpuContext* ctx) { give(ctx, take(rdram, ctx, kPool, 64, Align::Keep, 0x8009AE3C)); }

void frame_alloc_mtx_from_float(uint8_t* rdram, CpuContext* ctx) {
    // Saved first for the same reason as in node: the overflow report in take would replace the
    // source address.
    const uint32_t src = arg_word(rdram, ctx, 0);
    const uint32_t block = take(rdram, ctx, kPool, 64, Align::Keep, 0x8009AE5C);
    set_arg(rdram, ctx, 0, src);
    set_arg(rdram, ctx, 1, block);
    mtx_float_to_fixed(rdram, ctx);
    give(ctx, block);
}

void frame_alloc_mtx_array(uint8_t* rdram, CpuContext* ctx) {
    give(ctx, take(rdram, ctx, kPool, arg_word(rdram, ctx, 0) * 64, Align::Keep, 0x8009AE7C));
}
void frame_alloc_16b(uint8_t* rdram, CpuContext* ctx) { give(ctx, take(rdram, ctx, kPool, 16, Align::Keep, 0x8009AE9C)); }
void frame_alloc_32(uint8_t* rdram, CpuContext* ctx) { give(ctx, take(rdram, ctx, kPool, 32, Align::Keep, 0x8009AEC0)); }
void frame_alloc_16(uint8_t* rdram, CpuContext* ctx) { give(ctx, take(rdram, ctx, kPool, 16, Align::Keep, 0x8009AEE4)); }

void frame_alloc_dl_words(uint8_t* rdram, CpuContext* ctx) {
    give(ctx, take(rdram, ctx, kPool, even_words_bytes(arg_word(rdram, ctx, 0)), Align::Keep, 0x8009AF04));
}
void dl_alloc_words(uint8_t* rdram, CpuContext* ctx) {
    give(ctx, take_block(rdram, ctx, even_words_bytes(arg_word(rdram, ctx, 0)), 0x8009AF30));
}

void frame_alloc_ptr_list(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    const uint32_t block = take(rdram, ctx, kPool, n * 8, Align::Realign, 0x8009AF5C);
    // Entries are 8 bytes apart but point at records 16 bytes apart: for n = 3 they hold base,
    // base + 16 and base + 32. The second word of each entry is not written.
    for (uint32_t i = 0; i < n; i++) store_u32(rdram, block + i * 8, base + i * 16);
    give(ctx, block);
}

void frame_alloc_draw_node(uint8_t* rdram, CpuContext* ctx) { node(rdram, ctx, 0x8009AF88); }
void frame_alloc_car_node(uint8_t* rdram, CpuContext* ctx) { node(rdram, ctx, 0x8009AFB0); }
void frame_alloc_object_node(uint8_t* rdram, CpuContext* ctx) { node(rdram, ctx, 0x8009AFDC); }
void frame_alloc_section_node(uint8_t* rdram, CpuContext* ctx) { node(rdram, ctx, 0x8009B008); }

void frame_alloc_48_array(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = arg_word(rdram, ctx, 0), p = arg_word(rdram, ctx, 1);
    // The top is aligned before the allocation here, and as n * 48 is a multiple of 16 the block's
    // start stays aligned too.
    store_u32(rdram, kFramePoolTop, load_u32(rdram, kFramePoolTop) & ~15u);
    const uint32_t block = take(rdram, ctx, kPool, n * 48, Align::Keep, 0x8009B034);
    // Only the word at offset 4 of each 48-byte element is set, to the same pointer throughout;
    // the rest keeps whatever the memory held.
    for (uint32_t i = 0; i < n; i++) store_u32(rdram, block + i * 48 + 4, p);
    give(ctx, block);
}

void frame_alloc_draw_item(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg_word(rdram, ctx, 0);
    const uint32_t block = take(rdram, ctx, kPool, 48, Align::Keep, 0x8009B060);
    store_u32(rdram, block + 4, p);
    give(ctx, block);
}

void dl_alloc_tri_blocks(uint8_t* rdram, CpuContext* ctx) {
    // Each unit takes 64 bytes here, against 80 for the quad blocks below; both sizes keep the
    // area's top on a multiple of 16.
    give(ctx, take_block(rdram, ctx, arg_word(rdram, ctx, 0) * 64, 0x8009B088));
}
void dl_alloc_quad_blocks(uint8_t* rdram, CpuContext* ctx) {
    give(ctx, take_block(rdram, ctx, arg_word(rdram, ctx, 0) * 80, 0x8009B0B0));
}
void dl_alloc_block16(uint8_t* rdram, CpuContext* ctx) { give(ctx, take_block(rdram, ctx, 16, 0x8009B0D8)); }
void frame_alloc_vertices(uint8_t* rdram, CpuContext* ctx) {
    give(ctx, take(rdram, ctx, kPool, arg_word(rdram, ctx, 0) * 16, Align::Keep, 0x8009B0FC));
}
void frame_alloc_words(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = arg_word(rdram, ctx, 0);
    // Rounds up to a multiple of 8 four-byte words: 9 words become 16, or 64 bytes. The 16-bit
    // mask limits the count to 0xFFF8.
    give(ctx, take(rdram, ctx, kPool, ((n + 7) & 0xFFF8u) * 4, Align::Keep, 0x8009B128));
}

void frame_pool_reset(uint8_t* rdram, CpuContext*) {
    // The capacity counts 8-byte commands, so 0x100 of them span 0x800 bytes. Rounding the end
    // down rather than up keeps the first block inside the buffer.
    const uint32_t end = load_u32(rdram, dlw::kTransformListBuffer) + load_u32(rdram, dlw::kTransformListCapacity) * 8;
    store_u32(rdram, kFramePoolTop, end & ~15u);
}

void dl_top_reset(uint8_t* rdram, CpuContext*) {
    // The buffer is chosen by the current main-list index, so this must run after the index has
    // been switched for the frame; otherwise the blocks would come from the other list's buffer.
    const uint32_t index = load_u32(rdram, dlw::kMainListIndex);
    const uint32_t start = load_u32(rdram, dlw::kMainListStarts + 4 * index);
    store_u32(rdram, kDlBlockTop, (start + load_u32(rdram, dlw::kMainListSize) * 8) & ~15u);
}

namespace {
const GameFunction kFrameAllocatorFunctions[] = {
    {0x8002CE10, frame_alloc},
    {0x8002CE70, frame_alloc_16a},
    {0x8002CEC8, frame_alloc_mtx},
    {0x8002CF30, frame_alloc_mtx_from_float},
    {0x8002CFB4, frame_alloc_mtx_array},
    {0x8002D02C, frame_alloc_16b},
    {0x8002D084, frame_alloc_32},
    {0x8002D0DC, frame_alloc_16},
    {0x8002D134, frame_alloc_dl_words},
    {0x8002D198, dl_alloc_words},
    {0x8002D1FC, frame_alloc_ptr_list},
    {0x8002D2B0, frame_alloc_draw_node},
    {0x8002D314, frame_alloc_car_node},
    {0x8002D378, frame_alloc_object_node},
    {0x8002D3DC, frame_alloc_section_node},
    {0x8002D440, frame_alloc_48_array},
    {0x8002D4F4, frame_alloc_draw_item},
    {0x8002D558, dl_alloc_tri_blocks},
    {0x8002D5B4, dl_alloc_quad_blocks},
    {0x8002D618, dl_alloc_block16},
    {0x8002D670, frame_alloc_vertices},
    {0x8002D6CC, frame_alloc_words},
    {0x8002D730, frame_pool_reset},
    {0x8002D768, dl_top_reset},
};
}  // namespace

FunctionList frame_allocator_functions() { return kFrameAllocatorFunctions; }

}  // namespace zrv::game
