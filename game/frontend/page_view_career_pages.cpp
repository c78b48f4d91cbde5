// The pages of the intro, a team, a series (its overview and its races), the shown car's caption and a
// series' result. Builders fill the page's panels and load the next picture into the hidden slot;
// drawers draw the window, the arrows and the panels every frame.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/page_view.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace pv = page_view;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u8;

namespace {

constexpr uint32_t kCpIntroPaletteRom = 0x9B50E0;
constexpr uint32_t kCpIntroImage = 0x9B4E80;
constexpr uint32_t kCpIntroTexts[3] = {0x8009FA30, 0x8009FA3C, 0x8009FA4C};
constexpr int32_t kCpIntroRows[3] = {104, 114, 124};
// Counted from the window's x and 16 pixels right of its middle at 60, so at the shown x of 175
// the lines centre on 251.
constexpr int32_t kCpIntroColumn = 76;

constexpr uint32_t kCpTeamPictures = 0x800957BC;  // per team id the resource of its picture
constexpr uint32_t kCpTeamBottomTexts = 0x80095708;
constexpr uint32_t kCpFirstSetTeamPaletteRom = 0xA189E0;
constexpr uint32_t kCpSecondSetTeamPaletteRom = 0xA1A0B0;
// Ids 0 to 6 take the first palette, 7 and up the second.
constexpr int32_t kCpLastFirstSetTeam = 6;

// Best final place 0-2 of a series, and the places of a series' result: the icon and texts of each.
constexpr uint32_t kCpPlaceIcons[3] = {0xA7BDA0, 0xA7B940, 0xA7B4A0};
constexpr uint32_t kCpBestPlaceTexts[3] = {0x8009FA58, 0x8009FA64, 0x8009FA70};
constexpr uint32_t kCpNoBestPlaceText = 0x8009FA7C;
constexpr uint32_t kCpRaceNumberFormat = 0x8009FA84;  // race i of n
constexpr uint32_t kCpRaceTrackFormat = 0x8009FA9C;
constexpr uint32_t kCpRaceTrackFlagFormat = 0x8009FA94;
constexpr uint32_t kCpResultTexts[3] = {0x8009FBD4, 0x8009FBFC, 0x8009FC24};
// In bytes. The pairs lie 40 apart, so 20 on from 0x8009FBD4 is 0x8009FBE8, still ahead of the
// next pair at 0x8009FBFC.
constexpr uint32_t kCpResultSecondLine = 20;  // the second text follows the first
constexpr uint32_t kCpNoResultTexts[2] = {0x8009FC4C, 0x8009FC5C};
constexpr uint32_t kCpResultDebugText = 0x8009FA20;
constexpr int32_t kCpPlaces = 3;

constexpr uint32_t kCpCarKindFormat = 0x8009FAA4;

constexpr uint32_t kCpPaletteBytes = 512;

// Window rows of the page texts.
constexpr int32_t kCpTopRow = 87;
constexpr int32_t kCpBottomRow = 142;
constexpr int32_t kCpTeamTopRow = 89;
constexpr int32_t kCpTeamBottomRow = 144;
constexpr int32_t kCpCentre = 60;

uint32_t cp_view(uint8_t* rdram, CpuContext* ctx) { return arg_word(rdram, ctx, 0); }
int32_t cp_index(const uint8_t* rdram, uint32_t v) { return field_get(rdram, v, pv::kPageIndex); }
uint32_t cp_letter(uint32_t n) { return 'A' + n; }

// Loads the image alone, since both icons share one palette buffer. The icon slot has to match the
// picture's slot, because kShown selects both and a swap changes them together.
void cp_load_icon(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, uint32_t resource) {
    call_game(rdram, ctx, sprite_load_image, v + pv::icon(slot), resource);
}

// The icon of a turning overview, clipped to the window, with the frame's left line drawn again over it.
void cp_turning_icon(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t x, int32_t slot, int32_t ix) {
    // The clip runs from x to x + 120, so the part of the icon outside the window is not drawn. It
    // has to be lifted again at the end, or the arrows and texts drawn next would be cut to it.
    page_kit::scissor(rdram, ctx, x, 192, pv::kWidth, 130);
    page_kit::draw_icon(rdram, ctx, v, slot, ix, 96);
    page_kit::rule_down(rdram, ctx, v, x, 85, 66);
    page_kit::full_scissor(rdram, ctx);
}

// Fills the hidden slot for page 0. Panel 1 alone gets a text, as page_draw_series leaves panel 0
// undrawn on this page.
void cp_series_overview(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t series) {
    field_set(rdram, v, pv::kPanelCount, 2);
    const int32_t hidden = page_kit::hidden(rdram, v);
    call_game(rdram, ctx, page_view_load_series_picture, v, hidden);
    const int32_t best = static_cast<int32_t>(call_game_u32(rdram, ctx, career_series_get_best_position, series));
    // The position is read as signed, so a negative value counts as no place just like 3 and up,
    // and neither can index the three-entry tables.
    const bool placed = best >= 0 && best < kCpPlaces;
    page_kit::text(rdram, ctx, v, 1, 11, placed ? kCpBestPlaceTexts[best] : kCpNoBestPlaceText);
    if (placed) cp_load_icon(rdram, ctx, v, hidden, kCpPlaceIcons[best]);
    // Written on both outcomes, so a flag from an earlier series cannot linger. The race pages
    // leave it alone, which is how page_draw_series still knows on race 1 whether the overview had
    // an icon.
    store_u8(rdram, v + pv::kIconOn, placed ? 1 : 0);
}

// i counts from 1, so page 4 shows the course at place 3, and page_build_series makes sure it is
// within 1 to n. The icon slots are not touched, so the overview's icon outlives the turn to race
// 1.
void cp_series_race(uint8_t* rdram, CpuContext* ctx, uint32_t v, uint32_t series, int32_t i, int32_t n) {
    const uint32_t course = call_game_u32(rdram, ctx, career_series_get_course_at, series, i - 1);
    const int32_t hidden = page_kit::hidden(rdram, v);
    call_game(rdram, ctx, page_view_load_course_picture, v, course, hidden);
    // Sprite and palette buffer must belong to the same slot: for slot 1 the sprite is at v +
    // 0x0E0 and the buffer's address is read from v + 0x1E8.
    call_game(rdram, ctx, sprite_set_palette, v + pv::picture(hidden), load_u32(rdram, v + pv::picture_palette(hidden)));
    field_set(rdram, v, pv::kPanelCount, 2);
    page_kit::formatted(rdram, ctx, v, 0, 10, kCpRaceNumberFormat, static_cast<uint32_t>(i), static_cast<uint32_t>(n));
    const uint32_t format = call_game_u32(rdram, ctx, course_get_track_flag, course) != 0 ? kCpRaceTrackFlagFormat : kCpRaceTrackFormat;
    const uint32_t name = call_game_u32(rdram, ctx, course_get_track_word0, course);
    page_kit::formatted(rdram, ctx, v, 1, 11, format, name, cp_letter(call_game_u32(rdram, ctx, course_get_layout, course)));
    page_kit::color(rdram, ctx, v, 0, page_kit::kGrey);
    page_kit::color(rdram, ctx, v, 1, page_kit::kGrey);
}

}  // namespace

// Palette and image both go to the hidden slot, so the picture on show keeps its own. No swap or
// motion is started here: kSwap and kState stay as they are.
void page_build_intro(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    const int32_t hidden = page_kit::hidden(rdram, v);
    page_kit::load_palette(rdram, ctx, v, hidden, kCpIntroPaletteRom, kCpIntroPaletteRom + kCpPaletteBytes);
    page_kit::load_picture(rdram, ctx, v, hidden, kCpIntroImage);
    for (int32_t n = 0; n < 3; n++) {
        page_kit::text(rdram, ctx, v, n, 10 + n, kCpIntroTexts[n]);
        page_kit::color(rdram, ctx, v, n, page_kit::kBlueGrey);
    }
}

void page_draw_intro(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    page_kit::window(rdram, ctx, v);
    for (int32_t n = 0; n < 3; n++) page_kit::draw_centered(rdram, ctx, v, n, kCpIntroRows[n], page_kit::x(rdram, v) + kCpIntroColumn);
}

void page_build_team(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    // The id is the first word of the current team's record. It indexes three tables of 4-byte
    // entries, so it must be an id they hold; id 3 reads its picture at kCpTeamPictures + 12.
    const uint32_t id = call_game_u32(rdram, ctx, get_first_word, load_u32(rdram, menu_words::kCurrentTeam));
    const int32_t hidden = page_kit::hidden(rdram, v);
    page_kit::load_picture(rdram, ctx, v, hidden, load_u32(rdram, kCpTeamPictures + 4 * id));
    const uint32_t palette = static_cast<int32_t>(id) > kCpLastFirstSetTeam ? kCpSecondSetTeamPaletteRom : kCpFirstSetTeamPaletteRom;
    page_kit::load_palette(rdram, ctx, v, hidden, palette, palette + kCpPaletteBytes);
    page_kit::text_kind0(rdram, ctx, v, 0, 20, load_u32(rdram, game_tables::kTeamSubtitleTexts + 4 * id));
    page_kit::text_kind0(rdram, ctx, v, 1, 21, load_u32(rdram, kCpTeamBottomTexts + 4 * id));
    page_kit::color(rdram, ctx, v, 0, page_kit::kBlueGrey);
    page_kit::color(rdram, ctx, v, 1, page_kit::kBlueGrey);
}

void page_draw_team(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    page_kit::window(rdram, ctx, v);
    // draw_in_window takes the window's left edge and does the centring itself, unlike
    // draw_centered, which is given the centre column.
    page_kit::draw_in_window(rdram, ctx, v, 0, page_kit::x(rdram, v), kCpTeamTopRow);
    page_kit::draw_in_window(rdram, ctx, v, 1, page_kit::x(rdram, v), kCpTeamBottomRow);
}

// Page 0 is the series' overview, pages 1 to n its races. An index that paged beyond either end
// goes back to the end and builds nothing, so the page shown stays.
void page_build_series(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    const uint32_t series = page_kit::current_series(rdram, ctx);
    const int32_t n = static_cast<int32_t>(call_game_u32(rdram, ctx, career_series_get_race_count, series));
    const int32_t i = cp_index(rdram, v);
    // Paging left from page 0 arrives here as -1. The return comes before any load, so the hidden
    // slot stays as it was and kPageCount keeps its last value.
    if (i < 0) {
        field_set(rdram, v, pv::kPageIndex, 0);
        return;
    }
    // The overview counts as a page: five races make six pages, indexes 0 to 5, and an index of 6
    // goes back to 5 below. page_draw_series needs this count to close the right arrow.
    field_set(rdram, v, pv::kPageCount, n + 1);
    if (i > n) {
        field_set(rdram, v, pv::kPageIndex, n);
        return;
    }
    if (i == 0) {
        cp_series_overview(rdram, ctx, v, series);
    } else {
        cp_series_race(rdram, ctx, v, series, i, n);
    }
}

void page_draw_series(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    const int32_t i = cp_index(rdram, v);
    const int32_t x = page_kit::x(rdram, v);
    const int32_t px = field_get(rdram, v, pv::kFlipX);
    const int32_t state = field_get(rdram, v, pv::kState);
    const bool icon = load_u8(rdram, v + pv::kIconOn) != 0;
    page_kit::window(rdram, ctx, v);
    if (i != 0) {
        // On the turn from the overview to race 1 the index is already 1 while the overview's
        // picture is still the shown one. Its icon travels with it, 4 pixels in from the picture's
        // x.
        if (state == kPageFlipForward && i == 1 && icon) cp_turning_icon(rdram, ctx, v, x, page_kit::shown(rdram, v), px + 4);
        page_kit::draw_in_window(rdram, ctx, v, 0, x, kCpTopRow);
        page_kit::draw_in_window(rdram, ctx, v, 1, x, kCpBottomRow);
        // The overview lies to the left of race 1, so left is open on all race pages. With a count
        // of 6, right closes at index 5.
        page_kit::arrows(rdram, ctx, v, true, i + 1 != field_get(rdram, v, pv::kPageCount));
        return;
    }
    if (icon) {
        if (state == kPageFlipBack) {
            // Turning back, the overview is the incoming picture in the hidden slot, one window
            // width left of px, so its icon is at px - 120 + 4. When px is x + 120 that is x + 4,
            // the place where the icon rests.
            cp_turning_icon(rdram, ctx, v, x, page_kit::hidden(rdram, v), px - 116);
        } else {
            // Built but not yet swapped in: the new icon is still the hidden one.
            const bool swap_pending = load_u8(rdram, v + pv::kSwap) != 0;
            page_kit::draw_icon(rdram, ctx, v, swap_pending ? page_kit::hidden(rdram, v) : page_kit::shown(rdram, v), x + 4, 96);
        }
    }
    // Right is open here whatever the count, because page_build_series brings an index beyond the
    // last page back.
    page_kit::arrows(rdram, ctx, v, false, true);
    page_kit::draw_in_window(rdram, ctx, v, 1, x, kCpBottomRow);
}

void page_draw_two_lines(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    page_kit::window(rdram, ctx, v);
    page_kit::draw_centered(rdram, ctx, v, 0, kCpTopRow, page_kit::x(rdram, v) + kCpCentre);
    page_kit::draw_centered(rdram, ctx, v, 1, kCpBottomRow, page_kit::x(rdram, v) + kCpCentre);
}

void page_build_car_caption(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    // Set first to clear a 0 left by an earlier team, then closed below if the team has exactly
    // one car. In the caption this one flag stands for both arrows.
    store_u8(rdram, v + pv::kLeftOpen, 1);
    const uint32_t kind = call_game_u32(rdram, ctx, car_spec_get_kind, load_u32(rdram, menu_words::kCurrentCar));
    page_kit::formatted(rdram, ctx, v, 0, 10, kCpCarKindFormat, cp_letter(kind));
    page_kit::color(rdram, ctx, v, 0, page_kit::kBlueGrey);
    page_kit::shadow(rdram, ctx, v, 0);
    if (call_game_u32(rdram, ctx, career_team_get_car_count, load_u32(rdram, menu_words::kCurrentTeam)) == 1) store_u8(rdram, v + pv::kLeftOpen, 0);
}

// A bar over the car with its kind between two arrows; shown only while the window stands still.
void page_draw_car_caption(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    if (field_get(rdram, v, pv::kState) != kPageIdle) return;
    const int32_t x = page_kit::x(rdram, v);
    call_sprite_draw(rdram, ctx, v + pv::kCaptionCap, x, 65, 1, 0);
    // Cap, bar and cap fill the window: 8 + 104 + 8 = 120. The bar sprite is 176 wide, so it is
    // clipped to 104 pixels to end where the right cap begins at x + 112.
    call_sprite_draw_clipped(rdram, ctx, v + pv::kCaptionBar, x + 8, 65, 0, 104);
    call_sprite_draw(rdram, ctx, v + pv::kCaptionCap, x + 112, 65, 0, 0);
    page_kit::draw_centered(rdram, ctx, v, 0, 66, x + kCpCentre);
    call_sprite_draw(rdram, ctx, v + pv::kArrow, x + 3, 66, 1, 0);
    call_sprite_draw(rdram, ctx, v + pv::kArrow, x + 110, 66, 0, 0);
    // The marks use the same positions as the arrows and have to come after them to lie on top.
    if (load_u8(rdram, v + pv::kLeftOpen) == 0) {
        call_sprite_draw(rdram, ctx, v + pv::kMark, x + 3, 66, 0, 0);
        call_sprite_draw(rdram, ctx, v + pv::kMark, x + 110, 66, 0, 0);
    }
}

// The place of the chosen car in the series just ended, with its icon for the first three.
void page_build_series_result(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    // Cleared first and set again just for the first three places, so the branch without a place
    // needs no store.
    store_u8(rdram, v + pv::kIconOn, 0);
    const int32_t hidden = page_kit::hidden(rdram, v);
    call_game(rdram, ctx, page_view_load_series_picture, v, hidden);
    const uint32_t chosen = call_game_u32(rdram, ctx, career_get_chosen_car, kCareerState);
    // The car's id is its record's word +8, read through the panel width getter's body.
    const uint32_t car_id = call_game_u32(rdram, ctx, panel_get_width, chosen);
    const int32_t p = static_cast<int32_t>(call_game_u32(rdram, ctx, career_find_car_position, kCareerState, car_id));
    if (p >= 0 && p < kCpPlaces) {
        cp_load_icon(rdram, ctx, v, hidden, kCpPlaceIcons[p]);
        page_kit::text(rdram, ctx, v, 0, 10, kCpResultTexts[p]);
        // For p = 1 the first line is at 0x8009FBFC and the second at 0x8009FC10.
        page_kit::text(rdram, ctx, v, 1, 11, kCpResultTexts[p] + kCpResultSecondLine);
        store_u8(rdram, v + pv::kIconOn, 1);
    } else {
        page_kit::text(rdram, ctx, v, 0, 10, kCpNoResultTexts[0]);
        page_kit::text(rdram, ctx, v, 1, 11, kCpNoResultTexts[1]);
    }
    for (int32_t n = 0; n < 2; n++) {
        page_kit::color(rdram, ctx, v, n, page_kit::kOrange);
        page_kit::shadow(rdram, ctx, v, n);
    }
}

// Mirrored to the left side: the window slides in from the left edge as x moves left.
void page_draw_series_result(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = cp_view(rdram, ctx);
    const int32_t x = page_kit::x(rdram, v);
    // At the parked x of 327 this is -132, so the 120-pixel picture ends left of the screen; at
    // the shown x of 175 it is 20.
    const int32_t mx = 195 - x;
    call_game(rdram, ctx, shell::debug_print, kCpResultDebugText, mx);
    page_kit::draw_picture(rdram, ctx, v, page_kit::shown(rdram, v), mx, 125);
    // 199 - x is mx + 4, the same inset as on the series page. Picture and icon share one slot
    // number because the builder loaded both into the same hidden slot.
    if (load_u8(rdram, v + pv::kIconOn) != 0) page_kit::draw_icon(rdram, ctx, v, page_kit::shown(rdram, v), 199 - x, 125);
    // The rule sprite keeps its colour until the next rule_color, so the top line is the lighter
    // one, and the bottom and both sides share the darker.
    page_kit::rule_color(rdram, ctx, v, 152, 189, 217);
    page_kit::rule_across(rdram, ctx, v, mx, 125, pv::kWidth);
    page_kit::rule_color(rdram, ctx, v, 112, 138, 160);
    page_kit::rule_across(rdram, ctx, v, mx, 170, pv::kWidth);
    // 46 rows from 125 reach row 170, where the sides meet the bottom line. The right side is at
    // mx + 120, just past the picture's last column.
    page_kit::rule_down(rdram, ctx, v, mx, 125, 46);
    page_kit::rule_down(rdram, ctx, v, 315 - x, 125, 46);
    page_kit::draw_at(rdram, ctx, v, 0, mx, 100);
    page_kit::draw_at(rdram, ctx, v, 1, mx, 109);
}

namespace {
// page_draw_two_lines stands here twice because two game addresses share it.
const GameFunction kPageCareerFunctions[] = {
    {0x8005D0A8, page_draw_team},
    {0x8005D12C, page_draw_series},
    {0x8005D3F8, page_draw_two_lines},
    {0x8005D684, page_draw_car_caption},
    {0x8005DD60, page_draw_series_result},
    {0x8005E088, page_draw_two_lines},
    {0x8005E0E0, page_draw_intro},
    {0x8005E148, page_build_intro},
    {0x8005E248, page_build_team},
    {0x8005E384, page_build_series},
    {0x8005E708, page_build_car_caption},
    {0x8005F5A4, page_build_series_result},
};
}  // namespace

FunctionList page_career_page_functions() { return kPageCareerFunctions; }

}  // namespace zrv::game
