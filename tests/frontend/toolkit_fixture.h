#pragma once
// Game memory for the 2D toolkit: a block area and a main list for the draws, and six synthetic
// fonts (sheets, glyph tables, character tables, one pool buffer per kind) for the text panels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/frontend/text_panel.h"
#include "game/kernel/frame_allocators.h"
#include "game/render/display_list_words.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

// Where the tests keep the texts they draw.
constexpr uint32_t kText = 0x80210000u;

constexpr uint32_t kMainList = 0x80300000u;
constexpr uint32_t kBlockTop = 0x80340000u;
constexpr uint8_t kSheetBackground = 3;
constexpr uint32_t kSheetBase = 0x80700000u;   // kind k's sheet at kSheetBase + k * 0x4000
constexpr uint32_t kPoolBase = 0x80780000u;    // kind k's pool buffer at kPoolBase + k * 0x1000
constexpr uint32_t kWidePoolBuffer = 0x80788000u;
constexpr uint32_t kPoolGuard = 0x200;         // bytes after each buffer that no panel may touch
constexpr uint8_t kGuardByte = 0xA5;

// Glyphs 0 and 1 (A and B) are 7 and 8 columns wide, the rest 2 or 3; every glyph texel differs from
// the background.
inline int32_t glyph_width(int32_t i) { return i == 0 ? 7 : i == 1 ? 8 : 2 + (i & 1); }
inline uint8_t glyph_texel(int32_t i, int32_t row, int32_t col) { return static_cast<uint8_t>(4 + (i * 3 + col + row * 5) % 11); }
constexpr int32_t kFirstGlyphColumn = 2;  // columns 0-1 of a sheet are background, read as its first byte
inline int32_t glyph_start(int32_t i) {
    int32_t s = kFirstGlyphColumn;
    for (int32_t k = 0; k < i; k++) s += glyph_width(k);
    return s;
}

inline uint8_t nibble(const uint8_t* rdram, uint32_t row_addr, int32_t col) {
    const uint8_t b = recomp::load_u8(rdram, row_addr + static_cast<uint32_t>(col >> 1));
    return (col & 1) ? b & 0xF : b >> 4;
}
inline void set_nibble(uint8_t* rdram, uint32_t row_addr, int32_t col, uint8_t v) {
    const uint32_t at = row_addr + static_cast<uint32_t>(col >> 1);
    const uint8_t b = recomp::load_u8(rdram, at);
    recomp::store_u8(rdram, at, (col & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4)));
}

inline uint32_t test_pool_buffer(int32_t kind) { return kPoolBase + static_cast<uint32_t>(kind) * 0x1000; }
inline uint32_t test_pool_bytes(int32_t kind) {
    const auto& f = game::fonts::kKind[kind];
    return f.image_row_bytes * static_cast<uint32_t>(f.height);
}
inline void fill_guarded(uint8_t* rdram, uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i++) recomp::store_u8(rdram, at + i, 0);
    for (uint32_t i = 0; i < kPoolGuard; i++) recomp::store_u8(rdram, at + bytes + i, kGuardByte);
}
inline bool test_guard_intact(const uint8_t* rdram, uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < kPoolGuard; i++) {
        if (recomp::load_u8(rdram, at + bytes + i) != kGuardByte) return false;
    }
    return true;
}

// Six fonts whose sheets, glyph tables and pool buffers (slot 0 of each pool) lie at fixed test
// addresses; symbols ",-.'!?0123456789" and the kind-3 characters "ABab".
inline void install_test_fonts(uint8_t* rdram) {
    using namespace game;
    for (int32_t k = 0; k < fonts::kKinds; k++) {
        const FontKind& f = fonts::kKind[k];
        const uint32_t sheet = kSheetBase + static_cast<uint32_t>(k) * 0x4000;
        for (int32_t r = 0; r < f.height; r++) {
            const uint32_t row = sheet + static_cast<uint32_t>(r) * f.sheet_row_bytes;
            for (int32_t c = 0; c < static_cast<int32_t>(2 * f.sheet_row_bytes); c++) set_nibble(rdram, row, c, kSheetBackground);
            for (int32_t i = 0; i < f.glyph_count; i++) {
                for (int32_t j = 0; j < glyph_width(i); j++) set_nibble(rdram, row, glyph_start(i) + j, glyph_texel(i, r, j));
            }
        }
        EXPECT_LE(glyph_start(f.glyph_count), static_cast<int32_t>(2 * f.sheet_row_bytes));
        recomp::store_u32(rdram, f.sheet_word, sheet);
        for (int32_t i = 0; i <= f.glyph_count; i++) {
            recomp::store_u32(rdram, f.glyph_table + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(glyph_start(i)));
        }
        const uint32_t pool = test_pool_buffer(k);
        fill_guarded(rdram, pool, test_pool_bytes(k));
        if (k == 2) {
            recomp::store_u32(rdram, fonts::kKind2Buffer, pool);
        } else {
            recomp::store_u32(rdram, f.pool_table, pool);
            recomp::store_u32(rdram, f.pool_size_word, 1);
        }
    }
    fill_guarded(rdram, kWidePoolBuffer, fonts::kKind3WideRowBytes * 16);
    recomp::store_u32(rdram, fonts::kKind3WidePoolTable, kWidePoolBuffer);
    recomp::store_u32(rdram, fonts::kKind3WidePoolSize, 1);
    poke_string(rdram, fonts::kSymbolChars, ",-.'!?0123456789");
    poke_string(rdram, fonts::kKind3Chars, "ABab");
}

// A texture rectangle of the main list's blocks, in screen pixels.
struct DrawnRect {
    int32_t x0, y0, x1, y1;
};
// The texture rectangles that the blocks run from kMainList draw, in order.
inline std::vector<DrawnRect> drawn_rects(const uint8_t* rdram) {
    std::vector<DrawnRect> out;
    const uint32_t head = recomp::load_u32(rdram, game::display_list_words::kMainListHead);
    for (uint32_t entry = kMainList; entry < head; entry += 8) {
        const uint32_t block = 0x80000000u | recomp::load_u32(rdram, entry + 4);
        for (uint32_t at = block; recomp::load_u32(rdram, at) != 0xDF000000u; at += 8) {
            const uint32_t w0 = recomp::load_u32(rdram, at), w1 = recomp::load_u32(rdram, at + 4);
            if ((w0 >> 24) != 0xE4) continue;
            const auto field = [](uint32_t w, int shift) { return static_cast<int32_t>((w >> shift) & 0xFFF) / 4; };
            out.push_back({field(w1, 12), field(w1, 0), field(w0, 12), field(w0, 0)});
        }
    }
    return out;
}

struct ToolkitMemory {
    GameMemory mem;
    uint8_t* rdram() { return mem.rdram(); }

    ToolkitMemory() {
        recomp::store_u32(rdram(), game::display_list_words::kMainListHead, kMainList);
        recomp::store_u32(rdram(), game::frame_pool::kDlBlockTop, kBlockTop);
    }

    uint32_t call(recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args = {}) {
        Call c(rdram());
        for (uint32_t a : args) c.arg(a);
        return c.run(fn).v0();
    }

    // The blocks the main list runs, in order.
    std::vector<uint32_t> run_blocks() {
        std::vector<uint32_t> out;
        const uint32_t head = recomp::load_u32(rdram(), game::display_list_words::kMainListHead);
        for (uint32_t at = kMainList; at < head; at += 8) {
            EXPECT_EQ(recomp::load_u32(rdram(), at), 0x0E000000u);
            out.push_back(0x80000000u | recomp::load_u32(rdram(), at + 4));
        }
        return out;
    }
    std::vector<uint32_t> words(uint32_t block, size_t pairs) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 2 * pairs; i++) out.push_back(recomp::load_u32(rdram(), block + 4 * i));
        return out;
    }

    void install_fonts() { install_test_fonts(rdram()); }
    static uint32_t pool_buffer(int32_t kind) { return test_pool_buffer(kind); }
    static uint32_t pool_bytes(int32_t kind) { return test_pool_bytes(kind); }
    bool guard_intact(uint32_t at, uint32_t bytes) { return test_guard_intact(rdram(), at, bytes); }
};

}  // namespace zrv::test
