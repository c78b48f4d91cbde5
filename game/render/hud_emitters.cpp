// HUD coordinates are in HUD units; the coordinate shift makes one unit two framebuffer pixels in
// high-resolution modes, so one set of positions serves both. Consecutive rectangles of one texture
// share its state blocks: the cache remembers the blocks last emitted together with the main-list
// position after the last rectangle, so any other command in between makes the next one start over.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/mesh_layout.h"
#include "game/render/race_hud.h"

namespace zrv::game {

namespace ht = hud_texture;
namespace hw = hud_words;
namespace dlw = display_list_words;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_u32;

namespace {

// Counted in units of 8 bytes: four of them hold the eight 32-bit words that hud_draw_sprite
// stores in its block.
constexpr uint32_t kSpriteBlockWords = 4;
constexpr uint32_t kDepthOne = 0x8000;

struct CoordShift {
    int32_t x, y;
};
CoordShift coord_shift(const uint8_t* rdram) { return {load_s32(rdram, hw::kCoordShiftX), load_s32(rdram, hw::kCoordShiftY)}; }

// Read anew at each use, because hud_draw_sprite compares the position again after its own appends
// have moved it.
uint32_t main_list_head(const uint8_t* rdram) { return load_u32(rdram, dlw::kMainListHead); }

// The rectangle command has 12-bit coordinate fields. Without the mask the sign bits of a negative
// value would spill into the neighbouring fields; -4 goes in as 0xFFC.
uint32_t coord12(int32_t v) { return static_cast<uint32_t>(v) & 0xFFF; }

}  // namespace

void hud_draw_sprite(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0);
    const int32_t x = arg_s32(rdram, ctx, 1), y = arg_s32(rdram, ctx, 2);
    const int32_t s = arg_s32(rdram, ctx, 3), t = arg_s32(rdram, ctx, 4);
    const int32_t w = arg_s32(rdram, ctx, 5), h = arg_s32(rdram, ctx, 6);
    const int32_t scale = arg_s32(rdram, ctx, 7);
    const CoordShift shift = coord_shift(rdram);
    const uint32_t cached_head = load_u32(rdram, hw::kSpriteCache);

    // Once one block is appended the position no longer equals cached_head, so the later slots are
    // emitted even where they match the cache. A change in slot 2 alone emits one block, a change
    // in slot 0 emits all three.
    for (uint32_t slot = 0; slot < 3; slot++) {
        const uint32_t block = load_u32(rdram, texture + ht::kBlocks + 4 * slot);
        const uint32_t cached = hw::kSpriteCacheBlocks + 4 * slot;
        if (main_list_head(rdram) == cached_head && load_u32(rdram, cached) == block) continue;
        dl::append_run_block(rdram, block);
        store_u32(rdram, cached, block);
    }
    if (main_list_head(rdram) != cached_head) dl::append_run_block(rdram, hw::kSpriteSetupBlock);

    call_game(rdram, ctx, dl_alloc_words, kSpriteBlockWords);
    const uint32_t block = result_u32(ctx);
    // kSpriteCache keeps its old value on this path. If state was appended above, the position has
    // moved past it and the next rectangle emits its state again.
    if (block == 0) return;  // the block area is full: the sprite is left out
    dl::append_run_block(rdram, block);
    // Corners are in quarter pixels. With shift 1, x = 10 gives 80, which is pixel 20; w = 16 at
    // scale 256 gives 256 * 32 >> 6 = 128, which is 32 pixels.
    const int32_t x0 = x << (shift.x + 2), y0 = y << (shift.y + 2);
    const int32_t x1 = x0 + (mul_s32(scale, w << shift.x) >> 6);
    const int32_t y1 = y0 + (mul_s32(scale, h << shift.y) >> 6);
    // The lower right corner comes first. Rows are read bottom up: t starts at (t + h) * 16 - 1,
    // so 175 for t = 0 and h = 11, and its slope is negative, 0xFE00 at shift 0 and 0xFF00 at
    // shift 1. The s slope halves likewise, from 0x200 to 0x100, so a HUD unit spans the same
    // stretch of texture in both modes.
    const uint32_t words[8] = {
        dl::kTextureRect | coord12(x1) << 12 | coord12(y1),
        coord12(x0) << 12 | coord12(y0),
        dl::kTextureRectCoords,
        (static_cast<uint32_t>(s) << 20) + (static_cast<uint32_t>(mul_s32(t + h, 16) - 1) & 0xFFFF),
        dl::kTextureRectSlopes,
        (0x10000u << (9 - shift.x)) | (0xFFFFu & ~((1u << (9 - shift.y)) - 1)),
        dl::kEndBlock,
        0,
    };
    for (uint32_t i = 0; i < 8; i++) store_u32(rdram, block + 4 * i, words[i]);
    // Taken after the last append, so that a rectangle following directly finds the same position
    // and can skip its state.
    store_u32(rdram, hw::kSpriteCache, main_list_head(rdram));
}

void hud_draw_texture(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0);
    const int32_t x = arg_s32(rdram, ctx, 1), y = arg_s32(rdram, ctx, 2), scale = arg_s32(rdram, ctx, 3);
    GameStackFrame frame(ctx, outgoing_area_size(8));
    call_game(rdram, ctx, hud_draw_sprite, texture, x, y, 0, 0, load_s32(rdram, texture + ht::kWidth),
              load_s32(rdram, texture + ht::kHeight), scale);
}

void hud_draw_triangle(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t texture = arg_word(rdram, ctx, 0);
    const uint32_t vertices[3] = {arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3)};
    const CoordShift shift = coord_shift(rdram);
    call_game(rdram, ctx, dl_alloc_tri_blocks, 1u);
    const uint32_t block = result_u32(ctx);
    if (block == 0) return;  // the block area is full: the triangle is left out
    store_u32(rdram, block + prim_block::kLink, dl::kEmptyChain);
    for (uint32_t i = 0; i < 3; i++) {
        store_u32(rdram, block + prim_block::kStateWords + 4 * i, load_u32(rdram, texture + ht::kBlocks + 4 * i));
    }
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t v = vertices[k];
        const uint32_t slot = block + prim_block::kSlots + prim_block::kSlotBytes * k;
        // Vertices are already in quarter HUD units, so only the mode's shift applies, without the
        // extra 2 that rectangles need: 40 at shift 1 becomes 80, again pixel 20.
        store_s16(rdram, slot + prim_block::kSlotXY, static_cast<int16_t>(load_s32(rdram, v + hud_vertex::kX) << shift.x));
        store_s16(rdram, slot + prim_block::kSlotXY + 2, static_cast<int16_t>(load_s32(rdram, v + hud_vertex::kY) << shift.y));
        store_u32(rdram, slot + prim_block::kSlotTexture,
                  load_u32(rdram, v + hud_vertex::kS) << 16 | (load_u32(rdram, v + hud_vertex::kT) & 0xFFFF));
        store_u32(rdram, slot + prim_block::kSlotDepth, kDepthOne);
    }
    // The block goes on the main list, not through the sprite cache, so a rectangle drawn next
    // emits its state afresh.
    dl::append_main(rdram, dl::link_tag(block, prim_block::kTriangleType), dl::kEmptyChain);
}

void hud_set_draw_state(uint8_t* rdram, CpuContext*) { dl::append_run_block(rdram, hw::kEndBlock); }

namespace {
const GameFunction kHudEmitterFunctions[] = {
    {0x8002D99C, hud_draw_triangle},
    {0x8002DAD0, hud_draw_sprite},
    {0x8002DD48, hud_draw_texture},
    {0x8002DD88, hud_set_draw_state},
};
}  // namespace

FunctionList hud_emitter_functions() { return kHudEmitterFunctions; }

}  // namespace zrv::game
