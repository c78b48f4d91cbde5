#pragma once
// The block builders behind the sprite draws, with their arguments as host values. Each returns the
// game address of its block; the caller adds the main-list entry that runs it.
#include "game/abi.h"

namespace zrv::game::sprite_blocks {

// State block of a texel format (0-4), or 0 and no block for any other format.
uint32_t state(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t format, int32_t w, int32_t h, uint32_t mask);
// Texture load of `rows` picture rows from `row0` (counted from the top), columns from `col`.
uint32_t load(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t lw, int32_t rows, int32_t col, int32_t row0);

// Words of the rectangle blocks.
constexpr uint32_t kTexRect = 0xE4000000;
constexpr uint32_t kTexRectFlip = 0xE5000000;
constexpr uint32_t kRectCoords = 0xE1000000;
constexpr uint32_t kRectSlopes = 0xF1000000;
constexpr uint32_t kSlopesHalfStep = 0x02000200;  // 0.5 texel per pixel both ways (tile shifts of 15)
constexpr uint32_t kSlopesRowsDoubled = 0x02000100;
constexpr uint32_t kPipeSync = 0xE7000000;
constexpr uint32_t kEnd = 0xDF000000;

// The rectangle's first-half word: S and T in s10.5, 16 bits each.
constexpr uint32_t st_word(int32_t s, int32_t t) {
    return (static_cast<uint32_t>(s) << 16) + (static_cast<uint32_t>(t) & 0xFFFFu);
}

}  // namespace zrv::game::sprite_blocks
