// Text panels over synthetic fonts: the exact texels each kind renders and the panel draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frontend/text_panel.h"
#include "tests/frontend/toolkit_fixture.h"

using namespace zrv::game;
using recomp::load_u32;
using recomp::load_u8;
using zrv::test::Call;
using zrv::test::glyph_texel;
using zrv::test::glyph_width;
using zrv::test::kSheetBackground;
using zrv::test::ToolkitMemory;
using zrv::test::kText;

namespace {

constexpr uint32_t kPanel = 0x80200000u;

// The image a panel should hold, built column by column.
struct Image {
    int32_t columns, rows;
    std::vector<uint8_t> t;
    Image(int32_t c, int32_t r) : columns(c), rows(r), t(static_cast<size_t>(c * r), 0) {}
    uint8_t& at(int32_t r, int32_t c) { return t[static_cast<size_t>(r * columns + c)]; }
    Image& glyph(int32_t i, int32_t col, bool or_first = false) {
        for (int32_t r = 0; r < rows; r++) {
            for (int32_t j = 0; j < glyph_width(i); j++) {
                const uint8_t v = glyph_texel(i, r, j);
                at(r, col + j) = (j == 0 && or_first) ? static_cast<uint8_t>(at(r, col) | v) : v;
            }
        }
        return *this;
    }
    Image& fill(int32_t col, int32_t n, uint8_t v = kSheetBackground) {
        for (int32_t r = 0; r < rows; r++) {
            for (int32_t j = 0; j < n; j++) at(r, col + j) = v;
        }
        return *this;
    }
};

struct Panels : ToolkitMemory {
    Panels() { install_fonts(); }

    // Creates a panel of `kind` on slot 0 (kind 6 stands for kind 3's wide pool).
    void create(int32_t kind, const char* text, uint32_t cell = 0) {
        zrv::test::poke_string(rdram(), kText, text);
        switch (kind) {
            case 0: call(panel_create_kind0, {kPanel, 0, kText}); break;
            case 1: call(panel_create, {kPanel, 0, kText, cell}); break;
            case 2: call(panel_create_kind2, {kPanel, kText}); break;
            case 3: call(panel_create_kind3, {kPanel, 0, kText}); break;
            case 4: call(panel_create_kind4, {kPanel, 0, kText}); break;
            case 5: call(panel_create_kind5, {kPanel, 0, kText}); break;
            default: call(panel_create_kind3b, {kPanel, 0, kText}); break;
        }
    }
    int32_t width() { return static_cast<int32_t>(load_u32(rdram(), kPanel + panel::kWidth)); }
    Image rendered(int32_t kind) {
        const uint32_t row_bytes = kind == 3 ? load_u32(rdram(), kPanel + panel::kRowBytes) : fonts::kKind[kind].image_row_bytes;
        Image img(static_cast<int32_t>(2 * row_bytes), fonts::kKind[kind].height);
        const uint32_t image = load_u32(rdram(), kPanel + panel::kSprite + sprite::kImage);
        for (int32_t r = 0; r < img.rows; r++) {
            for (int32_t c = 0; c < img.columns; c++) img.at(r, c) = zrv::test::nibble(rdram(), image + static_cast<uint32_t>(r) * row_bytes, c);
        }
        return img;
    }
    Image blank(int32_t kind) {
        const uint32_t row_bytes = kind == 3 ? fonts::kKind[3].image_row_bytes : fonts::kKind[kind].image_row_bytes;
        return Image(static_cast<int32_t>(2 * row_bytes), fonts::kKind[kind].height);
    }
};

}  // namespace

TEST(TextPanel, LettersOfEitherCaseRenderTheSameGlyphsInEveryKind) {
    Panels p;
    for (int32_t kind : {0, 1, 2, 4, 5}) {
        Image expected = p.blank(kind);
        int32_t width = 0;
        if (kind == 4) {  // no gap, two columns back: B's first column ORed into A's sixth, its second replaces A's last
            expected.glyph(0, 0).glyph(1, 5, true);
            width = 13;
        } else if (kind == 5) {  // gap of one, two columns back: B's first column ORed into A's last
            expected.glyph(0, 0).fill(7, 1).glyph(1, 6, true).fill(14, 1);
            width = 15;
        } else {
            expected.glyph(0, 0).fill(7, 1).glyph(1, 8).fill(16, 1);
            width = 17;
        }
        if (kind == 2) {
            expected.fill(17, 12).fill(29, 16, 0).fill(45, 12);
            width += 40;
        }
        for (const char* text : {"AB", "ab"}) {
            p.create(kind, text);
            EXPECT_EQ(p.rendered(kind).t, expected.t) << "kind " << kind << " " << text;
            EXPECT_EQ(p.width(), width) << "kind " << kind;
            EXPECT_EQ(load_u32(p.rdram(), kPanel + panel::kCount), 2u);
        }
    }
    EXPECT_EQ(load_u32(p.rdram(), kPanel + panel::kSprite + sprite::kFormat), static_cast<uint32_t>(sprite::kIa4));
    EXPECT_EQ(load_u32(p.rdram(), kPanel + panel::kSprite + sprite::kWidth), 208u);

    // Kind 3 has its own table without case folding ("ABab"): a and b are glyphs 2 and 3.
    p.create(3, "AB");
    Image k3 = p.blank(3);
    k3.glyph(0, 0).fill(7, 1).glyph(1, 6).fill(14, 1);
    EXPECT_EQ(p.rendered(3).t, k3.t);
    zrv::test::fill_guarded(p.rdram(), Panels::pool_buffer(3), Panels::pool_bytes(3));
    p.create(3, "ab");
    Image k3b = p.blank(3);
    k3b.glyph(2, 0).fill(2, 1).glyph(3, 1).fill(4, 1);
    EXPECT_EQ(p.rendered(3).t, k3b.t);
    EXPECT_EQ(p.width(), 5);
    p.create(6, "ab");
    EXPECT_EQ(load_u32(p.rdram(), kPanel + panel::kRowBytes), 72u);
    EXPECT_EQ(load_u32(p.rdram(), kPanel + panel::kSprite + sprite::kImage), zrv::test::kWidePoolBuffer);
    EXPECT_EQ(load_u32(p.rdram(), kPanel + panel::kSprite + sprite::kWidth), 144u);
}

TEST(TextPanel, ProportionalAndFixedCellLayouts) {
    Panels p;
    p.create(0, "A,B");  // no gap before the comma (glyph 26, 2 wide)
    Image comma = p.blank(0);
    comma.glyph(0, 0).glyph(26, 7).fill(9, 1).glyph(1, 10).fill(18, 1);
    EXPECT_EQ(p.rendered(0).t, comma.t);
    EXPECT_EQ(p.width(), 19);

    p.create(1, "AB", 12);  // 7 wide: 3 before, 2 after; 8 wide: 2 and 2
    Image cells = p.blank(1);
    cells.fill(0, 3).glyph(0, 3).fill(10, 2).fill(12, 2).glyph(1, 14).fill(22, 2);
    EXPECT_EQ(p.rendered(1).t, cells.t);
    EXPECT_EQ(p.width(), 24);

    p.create(0, "A?B ");  // '?' is symbol 5: glyph 31; a space is a 4-column blank
    EXPECT_EQ(p.width(), 8 + (glyph_width(31) + 1) + 9 + 4);
}

TEST(TextPanel, ATextWiderThanItsImageStopsAtTheRowEnd) {
    Panels p;
    p.create(0, std::string(30, 'B').c_str());  // 30 x 9 columns against 160
    EXPECT_EQ(p.width(), 270);
    EXPECT_TRUE(p.guard_intact(Panels::pool_buffer(0), Panels::pool_bytes(0)));
    Image expected = p.blank(0);
    for (int32_t i = 0; i < 17; i++) expected.glyph(1, 9 * i).fill(9 * i + 8, 1);
    for (int32_t r = 0; r < expected.rows; r++) {
        for (int32_t j = 0; j < 7; j++) expected.at(r, 153 + j) = glyph_texel(1, r, j);  // the 18th B, cut at column 159
    }
    const Image got = p.rendered(0);
    for (int32_t r = 0; r < got.rows; r++) {
        for (int32_t c = 0; c < 160; c++) ASSERT_EQ(got.t[static_cast<size_t>(r * 160 + c)], expected.at(r, c)) << r << "," << c;
    }
}

TEST(TextPanel, HeightsAndPlacedDraws) {
    Panels p;
    p.create(4, "AB");
    EXPECT_EQ(load_u32(p.rdram(), kPanel + panel::kHeight), 10u);
    EXPECT_EQ(p.call(panel_get_height, {kPanel}), 16u);

    p.create(0, std::string(25, ' ').c_str());  // 25 blanks of 4 columns
    ASSERT_EQ(p.call(panel_get_width, {kPanel}), 100u);
    EXPECT_EQ(p.call(get_record_word4, {kPanel}), 25u);
    p.call(panel_draw_centered, {kPanel, 50, 0});
    p.call(panel_draw_centered, {kPanel, 50, 200});
    p.call(panel_draw_right, {kPanel, 300, 50});
    const auto blocks = p.run_blocks();
    ASSERT_EQ(blocks.size(), 9u);
    const uint32_t xs[3] = {110, 150, 200};
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t x = xs[i];
        EXPECT_EQ(load_u32(p.rdram(), blocks[3 * i + 2] + 4), (x * 4) << 12 | 200) << i;
    }
}

TEST(TextPanel, AShadowDrawsABlackCopyFirstAndKeepsTheColour) {
    Panels p;
    p.create(0, "AB");
    p.call(panel_set_color, {kPanel, 1, 2, 3});
    p.call(panel_set_shadow, {kPanel, 1});
    p.call(panel_draw, {kPanel, 20, 30});
    const auto blocks = p.run_blocks();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(load_u32(p.rdram(), blocks[0] + 28), 0u);           // black
    EXPECT_EQ(load_u32(p.rdram(), blocks[3] + 28), 0x01020300u);  // the panel's colour again
    EXPECT_EQ(load_u32(p.rdram(), blocks[2] + 4), (21u * 4) << 12 | 31 * 4);
    EXPECT_EQ(load_u8(p.rdram(), kPanel + panel::kSprite + sprite::kColor + 2), 3);
}

// A slot beyond its pool (or beyond the room of the pool's table) is reported and refused: the panel
// keeps what it had and no buffer is written.
TEST(TextPanel, ASlotOutsideItsPoolIsRefused) {
    Panels p;
    struct Case {
        int32_t kind;  // 6: kind 3's wide pool
        int32_t pool_size;
        uint32_t slot;
    };
    const Case cases[] = {
        {0, 1, 1}, {1, 1, 5}, {3, 1, 0xFFFFFFFFu}, {4, 1, 0x80000000u}, {5, 1, 1}, {6, 1, 2},
        {1, 25, 20},  // a pool size past the table's twenty entries
        {4, 60, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const uint32_t size_word = c.kind == 6 ? fonts::kKind3WidePoolSize : fonts::kKind[c.kind].pool_size_word;
        const uint32_t table = c.kind == 6 ? fonts::kKind3WidePoolTable : fonts::kKind[c.kind].pool_table;
        recomp::store_u32(p.rdram(), size_word, static_cast<uint32_t>(c.pool_size));
        if (c.slot < 64) recomp::store_u32(p.rdram(), table + 4 * c.slot, 0x80790000u);  // what a table may hold there
        for (uint32_t i = 0; i < panel::kBytes; i += 4) recomp::store_u32(p.rdram(), kPanel + i, 0x5A5A0000u + i);
        zrv::test::fill_guarded(p.rdram(), 0x80790000u, 0x400);
        zrv::test::poke_string(p.rdram(), kText, "AB");
        const std::vector<recomp::recomp_func_t*> creates = {panel_create_kind0, panel_create, nullptr, panel_create_kind3,
                                                              panel_create_kind4, panel_create_kind5, panel_create_kind3b};
        p.call(creates[static_cast<size_t>(c.kind)], {kPanel, c.slot, kText, 0});
        for (uint32_t i = 0; i < panel::kBytes; i += 4) EXPECT_EQ(load_u32(p.rdram(), kPanel + i), 0x5A5A0000u + i) << i;
        for (uint32_t i = 0; i < 0x400; i++) ASSERT_EQ(load_u8(p.rdram(), 0x80790000u + i), 0) << i;
        recomp::store_u32(p.rdram(), size_word, 1);
    }
    // Slot 0 of a pool of one is made as always.
    p.create(1, "AB");
    EXPECT_EQ(p.width(), 17);  // A, a gap, B, a gap
}
