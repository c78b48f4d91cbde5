#pragma once
// The info panel: the framed window under the menu rows that slides up from below the screen and
// shows details of the item under the cursor (a car, a course's records, the career profile, a
// series' prizes, a race's results, a team's text, a few fixed lines). The entries the menu
// controller calls are declared in menu_views.h; this header adds the record and the pages.
#include "game/abi.h"
#include "game/frontend/menu_views.h"

namespace zrv::game {

// InfoPanel, 2,016 bytes, inside the menu controller.
namespace info_panel {
constexpr uint32_t kLine = 0x000;           // Sprite 304x1 I4: frame rules
constexpr uint32_t kBar = 0x020;            // Sprite 64x2 I4: rating bars
constexpr uint32_t kBacking = 0x040;        // Sprite 192x22 I4: the window's dark backing
constexpr uint32_t kArrow = 0x060;          // Sprite 8x16 RGBA16: scroll arrow
constexpr uint32_t kArrowCover = 0x080;     // Sprite 16x16 I4: hides an arrow that cannot be used
constexpr uint32_t kTeamPictureA = 0x0A0;   // Sprite 32x32 RGBA16
constexpr uint32_t kTeamPictureB = 0x0C0;   // Sprite 32x32 RGBA16
constexpr uint32_t kIcon = 0x0E0;           // Sprite 32x32 I4
constexpr uint32_t kPlaceIcons = 0x100;     // 3 Sprites 32x31 RGBA16: first, second, third places
constexpr uint32_t kTallPicture = 0x160;    // Sprite 32x64 CI8
constexpr uint32_t kSmallPicture = 0x180;   // Sprite 32x24 CI8
constexpr uint32_t kDarkGradient = 0x1A0;   // Sprite 160x10 I4
constexpr uint32_t kLightGradient = 0x1C0;  // Sprite 160x10 I4
constexpr uint32_t kTallPalette = 0x240;    // u32: 512-byte palette of the tall picture
constexpr uint32_t kSmallPalette = 0x244;   // u32: 512-byte palette of the small picture
constexpr uint32_t kPanels = 0x248;         // 25 Panels
constexpr uint32_t kContentLine = 0x7C0;    // s32: layout row the page's text hangs from
constexpr uint32_t kFrameLine = 0x7C4;      // s32: top row of the frame
constexpr uint32_t kScrollMax = 0x7C8;      // s32
constexpr uint32_t kScroll = 0x7CC;         // s32: 0, 5, 10, 15
constexpr uint32_t kLineCount = 0x7D0;      // s32
constexpr uint32_t kInUse = 0x7D4;          // u8: the current screen has a page
constexpr uint32_t kMotion = 0x7D8;         // s32, an InfoMotion
constexpr uint32_t kColumn = 0x7DC;         // s32: right-hand column of the profile's numbers
constexpr uint32_t kBytes = 2016;

constexpr int32_t kPanelCount = 25;
constexpr int32_t kHiddenLine = 241;  // below the 240-row layout
constexpr int32_t kScrollStep = 5;

// Content lines by scroll value, game data.
constexpr uint32_t kScrollTargets = 0x80099C10;

constexpr uint32_t panel_at(int32_t k) { return kPanels + 56 * static_cast<uint32_t>(k); }
constexpr uint32_t place_icon(int32_t i) { return kPlaceIcons + 32 * static_cast<uint32_t>(i); }
}  // namespace info_panel

enum InfoMotion : int32_t {
    kInfoSlideOut = 0,
    kInfoSlideIn = 1,
    kInfoAtRest = 2,
};

// The panel itself (info_panel.cpp): a0 the record.
void info_panel_slide(uint8_t* rdram, CpuContext* ctx);
void info_panel_draw_frame(uint8_t* rdram, CpuContext* ctx);
void info_team_pictures_load(uint8_t* rdram, CpuContext* ctx);  // a1 CareerTeam
void format_thousands(uint8_t* rdram, CpuContext* ctx);         // a0 digit string, two spare bytes

// Pages (info_pages_plain.cpp, info_pages_career.cpp): a0 the record.
void info_notice_build(uint8_t* rdram, CpuContext* ctx);
void info_notice_draw(uint8_t* rdram, CpuContext* ctx);
void info_lines_build(uint8_t* rdram, CpuContext* ctx);
void info_lines_draw(uint8_t* rdram, CpuContext* ctx);
void info_course_build(uint8_t* rdram, CpuContext* ctx);
void info_course_draw(uint8_t* rdram, CpuContext* ctx);
void info_team_build(uint8_t* rdram, CpuContext* ctx);
void info_team_draw(uint8_t* rdram, CpuContext* ctx);
void info_profile_build(uint8_t* rdram, CpuContext* ctx);
void info_profile_draw(uint8_t* rdram, CpuContext* ctx);
void info_car_build(uint8_t* rdram, CpuContext* ctx);    // a1 CareerTeam, a2 CareerCar
void info_car_draw(uint8_t* rdram, CpuContext* ctx);     // a1 CareerCar
void info_series_build(uint8_t* rdram, CpuContext* ctx); // a1 CareerSeries
void info_series_draw(uint8_t* rdram, CpuContext* ctx);
void info_results_build(uint8_t* rdram, CpuContext* ctx);
void info_results_draw(uint8_t* rdram, CpuContext* ctx);

// Host-side helpers shared by the page files.
struct InfoPageShape {
    int32_t scroll_max;
    int32_t line_count;  // negative: the page keeps the record's count
};
// The start every builder shares: scroll back to 0 and the text hung from the frame.
void info_page_start(uint8_t* rdram, uint32_t ip, InfoPageShape shape);
// Panels first..last in the page colour (or another).
void info_colour_panels(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t first, int32_t last);
void info_colour_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, uint32_t r, uint32_t g, uint32_t b);
// Panel k made by `create` (a panel_create_kind* entry taking panel, slot, text) from a game text.
void info_text_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, recomp::recomp_func_t* create, int32_t slot, uint32_t text);
// Panel k (kind 0) from a format text with one number, with thousands separators when `sep`.
void info_number_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, recomp::recomp_func_t* create, int32_t slot,
                       uint32_t format, int32_t value, bool sep);
int32_t info_content_line(const uint8_t* rdram, uint32_t ip);
void info_draw_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, int32_t x, int32_t row);
void info_draw_panel_right(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, int32_t right, int32_t row);
void info_draw_panel_centred(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, int32_t centre, int32_t row);
void info_draw_sprite(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t sprite, int32_t x, int32_t row);
// The four rating bars of a car from (x, row) down, 7 rows apart: dark full bars, then bright ones
// 6 pixels per rating point.
void info_draw_rating_bars(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t car, int32_t x, int32_t row);

}  // namespace zrv::game
