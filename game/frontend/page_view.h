#pragma once
// The page view: the small picture window beside a screen's list (a 120 x 45 picture between two dark
// bands inside a thin frame, up to three lines of text, arrows for paging) that slides in and out from
// the right edge and turns pages by sliding the next picture in beside the current one. One builder and
// one drawer per screen decide what a page shows. Its record lies in the menu controller; every
// operation gets its address in a0. The entries the controller calls are declared in menu_views.h.
#include "game/abi.h"
#include "game/frontend/menu_views.h"

namespace zrv::game {

// PageView, 1,472 bytes at menu controller + 0xFA0.
namespace page_view {
constexpr uint32_t kArrow = 0x000;          // Sprite, 8 x 16 RGBA16
constexpr uint32_t kMark = 0x020;           // Sprite, 16 x 16 I4: drawn over an arrow that leads nowhere
constexpr uint32_t kBand = 0x040;           // Sprite, 128 x 10 I4, black
constexpr uint32_t kRule = 0x060;           // Sprite, 304 x 1 I4: every frame line, coloured before each use
constexpr uint32_t kIcons = 0x080;          // 2 Sprites, 40 x 45 CI8: place icons, double-buffered
constexpr uint32_t kPictures = 0x0C0;       // 7 Sprites, 120 x 45 CI8; 0 and 1 are the window's pair
constexpr uint32_t kCaptionBar = 0x1A0;     // Sprite, 176 x 10 CI4
constexpr uint32_t kCaptionCap = 0x1C0;     // Sprite, 8 x 20 RGBA16: end cap of the caption bar
constexpr uint32_t kCaptionPalette = 0x1E0; // u32: 32-byte palette buffer
constexpr uint32_t kPicturePalettes = 0x1E4;  // 7 x u32: 512-byte palette buffers of the pictures
constexpr uint32_t kIconPalette = 0x200;    // u32: 512-byte palette buffer of both icons
constexpr uint32_t kShown = 0x204;          // s32 0/1: picture and icon shown; the other receives the next page
constexpr uint32_t kPanels = 0x208;         // 16 Panels
constexpr uint32_t kPageIndex = 0x588;      // s32
constexpr uint32_t kPageCount = 0x58C;      // s32, set by the pages that page
constexpr uint32_t kPanelCount = 0x590;     // s32: panels the build colours
constexpr uint32_t kBuildValue = 0x594;     // s32: the menu cursor the page was built for
constexpr uint32_t kState = 0x5A8;          // s32, a PageMotion
constexpr uint32_t kX = 0x5AC;              // s32: window x
constexpr uint32_t kFlipX = 0x5B0;          // s32: picture x while a page turns
constexpr uint32_t kFeatureRow = 0x5B4;     // s32: row of the course feature screens
constexpr uint32_t kSlideIn = 0x5B8;        // u8: slide in when the build ends
constexpr uint32_t kSwap = 0x5B9;           // u8: swap the pictures at the next draw
constexpr uint32_t kIconOn = 0x5BA;         // u8: a place icon belongs to the page
constexpr uint32_t kLeftOpen = 0x5BB;       // u8: left arrow available, as the builders decide
constexpr uint32_t kRightOpen = 0x5BC;      // u8
constexpr uint32_t kLeftDrawn = 0x5BD;      // u8: left arrow available as last drawn
constexpr uint32_t kRightDrawn = 0x5BE;     // u8
constexpr uint32_t kBytes = 0x5C0;

constexpr int32_t kPictureCount = 7;
constexpr int32_t kPanelSlots = 16;
constexpr int32_t kParkedX = 327;  // off the right edge
constexpr int32_t kShownX = 175;
constexpr int32_t kWidth = 120;    // picture and window width

constexpr uint32_t icon(int32_t i) { return kIcons + 32 * static_cast<uint32_t>(i); }
constexpr uint32_t picture(int32_t i) { return kPictures + 32 * static_cast<uint32_t>(i); }
constexpr uint32_t picture_palette(int32_t i) { return kPicturePalettes + 4 * static_cast<uint32_t>(i); }
constexpr uint32_t panel_at(int32_t n) { return kPanels + 56 * static_cast<uint32_t>(n); }
}  // namespace page_view

enum PageMotion : int32_t {
    kPageSlideOut = 0,
    kPageSlideIn = 1,
    kPageFlipBack = 2,
    kPageFlipForward = 3,
    kPageIdle = 4,
};

// The window and its motion (page_view.cpp).
void page_view_draw_frame(uint8_t* rdram, CpuContext* ctx);
void page_view_draw_arrows(uint8_t* rdram, CpuContext* ctx);           // a1 left available, a2 right available
void page_view_motion_step(uint8_t* rdram, CpuContext* ctx);
void page_view_load_series_picture(uint8_t* rdram, CpuContext* ctx);   // a1 picture slot
void page_view_load_course_picture(uint8_t* rdram, CpuContext* ctx);   // a1 CareerCourse, a2 picture slot

// Course, series, team and car pages (page_view_career_pages.cpp, page_view_course_pages.cpp).
void page_build_intro(uint8_t* rdram, CpuContext* ctx);
void page_draw_intro(uint8_t* rdram, CpuContext* ctx);
void page_build_team(uint8_t* rdram, CpuContext* ctx);
void page_draw_team(uint8_t* rdram, CpuContext* ctx);
void page_build_series(uint8_t* rdram, CpuContext* ctx);
void page_draw_series(uint8_t* rdram, CpuContext* ctx);
void page_draw_two_lines(uint8_t* rdram, CpuContext* ctx);
void page_build_car_caption(uint8_t* rdram, CpuContext* ctx);
void page_draw_car_caption(uint8_t* rdram, CpuContext* ctx);
void page_build_series_result(uint8_t* rdram, CpuContext* ctx);
void page_draw_series_result(uint8_t* rdram, CpuContext* ctx);
void page_build_course(uint8_t* rdram, CpuContext* ctx);
void page_build_course_unlocked(uint8_t* rdram, CpuContext* ctx);
void page_view_step_course(uint8_t* rdram, CpuContext* ctx);  // a1 1 left, 0 right
void page_draw_course(uint8_t* rdram, CpuContext* ctx);
void page_build_series_courses(uint8_t* rdram, CpuContext* ctx);
void page_draw_series_courses(uint8_t* rdram, CpuContext* ctx);
void page_build_course_feature(uint8_t* rdram, CpuContext* ctx);
void page_build_course_feature_short(uint8_t* rdram, CpuContext* ctx);

// Option and score pages (page_view_option_pages.cpp).
void page_build_options(uint8_t* rdram, CpuContext* ctx);
void page_draw_options(uint8_t* rdram, CpuContext* ctx);
void page_options_change(uint8_t* rdram, CpuContext* ctx);       // a1 non-zero = left
void page_build_race_options(uint8_t* rdram, CpuContext* ctx);
void page_draw_race_options(uint8_t* rdram, CpuContext* ctx);
void page_race_options_change(uint8_t* rdram, CpuContext* ctx);  // a1 non-zero = left
void page_build_versus(uint8_t* rdram, CpuContext* ctx);
void page_draw_versus(uint8_t* rdram, CpuContext* ctx);

// Host-side helpers shared by the page files.
namespace page_kit {
constexpr uint32_t kTextBuffer = 128;  // a formatted page text on the game stack
struct PanelColor {
    uint32_t r, g, b;
};
constexpr PanelColor kBlueGrey{143, 178, 204};
constexpr PanelColor kGrey{175, 175, 175};
constexpr PanelColor kOrange{255, 156, 25};

int32_t screen(const uint8_t* rdram);
int32_t shown(const uint8_t* rdram, uint32_t v);   // d
int32_t hidden(const uint8_t* rdram, uint32_t v);  // 1 - d, the picture that receives the next page
int32_t x(const uint8_t* rdram, uint32_t v);
// The picture slot's palette from a raw cartridge range, its image from a compressed resource.
void load_palette(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, uint32_t rom_start, uint32_t rom_end);
void load_picture(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, uint32_t resource);
// Kind-1 panel n of proportional width from pool slot `slot`; formatted ones from up to two arguments.
void text(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t slot, uint32_t text);
void text_kind0(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t slot, uint32_t text);
void formatted(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t slot, uint32_t format, uint32_t a, uint32_t b = 0);
// The value number of the option pages, in the wide kind-3 font.
void number(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, uint32_t format, uint32_t a);
void color(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, PanelColor c);
void shadow(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n);
void draw_centered(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t row, int32_t column);
void draw_at(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t px, int32_t py);
// Panel n centred in the 120-pixel window at x, halves rounded down.
void draw_in_window(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t n, int32_t wx, int32_t py);
void window(uint8_t* rdram, CpuContext* ctx, uint32_t v);
void arrows(uint8_t* rdram, CpuContext* ctx, uint32_t v, bool left, bool right);
void rule_color(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t r, uint32_t g, uint32_t b);
void rule_across(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t px, int32_t py, int32_t width);
void rule_down(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t px, int32_t py, int32_t height);
void scissor(uint8_t* rdram, CpuContext* ctx, int32_t sx, int32_t sy, int32_t w, int32_t h);
void full_scissor(uint8_t* rdram, CpuContext* ctx);
// A 120 x 45 picture or a 40 x 45 icon as three tiles of 15 rows.
void draw_picture(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, int32_t px, int32_t py);
void draw_icon(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, int32_t px, int32_t py);
uint32_t current_series(uint8_t* rdram, CpuContext* ctx);
}  // namespace page_kit

}  // namespace zrv::game
