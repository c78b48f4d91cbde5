// The page view's record: its images, the window with its frame and arrows, the slide and the page
// turn, and the build, draw and paging dispatches by the screen shown. A page turn loads the next page
// into the hidden picture (1 - d) and slides it in beside the shown one inside a clipped column; the
// pictures swap roles when it ends.
#include "game/frontend/page_view.h"

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_records.h"
#include "game/career/course_series.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace pv = page_view;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Cartridge resources (compressed images) and raw ranges (palettes, the rule's texels).
constexpr uint32_t kPvBandImage = 0xA0E290;
constexpr uint32_t kPvIconImage = 0xA7BDA0;
constexpr uint32_t kPvPictureImage = 0xA16C80;  // sizes every picture buffer
constexpr uint32_t kPvArrowImage = 0xA0ED50;
constexpr uint32_t kPvMarkImage = 0xA0EDE0;
constexpr uint32_t kPvCaptionImage = 0xA0E9B0;
constexpr uint32_t kPvCaptionCapImage = 0xA0EA00;
constexpr uint32_t kPvFirstPictureImage = 0xA54330;
constexpr uint32_t kPvCaptionPaletteRom = 0xA0E9E0;
constexpr uint32_t kPvRuleRom = 0x9B27F0;
constexpr uint32_t kPvFirstPicturePaletteRom = 0xA54130;
constexpr uint32_t kPvIconPaletteRom = 0xA7C240;
// The rule is 304 texels of 4 bits, 152 bytes, so it fits in this buffer.
constexpr uint32_t kPvRuleBytes = 160;
// 256 colours of 16 bits, the full palette of an 8-bit indexed image; the caption's 4-bit image
// needs only 16 colours, hence 32 bytes.
constexpr uint32_t kPvPaletteBytes = 512;
constexpr uint32_t kPvCaptionPaletteBytes = 32;

// Game data: per series id the resource of its picture; per track the cartridge range {start, end}
// of its pictures' palette, and the resources of its three layouts' pictures.
constexpr uint32_t kPvSeriesPictures = 0x80095A68;
constexpr uint32_t kPvTrackPalettes = 0x800959A0;
constexpr uint32_t kPvCoursePictures = 0x800959F0;
constexpr uint32_t kPvFirstSetSeriesPaletteRom = 0xA74B60;
constexpr uint32_t kPvSecondSetSeriesPaletteRom = 0xA79510;
// Series ids up to and including 9 take the first palette, higher ids the second.
constexpr int32_t kPvLastFirstSetSeries = 9;

constexpr int32_t kPvLastScreen = 42;  // screens beyond have no page
constexpr int32_t kPvSlideStep = 8;
constexpr int32_t kPvFlipStep = 6;
constexpr int32_t kPvSlideOutEnd = 319;  // beyond it the window is parked
constexpr int32_t kPvSlideInEnd = 176;   // below it the window is shown
constexpr int32_t kPvFlipBackEnd = 294;
constexpr int32_t kPvFlipForwardEnd = 55;

// Window layout rows; the clip column is in frame lines.
constexpr int32_t kPvPictureRow = 96;
// The rows stack without gaps: the upper band covers 86 to 95, the 45-row picture starts at 96,
// and the lower band runs from 141 to the frame's bottom rule at 151.
constexpr int32_t kPvBandRows[2] = {86, 141};
constexpr int32_t kPvBandRowsTall = 10;
constexpr int32_t kPvFrameTop = 85;
constexpr int32_t kPvFrameBottom = 151;
constexpr int32_t kPvClipTop = 192;
constexpr int32_t kPvClipHeight = 130;
constexpr int32_t kPvArrowRow = 132;
constexpr int32_t kPvLeftArrowX = 3;
constexpr int32_t kPvRightArrowX = 110;

constexpr page_kit::PanelColor kPvRuleShade{112, 138, 160};
constexpr page_kit::PanelColor kPvRuleLight{152, 189, 217};

uint32_t pv_view(uint8_t* rdram, CpuContext* ctx) { return arg_word(rdram, ctx, 0); }
int32_t pv_state(const uint8_t* rdram, uint32_t v) { return field_get(rdram, v, pv::kState); }

uint32_t pv_unpacked_size(uint8_t* rdram, CpuContext* ctx, uint32_t resource) { return call_game_u32(rdram, ctx, read_rom_table_entry, resource); }
void pv_alloc_image(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t bytes) { call_game(rdram, ctx, sprite_alloc_image, s, bytes); }
// The word is a field of the view that receives the buffer's address; pv_read_rom and pv_palette
// later reach the buffer through that field.
void pv_alloc_palette(uint8_t* rdram, CpuContext* ctx, uint32_t word, uint32_t bytes) { store_u32(rdram, word, call_heap_alloc(rdram, ctx, bytes)); }
// Copies raw bytes without unpacking. The read wants the end address as well as the size, so both
// are derived from the one count.
void pv_read_rom(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t start, uint32_t bytes) {
    call_game(rdram, ctx, dma_read, dst, start, start + bytes, bytes);
}
void pv_load(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t resource) { call_game(rdram, ctx, sprite_load_image, s, resource); }
void pv_full_res(uint8_t* rdram, CpuContext* ctx, uint32_t s) { call_game(rdram, ctx, sprite_set_full_res, s, 1u); }
void pv_palette(uint8_t* rdram, CpuContext* ctx, uint32_t s, uint32_t word) { call_game(rdram, ctx, sprite_set_palette, s, load_u32(rdram, word)); }

void pv_rule_color(uint8_t* rdram, CpuContext* ctx, uint32_t v, page_kit::PanelColor c) { page_kit::rule_color(rdram, ctx, v, c.r, c.g, c.b); }

void pv_band(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t x, int32_t y) {
    call_sprite_draw_tiled(rdram, ctx, v + pv::kBand, x, y, 1, pv::kWidth, kPvBandRowsTall);
}

// Pictures d and 1 - d side by side inside the window's column, the hidden one `offset` away.
void pv_draw_turning(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t x, int32_t offset) {
    const int32_t px = field_get(rdram, v, pv::kFlipX);
    // The clip column follows the window's x, while the pictures move by kFlipX, so what has left
    // the window is cut off. The full scissor must be restored afterwards, or the bands, rules and
    // arrows would be clipped as well.
    page_kit::scissor(rdram, ctx, x, kPvClipTop, pv::kWidth, kPvClipHeight);
    page_kit::draw_picture(rdram, ctx, v, page_kit::shown(rdram, v), px, kPvPictureRow);
    page_kit::draw_picture(rdram, ctx, v, page_kit::hidden(rdram, v), px + offset, kPvPictureRow);
    page_kit::full_scissor(rdram, ctx);
}

// One image serves both sides, mirrored for the left. A side that cannot be paged keeps its arrow,
// with the mark drawn over it.
void pv_arrow(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t x, bool mirrored, bool open) {
    call_sprite_draw(rdram, ctx, v + pv::kArrow, x, kPvArrowRow, mirrored ? 1 : 0, 0);
    if (!open) call_sprite_draw(rdram, ctx, v + pv::kMark, x, kPvArrowRow, 0, 0);
}

// The picture ends its turn in the window's place, and the hidden one becomes the shown one.
void pv_end_flip(uint8_t* rdram, uint32_t v) {
    // The turn may overshoot the window by a few pixels; setting kFlipX back to the window's x
    // removes that, so the next turn starts from the right place.
    field_set(rdram, v, pv::kState, kPageIdle);
    field_set(rdram, v, pv::kShown, 1 - field_get(rdram, v, pv::kShown));
    field_set(rdram, v, pv::kFlipX, field_get(rdram, v, pv::kX));
}

void pv_move_index(uint8_t* rdram, uint32_t v, int32_t by) { field_set(rdram, v, pv::kPageIndex, field_get(rdram, v, pv::kPageIndex) + by); }

// Right and left: each screen pages its own way; the page-turn sound plays when the arrow of that
// side was drawn available.
void pv_turn(uint8_t* rdram, CpuContext* ctx, uint32_t v, bool left) {
    // A press during a slide or a turn is dropped here, sound included. Otherwise a second build
    // could load over the hidden picture while it is still moving into view.
    if (pv_state(rdram, v) != kPageIdle) return;
    const int32_t by = left ? -1 : 1;
    const uint32_t left_word = left ? 1u : 0u;
    switch (page_kit::screen(rdram)) {
    case 3:
        pv_move_index(rdram, v, by);
        call_game(rdram, ctx, page_race_options_change, v, left_word);
        call_game(rdram, ctx, page_build_race_options, v);
        break;
    case 4:
    case 29:
    case 38:
    case 42:
        // On the course screens kPageIndex is not touched here; page_view_step_course gets the
        // direction and the builder then runs on the result.
        call_game(rdram, ctx, page_view_step_course, v, left_word);
        call_game(rdram, ctx, page_build_course_unlocked, v);
        break;
    case 11:
    case 21: {
        pv_move_index(rdram, v, by);
        const int32_t index = field_get(rdram, v, pv::kPageIndex);
        // The index has already moved when it is tested. With 3 pages, going right from page 2
        // gives 3 and starts no turn; going left from page 0 gives -1 and starts none either. The
        // builder below is called in both cases, after the state is set.
        if (left ? index >= 0 : index < field_get(rdram, v, pv::kPageCount)) {
            field_set(rdram, v, pv::kState, left ? kPageFlipBack : kPageFlipForward);
        }
        call_game(rdram, ctx, page_kit::screen(rdram) == 11 ? page_build_course : page_build_series, v);
        break;
    }
    case 13:
        pv_move_index(rdram, v, by);
        call_game(rdram, ctx, page_options_change, v, left_word);
        call_game(rdram, ctx, page_build_options, v);
        break;
    default:
        break;
    }
    // Tests the flag that page_view_draw_arrows stored, so the sound agrees with the arrow the
    // player saw. Screens without a case of their own reach this test too.
    if (load_u8(rdram, v + (left ? pv::kLeftDrawn : pv::kRightDrawn)) != 0) menu_play_sound(rdram, ctx, menu_sound::kMove);
}

}  // namespace

// Allocates the buffers but loads nothing into them. It has to run before page_view_enter, which
// reads the buffer addresses from the view and fills them.
void page_view_load_assets(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    pv_alloc_image(rdram, ctx, v + pv::kBand, pv_unpacked_size(rdram, ctx, kPvBandImage));
    pv_alloc_image(rdram, ctx, v + pv::kRule, kPvRuleBytes);
    for (int32_t i = 0; i < 2; i++) pv_alloc_image(rdram, ctx, v + pv::icon(i), pv_unpacked_size(rdram, ctx, kPvIconImage));
    pv_alloc_palette(rdram, ctx, v + pv::kIconPalette, kPvPaletteBytes);
    // Each picture has a palette of its own because two pictures with different colours are
    // visible during a page turn. Any picture loaded later must unpack to no more than the size
    // taken here. The two icons, by contrast, share one palette.
    for (int32_t i = 0; i < pv::kPictureCount; i++) {
        pv_alloc_image(rdram, ctx, v + pv::picture(i), pv_unpacked_size(rdram, ctx, kPvPictureImage));
        pv_alloc_palette(rdram, ctx, v + pv::picture_palette(i), kPvPaletteBytes);
    }
    pv_alloc_image(rdram, ctx, v + pv::kArrow, pv_unpacked_size(rdram, ctx, kPvArrowImage));
    pv_alloc_image(rdram, ctx, v + pv::kMark, pv_unpacked_size(rdram, ctx, kPvMarkImage));
    pv_alloc_image(rdram, ctx, v + pv::kCaptionBar, pv_unpacked_size(rdram, ctx, kPvCaptionImage));
    pv_alloc_palette(rdram, ctx, v + pv::kCaptionPalette, kPvCaptionPaletteBytes);
    pv_alloc_image(rdram, ctx, v + pv::kCaptionCap, pv_unpacked_size(rdram, ctx, kPvCaptionCapImage));
}

// Fills the buffers, describes each sprite's size and format, and resets the view to an idle
// window parked outside the screen.
void page_view_enter(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    pv_load(rdram, ctx, v + pv::kCaptionBar, kPvCaptionImage);
    pv_read_rom(rdram, ctx, load_u32(rdram, v + pv::kCaptionPalette), kPvCaptionPaletteRom, kPvCaptionPaletteBytes);
    pv_load(rdram, ctx, v + pv::kCaptionCap, kPvCaptionCapImage);
    pv_load(rdram, ctx, v + pv::kBand, kPvBandImage);
    // The rule is stored as raw texels, so it is read straight into the sprite's own image buffer
    // instead of going through the image loader.
    pv_read_rom(rdram, ctx, load_u32(rdram, v + pv::kRule + sprite::kImage), kPvRuleRom, kPvRuleBytes);
    pv_read_rom(rdram, ctx, load_u32(rdram, v + pv::picture_palette(0)), kPvFirstPicturePaletteRom, kPvPaletteBytes);
    pv_load(rdram, ctx, v + pv::picture(0), kPvFirstPictureImage);
    pv_load(rdram, ctx, v + pv::kArrow, kPvArrowImage);
    pv_load(rdram, ctx, v + pv::kMark, kPvMarkImage);

    call_sprite_init(rdram, ctx, v + pv::kRule, 304, 1, sprite::kI4);
    call_sprite_init(rdram, ctx, v + pv::kBand, 128, kPvBandRowsTall, sprite::kI4);
    // The band's I4 format holds intensity only, so its colour has to come from the sprite: black.
    call_sprite_set_color(rdram, ctx, v + pv::kBand, 0, 0, 0);

    for (int32_t i = 0; i < 2; i++) pv_load(rdram, ctx, v + pv::icon(i), kPvIconImage);
    pv_read_rom(rdram, ctx, load_u32(rdram, v + pv::kIconPalette), kPvIconPaletteRom, kPvPaletteBytes);
    for (int32_t i = 0; i < 2; i++) {
        call_sprite_init(rdram, ctx, v + pv::icon(i), 40, 45, sprite::kCi8);
        pv_palette(rdram, ctx, v + pv::icon(i), v + pv::kIconPalette);
    }
    for (int32_t i = 0; i < pv::kPictureCount; i++) {
        call_sprite_init(rdram, ctx, v + pv::picture(i), pv::kWidth, 45, sprite::kCi8);
        pv_palette(rdram, ctx, v + pv::picture(i), v + pv::picture_palette(i));
    }

    call_sprite_init(rdram, ctx, v + pv::kCaptionBar, 176, 10, sprite::kCi4);
    pv_palette(rdram, ctx, v + pv::kCaptionBar, v + pv::kCaptionPalette);
    call_sprite_init(rdram, ctx, v + pv::kCaptionCap, 8, 20, sprite::kRgba16);
    pv_full_res(rdram, ctx, v + pv::kCaptionCap);
    call_sprite_init(rdram, ctx, v + pv::kArrow, 8, 16, sprite::kRgba16);
    pv_full_res(rdram, ctx, v + pv::kArrow);
    call_sprite_init(rdram, ctx, v + pv::kMark, 16, 16, sprite::kI4);
    pv_full_res(rdram, ctx, v + pv::kMark);

    field_set(rdram, v, pv::kPageIndex, 0);
    field_set(rdram, v, pv::kPanelCount, 0);
    // Picture 0 is the one just loaded, so it starts as the shown one. The first page_view_build
    // then loads into picture 1.
    field_set(rdram, v, pv::kShown, 0);
    field_set(rdram, v, pv::kState, kPageIdle);
    field_set(rdram, v, pv::kX, pv::kParkedX);
}

// Resets the paging words, runs the builder that belongs to the current screen, colours the panels
// and starts the slide in. The order matters: the builder reads words set before it and decides
// the panel count used after it.
void page_view_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    const int32_t value = arg_s32(rdram, ctx, 1);
    field_set(rdram, v, pv::kPageIndex, 0);
    field_set(rdram, v, pv::kFlipX, pv::kShownX);
    field_set(rdram, v, pv::kBuildValue, value);
    // Set before the builder and tested again after it, so a builder can clear the flag to keep
    // the window from sliding in.
    store_u8(rdram, v + pv::kSlideIn, 1);

    recomp::recomp_func_t* builder = nullptr;
    bool swaps = true;  // the builder loads the hidden picture, which the next draw shows
    const int32_t screen = page_kit::screen(rdram);
    switch (screen) {
    case 0: builder = page_build_intro; break;
    case 2: builder = page_build_versus; break;
    case 3: builder = page_build_race_options; break;
    case 4:
    case 29:
    case 38:
    case 42: builder = page_build_course_unlocked; break;
    case 7:
    case 8:
    case 28:
    case 31:
    case 37:
        builder = page_build_car_caption;
        // This builder is not followed by a swap of the pictures, so the shown one stays in place.
        swaps = false;
        break;
    case 11: builder = page_build_course; break;
    case 13: builder = page_build_options; break;
    case 19: builder = page_build_team; break;
    case 21: builder = page_build_series; break;
    case 22:
        builder = page_build_series_courses;
        swaps = false;
        break;
    case 23:
    case 25: {
        const uint32_t series = page_kit::current_series(rdram, ctx);
        // Replaces the zero stored above with the series' current index plus one, before the
        // builder runs: current index 0 opens page 1.
        field_set(rdram, v, pv::kPageIndex, static_cast<int32_t>(call_game_u32(rdram, ctx, career_get_current_index, series)) + 1);
        builder = page_build_series;
        break;
    }
    case 24: builder = page_build_series_result; break;
    case 32:
        // Only screen 32 stores the row from its build value; screen 35 uses the same builder with
        // whatever kFeatureRow already holds.
        field_set(rdram, v, pv::kFeatureRow, value);
        builder = page_build_course_feature;
        break;
    case 35: builder = page_build_course_feature; break;
    case 39: builder = page_build_course_feature_short; break;
    default: break;  // no page, ids beyond 42 among them
    }
    if (builder == nullptr) {
        store_u8(rdram, v + pv::kSlideIn, 0);
    } else {
        call_game(rdram, ctx, builder, v);
        // The swap is only requested here. page_view_draw carries it out after its drawer, so the
        // pictures change roles between two frames and not in the middle of one.
        if (swaps) store_u8(rdram, v + pv::kSwap, 1);
    }

    const int32_t panels = field_get(rdram, v, pv::kPanelCount);
    // Panels are coloured after the builder because it may have changed their count; the loop does
    // nothing when the count is zero.
    for (int32_t n = 0; n < panels; n++) page_kit::color(rdram, ctx, v, n, page_kit::kBlueGrey);
    // Only the state changes: the slide starts from wherever kX stands, which is the parked
    // position after page_view_enter.
    if (load_u8(rdram, v + pv::kSlideIn) != 0) field_set(rdram, v, pv::kState, kPageSlideIn);
}

void page_view_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    if (pv_state(rdram, v) != kPageIdle) call_game(rdram, ctx, page_view_motion_step, v);
}

// Picks the drawer by the same screen number as page_view_build picks the builder, so a new screen
// needs a case in both switches. A screen without a drawer still gets a requested swap carried
// out.
void page_view_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    recomp::recomp_func_t* drawer = nullptr;
    switch (page_kit::screen(rdram)) {
    case 0: drawer = page_draw_intro; break;
    case 2: drawer = page_draw_versus; break;
    case 3: drawer = page_draw_race_options; break;
    case 4:
    case 11:
    case 29:
    case 38:
    case 42: drawer = page_draw_course; break;
    case 7:
    case 8:
    case 28:
    case 31:
    case 37: drawer = page_draw_car_caption; break;
    case 13: drawer = page_draw_options; break;
    case 19: drawer = page_draw_team; break;
    case 21: drawer = page_draw_series; break;
    case 22: drawer = page_draw_series_courses; break;
    case 23:
    case 25:
    case 32:
    case 35:
    case 39: drawer = page_draw_two_lines; break;
    case 24: drawer = page_draw_series_result; break;
    default: break;
    }
    if (drawer != nullptr) call_game(rdram, ctx, drawer, v);
    if (load_u8(rdram, v + pv::kSwap) != 0) {
        store_u8(rdram, v + pv::kSwap, 0);
        field_set(rdram, v, pv::kShown, field_get(rdram, v, pv::kShown) == 0 ? 1 : 0);
    }
}

void page_view_next(uint8_t* rdram, CpuContext* ctx) { pv_turn(rdram, ctx, pv_view(rdram, ctx), false); }
void page_view_prev(uint8_t* rdram, CpuContext* ctx) { pv_turn(rdram, ctx, pv_view(rdram, ctx), true); }

// Stores the state unchecked and moves nothing itself; the next page_view_update acts on it. No
// other function here starts kPageSlideOut.
void page_view_set_state(uint8_t* rdram, CpuContext* ctx) { field_set(rdram, pv_view(rdram, ctx), pv::kState, arg_s32(rdram, ctx, 1)); }
void page_view_get_index(uint8_t* rdram, CpuContext* ctx) { return_s32(ctx, field_get(rdram, pv_view(rdram, ctx), pv::kPageIndex)); }

// Draws from back to front: the picture, the bands, the side and bottom rules, and last the light
// top rule, which therefore wins at the upper corners.
void page_view_draw_frame(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    const int32_t x = page_kit::x(rdram, v);
    switch (pv_state(rdram, v)) {
    case kPageFlipForward: pv_draw_turning(rdram, ctx, v, x, pv::kWidth); break;
    // The hidden picture waits one width to the left and moves right with the shown one; for a
    // forward turn it waits on the right.
    case kPageFlipBack: pv_draw_turning(rdram, ctx, v, x, -pv::kWidth); break;
    // Outside a turn the picture uses the window's x, because a slide changes kX and leaves kFlipX
    // alone.
    default: page_kit::draw_picture(rdram, ctx, v, page_kit::shown(rdram, v), x, kPvPictureRow); break;
    }
    for (int32_t row : kPvBandRows) pv_band(rdram, ctx, v, x, row);
    pv_rule_color(rdram, ctx, v, kPvRuleShade);
    page_kit::rule_down(rdram, ctx, v, x, kPvFrameTop, kPvFrameBottom - kPvFrameTop);
    // One row longer than the left rule, 67 against 66, so that it reaches the row of the bottom
    // rule and closes the corner.
    page_kit::rule_down(rdram, ctx, v, x + pv::kWidth, kPvFrameTop, kPvFrameBottom - kPvFrameTop + 1);
    page_kit::rule_across(rdram, ctx, v, x, kPvFrameBottom, pv::kWidth + 1);
    pv_rule_color(rdram, ctx, v, kPvRuleLight);
    page_kit::rule_across(rdram, ctx, v, x, kPvFrameTop, pv::kWidth + 1);
}

void page_view_draw_arrows(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    // Only the low byte of each argument counts. The flags are kept in the view because pv_turn
    // needs them later for its sound.
    const uint8_t left = static_cast<uint8_t>(arg_word(rdram, ctx, 1));
    const uint8_t right = static_cast<uint8_t>(arg_word(rdram, ctx, 2));
    store_u8(rdram, v + pv::kLeftDrawn, left);
    store_u8(rdram, v + pv::kRightDrawn, right);
    const int32_t x = page_kit::x(rdram, v);
    pv_arrow(rdram, ctx, v, x + kPvLeftArrowX, true, left != 0);
    pv_arrow(rdram, ctx, v, x + kPvRightArrowX, false, right != 0);
}

// A state outside the table moves nothing, for good.
void page_view_motion_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    const int32_t x = page_kit::x(rdram, v);
    const int32_t px = field_get(rdram, v, pv::kFlipX);
    switch (pv_state(rdram, v)) {
    case kPageSlideOut:
        // The limit is tested before moving, so a motion ends one call after it passes its limit:
        // x 319 still moves to 327, and the next call goes idle and returns to page 0.
        if (x > kPvSlideOutEnd) {
            field_set(rdram, v, pv::kState, kPageIdle);
            field_set(rdram, v, pv::kPageIndex, 0);
        } else {
            field_set(rdram, v, pv::kX, x + kPvSlideStep);
        }
        break;
    case kPageSlideIn:
        // x 176 is not yet below the limit and moves to 168; the following call ends the slide
        // with the window at 168.
        if (x < kPvSlideInEnd) {
            field_set(rdram, v, pv::kState, kPageIdle);
        } else {
            field_set(rdram, v, pv::kX, x - kPvSlideStep);
        }
        break;
    case kPageFlipBack:
        // At 294 the picture still moves to 300 and the next call ends the turn. Forward works the
        // same way: 56 moves to 50, then the turn ends.
        if (px > kPvFlipBackEnd) {
            pv_end_flip(rdram, v);
        } else {
            field_set(rdram, v, pv::kFlipX, px + kPvFlipStep);
        }
        break;
    case kPageFlipForward:
        if (px <= kPvFlipForwardEnd) {
            pv_end_flip(rdram, v);
        } else {
            field_set(rdram, v, pv::kFlipX, px - kPvFlipStep);
        }
        break;
    default: break;
    }
}

// Loads the current series' picture and palette into the given slot. The table holds one 4-byte
// word per id, so id 10 reads at offset 40 and takes the second palette. The id is not range
// checked.
void page_view_load_series_picture(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    const int32_t slot = arg_s32(rdram, ctx, 1);
    const int32_t id = static_cast<int32_t>(call_game_u32(rdram, ctx, career_series_get_id, page_kit::current_series(rdram, ctx)));
    page_kit::load_picture(rdram, ctx, v, slot, load_u32(rdram, kPvSeriesPictures + 4 * static_cast<uint32_t>(id)));
    const uint32_t palette = id > kPvLastFirstSetSeries ? kPvSecondSetSeriesPaletteRom : kPvFirstSetSeriesPaletteRom;
    page_kit::load_palette(rdram, ctx, v, slot, palette, palette + kPvPaletteBytes);
}

// A track has 8 bytes of palette range and 12 bytes of pictures, three layouts of 4 bytes. Track 2
// with layout 1 reads its palette's start at offset 16 and end at 20, and its picture at 24 + 4 =
// 28.
void page_view_load_course_picture(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = pv_view(rdram, ctx);
    const uint32_t course = arg_word(rdram, ctx, 1);
    const int32_t slot = arg_s32(rdram, ctx, 2);
    const uint32_t track = call_game_u32(rdram, ctx, course_get_track, course);
    const uint32_t layout = call_game_u32(rdram, ctx, course_get_layout, course);
    const uint32_t range = kPvTrackPalettes + 8 * track;
    page_kit::load_palette(rdram, ctx, v, slot, load_u32(rdram, range), load_u32(rdram, range + 4));
    page_kit::load_picture(rdram, ctx, v, slot, load_u32(rdram, kPvCoursePictures + 12 * track + 4 * layout));
}

namespace {
// Pairs each function with its address in the game. Functions missing from this table are reached
// by direct C++ calls only, as the pv_ helpers are.
const GameFunction kPageViewFunctions[] = {
    {0x8005C360, page_view_load_assets},
    {0x8005C508, page_view_enter},
    {0x8005C7B4, page_view_update},
    {0x8005C7E4, page_view_draw},
    {0x8005C904, page_view_build},
    {0x8005CADC, page_view_next},
    {0x8005CC1C, page_view_prev},
    {0x8005CD4C, page_view_set_state},
    {0x8005CD58, page_view_get_index},
    {0x8005CD64, page_view_draw_frame},
    {0x8005CFEC, page_view_draw_arrows},
    {0x800603D0, page_view_load_course_picture},
    {0x80060498, page_view_load_series_picture},
    {0x80060564, page_view_motion_step},
};
}  // namespace

FunctionList page_view_functions() { return kPageViewFunctions; }

}  // namespace zrv::game
