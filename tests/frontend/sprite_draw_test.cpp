// Sprite draws, word for word: the blocks the main list runs and their rectangle, load and state words.
#include <gtest/gtest.h>

#include "game/frontend/frontend_words.h"
#include "game/frontend/sprite.h"
#include "tests/frontend/toolkit_fixture.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;
using zrv::test::ToolkitMemory;

namespace {

constexpr uint32_t kSprite = 0x80200000u;
constexpr uint32_t kImage = 0x80210000u;
constexpr uint32_t kPalette = 0x80220000u;

// The colour bytes are distinct so that each can be recognised in the emitted words: 0x12, 0x34,
// 0x56 come back as 0x12345600 in the primitive colour command. The palette is set for every
// format, though only the colour-index tests look at it.
void make_sprite(ToolkitMemory& m, int32_t w, int32_t h, int32_t format) {
    m.call(sprite_init, {kSprite, static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(format)});
    m.call(sprite_set_image, {kSprite, kImage});
    m.call(sprite_set_color, {kSprite, 0x12, 0x34, 0x56});
    m.call(sprite_set_palette, {kSprite, kPalette});
}

// `mirror` and `stored` are passed on as whole words, so a test can put bits above the low byte
// and see that they are ignored.
uint32_t draw(ToolkitMemory& m, int32_t x, int32_t y, uint32_t mirror = 0, uint32_t stored = 0) {
    return Call(m.rdram()).arg(kSprite).arg(static_cast<uint32_t>(x)).arg(static_cast<uint32_t>(y)).arg(mirror).arg(stored).run(sprite_draw).v0();
}

}  // namespace

TEST(SpriteDraw, AnI4SpriteGivesStateLoadAndRectangleBlocks) {
    ToolkitMemory m;
    make_sprite(m, 16, 18, sprite::kI4);
    draw(m, 10, 20);
    // Blocks pile up over the life of the memory: a later run_blocks() lists the earlier draws'
    // blocks first, and each plain draw adds three. The state block of draw n is therefore at 3n
    // and its rectangle at 3n + 2, counting from 0.
    const auto blocks = m.run_blocks();
    ASSERT_EQ(blocks.size(), 3u);
    // State: primitive colour from the sprite, keep-coverage mode outside races, tile 0 with S mask 9.
    EXPECT_EQ(m.words(blocks[0], 13), (std::vector<uint32_t>{
        0xE7000000, 0, 0xE3000A01, 0, 0xFCFFFFFF, 0xFFFDF2F9, 0xFA000000, 0x12345600, 0xE200001C, 0x00504340,
        0xDE000000, 0x00000E00, 0xE3001201, 0, 0xE3001001, 0, 0xE3000C00, 0, 0xE8000000, 0,
        0xF5800000 | 1u << 9, 0x0005BD9F, 0xF2000000, (0x100u << 12) | 0x120, 0xDF000000, 0}));
    // Load: the whole image as 16-bit texels, 4 per row, rows 0..17.
    EXPECT_EQ(m.words(blocks[1], 6), (std::vector<uint32_t>{
        0xFD100000 | 3, kImage, 0xE8000000, 0, 0xF5100000 | 1u << 9, 0x0709BE7F, 0xE6000000, 0,
        0xF4000000, 0x07000000 | ((16 * 4 - 4) << 12) | (18 * 4 - 4), 0xDF000000, 0}));
    // Rectangle: corners are in quarter pixels, lower right first. The right edge is (10 + 16) * 4
    // = 104, written as 26 << 14, and the bottom is (20 + 18) * 4 = 152; the upper left is 40, 80.
    EXPECT_EQ(m.words(blocks[2], 5), (std::vector<uint32_t>{
        0xE4000000 | 26u << 14 | 152, 40u << 12 | 80, 0xE1000000, 0x6E0, 0xF1000000, 0x02000200, 0xE7000000, 0, 0xDF000000, 0}));

    // A paused race writes full coverage.
    store_u32(m.rdram(), frontend_words::kRacePaused, 1);
    draw(m, 10, 20);
    // Block 3 is the second draw's state block, and byte 36 is the second word of its fifth
    // command, which was 0x00504340 outside the pause.
    EXPECT_EQ(load_u32(m.rdram(), m.run_blocks()[3] + 36), 0x00504240u);
}

TEST(SpriteDraw, TheLayoutFlagDoublesYAndMirrorAndStoredOrderSetSAndT) {
    ToolkitMemory m;
    make_sprite(m, 16, 18, sprite::kI4);
    store_u32(m.rdram(), sprite::kLayoutFlag, 1);
    draw(m, 10, 20);
    // Top and bottom double from 80 and 152 to 160 and 304 while x stays. The T step halves to
    // 0x100, so the same image rows stretch over twice the lines.
    EXPECT_EQ(m.words(m.run_blocks()[2], 3), (std::vector<uint32_t>{
        0xE4000000 | 26u << 14 | 304, 40u << 12 | 160, 0xE1000000, 0x6E0, 0xF1000000, 0x02000100}));
    store_u8(m.rdram(), kSprite + sprite::kFullRes, 1);
    draw(m, 10, 20);
    // With the full-resolution byte set only the position doubles: the top is 160 and the bottom
    // 160 + 18 * 4 = 232, with the T step back at 0x200.
    EXPECT_EQ(m.words(m.run_blocks()[5], 3), (std::vector<uint32_t>{
        0xE4000000 | 104u << 12 | 232, 40u << 12 | 160, 0xE1000000, 0x6E0, 0xF1000000, 0x02000200}));

    store_u32(m.rdram(), sprite::kLayoutFlag, 0);
    draw(m, 10, 20, 0x101, 0);  // byte arguments count by their low byte
    draw(m, 10, 20, 0x100, 1);
    const auto blocks = m.run_blocks();
    // The mirrored draw starts S at minus the sprite's width, 16 pixels at 16 units each, wrapped
    // to 14 bits; T is unchanged.
    EXPECT_EQ(load_u32(m.rdram(), blocks[8] + 12), (0x4000u - 256) << 16 | 0x6E0);
    EXPECT_EQ(load_u32(m.rdram(), blocks[11] + 12), 0u);
}

TEST(SpriteDraw, ClippedDrawCutsTheLeftEdgeIntoS) {
    ToolkitMemory m;
    make_sprite(m, 64, 16, sprite::kI4);
    // The strip begins 10 pixels into the image and is 20 wide. Placed at x -5 it ends at 15, and
    // the 5 pixels left of the screen are cut, so S starts at 10 + 5 = 15 pixels.
    Call(m.rdram()).arg(kSprite).arg(static_cast<uint32_t>(-5)).arg(30).arg(10).arg(20).run(sprite_draw_clipped);
    const auto blocks = m.run_blocks();
    ASSERT_EQ(blocks.size(), 3u);  // load, state, rectangle
    EXPECT_EQ(load_u32(m.rdram(), blocks[0]), 0xFD100000u | 15);
    EXPECT_EQ(m.words(blocks[2], 4), (std::vector<uint32_t>{
        0xE4000000 | (60u << 12) | 184, 0u << 12 | 120, 0xE1000000, (16u * 15) << 16 | 0x700, 0xF1000000, 0x02000200,
        0xDF000000, 0}));

    // Only I4 and CI4 are drawn this way.
    make_sprite(m, 64, 16, sprite::kRgba16);
    Call(m.rdram()).arg(kSprite).arg(0).arg(0).arg(0).arg(8).run(sprite_draw_clipped);
    // The count still includes the first sprite's three blocks, so an unchanged total means this
    // call added none.
    EXPECT_EQ(m.run_blocks().size(), 3u);
}

TEST(SpriteDraw, TiledDrawWalksTheGridRowByRow) {
    ToolkitMemory m;
    make_sprite(m, 304, 60, sprite::kCi8);
    Call(m.rdram()).arg(kSprite).arg(8).arg(5).arg(10).arg(152).arg(12).run(sprite_draw_tiled);
    const auto blocks = m.run_blocks();
    ASSERT_EQ(blocks.size(), 21u);  // one state block, then a load and a rectangle per tile
    EXPECT_EQ(load_u32(m.rdram(), blocks[0] + 36), 0x073FC000u);  // 256-entry palette
    for (uint32_t i = 0; i < 10; i++) {
        const uint32_t col = 152 * (i % 2), row = 12 * (i / 2);
        const uint32_t load = blocks[1 + 2 * i], rect = blocks[2 + 2 * i];
        EXPECT_EQ(load_u32(m.rdram(), load + 16), 0xF5100000u | (152u >> 3) << 9) << i;  // row width 152
        // Tiles load from the bottom of the image upwards: the top screen row takes image row 60 -
        // 12 = 48, the last one row 0. The column is halved because a 16-bit texel holds two CI8
        // pixels.
        EXPECT_EQ(load_u32(m.rdram(), load + 32), 0xF4000000u | (col >> 1) << 14 | (60 - (12 + row)) << 2) << i;
        EXPECT_EQ(m.words(rect, 1), (std::vector<uint32_t>{
            0xE4000000 | ((8 + col + 152) * 4) << 12 | ((5 + row + 12) * 4), ((8 + col) * 4) << 12 | (5 + row) * 4})) << i;
    }
    // A zero tile width draws nothing and takes no block.
    const uint32_t head = load_u32(m.rdram(), display_list_words::kMainListHead);
    Call(m.rdram()).arg(kSprite).arg(8).arg(5).arg(10).arg(0).arg(12).run(sprite_draw_tiled);
    EXPECT_EQ(load_u32(m.rdram(), display_list_words::kMainListHead), head);
    EXPECT_EQ(load_u32(m.rdram(), frame_pool::kDlBlockTop), blocks.back());
}

TEST(SpriteDraw, TintedColourIndexStateScalesTheTexelsAndAddsGrey) {
    ToolkitMemory m;
    make_sprite(m, 304, 5, sprite::kCi4);
    m.call(sprite_set_tint, {kSprite, 1});
    const uint32_t block = m.call(sprite_dl_setup_ci4, {kSprite, 304, 5, 9});
    // With the tint on, the primitive colour repeats the first colour byte three times and puts
    // the third in alpha: 0x12, 0x34, 0x56 gives 0x12121256.
    EXPECT_EQ(m.words(block, 10), (std::vector<uint32_t>{
        0xFD100000, kPalette, 0xE8000000, 0, 0xF5000100, 0x07000000, 0xE6000000, 0, 0xF0000000, 0x0703C000,
        0xE7000000, 0, 0xE7000000, 0, 0xE3000A01, 0, 0xFC157E2A, 0xFFFDFCFE, 0xFA000000, 0x12121256}));
    EXPECT_EQ(load_u32(m.rdram(), block + 8 * 17), 0xF5400000u | (304u >> 4) << 9);
}

TEST(SpriteRecord, SettersAndTheTruncatingConversion) {
    ToolkitMemory m;
    make_sprite(m, 8, 8, sprite::kCi8);
    EXPECT_EQ(m.call(get_first_word, {kSprite}), kImage);
    m.call(sprite_set_full_res, {kSprite, 0x201});
    EXPECT_EQ(m.call(sprite_get_full_res, {kSprite}), 1u);
    m.call(sprite_get_color, {kSprite, 0x80230000u});
    EXPECT_EQ(recomp::load_u8(m.rdram(), 0x80230002u), 0x56);

    Call c(m.rdram());
    c.arg_f12(-2.75f).run(float_to_int_trunc);
    // Rounding down would give -3. The result is checked both in v0 and as raw integer bits in
    // f12.
    EXPECT_EQ(static_cast<int32_t>(c.v0()), -2);
    EXPECT_EQ(static_cast<int32_t>(c.ctx.f12.u32l), -2);
}
