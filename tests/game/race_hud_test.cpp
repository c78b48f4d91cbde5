// The race HUD's emitters, glyph strings, time readout and texture sizes on plain game memory. Texture
// rectangles are decoded from the blocks the main list runs into (X0, Y0, X1, Y1, s, t) in quarter
// pixels, with t the far end of the texture region that the rectangle's top row starts from.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

#include "game/kernel/frame_allocators.h"
#include "game/kernel/main_heap.h"
#include "game/render/display_list_words.h"
#include "game/render/race_hud.h"
#include "tests/game/hud_fixture.h"

using namespace zrv::game;
using zrv::test::HudLists;
using zrv::test::HudRect;
namespace ht = zrv::game::hud_texture;
namespace hw = zrv::game::hud_words;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

namespace {

constexpr uint32_t kTexture = ht::at(ht::kLargeDigits);
constexpr uint32_t kGlyphs = 0x80110000u;
constexpr uint32_t kString = 0x80111000u;

// A texture of w x h texels with its three state blocks.
void seed_texture(uint8_t* m, uint32_t texture, int32_t w, int32_t h, uint32_t blocks = 0x80100000u) {
    store_u32(m, texture + ht::kWidth, static_cast<uint32_t>(w));
    store_u32(m, texture + ht::kHeight, static_cast<uint32_t>(h));
    for (uint32_t i = 0; i < 3; i++) store_u32(m, texture + ht::kBlocks + 4 * i, blocks + 0x40 * i);
}

// A glyph is four words, s, t, width and height, and the address returned is what a glyph string
// holds for it.
uint32_t seed_glyph(uint8_t* m, uint32_t n, int32_t s, int32_t t, int32_t w, int32_t h) {
    const uint32_t g = kGlyphs + 16 * n;
    zrv::test::poke_words(m, g, {uint32_t(s), uint32_t(t), uint32_t(w), uint32_t(h)});
    return g;
}

}  // namespace

TEST(HudEmitters, RectanglesFollowTheShiftAndTheScale) {
    struct Case {
        int32_t shift_x, shift_y, scale;
        HudRect rect;
        double ds, dt;
    };
    // x 10 gives 40 quarter pixels, and width 32 adds 128 to reach 168. A shift of 1 doubles
    // position and size and halves the texture steps. The scale is in 256ths and leaves position
    // and steps alone: 128 halves the width to 64, so the right edge is at 104.
    const Case cases[] = {
        {0, 0, 256, {40, 80, 168, 144, 0, 16}, 0.5, -0.5},
        {1, 1, 256, {80, 160, 336, 288, 0, 16}, 0.25, -0.25},
        {0, 0, 128, {40, 80, 104, 112, 0, 16}, 0.5, -0.5},
    };
    for (const Case& c : cases) {
        HudLists k;
        uint8_t* m = k.rdram();
        seed_texture(m, kTexture, 32, 16);
        k.set_shift(c.shift_x, c.shift_y);
        k.call(hud_draw_texture, {kTexture, 10, 20, uint32_t(c.scale)});
        const std::vector<HudRect> rects = k.rects();
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0], c.rect) << c.shift_x << " " << c.scale;
        EXPECT_EQ(k.steps(0), std::make_pair(c.ds, c.dt));
        // The cache word holds the main list's head as the draw left it, which lets a later draw
        // tell whether anything was appended since.
        EXPECT_EQ(load_u32(m, hw::kSpriteCache), load_u32(m, display_list_words::kMainListHead));
    }
}

TEST(HudEmitters, StateBlocksAreCachedWhileNothingComesBetweenRectangles) {
    HudLists k;
    uint8_t* m = k.rdram();
    seed_texture(m, kTexture, 32, 16);
    const auto draw = [&] { return k.commands_appended([&] { k.call(hud_draw_texture, {kTexture, 0, 0, 256}); }); };
    // A first draw writes five commands: the texture's three state blocks, the shared set-up block
    // and the rectangle.
    const std::vector<zrv::test::HudCmd> first = draw();
    ASSERT_EQ(first.size(), 5u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(first[i], (zrv::test::HudCmd{0x0E000000u, 0x100000u + 0x40 * i}));
    EXPECT_EQ(first[3], (zrv::test::HudCmd{0x0E000000u, hw::kSpriteSetupBlock & 0xFFFFFF}));

    EXPECT_EQ(draw().size(), 1u) << "the same texture again: only its rectangle";
    // A changed colour block costs its own command, and the set-up block has to follow it again
    // before the rectangle. The other state blocks are not repeated.
    store_u32(m, kTexture + ht::kColourBlock, hw::kColourOverTarget);
    const std::vector<zrv::test::HudCmd> recoloured = draw();
    ASSERT_EQ(recoloured.size(), 3u);
    EXPECT_EQ(recoloured[0].w1, hw::kColourOverTarget & 0xFFFFFF);
    EXPECT_EQ(recoloured[1].w1, hw::kSpriteSetupBlock & 0xFFFFFF);
    // The sync moves the list head past the cached one, so the next draw cannot count on the state
    // and writes it in full.
    dl::append_main(m, 0xE7000000u, 0);  // a command of some other writer
    EXPECT_EQ(draw().size(), 5u);
}

TEST(HudEmitters, TriangleBlockAndClosingState) {
    HudLists k;
    uint8_t* m = k.rdram();
    seed_texture(m, kTexture, 32, 16);
    k.set_shift(1, 0);
    constexpr uint32_t kVertices = 0x80112000u;
    // A vertex is x, y, s and t in four words. The low 16 bits of s and t are kept, so 0xFFFF0004
    // becomes 4 and 0x12345 becomes 0x2345. The shift is set for x alone, which turns 100 into 200
    // and -8 into -16 while y stays.
    zrv::test::poke_words(m, kVertices, {100, 200, 3, 0xFFFF0004u, uint32_t(-8), 50, 0x12345, 6, 1, 2, 7, 8});
    k.call(hud_draw_triangle, {kTexture, kVertices, kVertices + 16, kVertices + 32});
    const std::vector<zrv::test::HudCmd> list = k.main_list();
    ASSERT_EQ(list.size(), 1u);
    // The block was the last one taken, so the allocator's top is its address. It holds a command
    // word, the three state block addresses and, from 0x10 on, three vertices of 16 bytes.
    const uint32_t block = load_u32(m, frame_pool::kDlBlockTop);
    EXPECT_EQ(list[0], (zrv::test::HudCmd{0x10000000u + (block - 0x80000000u) + 2, 0x10000000u}));
    EXPECT_EQ(load_u32(m, block), 0x10000000u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(load_u32(m, block + 4 + 4 * i), 0x80100000u + 0x40 * i);
    struct Slot {
        int16_t x, y;
        uint32_t texture, depth;
    };
    const Slot want[3] = {{200, 200, 0x00030004u, 0x8000}, {-16, 50, 0x23450006u, 0x8000}, {2, 2, 0x00070008u, 0x8000}};
    for (uint32_t v = 0; v < 3; v++) {
        const uint32_t slot = block + 0x10 + 16 * v;
        EXPECT_EQ(load_s16(m, slot), want[v].x) << v;
        EXPECT_EQ(load_s16(m, slot + 2), want[v].y) << v;
        EXPECT_EQ(load_u32(m, slot + 8), want[v].texture) << v;
        EXPECT_EQ(load_u32(m, slot + 12), want[v].depth) << v;
    }

    k.call(hud_set_draw_state, {kTexture});
    EXPECT_EQ(k.main_list().back(), (zrv::test::HudCmd{0x0E000000u, hw::kEndBlock & 0xFFFFFF}));
}

TEST(HudGlyphs, StringsDrawMeasureAndCentre) {
    HudLists k;
    uint8_t* m = k.rdram();
    seed_texture(m, kTexture, 256, 64);
    const uint32_t wide = seed_glyph(m, 0, 20, 4, 10, 12), narrow = seed_glyph(m, 1, 40, 4, 8, 12);
    // A glyph's address draws that glyph, the entry 1 adds neither a rectangle nor width here, and
    // 0 ends the string. The widths 10 + 8 give 18, and the second glyph starts at (50 + 10) * 4 =
    // 240.
    zrv::test::poke_words(m, kString, {wide, 1, narrow, 0});
    EXPECT_EQ(k.call(hud_draw_glyph_string, {kTexture, kString, 50, 7}), 18u);
    EXPECT_EQ(k.call(hud_measure_glyph_string, {kString}), 18u);
    EXPECT_EQ(k.rects(), (std::vector<HudRect>{{200, 28, 240, 76, 20, 16}, {240, 28, 272, 76, 40, 16}}));

    // A second memory keeps these rectangles apart from the ones above. Glyph addresses depend on
    // the index alone, so wide and narrow hold good in both.
    HudLists centred;
    seed_texture(centred.rdram(), kTexture, 256, 64);
    seed_glyph(centred.rdram(), 0, 20, 4, 10, 12);
    seed_glyph(centred.rdram(), 1, 40, 4, 8, 12);
    zrv::test::poke_words(centred.rdram(), kString, {wide, 1, narrow, 0});
    EXPECT_EQ(centred.call(hud_draw_glyph_string_centred, {kTexture, kString, 100, 7}), 18u);
    // 100 less half the width of 18 is 91.
    EXPECT_EQ(centred.rects().front().x0, 91 * 4);

    // A string with no glyph still measures 2, not 0, and drawing it returns the same.
    zrv::test::poke_words(m, kString, {0});
    EXPECT_EQ(k.call(hud_draw_glyph_string, {kTexture, kString, 50, 7}), 2u);
    EXPECT_EQ(k.call(hud_measure_glyph_string, {kString}), 2u);
}

namespace {

// The time readout's game data: digit cells whose s names the digit, offsets 12 apart (a second set
// 9 apart), separator strings of one glyph each, and the factors 0.1 and 1/6.
void seed_time_data(uint8_t* m, uint32_t table) {
    // s is 100 plus the digit, so a test can read a digit back from its rectangle as s - 100.
    for (uint32_t d = 0; d < 10; d++) zrv::test::poke_words(m, hw::kTimeDigitCells + 8 * d, {100 + d, 0});
    for (uint32_t i = 0; i < 7; i++) {
        // Position 0, the hundredths, has the largest offset and so stands furthest right, while
        // position 6 is at offset 0.
        store_u32(m, hw::kTimeDigitX + 4 * i, 72 - 12 * i);
        store_u32(m, hw::kTimeDigitXCompact + 4 * i, 54 - 9 * i);
    }
    const uint32_t sep = seed_glyph(m, 5, 200, 0, 6, 11);
    zrv::test::poke_words(m, table + hud_glyph_table::kTimeSeparatorA, {sep, 0});
    zrv::test::poke_words(m, table + hud_glyph_table::kTimeSeparatorB, {sep, 0});
    store_u32(m, table + hud_glyph_table::kTimeCell + hud_glyph::kWidth, 10);
    store_f32(m, hw::kLargestTime, 5999.99f);
    store_f32(m, hw::kTimeReplacement, 359999.0f);
    store_f32(m, hw::kDecimalFactor, 0.1f);
    store_f32(m, hw::kBase6Factor, 1.0f / 6.0f);
}

}  // namespace

TEST(HudGlyphs, TimeDigitsCarryTheirFloatFactors) {
    struct Case {
        float seconds;
        bool compact;
        std::vector<int32_t> digits;  // positions 0 (hundredths) to 6
        int32_t first_x, separator_b_x;
    };
    // 123.45 s is 2:03.45, which reads 5, 4, 3, 0, 2, 0, 0 from the hundredths up. 9000 is above
    // the limit of 5999.99, so 359999 is taken as a count of hundredths: 59:59.99, or 9, 9, 9, 5,
    // 9, 5, 0.
    const Case cases[] = {
        {123.45f, false, {5, 4, 3, 0, 2, 0, 0}, 100 + 72, 100 + 21 + 10 + 14 - 3},
        {9000.0f, false, {9, 9, 9, 5, 9, 5, 0}, 100 + 72, 100 + 21 + 10 + 14 - 3},  // the replacement, unmultiplied
        {123.45f, true, {5, 4, 3, 0, 2, 0, 0}, 100 + 54, 100 + 12 + 10 + 8 - 3},
    };
    constexpr uint32_t kTable = hud_glyph_table::kNormal;
    for (const Case& c : cases) {
        HudLists k;
        uint8_t* m = k.rdram();
        // The digits come out of float products with 0.1 and 1/6, so the float mode has to be set
        // before the call.
        zrv::test::set_game_float_mode();
        seed_texture(m, kTexture, 256, 64);
        seed_time_data(m, kTable);
        store_u32(m, hw::kCompactMode, c.compact ? 1 : 0);
        zrv::test::Call call(m);
        call.arg(kTexture).arg(kTable).arg(100).arg(30).arg_float_bits(c.seconds).run(hud_draw_time);
        const std::vector<HudRect> rects = k.rects();
        ASSERT_EQ(rects.size(), 9u);
        EXPECT_EQ(rects[0].x0, (100 + 3 * (c.compact ? 4 : 7)) * 4);
        EXPECT_EQ(rects[1].x0, c.separator_b_x * 4);
        std::vector<int32_t> digits;
        // The two separators are drawn first, so the seven digits start at rectangle 2.
        for (size_t i = 2; i < rects.size(); i++) digits.push_back(rects[i].s - 100);
        EXPECT_EQ(digits, c.digits) << c.seconds;
        EXPECT_EQ(rects[2].x0, c.first_x * 4);
        EXPECT_EQ(rects[2].x1 - rects[2].x0, 40);
    }
}

TEST(HudGlyphs, ATimeWithoutDigitsDrawsCellsOfTheTableOnly) {
    // A NaN, a negative time and one past the 32-bit range that the limit (here infinite) lets
    // through give no digit 0-9 as the console computes them: each is held to the table, here 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float seconds[] = {nan, -123.45f, 1e30f};
    constexpr uint32_t kTable = hud_glyph_table::kNormal;
    for (float t : seconds) {
        HudLists k;
        uint8_t* m = k.rdram();
        zrv::test::set_game_float_mode();
        seed_texture(m, kTexture, 256, 64);
        seed_time_data(m, kTable);
        // This must come after seed_time_data, which writes 5999.99 to the same word. 1e30 is not
        // above infinity, so it is not swapped for the replacement time.
        store_f32(m, hw::kLargestTime, std::numeric_limits<float>::infinity());
        zrv::test::Call call(m);
        call.arg(kTexture).arg(kTable).arg(100).arg(30).arg_float_bits(t).run(hud_draw_time);
        const std::vector<HudRect> rects = k.rects();
        ASSERT_EQ(rects.size(), 9u) << t;
        for (size_t i = 2; i < rects.size(); i++) EXPECT_EQ(rects[i].s, 100) << t << " position " << i - 2;
    }
}

TEST(HudTextures, RowBytesFollowThePixelSize) {
    HudLists k;
    uint8_t* m = k.rdram();
    store_u32(m, main_heap::kHeapBase, 0x80400000u);
    store_u32(m, main_heap::kHeapFree, 0x100000u);
    constexpr uint32_t kTex = ht::at(ht::kWrongWay);
    constexpr uint32_t kImageBlock = 0x80100040u;
    store_u32(m, kTex + ht::kImageBlock, kImageBlock);
    struct Case {
        int32_t pixel_size, width, height;
        uint32_t bytes;
    };
    // Rows are rounded up to 8 bytes. Pixel size 0 is 4 bits a texel: 20 texels take 10 bytes,
    // padded to 16, and two rows make 32. Size 1 pads 20 bytes to 24, and size 2 needs 40 with no
    // padding.
    const Case cases[] = {{0, 20, 2, 32}, {1, 20, 2, 48}, {2, 20, 2, 80}, {0, 64, 64, 2048}};
    for (const Case& c : cases) {
        const uint32_t free = load_u32(m, main_heap::kHeapFree);
        zrv::test::poke_words(m, kTex + ht::kPixelSize, {uint32_t(c.pixel_size), uint32_t(c.width), uint32_t(c.height)});
        k.call(hud_texture_alloc, {kTex});
        EXPECT_EQ(free - load_u32(m, main_heap::kHeapFree), c.bytes) << c.pixel_size << " " << c.width;
        // Images are taken from the high end of the free area, so a new one starts at the heap
        // base plus what is left free: 0x80400000 + 0x100000 - 32 = 0x804FFFE0 for the first.
        const uint32_t image = 0x80400000u + load_u32(m, main_heap::kHeapFree);
        EXPECT_EQ(load_u32(m, kTex + ht::kImage), image);
        // The address is kept in two places, the texture record and the second word of its image
        // block, and the two have to agree.
        EXPECT_EQ(load_u32(m, kImageBlock + 4), image);
    }
}
