// The info panel's record: its graphics, the slide in and out, the scrolling of the content line
// toward the scroll targets, the frame with its window and arrows, and the dispatch of the page by
// screen. The page's text is clipped by the window, so a page only moves its content line.
#include "game/frontend/info_panel.h"

#include <iterator>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/render/renderer_services.h"
#include "game/sdk/format_engine.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace ipr = info_panel;

namespace {

constexpr uint32_t kInfoLoadText = 0x800A0C40;  // game text: the panel's load, with the screen
constexpr uint32_t kInfoLineImage = 0x9B27F0;   // the rule's raw 160 bytes
constexpr uint32_t kInfoLineImageEnd = 0x9B2890;
// The rule is 304 pixels at 4 bits each, 152 bytes, so 160 holds the row with 8 bytes over. It
// also equals kInfoLineImageEnd - kInfoLineImage, and the three must stay in step.
constexpr uint32_t kInfoLineBytes = 160;
// 256 colours of 16 bits, the full table an 8-bit indexed picture can address.
constexpr uint32_t kInfoPaletteBytes = 512;
constexpr uint32_t kInfoTallPaletteRom = 0xA23D40;
constexpr uint32_t kInfoSmallPaletteRom = 0xA4AFC0;
constexpr uint32_t kInfoPlaceIconResource = 0xA0EE10;  // sizes all three place icons' buffers

// From the hidden row 241 in steps of 3 the frame passes 187 and comes to rest on 184, the first
// value under 185. Sliding out from 184 ends on 241 again, so the cycle repeats exactly.
constexpr int32_t kInfoRestBelow = 185;  // a sliding-in frame stops once it is above this row
constexpr int32_t kInfoOutAt = 240;      // a sliding-out frame stops at or below this row
constexpr int32_t kInfoSlideRows = 3;
constexpr int32_t kInfoLeft = 104;       // the frame's left rule
constexpr int32_t kInfoRight = 297;      // and its right one
// 297 - 104: the level rules cover columns 104 to 296 and the right upright at 297 closes the
// corner.
constexpr int32_t kInfoRuleWidth = 193;
// The uprights start at f - 1, so 39 rows take them down to f + 37, the row of the bottom rule.
constexpr int32_t kInfoRuleHeight = 39;
constexpr int32_t kInfoWindowX = 105;
// Columns 105 to 296, which is the space between the two uprights.
constexpr int32_t kInfoWindowWidth = 192;
// 37 rows, f to f + 36, so the clipped area ends just above the bottom rule at f + 37.
constexpr int32_t kInfoWindowLines = 74;  // framebuffer lines, two per layout row
constexpr int32_t kInfoFrameLines = 480;
constexpr int32_t kInfoScreenWidth = 320;
constexpr int32_t kInfoArrowX = 283;

// One row serves both passes of info_panel_load: the resource for reading the pixels, then the
// size and format for call_sprite_init. info_panel_alloc sizes the buffers from its own copies of
// these resource numbers, so a resource changed here must be changed there too.
struct InfoSpriteSetup {
    uint32_t sprite;
    uint32_t resource;
    int32_t width, height, format;
};
// In the order the images are loaded; the rule comes in raw after the second.
constexpr InfoSpriteSetup kInfoSprites[] = {
    {ipr::kBacking, 0xA0E240, 192, 22, sprite::kI4},       {ipr::kBar, 0xA0E270, 64, 2, sprite::kI4},
    {ipr::kArrow, 0xA0ECC0, 8, 16, sprite::kRgba16},      {ipr::kArrowCover, 0xA0EDE0, 16, 16, sprite::kI4},
    {ipr::kTeamPictureA, 0xA0F740, 32, 32, sprite::kRgba16}, {ipr::kTeamPictureB, 0xA139A0, 32, 32, sprite::kRgba16},
    {ipr::kSmallPicture, 0xA49730, 32, 24, sprite::kCi8}, {ipr::kTallPicture, 0xA23F40, 32, 64, sprite::kCi8},
    {ipr::place_icon(0), 0xA0EE10, 32, 31, sprite::kRgba16}, {ipr::place_icon(1), 0xA0F150, 32, 31, sprite::kRgba16},
    {ipr::place_icon(2), 0xA0F460, 32, 31, sprite::kRgba16}, {ipr::kDarkGradient, 0xA0E2C0, 160, 10, sprite::kI4},
    {ipr::kLightGradient, 0xA0E300, 160, 10, sprite::kI4}, {ipr::kIcon, 0xA16C50, 32, 32, sprite::kI4},
};

struct InfoSpriteColour {
    uint32_t sprite;
    uint32_t r, g, b;
};
// Tints set once at load, all for I4 sprites, which carry brightness but no colour. kLine and kBar
// are I4 as well but are left out, because info_rule and info_draw_rating_bars colour them just
// before drawing.
constexpr InfoSpriteColour kInfoSpriteColours[] = {
    {ipr::kBacking, 0, 0, 0},         {ipr::kArrowCover, 0, 0, 0},        {ipr::kIcon, 160, 160, 160},
    {ipr::kDarkGradient, 12, 48, 81}, {ipr::kLightGradient, 143, 178, 204},
};

constexpr uint32_t kInfoPageColour[3] = {143, 178, 204};

// Read afresh on each build and each draw. If the id changes between the two, the draw goes to the
// new screen's page while the record still holds the old page's panels.
int32_t info_screen(const uint8_t* rdram) { return recomp::load_s32(rdram, frontend_words::kCurrentScreenId); }

uint32_t info_unpacked_size(uint8_t* rdram, CpuContext* ctx, uint32_t resource) {
    return call_game_u32(rdram, ctx, read_rom_table_entry, resource);
}
void info_alloc_sized(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t sprite, uint32_t resource) {
    call_game(rdram, ctx, sprite_alloc_image, ip + sprite, info_unpacked_size(rdram, ctx, resource));
}
// word is the offset of a pointer field in the record. info_panel_load reads the pointer back,
// both as the DMA target and as the palette given to the sprite.
void info_alloc_palette(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t word) {
    recomp::store_u32(rdram, ip + word, call_heap_alloc(rdram, ctx, kInfoPaletteBytes));
}

// Many screens share a page, so build and draw switch on the kind instead of the screen id.
// kSeries and kCurrentSeries differ only in how the build finds its series; they are drawn alike.
enum class InfoPageKind { kNone, kNotice, kCar, kCourse, kLines, kProfile, kTeam, kSeries, kCurrentSeries, kResults };

// The one place that ties screens to pages. Build and draw both go through it, so a screen added
// here reaches both; for example screens 7 and 36 both give the car page.
InfoPageKind info_page_of(int32_t screen) {
    switch (screen) {
    case 4: return InfoPageKind::kNotice;
    case 7: case 8: case 9: case 18: case 20: case 28: case 31: case 36: case 37: return InfoPageKind::kCar;
    case 11: case 29: case 38: case 42: return InfoPageKind::kCourse;
    case 16: case 26: case 27: case 33: case 34: case 40: case 41: return InfoPageKind::kLines;
    case 17: return InfoPageKind::kProfile;
    case 19: return InfoPageKind::kTeam;
    case 21: return InfoPageKind::kSeries;
    case 22: return InfoPageKind::kCurrentSeries;
    case 23: case 25: return InfoPageKind::kResults;
    // The id 0 stored by info_panel_init lands here, as does any screen not listed: build then
    // clears kInUse and draw returns at once.
    default: return InfoPageKind::kNone;
    }
}

// Only 193 of the strip's 304 pixels are drawn. The colour stays on the sprite afterwards, and
// info_upright_rule relies on that.
void info_rule(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t r, uint32_t g, uint32_t b, int32_t y) {
    call_sprite_set_color(rdram, ctx, ip + ipr::kLine, r, g, b);
    call_sprite_draw_clipped(rdram, ctx, ip + ipr::kLine, kInfoLeft, y, 0, kInfoRuleWidth);
}
// Sets no colour of its own, so an upright takes the colour of the last info_rule call.
void info_upright_rule(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t x, int32_t y) {
    // Four arguments travel in registers under the MIPS calling convention; the fifth, the height,
    // needs room on the game stack, which this frame reserves for the call.
    GameStackFrame frame(ctx, outgoing_area_size(5));
    call_game(rdram, ctx, sprite_draw_flipped, ip + ipr::kLine, x, y, 1, kInfoRuleHeight);
}

}  // namespace

// Must run before info_panel_load, which writes through the image and palette pointers stored
// here.
void info_panel_alloc(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    info_alloc_sized(rdram, ctx, ip, ipr::kBacking, 0xA0E240);
    info_alloc_sized(rdram, ctx, ip, ipr::kBar, 0xA0E270);
    // The rule is copied raw by DMA, so its size is a constant instead of a lookup in the ROM
    // table.
    call_game(rdram, ctx, sprite_alloc_image, ip + ipr::kLine, kInfoLineBytes);
    info_alloc_sized(rdram, ctx, ip, ipr::kTeamPictureA, 0xA0F740);
    info_alloc_sized(rdram, ctx, ip, ipr::kTeamPictureB, 0xA139A0);
    info_alloc_sized(rdram, ctx, ip, ipr::kSmallPicture, 0xA49730);
    info_alloc_palette(rdram, ctx, ip, ipr::kSmallPalette);
    info_alloc_sized(rdram, ctx, ip, ipr::kTallPicture, 0xA23F40);
    call_game(rdram, ctx, sprite_set_full_res, ip + ipr::kTallPicture, 1u);
    info_alloc_palette(rdram, ctx, ip, ipr::kTallPalette);
    // All three buffers get the unpacked size of the first icon's resource. The load puts two
    // other resources into the second and third, so neither may unpack to more than the first;
    // each is 32 x 31 at 16 bits, 1,984 bytes of pixels.
    for (int32_t i = 0; i < 3; i++) info_alloc_sized(rdram, ctx, ip, ipr::place_icon(i), kInfoPlaceIconResource);
    info_alloc_sized(rdram, ctx, ip, ipr::kDarkGradient, 0xA0E2C0);
    info_alloc_sized(rdram, ctx, ip, ipr::kLightGradient, 0xA0E300);
    info_alloc_sized(rdram, ctx, ip, ipr::kArrow, 0xA0ECC0);
    info_alloc_sized(rdram, ctx, ip, ipr::kArrowCover, 0xA0EDE0);
    info_alloc_sized(rdram, ctx, ip, ipr::kIcon, 0xA16C50);
}

// Fills the buffers first, then gives every sprite its size and format, and last applies palettes,
// resolution flags and tints. It ends with the panel parked out of sight.
void info_panel_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const uint32_t screen = arg_word(rdram, ctx, 1);
    for (size_t i = 0; i < std::size(kInfoSprites); i++) {
        call_game(rdram, ctx, sprite_load_image, ip + kInfoSprites[i].sprite, kInfoSprites[i].resource);
        if (i == 1) {
            // The target is the buffer pointer held inside the sprite, so this depends on
            // info_panel_alloc having filled it.
            call_dma_read(rdram, ctx, recomp::load_u32(rdram, ip + ipr::kLine + sprite::kImage), kInfoLineImage, kInfoLineImageEnd,
                          kInfoLineBytes);
        }
    }
    // The tall palette lies directly before its picture: 0xA23D40 + 512 is 0xA23F40, the picture's
    // resource in kInfoSprites.
    call_dma_read(rdram, ctx, recomp::load_u32(rdram, ip + ipr::kTallPalette), kInfoTallPaletteRom, kInfoTallPaletteRom + kInfoPaletteBytes,
                  kInfoPaletteBytes);
    call_dma_read(rdram, ctx, recomp::load_u32(rdram, ip + ipr::kSmallPalette), kInfoSmallPaletteRom,
                  kInfoSmallPaletteRom + kInfoPaletteBytes, kInfoPaletteBytes);

    // The rule has no row in kInfoSprites, so it needs its own init beside the loop.
    call_sprite_init(rdram, ctx, ip + ipr::kLine, 304, 1, sprite::kI4);
    for (const InfoSpriteSetup& s : kInfoSprites) call_sprite_init(rdram, ctx, ip + s.sprite, s.width, s.height, s.format);
    call_game(rdram, ctx, sprite_set_palette, ip + ipr::kTallPicture, recomp::load_u32(rdram, ip + ipr::kTallPalette));
    call_game(rdram, ctx, sprite_set_palette, ip + ipr::kSmallPicture, recomp::load_u32(rdram, ip + ipr::kSmallPalette));
    for (uint32_t s : {ipr::kArrow, ipr::kArrowCover, ipr::kTallPicture}) call_game(rdram, ctx, sprite_set_full_res, ip + s, 1u);
    for (const InfoSpriteColour& c : kInfoSpriteColours) call_sprite_set_color(rdram, ctx, ip + c.sprite, c.r, c.g, c.b);

    // Row 241 is below the 240-row layout. Both lines start there so that the first page built
    // slides up from off screen with its text in place.
    field_set(rdram, ip, ipr::kFrameLine, ipr::kHiddenLine);
    field_set(rdram, ip, ipr::kContentLine, ipr::kHiddenLine);
    call_game(rdram, ctx, shell::debug_print, kInfoLoadText, screen);
}

void info_panel_init(uint8_t* rdram, CpuContext*) { recomp::store_s32(rdram, frontend_words::kCurrentScreenId, 0); }

// The series index in the second argument matters only for the kSeries page. The builder runs
// before the slide starts, so the text is hung from the frame before either of them moves.
void info_panel_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const uint32_t series_index = arg_word(rdram, ctx, 1);
    // Set before the dispatch because info_panel_set_state ignores requests while the flag is 0;
    // the kNone case takes it back.
    recomp::store_u8(rdram, ip + ipr::kInUse, 1);
    switch (info_page_of(info_screen(rdram))) {
    case InfoPageKind::kNotice: call_game(rdram, ctx, info_notice_build, ip); break;
    case InfoPageKind::kCar:
        call_game(rdram, ctx, info_car_build, ip, recomp::load_u32(rdram, menu_words::kCurrentTeam), recomp::load_u32(rdram, menu_words::kCurrentCar));
        break;
    case InfoPageKind::kCourse: call_game(rdram, ctx, info_course_build, ip); break;
    case InfoPageKind::kLines: call_game(rdram, ctx, info_lines_build, ip); break;
    case InfoPageKind::kProfile: call_game(rdram, ctx, info_profile_build, ip); break;
    case InfoPageKind::kTeam: call_game(rdram, ctx, info_team_build, ip); break;
    case InfoPageKind::kSeries:
        // The series comes from the index passed by the caller, while the kCurrentSeries case asks
        // the career state for the one in progress.
        call_game(rdram, ctx, info_series_build, ip, call_game_u32(rdram, ctx, career_get_series, kCareerState, series_index));
        break;
    case InfoPageKind::kCurrentSeries:
        call_game(rdram, ctx, info_series_build, ip, call_game_u32(rdram, ctx, career_get_current_series, kCareerState));
        break;
    case InfoPageKind::kResults: call_game(rdram, ctx, info_results_build, ip); break;
    case InfoPageKind::kNone: recomp::store_u8(rdram, ip + ipr::kInUse, 0); break;
    }
    // The flag is read again because the switch may have cleared it. On a screen without a page
    // the motion and the frame line stay as they were.
    if (recomp::load_u8(rdram, ip + ipr::kInUse) == 1) call_game(rdram, ctx, info_panel_set_state, ip, static_cast<uint32_t>(kInfoSlideIn));
}

void info_panel_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    switch (info_page_of(info_screen(rdram))) {
    case InfoPageKind::kNotice: call_game(rdram, ctx, info_notice_draw, ip); break;
    // The car is read again at draw time, not remembered from the build, so a changed current car
    // needs a new build to keep the page's text and the car passed here in agreement.
    case InfoPageKind::kCar: call_game(rdram, ctx, info_car_draw, ip, recomp::load_u32(rdram, menu_words::kCurrentCar)); break;
    case InfoPageKind::kCourse: call_game(rdram, ctx, info_course_draw, ip); break;
    case InfoPageKind::kLines: call_game(rdram, ctx, info_lines_draw, ip); break;
    case InfoPageKind::kProfile: call_game(rdram, ctx, info_profile_draw, ip); break;
    case InfoPageKind::kTeam: call_game(rdram, ctx, info_team_draw, ip); break;
    case InfoPageKind::kSeries:
    case InfoPageKind::kCurrentSeries: call_game(rdram, ctx, info_series_draw, ip); break;
    case InfoPageKind::kResults: call_game(rdram, ctx, info_results_draw, ip); break;
    // Leaves before the scissor call below, since without a page nothing here has narrowed the
    // drawing area.
    case InfoPageKind::kNone: return;
    }
    // Opens the drawing area to the whole 320 x 480 framebuffer again after info_panel_draw_frame
    // has narrowed it to the window; without this, later drawing would be clipped to the panel.
    call_game(rdram, ctx, set_scissor, 0u, 0u, static_cast<uint32_t>(kInfoScreenWidth), static_cast<uint32_t>(kInfoFrameLines));
}

// Does nothing while kInUse is 0. A slide out therefore has to be requested before a build for a
// screen without a page clears the flag.
void info_panel_set_state(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    if (recomp::load_u8(rdram, ip + ipr::kInUse) != 0) field_set(rdram, ip, ipr::kMotion, arg_s32(rdram, ctx, 1));
}

// One call makes one step. While a slide is under way it has the update to itself, so the content
// line moves toward its scroll target only once the frame is at rest.
void info_panel_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    if (field_get(rdram, ip, ipr::kMotion) != kInfoAtRest) {
        call_game(rdram, ctx, info_panel_slide, ip);
        return;
    }
    const int32_t scroll = field_get(rdram, ip, ipr::kScroll);
    // The scroll value itself is the index, not the step number: scroll 5 reads the word 20 bytes
    // into the table. The table must therefore reach the highest scroll value, and the value must
    // not be negative.
    const int32_t target = recomp::load_s32(rdram, ipr::kScrollTargets + 4 * static_cast<uint32_t>(scroll));
    const int32_t line = field_get(rdram, ip, ipr::kContentLine);
    // Both tests use the line read above, so at most one of them fires and a line that has reached
    // its target stays put. The text glides one row per update instead of jumping.
    if (line < target) field_set(rdram, ip, ipr::kContentLine, line + 1);
    if (line > target) field_set(rdram, ip, ipr::kContentLine, line - 1);
}

// Moves the frame and the content by the same 3 rows, which keeps the text's offset within the
// window during the slide.
void info_panel_slide(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const int32_t frame = field_get(rdram, ip, ipr::kFrameLine);
    const int32_t line = field_get(rdram, ip, ipr::kContentLine);
    switch (field_get(rdram, ip, ipr::kMotion)) {
    case kInfoSlideIn:
        // Tested before moving: the update that brings the frame to 184 leaves the motion on, and
        // the next one ends it without a move. A frame already above row 185 does not move at all.
        if (frame < kInfoRestBelow) {
            field_set(rdram, ip, ipr::kMotion, kInfoAtRest);
        } else {
            field_set(rdram, ip, ipr::kFrameLine, frame - kInfoSlideRows);
            field_set(rdram, ip, ipr::kContentLine, line - kInfoSlideRows);
        }
        break;
    case kInfoSlideOut:
        if (frame >= kInfoOutAt) {
            field_set(rdram, ip, ipr::kMotion, kInfoAtRest);
            // Drops any scroll offset left over. With the frame at 184 and the text at 164, the
            // slide ends at 241 and 221, and this puts the text back on 241.
            field_set(rdram, ip, ipr::kContentLine, frame);
        } else {
            field_set(rdram, ip, ipr::kFrameLine, frame + kInfoSlideRows);
            field_set(rdram, ip, ipr::kContentLine, line + kInfoSlideRows);
        }
        break;
    default: break;
    }
}

// Changes only the scroll value; info_panel_update then moves the text. The limit is tested before
// the step, so kScrollMax has to be a multiple of 5: a maximum of 10 gives 0, 5, 10, while 12
// would let the value run on to 15.
void info_panel_scroll_down(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const int32_t scroll = field_get(rdram, ip, ipr::kScroll);
    if (scroll < field_get(rdram, ip, ipr::kScrollMax)) {
        menu_play_sound(rdram, ctx, menu_sound::kMove);
        field_set(rdram, ip, ipr::kScroll, scroll + ipr::kScrollStep);
    }
}

void info_panel_scroll_up(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const int32_t scroll = field_get(rdram, ip, ipr::kScroll);
    // At 0 the call does nothing and plays no sound, which keeps the index into the scroll targets
    // from going negative.
    if (scroll > 0) {
        menu_play_sound(rdram, ctx, menu_sound::kMove);
        field_set(rdram, ip, ipr::kScroll, scroll - ipr::kScrollStep);
    }
}

// The rules are drawn before the scissor is set because they lie outside the window. The scissor
// is left narrowed on return so that page content drawn next is clipped; info_panel_draw opens it
// again.
void info_panel_draw_frame(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const int32_t f = field_get(rdram, ip, ipr::kFrameLine);
    info_rule(rdram, ctx, ip, 152, 189, 217, f - 2);
    info_rule(rdram, ctx, ip, 3, 22, 46, f - 1);
    info_rule(rdram, ctx, ip, 112, 138, 160, f + 37);
    // Drawn after the bottom rule on purpose: both uprights take its colour, 112, 138, 160.
    info_upright_rule(rdram, ctx, ip, kInfoLeft, f - 1);
    info_upright_rule(rdram, ctx, ip, kInfoRight, f - 1);

    // Scissor rows are framebuffer lines; a window reaching past the last line is cut there.
    const int32_t top = 2 * f;
    // At rest f is 184, so top is 368 and all 74 lines fit, ending at 442. Midway through a slide,
    // at f = 220, top is 440 and only 40 lines are left.
    const int32_t lines = top + kInfoWindowLines <= kInfoFrameLines ? kInfoWindowLines : kInfoFrameLines - top;
    call_game(rdram, ctx, set_scissor, static_cast<uint32_t>(kInfoWindowX), static_cast<uint32_t>(top), static_cast<uint32_t>(kInfoWindowWidth),
              static_cast<uint32_t>(lines));

    call_sprite_draw(rdram, ctx, ip + ipr::kBacking, kInfoWindowX, f, 0, 0);
    // Two backings of 22 rows make 44, more than the 37 of the window; the scissor set above cuts
    // off the surplus.
    call_sprite_draw(rdram, ctx, ip + ipr::kBacking, kInfoWindowX, f + 22, 0, 0);
    call_sprite_draw(rdram, ctx, ip + ipr::kArrow, kInfoArrowX, f + 25, 0, 0);
    // Both arrows are the same sprite; the row and the last argument set the upper one apart.
    call_sprite_draw(rdram, ctx, ip + ipr::kArrow, kInfoArrowX, f + 3, 0, 1);
    const int32_t scroll = field_get(rdram, ip, ipr::kScroll);
    // The covers go on top of arrows already drawn, so they must come last. The conditions match
    // those under which info_panel_scroll_down and info_panel_scroll_up do nothing; a page with a
    // maximum of 0 has both arrows covered.
    if (scroll >= field_get(rdram, ip, ipr::kScrollMax)) call_sprite_draw(rdram, ctx, ip + ipr::kArrowCover, kInfoArrowX, f + 25, 0, 0);
    if (scroll < 1) call_sprite_draw(rdram, ctx, ip + ipr::kArrowCover, kInfoArrowX, f + 3, 0, 0);
}

void info_team_pictures_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    // The team's first word is its row in the badge table, so it must be a valid row number; no
    // range check is made here.
    const uint32_t id = call_game_u32(rdram, ctx, get_first_word, arg_word(rdram, ctx, 1));
    const uint32_t row = frontend_words::kTeamBadgeImages + frontend_words::kTeamBadgeBytes * id;
    // Replaces the pictures put in by info_panel_load. The buffers were sized from those first
    // resources, so a team's two images must not unpack to more.
    call_game(rdram, ctx, sprite_load_image, ip + ipr::kTeamPictureA, recomp::load_u32(rdram, row));
    call_game(rdram, ctx, sprite_load_image, ip + ipr::kTeamPictureB, recomp::load_u32(rdram, row + 4));
}

// At most two separators: the thousands and the millions.
void format_thousands(uint8_t* rdram, CpuContext* ctx) {
    // Works in place and can lengthen the text by two bytes, which the caller's buffer must have
    // spare. Only digits are expected, since a sign would be counted as one.
    const uint32_t s = arg_word(rdram, ctx, 0);
    uint32_t n = 0;
    while (recomp::load_u8(rdram, s + n) != 0) n++;
    auto insert_comma = [&](uint32_t at, uint32_t end) {  // end: index of the terminator
        // Copies from the terminator backwards, so each byte is moved before it is overwritten and
        // the text stays terminated.
        for (uint32_t i = end + 1; i > at; i--) recomp::store_u8(rdram, s + i, recomp::load_u8(rdram, s + i - 1));
        recomp::store_u8(rdram, s + at, ',');
    };
    if (n > 3) insert_comma(n - 3, n);
    // The first comma moved the terminator to n + 1, but positions left of it are unchanged, so n
    // - 6 still holds. "1234567" has n = 7: a comma at 4 gives "1234,567", then one at 1 gives
    // "1,234,567".
    if (n > 6) insert_comma(n - 6, n + 1);
}

// ---- Helpers of the page files ----

void info_page_start(uint8_t* rdram, uint32_t ip, InfoPageShape shape) {
    field_set(rdram, ip, ipr::kScroll, 0);
    // Taken from the frame's present row, wherever it is, so the text starts level with the frame
    // and travels with it in the slide that follows.
    field_set(rdram, ip, ipr::kContentLine, field_get(rdram, ip, ipr::kFrameLine));
    field_set(rdram, ip, ipr::kScrollMax, shape.scroll_max);
    if (shape.line_count >= 0) field_set(rdram, ip, ipr::kLineCount, shape.line_count);
}

// k must be 0 to 24. Panel 24 ends at 0x7C0, exactly where kContentLine begins, so a larger k
// would reach the panel's position and scroll fields.
void info_colour_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, uint32_t r, uint32_t g, uint32_t b) {
    call_game(rdram, ctx, panel_set_color, ip + ipr::panel_at(k), r, g, b);
}
// Both ends are included; a first above last colours nothing.
void info_colour_panels(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t first, int32_t last) {
    for (int32_t k = first; k <= last; k++) info_colour_panel(rdram, ctx, ip, k, kInfoPageColour[0], kInfoPageColour[1], kInfoPageColour[2]);
}

void info_text_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, recomp::recomp_func_t* create, int32_t slot, uint32_t text) {
    call_game(rdram, ctx, create, ip + ipr::panel_at(k), slot, text);
}

// Formats the number into a buffer on the game stack, then builds the panel from it. The buffer is
// gone on return, so create must be finished with the text by then.
void info_number_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, recomp::recomp_func_t* create, int32_t slot,
                       uint32_t format, int32_t value, bool sep) {
    // Has to hold the whole formatted text, its terminator and the two commas that
    // format_thousands may add.
    constexpr uint32_t kTextBytes = 64;
    const uint32_t outgoing = outgoing_area_size(3);
    GameStackFrame frame(ctx, outgoing + kTextBytes);
    // The text sits above the area kept for outgoing arguments, so the calls below cannot
    // overwrite it with theirs.
    const uint32_t text = frame.at(outgoing);
    call_game(rdram, ctx, format_to_buffer, text, format, value);
    if (sep) call_game(rdram, ctx, format_thousands, text);
    info_text_panel(rdram, ctx, ip, k, create, slot, text);
}

// The draw helpers below add their row to this value, so moving this single field scrolls or
// slides all they draw. With the content line at 184, a panel at row 10 appears on row 194.
int32_t info_content_line(const uint8_t* rdram, uint32_t ip) { return field_get(rdram, ip, ipr::kContentLine); }

void info_draw_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, int32_t x, int32_t row) {
    call_panel_draw(rdram, ctx, ip + ipr::panel_at(k), x, info_content_line(rdram, ip) + row);
}
void info_draw_panel_right(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, int32_t right, int32_t row) {
    call_game(rdram, ctx, panel_draw_right, ip + ipr::panel_at(k), right, info_content_line(rdram, ip) + row);
}
void info_draw_panel_centred(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, int32_t centre, int32_t row) {
    // panel_draw_centered takes the row before the centre column, the reverse of the other two
    // panel draws.
    call_game(rdram, ctx, panel_draw_centered, ip + ipr::panel_at(k), info_content_line(rdram, ip) + row, centre);
}
void info_draw_sprite(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t sprite, int32_t x, int32_t row) {
    call_sprite_draw(rdram, ctx, ip + sprite, x, info_content_line(rdram, ip) + row, 0, 0);
}

// Two passes over the same four positions, so the sprite's colour is set twice instead of before
// each bar. The dark pass must come first, as the bright one is painted over it.
void info_draw_rating_bars(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t car, int32_t x, int32_t row) {
    // The order of the getters is the order of the bars from the top down.
    recomp::recomp_func_t* const ratings[4] = {car_spec_get_rating1, car_spec_get_rating2, car_spec_get_rating3, car_spec_get_rating4};
    const uint32_t bar = ip + ipr::kBar;
    const int32_t c = info_content_line(rdram, ip);
    call_sprite_set_color(rdram, ctx, bar, 20, 70, 20);
    for (int32_t i = 0; i < 4; i++) call_sprite_draw(rdram, ctx, bar, x, c + row + 7 * i, 0, 0);
    call_sprite_set_color(rdram, ctx, bar, 20, 200, 20);
    for (int32_t i = 0; i < 4; i++) {
        const int32_t rating = static_cast<int32_t>(call_game_u32(rdram, ctx, ratings[i], car));
        // A rating of 5 gives 30 bright pixels over the 64-pixel dark bar, and a rating of 10
        // gives 60. The height of 2 is the sprite's own.
        call_sprite_draw_tiled(rdram, ctx, bar, x, c + row + 7 * i, 1, 6 * rating, 2);
    }
}

namespace {
// Ties game addresses to the functions here that take their arguments from the game context. The
// page helpers have extra C++ parameters, so they are called directly and have no entry.
const GameFunction kInfoPanelFunctions[] = {
    {0x800696C0, format_thousands},
    {0x80069774, info_panel_alloc},
    {0x8006994C, info_panel_load},
    {0x80069CD0, info_panel_init},
    {0x80069CE4, info_panel_scroll_down},
    {0x80069D3C, info_panel_scroll_up},
    {0x80069D8C, info_panel_update},
    {0x80069E18, info_panel_set_state},
    {0x80069E30, info_panel_draw},
    {0x80069F18, info_panel_build},
    {0x8006C518, info_team_pictures_load},
    {0x8006C664, info_panel_draw_frame},
    {0x8006C870, info_panel_slide},
};
}  // namespace

// The table has static storage, so a list that refers to it stays valid after the return.
FunctionList info_panel_functions() { return kInfoPanelFunctions; }

}  // namespace zrv::game
