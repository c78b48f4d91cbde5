#pragma once
// The race HUD as it lies in game memory: the HudTexture records, glyph cells and glyph tables, the
// 2D emitters' globals, the HUD's own globals and the float constants it reads. Everything marked
// game data comes with the cartridge image.
#include <cstdint>

#include "game/frontend/frontend_words.h"
#include "game/kernel/cheat_codes.h"
#include "game/render/player_camera.h"

namespace zrv::game {

// HudTexture (104 bytes): one HUD picture, its compressed source, size and state blocks.
namespace hud_texture {
constexpr uint32_t kImageStart = 0x00;  // u32 cartridge address of the compressed image
constexpr uint32_t kImageEnd = 0x04;    // u32 cartridge address where it ends
constexpr uint32_t kPixelSize = 0x08;   // s32: 0 = 4-bit, 1 = 8-bit, other = 16-bit texels
constexpr uint32_t kWidth = 0x0C;       // s32 texels
constexpr uint32_t kHeight = 0x10;      // s32 texels
constexpr uint32_t kBlocks = 0x14;      // three u32 state-block addresses
constexpr uint32_t kSetupBlock = 0x14;
constexpr uint32_t kImageBlock = 0x18;  // its word +4 holds the image address
constexpr uint32_t kColourBlock = 0x1C;
constexpr uint32_t kImage = 0x20;       // u32 image buffer in game memory
constexpr uint32_t kImageBlockAddressWord = 4;

constexpr uint32_t kTable = 0x80080030;  // hud_textures: fourteen records
constexpr uint32_t kBytes = 104;
constexpr uint32_t kCount = 14;
constexpr uint32_t at(uint32_t n) { return kTable + n * kBytes; }

// Roles of the records by index.
constexpr uint32_t kWrongWay = 0;
constexpr uint32_t kCompactDialSmall = 1;  // compact dial face, style negative
constexpr uint32_t kCompactDialLarge = 2;  // compact dial face, style 0
constexpr uint32_t kLargeDialFace = 3;
constexpr uint32_t kPanelSheet = 4;
constexpr uint32_t kPanelSheetCompact = 5;
constexpr uint32_t kTrackMap = 6;
constexpr uint32_t kLargeDigits = 7;  // cells 15 x 20
constexpr uint32_t kSmallDigits = 8;  // cells 9 x 13
constexpr uint32_t kLargeDialPartA = 9;
constexpr uint32_t kLargeDialPartB = 10;
constexpr uint32_t kCompactDialPartA = 11;
constexpr uint32_t kCompactDialPartB = 12;
constexpr uint32_t kNeedle = 13;

constexpr uint32_t kCountdownRecord = 0x80092D10;  // the start countdown's own record
constexpr uint32_t kMapImage = 0x80090120;         // hud_map_image, 2,048 bytes
}  // namespace hud_texture

// HudGlyph (16 bytes, game data): a cell of a glyph sheet.
namespace hud_glyph {
constexpr uint32_t kS = 0x0;
constexpr uint32_t kT = 0x4;
constexpr uint32_t kWidth = 0x8;
constexpr uint32_t kHeight = 0xC;
constexpr uint32_t kBytes = 16;
// Entries of a glyph string: 0 ends it, 1 is a two-unit space, anything else a HudGlyph address.
constexpr uint32_t kEnd = 0;
constexpr uint32_t kSpace = 1;
}  // namespace hud_glyph

// HudGlyphTable (880 bytes, game data): the panel's cells and strings.
namespace hud_glyph_table {
constexpr uint32_t kNormal = 0x800809B4;   // hud_glyph_table
constexpr uint32_t kCompact = 0x80080644;  // hud_glyph_table_compact
constexpr uint32_t kLapTitleCell = 0x040;
constexpr uint32_t kDigitCells = 0x070;  // ten cells, 16 bytes apart
constexpr uint32_t kPositionBoxCell = 0x110;
constexpr uint32_t kLapSeparatorCell = 0x150;
constexpr uint32_t kTimeCell = 0x160;
constexpr uint32_t kMode1RightTitle = 0x1A0;
constexpr uint32_t kLeftTitle = 0x1B0;
constexpr uint32_t kRightTitle = 0x1C0;
constexpr uint32_t kRightLowerTitle = 0x1D0;
constexpr uint32_t kLapCounterTitle = 0x1E0;
constexpr uint32_t kLapListTitle = 0x1F0;
constexpr uint32_t kOrdinals = 0x2A0;  // 16-byte strings, one per race position
constexpr uint32_t kOrdinalBytes = 16;
constexpr uint32_t kTimeSeparatorA = 0x330;
constexpr uint32_t kTimeSeparatorB = 0x340;
constexpr uint32_t kMarker = 0x350;
constexpr uint32_t kMarkerLayer = 0x360;
}  // namespace hud_glyph_table

// HudVertex (16 bytes): x, y in quarter HUD units, then s, t.
namespace hud_vertex {
constexpr uint32_t kX = 0x0;
constexpr uint32_t kY = 0x4;
constexpr uint32_t kS = 0x8;
constexpr uint32_t kT = 0xC;
constexpr uint32_t kBytes = 16;
}  // namespace hud_vertex

namespace hud_words {
// The emitters' globals.
constexpr uint32_t kCoordShiftX = 0x8007FE80;  // s32 0 or 1: a HUD unit is 2^shift pixels
constexpr uint32_t kCoordShiftY = 0x8007FE84;
constexpr uint32_t kSpriteCache = 0x8007FE88;  // main-list position after the last rectangle
constexpr uint32_t kSpriteCacheBlocks = 0x8007FE8C;  // three u32: the state blocks last emitted
constexpr uint32_t kSpriteSetupBlock = 0x8007FE98;
constexpr uint32_t kEndBlock = 0x8007FEB0;
// Colour blocks used as a texture's third state block.
constexpr uint32_t kColourDefault = 0x8007FF40;
constexpr uint32_t kColourNearTarget = 0x8007FF60;
constexpr uint32_t kColourOverTarget = 0x8007FF80;
constexpr uint32_t kColourMarkers = 0x8007FFA0;
constexpr uint32_t kColourView0Car = 0x8007FFB0;
constexpr uint32_t kColourView2Car = 0x8007FFC0;

// Time readout (game data).
constexpr uint32_t kTimeDigitCells = 0x800805A0;    // ten {s, t}
constexpr uint32_t kTimeDigitX = 0x80080D24;        // seven s32
constexpr uint32_t kTimeDigitXCompact = 0x80080D40;  // seven s32
constexpr uint32_t kPositionCells = 0x800805F8;     // per race position {s, t}
constexpr uint32_t kMapTransform = 0x80090920;      // f32 x offset, y offset, x scale, y scale

// The HUD's own globals.
constexpr uint32_t kCompactMode = 0x80080640;        // s32
constexpr uint32_t kNeedleVertices = 0x80080D5C;     // three HudVertex A, B, C
constexpr uint32_t kTargetBlinkCounter = 0x80080D8C;  // s32

// Float constants.
constexpr uint32_t kLargestTime = 0x8009B150;
constexpr uint32_t kTimeReplacement = 0x8009B154;
constexpr uint32_t kDecimalFactor = 0x8009B158;
constexpr uint32_t kBase6Factor = 0x8009B15C;
constexpr uint32_t kKmSpeedFactor = 0x8009B160;
constexpr uint32_t kKmSecondFactor = 0x8009B164;
constexpr uint32_t kMileSpeedFactor = 0x8009B168;
constexpr uint32_t kDialBase = 0x8009B16C;    // K1
constexpr uint32_t kEngineScale = 0x8009B170;  // K3
constexpr uint32_t kDialSlope = 0x8009B174;   // K2
constexpr uint32_t kNeedleFallStep = 0x8009B178;
constexpr uint32_t kNeedleRiseStep = 0x8009B17C;
constexpr uint32_t kKmTargetFactor = 0x8009B180;
constexpr uint32_t kUpperRatio = 0x8009B184;
constexpr uint32_t kLowerRatio = 0x8009B188;
constexpr uint32_t kCompactNeedleOffset = 0x8009B18C;

// Words of other modules that the HUD reads.
constexpr uint32_t kUnitsByte = 0x80099980;  // game_options + 0x10: 75 ("K") for kilometres
constexpr uint8_t kKilometreUnits = 75;
constexpr uint32_t kGameMode = camera_programs::kGameMode;  // current_race_setup + 0x84
constexpr uint32_t kSetupTimeA = race_setup::kCurrent + race_setup::kBaseTime;  // f32
constexpr uint32_t kSetupTimeB = race_setup::kCurrent + race_setup::kRecordTime;  // f32
constexpr uint32_t kRaceFrameCounter = race_globals::kFrameCounter;
constexpr uint32_t kRacePaused = frontend_words::kRacePaused;
constexpr uint32_t kRaceLoopState = cheat::kRaceLoopState;
}  // namespace hud_words

}  // namespace zrv::game
