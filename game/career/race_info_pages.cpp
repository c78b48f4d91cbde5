// The shows that are not races to be won: the fixed recorded run and the two special runs after a
// career series show pages of ten text lines from the cartridge's text table, each for a while and
// then a blank picture, and leave the race after their last page; the course preview shows three
// blocks of course facts in turn, one per camera shot of its fly-over. Race set-up also resets the
// results sequence here for every race.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "game/render/player_camera.h"
#include "game/render/view_records.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace {

namespace rres = results;
namespace rg = race_globals;
namespace ip = info_pages;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

// Addresses of texts that already lie in game memory. The ones named Format are filled in with
// values first, while the ones named Text go to a panel as they stand.
constexpr uint32_t kPageDebugFormat = 0x8009D8B4;
constexpr uint32_t kCourseFormatFlagged = 0x8009D8C4;
constexpr uint32_t kCourseFormat = 0x8009D8D8;
constexpr uint32_t kRaceNumberFormat = 0x8009D8E8;
constexpr uint32_t kBestLapFormat = 0x8009D8F8;
constexpr uint32_t kBestLapText = 0x8009D904;
constexpr uint32_t kBestTimeFormat = 0x8009D914;
constexpr uint32_t kBestTimeText = 0x8009D920;
constexpr uint32_t kTopSpeedFormatM = 0x8009D930;
constexpr uint32_t kTopSpeedFormat = 0x8009D93C;
constexpr uint32_t kTopSpeedText = 0x8009D948;
constexpr uint32_t kTopSpeedFactorM = 0x8009DCF4;  // f32
constexpr uint32_t kTopSpeedFactor = 0x8009DCF8;   // f32
constexpr int32_t kInfoPreviewSong = 16;
constexpr int32_t kInfoSpecialSong = 11;
// Both limits are passed, not just reached: the timer starts at 0 and race_info_step_timer
// switches when it is above the limit, so a page stays for 241 calls and the blank for 121.
constexpr int32_t kShownCalls = 240;   // a page shows until the timer passes this
constexpr int32_t kHiddenCalls = 120;  // and the picture stays blank until it passes this
constexpr int32_t kRowPitch = 12;
constexpr int32_t kFirstRowY = 8;
constexpr int32_t kPreviewBlocks = 3;

// The values are stored as bytes in kLineStyles when a page is built and read back by
// race_info_draw_text_page, so the two functions must agree on them.
enum InfoLineStyle : uint8_t { kPlain = 0, kHeading = 1, kCentredHighlight = 2, kCentred = 3 };

// The information pages borrow the A panels of the results sequence instead of having their own;
// building a page or the preview overwrites whatever those panels held.
uint32_t info_a(uint32_t n) { return results::panel_a(n); }

// Page sequences by kind: the last page each shows; any other kind never ends.
bool info_sequence_over(int32_t kind, int32_t page) {
    // The page tested is the one about to be shown, so the limit itself is not shown. Kind 1,
    // started at page 1, shows pages 1 to 7 and ends when page 8 is asked for; kind 9, started at
    // page 9, shows 9 to 35.
    switch (kind) {
    case 0: return page >= 1;
    case 1: return page >= 8;
    case 8: return page >= 9;
    case 9: return page >= 36;
    default: return false;
    }
}

// The first byte of a text line picks its style. It is not cut off here: the line goes to its
// panel from that same byte on.
InfoLineStyle info_style_of(uint8_t first) {
    switch (first) {
    case ';': return kHeading;
    case '%': return kCentredHighlight;
    case '$': return kCentred;
    default: return kPlain;
    }
}

// One read size serves both uses, since a text line is 40 bytes and a page record is ten u32
// offsets, also 40 bytes.
void info_read_table(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t rom) {
    call_dma_read(rdram, ctx, dst, rom, ip::kTextTableEnd, ip::kLineBytes);
}

// Sets the sequence's state without loading any text. A caller that wants the page on screen at
// once must follow with race_info_show_text_page; with visible false, race_info_step_timer loads
// it when the blank has run out.
void info_start_page(uint8_t* rdram, int32_t kind, int32_t page, bool visible) {
    store_s32(rdram, ip::kTextKind, kind);
    store_s32(rdram, ip::kTextPage, page);
    store_u8(rdram, rres::kInfoVisible, visible ? 1 : 0);
    store_s32(rdram, rres::kPageTimer, 0);
}

void info_build_a(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* create, uint32_t n, uint32_t slot, uint32_t text) {
    call_game(rdram, ctx, create, info_a(n), slot, text);
}

// The preview's twelve panels: A0-A2 the three block heads, A3-A5 the record names, A6-A8 the record
// values and A9-A11 their holders.
void info_build_preview(uint8_t* rdram, CpuContext* ctx) {
    // Needs the career to have a current series and course, as everything below is read through
    // these two.
    call_game(rdram, ctx, race_music_request_song, kInfoPreviewSong);
    const uint32_t series = call_game_u32(rdram, ctx, career_get_current_series, kCareerState);
    const uint32_t course = call_game_u32(rdram, ctx, career_series_get_current_course, series);
    info_build_a(rdram, ctx, panel_create_kind4, 0, 0, call_game_u32(rdram, ctx, career_series_get_name, series));

    const bool flagged = call_game_u32(rdram, ctx, course_get_track_flag, course) != 0;
    const uint32_t track_word = call_game_u32(rdram, ctx, course_get_track_word0, course);
    // The layout number becomes a letter by adding 65: layout 0 gives A, layout 1 gives B.
    const uint32_t layout_letter = 65 + call_game_u32(rdram, ctx, course_get_layout, course);
    const uint32_t race_param = call_game_u32(rdram, ctx, course_get_race_param, course);
    const uint32_t course_words[3] = {track_word, layout_letter, race_param};
    racemenu_format_panel(rdram, ctx, {panel_create_kind4, info_a(1), 1, flagged ? kCourseFormatFlagged : kCourseFormat}, course_words);

    // The index counts from 0 and the shown number from 1, so the first race of a five-race series
    // is given as 1 and 5.
    const uint32_t race_number[2] = {call_game_u32(rdram, ctx, career_get_current_index, series) + 1,
                                     call_game_u32(rdram, ctx, career_series_get_race_count, series)};
    racemenu_format_panel(rdram, ctx, {panel_create_kind4, info_a(2), 2, kRaceNumberFormat}, race_number);

    // Kind-4 and kind-5 panels number their slots separately here. The values and holders are kind
    // 5 and take slots in pairs, value then holder: 0 and 1 for the lap, 2 and 3 for the time, 4
    // and 5 for the speed.
    info_build_a(rdram, ctx, panel_create_kind4, 3, 3, kBestLapText);
    call_game(rdram, ctx, course_get_best_lap, course);
    // The lap time comes back in the context's float result, so it has to be picked up before
    // another game call can overwrite it.
    racemenu_format_time(rdram, ctx, {panel_create_kind5, info_a(6), 0, kBestLapFormat}, result_float(ctx));
    info_build_a(rdram, ctx, panel_create_kind5, 9, 1, call_game_u32(rdram, ctx, course_get_best_lap_holder, course));

    info_build_a(rdram, ctx, panel_create_kind4, 4, 4, kBestTimeText);
    call_game(rdram, ctx, course_get_best_time, course);
    racemenu_format_time(rdram, ctx, {panel_create_kind5, info_a(7), 2, kBestTimeFormat}, result_float(ctx));
    info_build_a(rdram, ctx, panel_create_kind5, 10, 3, call_game_u32(rdram, ctx, course_get_best_time_holder, course));

    info_build_a(rdram, ctx, panel_create_kind4, 5, 5, kTopSpeedText);
    call_game(rdram, ctx, course_get_top_record, course);
    const float record = result_float(ctx);
    const bool units_m = load_u8(rdram, game_options::kAddress + game_options::kUnitsOption) == game_options::kFirstUnits;
    // The record is stored in the game's own unit and scaled for display. Factor and format text
    // are chosen by the same flag, so the number and its unit text stay matched.
    const float speed = load_f32(rdram, units_m ? kTopSpeedFactorM : kTopSpeedFactor) * record;
    racemenu_format_real(rdram, ctx, {panel_create_kind5, info_a(8), 4, units_m ? kTopSpeedFormatM : kTopSpeedFormat}, speed);
    info_build_a(rdram, ctx, panel_create_kind5, 11, 5, call_game_u32(rdram, ctx, course_get_top_record_holder, course));

    for (uint32_t n = 0; n < 12; n++) racemenu_colour_panel(rdram, ctx, info_a(n), true);
    // With both words at -1, the first draw sees a shot number that differs from the stored one
    // and moves from step -1 to block 0.
    store_s32(rdram, ip::kPreviewStep, -1);
    store_s32(rdram, ip::kPreviewCamera, -1);
}

bool info_layout_in_use(const uint8_t* rdram) { return load_u32(rdram, views::kLayoutInUse) == 1; }

}  // namespace

void racemenu_create_widgets(uint8_t* rdram, CpuContext* ctx) {
    // These resets are for all modes, because the results sequence and the information pages share
    // the visible flag and the page timer. A value left from the race before would cut the first
    // page short or hide it.
    store_s32(rdram, rg::kMenuState, 0);
    store_s32(rdram, rres::kSlideCurrent, 0);
    store_s32(rdram, rres::kPageTimer, 0);
    store_u8(rdram, rres::kInfoVisible, 1);
    store_s32(rdram, rres::kIdleTimer, 0);
    switch (current_game_mode(rdram)) {
    case game_mode::kFixedRun:
        // The visible flag and the timer were set just above, so kind and page are enough here.
        // Both must be stored before the call, which reads them.
        store_s32(rdram, ip::kTextPage, 1);
        store_s32(rdram, ip::kTextKind, 1);
        race_info_show_text_page(rdram, ctx);
        break;
    case game_mode::kSpecialRun:
        // The after-race state has loaded this run's page already.
        if (load_u8(rdram, ip::kPreset) != 0) {
            // The flag is used up here, so it counts for one run; a later special run without a
            // loaded page takes the path below. The loaded page gets its full time, as the resets
            // above left it visible with the timer at 0.
            store_u8(rdram, ip::kPreset, 0);
            break;
        }
        // Page 1 is already the end of kind 0. This path therefore shows no text: the picture
        // stays blank until the timer passes 120, then race_info_show_text_page finds the sequence
        // over and leaves the race.
        info_start_page(rdram, 0, 1, false);
        call_game(rdram, ctx, race_music_request_song, kInfoSpecialSong);
        break;
    case game_mode::kSpecialRun2:
        info_start_page(rdram, 9, 9, true);
        race_info_show_text_page(rdram, ctx);
        call_game(rdram, ctx, race_music_request_song, kInfoSpecialSong);
        break;
    case game_mode::kCoursePreview:
        info_build_preview(rdram, ctx);
        break;
    default:
        break;
    }
}

// Loads and builds the page in kTextPage and moves that word on to the next one. At the end of a
// sequence the word is left alone, so a further call ends up in the same branch.
void race_info_show_text_page(uint8_t* rdram, CpuContext* ctx) {
    const int32_t page = load_s32(rdram, ip::kTextPage);
    if (info_sequence_over(load_s32(rdram, ip::kTextKind), page)) {
        // race_info_step_timer has set the flag to 1 just before calling, so it must be cleared
        // here, or the last page would be drawn again during the fade.
        store_u8(rdram, rres::kInfoVisible, 0);
        start_race_exit_fade(rdram, ctx);
        return;
    }
    set_arg(rdram, ctx, 0, kPageDebugFormat);
    set_arg(rdram, ctx, 1, static_cast<uint32_t>(page));
    shell::debug_print(rdram, ctx);
    // Page records are 40 bytes apart and start 3,300 bytes into the table, so page 2's record
    // lies at 3,380. Its ten words are offsets from the start of the table, not from the record.
    const uint32_t record_rom = ip::kPageRecords + ip::kLineBytes * static_cast<uint32_t>(page);
    info_read_table(rdram, ctx, ip::kPageRecord, record_rom);
    for (uint32_t u = 0; u < ip::kLineCount; u++) {
        info_read_table(rdram, ctx, ip::line(u), ip::kTextTable + load_u32(rdram, ip::kPageRecord + 4 * u));
    }
    for (uint32_t u = 0; u < ip::kLineCount; u++) {
        const InfoLineStyle style = info_style_of(load_u8(rdram, ip::line(u)));
        // The style is kept because the drawer needs it on later frames to place the line. The
        // colour is settled here once, when the panel is built.
        store_u8(rdram, ip::kLineStyles + u, style);
        info_build_a(rdram, ctx, panel_create_kind4, u, u, ip::line(u));
        racemenu_colour_panel(rdram, ctx, info_a(u), style == kHeading || style == kCentredHighlight);
    }
    store_s32(rdram, ip::kTextPage, page + 1);
}

void race_info_step_timer(uint8_t* rdram, CpuContext* ctx) {
    // One word times both phases and starts again at 0 on each switch; the visible flag tells
    // which limit applies.
    const int32_t timer = load_s32(rdram, rres::kPageTimer) + 1;
    store_s32(rdram, rres::kPageTimer, timer);
    const bool visible = load_u8(rdram, rres::kInfoVisible) != 0;
    if (timer <= (visible ? kShownCalls : kHiddenCalls)) return;
    store_u8(rdram, rres::kInfoVisible, visible ? 0 : 1);
    store_s32(rdram, rres::kPageTimer, 0);
    // The next page is built as the blank ends, not as it begins. The flag must already be 1 by
    // then, because race_info_show_text_page may put it back to 0 when no page is left.
    if (!visible) race_info_show_text_page(rdram, ctx);
}

void race_info_draw_text_page(uint8_t* rdram, CpuContext* ctx) {
    if (load_u8(rdram, rres::kInfoVisible) != 1 || load_s32(rdram, rg::kScreenFlashLevel) == 0) return;
    store_u32(rdram, sprite::kLayoutFlag, info_layout_in_use(rdram) ? 1 : 0);
    // Rows are counted apart from lines, since a heading does not use up its row. Plain, heading,
    // plain gives y 8 for the first line, then y 32 for both the heading and the text beside it.
    int32_t row = 0;
    for (uint32_t l = 0; l < ip::kLineCount; l++) {
        const uint32_t panel = info_a(l);
        switch (load_u8(rdram, ip::kLineStyles + l)) {
        case kPlain:
            call_game(rdram, ctx, panel_draw, panel, 165, kRowPitch * row + kFirstRowY);
            row++;
            break;
        case kHeading:
            // A blank row before every heading but a first one; the text after it shares its row.
            if (row > 0) row++;
            call_game(rdram, ctx, panel_draw_right, panel, 155, kRowPitch * row + kFirstRowY);
            break;
        default:
            call_game(rdram, ctx, panel_draw_centered, panel, kRowPitch * row + kFirstRowY, 0);
            row++;
            break;
        }
    }
}

// Draws one block of the preview built by info_build_preview. The step is kept in game memory and
// moves on by one for each change of the shot number, however many frames a shot lasts.
void race_info_draw_preview(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, sprite::kLayoutFlag, info_layout_in_use(rdram) ? 1 : 0);
    // Every camera cut of the fly-over moves to the next block.
    const int32_t camera = load_s32(rdram, camera_programs::kNextShot);
    int32_t step = load_s32(rdram, ip::kPreviewStep);
    if (camera != load_s32(rdram, ip::kPreviewCamera)) {
        store_s32(rdram, ip::kPreviewCamera, camera);
        store_s32(rdram, ip::kPreviewStep, ++step);
    }
    // The step goes on counting after the third block, so later shots show nothing and the blocks
    // do not come round again.
    if (step < 0 || step >= kPreviewBlocks) return;
    // The four panels of a block lie three apart: block 1 uses 1 for the head, 4 for the record
    // name, 7 for the value and 10 for the holder.
    const uint32_t s = static_cast<uint32_t>(step);
    call_game(rdram, ctx, panel_draw, info_a(s), 20, 5);
    call_game(rdram, ctx, panel_draw_right, info_a(s + 3), 300, 100);
    // The holder's place depends on the width of the value, which shares its row: a value 60 wide
    // puts the holder at 235, while the value itself goes to 300.
    call_game(rdram, ctx, panel_get_width, info_a(s + 6));
    const int32_t w = result_s32(ctx);
    call_game(rdram, ctx, panel_draw_right, info_a(s + 9), 295 - w, 110);
    call_game(rdram, ctx, panel_draw_right, info_a(s + 6), 300, 110);
}

namespace {
// Ties game addresses to the functions here. The timer step and the two drawers are not in the
// list.
const GameFunction kRaceInfoPageFunctions[] = {
    {0x80048A34u, race_info_show_text_page},
    {0x80049348u, racemenu_create_widgets},
};
}  // namespace

FunctionList race_info_page_functions() { return kRaceInfoPageFunctions; }

}  // namespace zrv::game
