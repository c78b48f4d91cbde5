/*
 * Writes the game's globals, view records and texture records straight into emulated memory, calls
 * the HUD drawer, and decodes the display list it leaves. The constructor builds a complete frame,
 * so a test changes just the words it cares about before draw(). drawn() then replays the main
 * list's state-block calls to attach a texture and a colour to each rectangle, and the other
 * readers filter its result. Commands pile up from one draw to the next, so a test that reads more
 * than one frame calls new_frame() in between.
 */
#pragma once
// A race frame for draw_race_hud: the race loop running, a 320 x 240 video mode, view 0 following car
// 0 with a large dial, every HUD texture with blocks of its own, glyph tables whose cells and strings
// each carry an s coordinate that names them, and constants that keep the arithmetic plain (speed
// factors 1, a needle that rests at angle 0). What it drew is read back as texture rectangles with
// the texture and colour block they were drawn with.
#include <vector>

#include "game/kernel/game_state.h"
#include "game/kernel/video_mode_words.h"
#include "game/race/car_record.h"
#include "game/race/race_progress.h"
#include "game/render/race_hud.h"
#include "game/render/race_hud_frame.h"
#include "game/render/scene_drawers.h"
#include "game/render/view_records.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/hud_fixture.h"

namespace zrv::test {

// s coordinates that name what a rectangle shows.
constexpr int32_t kDigitCellS = 0x300;     // + digit: the panel's digit cells
// Lies above the ten digit cells and below the string range, so a test can pick out the whole lap
// counter with one range check from kDigitCellS to here.
constexpr int32_t kSeparatorCellS = 0x3F0;  // the lap counter's separator
constexpr int32_t kStringS = 0x400;        // + (table offset >> 4): the one glyph of a table string
constexpr int32_t kOrdinalS = 0x500;       // + race position
constexpr int32_t kTimeDigitS = 0x600;     // + digit: the time readout's digit cells
// Sixteen bytes of table share one s: offset 0x40 gives 0x404, and so does 0x4C. Strings to be
// told apart must therefore start in different 16-byte steps.
constexpr int32_t string_s(uint32_t offset) { return kStringS + static_cast<int32_t>(offset >> 4); }

struct HudDrawn {
    int32_t texture;  // index of the HUD texture, -1 when unknown
    HudRect rect;
    uint32_t colour;  // the third state block in force
};

struct HudView : HudLists {
    static constexpr uint32_t kCar = game::kCarRecords;
    static constexpr uint32_t kTextureBlocks = 0x80100000u;
    static constexpr uint32_t kGlyphPool = 0x80120000u;
    static constexpr uint32_t kTrackCell = 0x80130000u;
    uint32_t glyphs = 0;

    // Each texture owns 0x100 bytes with its blocks 0x20 apart, so texture 2, slot 2 is at
    // 0x80100240. drawn() undoes this arithmetic, and a change here must be made there too.
    static constexpr uint32_t block_of(uint32_t texture, uint32_t slot) { return kTextureBlocks + 0x100 * texture + 0x20 * slot; }
    uint32_t view(uint32_t k) const { return game::views::record(k); }
    void set(uint32_t addr, uint32_t v) { recomp::store_u32(rdram(), addr, v); }
    void set_s(uint32_t addr, int32_t v) { recomp::store_u32(rdram(), addr, static_cast<uint32_t>(v)); }
    void set_f(uint32_t addr, float v) { recomp::store_f32(rdram(), addr, v); }
    float f32(uint32_t addr) { return recomp::load_f32(rdram(), addr); }
    uint32_t word(uint32_t addr) { return recomp::load_u32(rdram(), addr); }

    HudView() {
        using namespace game;
        namespace hw = hud_words;
        namespace ht = hud_texture;
        namespace vmw = video_mode_words;
        set_game_float_mode();
        uint8_t* m = rdram();
        seed_sine_table(m);
        set(kGameStateFn, hw::kRaceLoopState);
        set_mode(320, 240, 320, 240);
        set(views::kCurrentView, view(0));
        set_s(views::kViewCount, 2);
        set_view(0, 0, 0, 320, 240);
        // kOwnFlip, set just below, makes this small view one that draw_race_hud leaves without a
        // HUD.
        set_view(1, 200, 16, 100, 60);
        set(view(1) + view::kOwnFlip, 1);
        set_view(2, 0, 0, 320, 240);
        set(view(0) + view::kFollowedCar, kCar);
        set(view(0) + view::kInCarFlag, 1);
        set_placement(0, 1, 200, 140);
        for (uint32_t n = 0; n < ht::kCount; n++) {
            const uint32_t t = ht::at(n);
            set_s(t + ht::kWidth, n == ht::kTrackMap ? 64 : 16);
            set_s(t + ht::kHeight, n == ht::kTrackMap ? 64 : 16);
            for (uint32_t slot = 0; slot < 3; slot++) set(t + ht::kBlocks + 4 * slot, block_of(n, slot));
        }
        // These three take their colour from the shared colour blocks instead of the texture's own
        // range, which is why drawn() also watches for that address range.
        for (uint32_t n : {ht::kPanelSheet, ht::kPanelSheetCompact, ht::kLargeDigits}) {
            set(ht::at(n) + ht::kColourBlock, hw::kColourDefault);
        }
        set_s(kCarCount, 1);
        recomp::store_u8(m, hw::kUnitsByte, hw::kKilometreUnits);
        // With factors of 1 the dial digits are those of the speed in the car record: 7.0 reads
        // 007.
        for (uint32_t a : {hw::kKmSpeedFactor, hw::kKmSecondFactor, hw::kMileSpeedFactor, hw::kEngineScale,
                           hw::kKmTargetFactor}) {
            set_f(a, 1.0f);
        }
        set_f(hw::kDialBase, 0.0f);
        set_f(hw::kDialSlope, 0.001f);
        // The two steps differ, so a test can tell a fall from a rise by its size; both are exact
        // in binary, which allows exact comparison.
        set_f(hw::kNeedleFallStep, 0.25f);
        set_f(hw::kNeedleRiseStep, 0.125f);
        set_f(hw::kUpperRatio, 1.1f);
        set_f(hw::kLowerRatio, 0.9f);
        set_f(hw::kCompactNeedleOffset, 0.0f);
        set_f(hw::kLargestTime, 5999.99f);
        set_f(hw::kDecimalFactor, 0.1f);
        set_f(hw::kBase6Factor, 1.0f / 6.0f);
        set_f(hw::kMapTransform + 8, 1.0f);
        set_f(hw::kMapTransform + 12, 1.0f);
        set_s(race_course::kState + race_course::kLaps, 3);
        set_s(race_course::kState + race_course::kFinishFlag, 1);
        for (uint32_t d = 0; d < 10; d++) poke_words(m, hw::kTimeDigitCells + 8 * d, {uint32_t(kTimeDigitS) + d, 0});
        seed_glyph_table(hud_glyph_table::kNormal);
        seed_glyph_table(hud_glyph_table::kCompact);
    }

    // Rewrites mode record 1 and makes it current, so a test can call it again after the
    // constructor to change the resolution.
    void set_mode(int32_t width, int32_t height, int32_t screen_width, int32_t screen_height) {
        namespace vmw = game::video_mode_words;
        const uint32_t mode = vmw::record_address(1);
        set_s(mode + vmw::kWidth, width);
        set_s(mode + vmw::kHeight, height);
        set_s(mode + vmw::kScreenWidth, screen_width);
        set_s(mode + vmw::kScreenHeight, screen_height);
        set(vmw::kVideoModeCurrent, mode);
    }
    void set_view(uint32_t k, int32_t x, int32_t y, int32_t w, int32_t h) {
        namespace v = game::view;
        set_s(view(k) + v::kX, x);
        set_s(view(k) + v::kY, y);
        set_s(view(k) + v::kWidth, w);
        set_s(view(k) + v::kHeight, h);
    }
    // Shifts are powers of two on top of the quarter-pixel scale: with sx = 1 a HUD unit is 8
    // quarter pixels across instead of 4. The needle is put back to -1, from which one draw takes
    // it straight to its target, without the usual steps.
    void set_placement(uint32_t k, int32_t style, int32_t dx, int32_t dy, int32_t sx = 0, int32_t sy = 0) {
        namespace hp = game::hud_placement;
        const uint32_t p = view(k) + game::view::kHudPlacement;
        set_s(p + hp::kDialStyle, style);
        set_s(p + hp::kDialX, dx);
        set_s(p + hp::kDialY, dy);
        set_s(p + hp::kShiftX, sx);
        set_s(p + hp::kShiftY, sy);
        set_f(p + hp::kNeedle, -1.0f);
    }
    // Takes the next 16-byte cell from the pool and never gives one back. Two tables use 36 cells,
    // while the pool has room for 4096 before kTrackCell.
    uint32_t glyph(int32_t s, int32_t width = 10) {
        const uint32_t g = kGlyphPool + 16 * glyphs++;
        poke_words(rdram(), g, {uint32_t(s), 0, uint32_t(width), 8});
        return g;
    }
    void seed_glyph_table(uint32_t t) {
        namespace hgt = game::hud_glyph_table;
        poke_words(rdram(), t + hgt::kLapTitleCell, {0, 0, 6, 8});
        for (uint32_t d = 0; d < 10; d++) poke_words(rdram(), t + hgt::kDigitCells + 16 * d, {uint32_t(kDigitCellS) + d, 0, 8, 10});
        poke_words(rdram(), t + hgt::kPositionBoxCell, {0, 0, 12, 8});
        poke_words(rdram(), t + hgt::kLapSeparatorCell, {uint32_t(kSeparatorCellS), 0, 6, 10});
        poke_words(rdram(), t + hgt::kTimeCell, {0, 0, 10, 8});
        for (uint32_t s : {hgt::kMode1RightTitle, hgt::kLeftTitle, hgt::kRightTitle, hgt::kRightLowerTitle,
                           hgt::kLapCounterTitle, hgt::kLapListTitle, hgt::kTimeSeparatorA, hgt::kTimeSeparatorB,
                           hgt::kMarker, hgt::kMarkerLayer}) {
            // A string is a list of glyph addresses ended by 0; one glyph each means one rectangle
            // per string drawn.
            poke_words(rdram(), t + s, {glyph(string_s(s)), 0});
        }
        for (uint32_t p = 0; p < 8; p++) poke_words(rdram(), t + hgt::kOrdinals + 16 * p, {glyph(kOrdinalS + int32_t(p)), 0});
    }

    void draw() { call(game::draw_race_hud); }
    // An empty main list and block area for the next frame.
    void new_frame() {
        set(game::display_list_words::kMainListHead, kMainList);
        set(game::frame_pool::kDlBlockTop, kBlockTop);
    }

    // Rectangles with the texture whose first state block ran last before them.
    std::vector<HudDrawn> drawn() {
        std::vector<HudDrawn> out;
        int32_t texture = -1;
        uint32_t colour = 0;
        size_t next = 0;
        const std::vector<HudRect> all = rects();
        for (const HudCmd& c : main_list()) {
            // Only block calls matter here. Their address comes without its top bits, which are
            // put back to compare and load.
            if (c.w0 != 0x0E000000u) continue;
            const uint32_t block = 0x80000000u | c.w1;
            if (block >= kTextureBlocks && block < kTextureBlocks + 0x100 * game::hud_texture::kCount) {
                const uint32_t off = block - kTextureBlocks;
                // Offset 0x200 is texture 2's first block and switches the texture; 0x240 is its
                // third and sets only the colour. The second block changes neither.
                if (off % 0x100 == 0) texture = static_cast<int32_t>(off / 0x100);
                if (off % 0x100 == 0x40) colour = block;
            } else if (block >= game::hud_words::kColourDefault && block <= game::hud_words::kColourView2Car) {
                colour = block;
            } else if ((recomp::load_u32(rdram(), block) >> 24) == 0xE4) {
                // A block that opens with 0xE4, the texture rectangle command, pairs with the next
                // entry of rects(). Both walks go in list order, and at() throws if such blocks
                // outnumber the rectangles.
                out.push_back({texture, all.at(next++), colour});
            }
        }
        return out;
    }
    std::vector<HudDrawn> drawn_with(int32_t texture) {
        std::vector<HudDrawn> out;
        for (const HudDrawn& d : drawn()) {
            if (d.texture == texture) out.push_back(d);
        }
        return out;
    }
    // The s coordinates of the rectangles of one texture, in order.
    std::vector<int32_t> s_of(int32_t texture) {
        std::vector<int32_t> out;
        for (const HudDrawn& d : drawn_with(texture)) out.push_back(d.rect.s);
        return out;
    }
    // Searches all textures, which works because the named s values start at 0x300, above those of
    // the digit strips, which reach 166 in the tests.
    std::vector<HudDrawn> with_s(int32_t s) {
        std::vector<HudDrawn> out;
        for (const HudDrawn& d : drawn()) {
            if (d.rect.s == s) out.push_back(d);
        }
        return out;
    }
};

}  // namespace zrv::test
