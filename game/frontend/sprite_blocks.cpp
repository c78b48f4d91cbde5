// The state and texture-load blocks of a sprite, word for word as the microcode reads them. Tile
// shifts of 15 double the texture coordinates and both axes mirror, so the rectangles step by half a
// texel and a T start of 64 - h/2 reads the bottom-up rows upright.
#include "game/frontend/sprite_blocks.h"

#include "game/frontend/frontend_words.h"
#include "game/frontend/sprite.h"
#include "game/module_lists.h"
#include "game/render/state_block_writer.h"
#include "shell/debug_print.h"

namespace zrv::game {

using recomp::load_u32;
using recomp::load_u8;

namespace {

// Writes the short command lists that draw a sprite: a state block with the render modes and
// render tile for a texel format, and a load block that copies a window of the image into texture
// memory. sprite_blocks::state and sprite_blocks::load build them; the sprite_dl_ functions hand
// over the game's arguments and return the block's address. Texels go to the start of texture
// memory, so the width given to state and the row width given to load must yield the same line
// length.
constexpr uint32_t kUnknownFormatText = 0x800A1918;  // game text: no load for this texel format

constexpr uint32_t kTileSync = 0xE8000000;
constexpr uint32_t kLoadSync = 0xE6000000;
constexpr uint32_t kCycleOne = 0xE3000A01;
constexpr uint32_t kPointSample = 0xE3001201;
constexpr uint32_t kTextureLut = 0xE3001001;
constexpr uint32_t kLutRgba16 = 0x00008000;
constexpr uint32_t kNoPerspective = 0xE3000C00;
constexpr uint32_t kNoLod = 0xE3000F00;
constexpr uint32_t kAlphaCompare = 0xE2001E01;
constexpr uint32_t kRenderMode = 0xE200001C;
constexpr uint32_t kPrimColor = 0xFA000000;
constexpr uint32_t kEnvColor = 0xFB000000;
constexpr uint32_t kCallList = 0xDE000000;
constexpr uint32_t kCalledList = 0x00000E00;
constexpr uint32_t kTextureImage16 = 0xFD100000;
constexpr uint32_t kLoadTile = 0xF4000000;
constexpr uint32_t kLoadPalette = 0xF0000000;
constexpr uint32_t kTileSize = 0xF2000000;

constexpr uint32_t kModeTranslucent = 0x00504240;
constexpr uint32_t kModeKeepCoverage = 0x00504340;
constexpr uint32_t kModeOpaque = 0x0F0A4000;

// Set-tile first words of render tile 0, by texel format.
constexpr uint32_t kSetTileRgba16 = 0xF5100000;
constexpr uint32_t kSetTileI4 = 0xF5800000;
constexpr uint32_t kSetTileIa4 = 0xF5600000;
constexpr uint32_t kSetTileCi4 = 0xF5400000;
constexpr uint32_t kSetTileCi8 = 0xF5480000;

// Leaves the alpha byte at 0: the colour 143, 178, 204 gives 0x8FB2CC00.
uint32_t sprite_color_word(const uint8_t* rdram, uint32_t s) {
    return (uint32_t{load_u8(rdram, s + sprite::kColor)} << 24) + (uint32_t{load_u8(rdram, s + sprite::kColor + 1)} << 16) +
           (uint32_t{load_u8(rdram, s + sprite::kColor + 2)} << 8);
}

// `line` is the row length in 64-bit words. `mask` lands in bits 4 to 7, which the constant leaves
// at zero, so it must fit in four bits; a mask of 6 folds the texture every 64 texels across.
void set_tile(StateBlockWriter& b, uint32_t first, uint32_t line, uint32_t mask) {
    b.word(first | (line & 0x1FF) << 9, (mask << 4) | 0x0005BD0F);
}
// Each size goes in at sixteen times its value: 64 by 32 gives 0x400 and 0x200, so the second word
// is 0x00400200. The 0xFF0 mask keeps the low eight bits of a size, so 256 would come out as 0.
void tile_size(StateBlockWriter& b, int32_t w, int32_t h) {
    b.word(kTileSize, ((static_cast<uint32_t>(w) << 4) & 0xFF0) << 12 | ((static_cast<uint32_t>(h) << 4) & 0xFF0));
}
void end(StateBlockWriter& b) { b.word(sprite_blocks::kEnd, 0); }

// The end of the blocks of the formats without a palette: point sampling, no lookup table, no
// perspective, then render tile 0.
void direct_color_tile(StateBlockWriter& b, uint32_t set_tile_word, uint32_t line, uint32_t m, int32_t w, int32_t h) {
    b.word(kPointSample, 0);
    // Modes outlast the block that set them. A colour-index sprite drawn earlier leaves the lookup
    // table on, and these texels would then be taken for palette indexes.
    b.word(kTextureLut, 0);
    b.word(kNoPerspective, 0);
    b.word(kTileSync, 0);
    set_tile(b, set_tile_word, line, m);
    tile_size(b, w, h);
    end(b);
}

uint32_t rgba16_block(uint8_t* rdram, CpuContext* ctx, int32_t w, int32_t h, uint32_t m) {
    StateBlockWriter b(rdram, ctx, 16);
    b.word(sprite_blocks::kPipeSync, 0);
    b.word(kCycleOne, 0);
    b.word(0xFCFFFFFF, 0xFFFCF279);  // texel colour and alpha
    b.word(kAlphaCompare, 0);
    b.word(kRenderMode, kModeTranslucent);
    b.word(kCallList, kCalledList);
    // Four 16-bit texels fill a 64-bit word, so a width of 64 gives a line of 16. The shift drops
    // a remainder, so the width should be a multiple of four.
    direct_color_tile(b, kSetTileRgba16, static_cast<uint32_t>(w) >> 2, m, w, h);
    return b.block();
}

// Text and rules over a paused race keep the coverage the race wrote.
uint32_t i4_block(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t w, int32_t h, uint32_t m) {
    // Either word being non-zero selects kModeTranslucent; kModeKeepCoverage needs both at zero.
    // They are read while the block is built, so the block keeps the mode of that moment.
    const bool in_menu = load_u32(rdram, frontend_words::kRacePaused) != 0 || load_u32(rdram, frontend_words::kRaceMenuState) != 0;
    StateBlockWriter b(rdram, ctx, 16);
    b.word(sprite_blocks::kPipeSync, 0);
    b.word(kCycleOne, 0);
    b.word(0xFCFFFFFF, 0xFFFDF2F9);  // primitive colour, texel alpha
    // The texels supply just the alpha, so these three bytes colour the whole shape. The zero
    // alpha in the word has no effect, as the combiner takes alpha from the texel.
    b.word(kPrimColor, sprite_color_word(rdram, s));
    b.word(kRenderMode, in_menu ? kModeTranslucent : kModeKeepCoverage);
    b.word(kCallList, kCalledList);
    direct_color_tile(b, kSetTileI4, static_cast<uint32_t>(w) >> 4, m, w, h);
    return b.block();
}

uint32_t ia4_block(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t w, int32_t h, uint32_t m) {
    StateBlockWriter b(rdram, ctx, 16);
    b.word(sprite_blocks::kPipeSync, 0);
    b.word(kCycleOne, 0);
    b.word(0xFC30FE61, 0x55FEF379);  // (prim - env) * texel + env, texel alpha
    b.word(kPrimColor, sprite_color_word(rdram, s));
    // With the environment colour at 0 the formula shrinks to colour times texel: a red of 200
    // under a half-bright texel gives about 100. It is written here because an earlier draw may
    // have left another value.
    b.word(kEnvColor, 0);
    b.word(kRenderMode, kModeTranslucent);
    b.word(kCallList, kCalledList);
    direct_color_tile(b, kSetTileIa4, static_cast<uint32_t>(w) >> 4, m, w, h);
    return b.block();
}

// In tint mode the texel colour is scaled by the blue byte (as primitive alpha) and the red byte is
// added as a grey level: the picture fades work on those two.
uint32_t ci_block(uint8_t* rdram, CpuContext* ctx, uint32_t s, bool ci8, int32_t w, int32_t h, uint32_t m) {
    StateBlockWriter b(rdram, ctx, 24);
    b.word(kTextureImage16, load_u32(rdram, s + sprite::kPalette));
    b.word(kTileSync, 0);
    // The palette takes the upper half of texture memory, which leaves 2048 bytes for the indexes:
    // 64 by 32 texels of CI8 fill that exactly.
    b.word(0xF5000100, 0x07000000);  // tile 7 at texture-memory word 0x100
    b.word(kLoadSync, 0);
    // The entry count goes in less one, from bit 14 up: 256 entries give 255 and 0x3FC000, 16
    // entries give 15 and 0x3C000.
    b.word(kLoadPalette, ci8 ? 0x073FC000 : 0x0703C000);
    b.word(sprite_blocks::kPipeSync, 0);
    b.word(sprite_blocks::kPipeSync, 0);
    b.word(kCycleOne, 0);
    // Without tint the colour bytes of the sprite are not read and the palette colour is drawn as
    // it is.
    if (load_u8(rdram, s + sprite::kTint) == 0) {
        b.word(0xFCFFFFFF, 0xFFFCF279);
    } else {
        b.word(0xFC157E2A, 0xFFFDFCFE);
        const uint32_t c0 = load_u8(rdram, s + sprite::kColor);
        // Red 32 and blue 128 give 0x20202080, which turns a texel of 200 into about 132. The
        // green byte is not used in this mode.
        b.word(kPrimColor, (c0 << 24) + (c0 << 16) + (c0 << 8) + load_u8(rdram, s + sprite::kColor + 2));
    }
    b.word(kRenderMode, kModeOpaque);
    b.word(kCallList, kCalledList);
    b.word(kPointSample, 0);
    b.word(kTextureLut, kLutRgba16);
    b.word(kNoLod, 0);
    b.word(kNoPerspective, 0);
    b.word(kTileSync, 0);
    // Eight 8-bit or sixteen 4-bit indexes fill a 64-bit word, so a width of 64 gives a line of 8
    // for CI8 and 4 for CI4.
    set_tile(b, ci8 ? kSetTileCi8 : kSetTileCi4, static_cast<uint32_t>(w) >> (ci8 ? 3 : 4), m);
    tile_size(b, w, h);
    end(b);
    return b.block();
}

}  // namespace

// The format comes from the caller, not from the sprite's record. The mask is cut to four bits so
// that it cannot spill into the neighbouring fields of the tile word. An unknown format writes no
// block and returns 0, which must not be run as a list.
uint32_t sprite_blocks::state(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t format, int32_t w, int32_t h, uint32_t mask) {
    const uint32_t m = mask & 0xF;
    switch (format) {
        case sprite::kRgba16: return rgba16_block(rdram, ctx, w, h, m);
        case sprite::kI4: return i4_block(rdram, ctx, s, w, h, m);
        case sprite::kIa4: return ia4_block(rdram, ctx, s, w, h, m);
        case sprite::kCi4: return ci_block(rdram, ctx, s, false, w, h, m);
        case sprite::kCi8: return ci_block(rdram, ctx, s, true, w, h, m);
        default: return 0;
    }
}

// The image is loaded as 16-bit texels, so widths and the first column are counted in 16-bit units.
uint32_t sprite_blocks::load(uint8_t* rdram, CpuContext* ctx, uint32_t s, int32_t lw, int32_t rows, int32_t col, int32_t row0) {
    const int32_t format = static_cast<int32_t>(load_u32(rdram, s + sprite::kFormat));
    const int32_t width = static_cast<int32_t>(load_u32(rdram, s + sprite::kWidth));
    const int32_t height = static_cast<int32_t>(load_u32(rdram, s + sprite::kHeight));
    // `line` counts 64-bit words per loaded row; `iw` and `col16` are the image width and first
    // column in 16-bit units. For CI8 a width of 304 gives an iw of 152, and column 64 becomes 32.
    int32_t line = 0, iw = 0, col16 = 0;
    switch (format) {
        case sprite::kI4:
        case sprite::kIa4:
        case sprite::kCi4: line = lw >> 4, iw = width >> 2, col16 = col >> 2; break;
        case sprite::kCi8: line = lw >> 3, iw = width >> 1, col16 = col >> 1; break;
        case sprite::kRgba16: line = lw >> 2, iw = width, col16 = col; break;
        default:
            // An unknown format is reported, not refused: the three values stay 0 and the block is
            // still built and returned, unlike in sprite_blocks::state.
            set_arg(rdram, ctx, 0, kUnknownFormatText);
            set_arg(rdram, ctx, 1, static_cast<uint32_t>(format));
            shell::debug_print(rdram, ctx);
            break;
    }
    // Rows are stored bottom first, so a window given from the top is counted back from the
    // height. With a height of 60, 6 rows and a row0 of 12, top is 42 and stored rows 42 to 47 are
    // loaded.
    const uint32_t top = static_cast<uint32_t>(height - (rows + row0));
    const uint32_t c = static_cast<uint32_t>(col16);
    StateBlockWriter b(rdram, ctx, 14);
    b.word(kTextureImage16 | (static_cast<uint32_t>(iw - 1) & 0xFFF), load_u32(rdram, s + sprite::kImage));
    b.word(kTileSync, 0);
    b.word(0xF5100000 | (static_cast<uint32_t>(line) & 0x1FF) << 9, 0x0709BE7F);  // tile 7
    b.word(kLoadSync, 0);
    // Corners are in quarter texels and the last row is included: for top 42 and 6 rows the lower
    // edge is 48 * 4 - 4 = 188, which is row 47.
    b.word(kLoadTile | (c & 0x3FF) << 14 | (top & 0x3FF) << 2,
           0x07000000 | (((c + static_cast<uint32_t>(lw)) * 4 - 4) & 0xFFF) << 12 |
               (((static_cast<uint32_t>(rows) + top) * 4 - 4) & 0xFFC));
    end(b);
    return b.block();
}

// The values are read before load runs, since load overwrites arguments 0 and 1 when it reports an
// unknown format. The fifth one, row0, lies on the stack at +16.
void sprite_dl_load_texture(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, sprite_blocks::load(rdram, ctx, arg_word(rdram, ctx, 0), arg_s32(rdram, ctx, 1), arg_s32(rdram, ctx, 2),
                                                      arg_s32(rdram, ctx, 3), arg_s32(rdram, ctx, 4)));
}

namespace {
// The entry point fixes the format, whatever the sprite's record says. The address is returned
// sign-extended, as the 64-bit registers hold 32-bit addresses; an unknown format would return 0.
void setup(uint8_t* rdram, CpuContext* ctx, int32_t format) {
    return_u32_sign_extended(ctx, sprite_blocks::state(rdram, ctx, arg_word(rdram, ctx, 0), format, arg_s32(rdram, ctx, 1),
                                                       arg_s32(rdram, ctx, 2), arg_word(rdram, ctx, 3)));
}
}  // namespace

void sprite_dl_setup_rgba16(uint8_t* rdram, CpuContext* ctx) { setup(rdram, ctx, sprite::kRgba16); }
void sprite_dl_setup_ci4(uint8_t* rdram, CpuContext* ctx) { setup(rdram, ctx, sprite::kCi4); }
void sprite_dl_setup_ci8(uint8_t* rdram, CpuContext* ctx) { setup(rdram, ctx, sprite::kCi8); }
void sprite_dl_setup_i4(uint8_t* rdram, CpuContext* ctx) { setup(rdram, ctx, sprite::kI4); }
void sprite_dl_setup_ia4(uint8_t* rdram, CpuContext* ctx) { setup(rdram, ctx, sprite::kIa4); }

namespace {
// Five of the six rows differ just in the format they pass to setup; the first is the texture
// load.
const GameFunction kSpriteBlockFunctions[] = {
    {0x8006E18C, sprite_dl_load_texture},
    {0x8006E39C, sprite_dl_setup_rgba16},
    {0x8006E4E4, sprite_dl_setup_ci4},
    {0x8006E740, sprite_dl_setup_ci8},
    {0x8006E99C, sprite_dl_setup_i4},
    {0x8006EB8C, sprite_dl_setup_ia4},
};
}  // namespace

FunctionList sprite_block_functions() { return kSpriteBlockFunctions; }

}  // namespace zrv::game
