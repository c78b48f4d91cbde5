// The info panel's pages of fixed texts and records: the notice, the five lines of the Controller Pak
// screens, a course's three records and a team's fifteen lines of text with its pictures. Rows are
// offsets from the content line, so scrolling moves the whole page inside the window.
#include <cstring>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/game_tables.h"
#include "game/career/race_menu.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/info_panel.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/rom_dma.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace ipp = info_panel;

namespace {

constexpr uint32_t kInfoNoticeTexts[2] = {0x800A16D0, 0x800A16F0};

constexpr uint32_t kInfoLinesBlankText = 0x800A1358;
constexpr uint32_t kInfoLinesFirstText = 0x800A135C;
constexpr uint32_t kInfoLinesThirdText = 0x800A1414;
constexpr uint32_t kInfoLinesFifthText = 0x800A1434;

// The second line names what the screen does with the Controller Pak; 0 keeps the panel as it was.
uint32_t info_lines_second_text(int32_t screen) {
    // Seven screen ids share five texts. A new Controller Pak screen needs a case here, otherwise
    // its second line stays blank.
    switch (screen) {
    case 16: return 0x800A13B4;
    case 26: case 27: return 0x800A137C;
    case 33: return 0x800A13F4;
    case 34: case 41: return 0x800A1398;
    case 40: return 0x800A13D4;
    default: return 0;
    }
}

constexpr uint32_t kInfoCourseHeadings[3] = {0x800A1444, 0x800A1460, 0x800A147C};
constexpr uint32_t kInfoCourseBestLapFormat = 0x800A1454;
constexpr uint32_t kInfoCourseBestTimeFormat = 0x800A1470;
constexpr uint32_t kInfoCourseSpeedFormatM = 0x800A1488;
constexpr uint32_t kInfoCourseSpeedUnitM = 0x800A1490;
constexpr uint32_t kInfoCourseSpeedFormat = 0x800A1494;
constexpr uint32_t kInfoCourseSpeedUnit = 0x800A149C;
// Both factors are read from game memory when the page is built; the constants are just their
// addresses.
constexpr uint32_t kInfoCourseSpeedFactorM = 0x800A18A8;  // f32
constexpr uint32_t kInfoCourseSpeedFactor = 0x800A18AC;   // f32
constexpr uint32_t kInfoCourseDebugTexts[4] = {0x800A14A0, 0x800A14B8, 0x800A14CC, 0x800A14E0};

constexpr uint32_t kInfoTeamTextOffsets = 0x800DFCE8;  // 15 x u32 offsets into the message area
// Fifteen lines of 40 bytes take 600 bytes and end at 0x800DFCE8, exactly where the offset table
// begins. A longer line would overwrite offsets that info_team_build still has to read.
constexpr uint32_t kInfoTeamTextLines = 0x800DFA90;    // 15 x 40 bytes
constexpr uint32_t kInfoTeamTextLineBytes = 40;
constexpr int32_t kInfoTeamTextLineCount = 15;
// One record is the fifteen offsets of four bytes each, so this must change along with the line
// count.
constexpr uint32_t kInfoTeamTextRecordBytes = 60;
// Distance in bytes from the start of the message area to the first team record; it equals 40
// records of 60 bytes.
constexpr uint32_t kInfoTeamTextRecords = 2400;  // team text records follow the message records

// The getter leaves its value in the float result, which must be picked up before another game
// call replaces it.
float info_record(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* get, uint32_t course) {
    call_game(rdram, ctx, get, course);
    return result_float(ctx);
}

void info_debug_value(uint8_t* rdram, CpuContext* ctx, uint32_t format, float value) {
    const double d = value;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    call_game(rdram, ctx, shell::debug_print, format, 0u, static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits));
}

void info_holder_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, int32_t slot, uint32_t name, bool shadow) {
    call_game(rdram, ctx, panel_create, ip + ipp::panel_at(k), slot, name, 0u);
    if (shadow) call_game(rdram, ctx, panel_set_shadow, ip + ipp::panel_at(k), 1u);
}

}  // namespace

void info_notice_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    info_page_start(rdram, ip, {0, -1});
    for (int32_t k = 0; k < 2; k++) info_text_panel(rdram, ctx, ip, k, panel_create_kind0, k, kInfoNoticeTexts[k]);
    info_colour_panels(rdram, ctx, ip, 0, 1);
}

void info_notice_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    info_draw_panel(rdram, ctx, ip, 0, 110, 2);
    info_draw_panel(rdram, ctx, ip, 1, 110, 9);
}

void info_lines_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    info_page_start(rdram, ip, {0, 5});
    // Each panel gets the blank text first, so a line that is not replaced below shows nothing
    // instead of an older text. Panel 3 stays blank on every screen, and panel 1 does when the
    // screen has no second text.
    for (int32_t k = 0; k < 5; k++) info_text_panel(rdram, ctx, ip, k, panel_create_kind0, k, kInfoLinesBlankText);
    info_text_panel(rdram, ctx, ip, 0, panel_create_kind0, 10, kInfoLinesFirstText);
    // The screen is looked up while building, so the page has to be built again when another
    // screen is to show its own line.
    const uint32_t second = info_lines_second_text(recomp::load_s32(rdram, frontend_words::kCurrentScreenId));
    if (second != 0) info_text_panel(rdram, ctx, ip, 1, panel_create_kind0, 11, second);
    info_text_panel(rdram, ctx, ip, 2, panel_create_kind0, 12, kInfoLinesThirdText);
    info_text_panel(rdram, ctx, ip, 4, panel_create_kind0, 4, kInfoLinesFifthText);
    info_colour_panels(rdram, ctx, ip, 0, 4);
}

void info_lines_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    for (int32_t i = 0; i < 5; i++) info_draw_panel_centred(rdram, ctx, ip, i, 200, 2 + 7 * i);
}

// Builds three groups of three panels, heading, holder and value, for best lap, best time and top
// record. Panel 9 adds the unit of the last value.
void info_course_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    info_page_start(rdram, ip, {6, 10});
    const uint32_t course = call_game_u32(rdram, ctx, career_get_selected_course, kCareerState);
    const auto panel = [ip](int32_t k) { return ip + ipp::panel_at(k); };

    const float best_lap = info_record(rdram, ctx, course_get_best_lap, course);
    info_text_panel(rdram, ctx, ip, 0, panel_create_kind0, 0, kInfoCourseHeadings[0]);
    info_holder_panel(rdram, ctx, ip, 1, 12, call_game_u32(rdram, ctx, course_get_best_lap_holder, course), true);
    racemenu_format_time(rdram, ctx, {panel_create_kind3b, panel(2), 0, kInfoCourseBestLapFormat}, best_lap);

    const float best_time = info_record(rdram, ctx, course_get_best_time, course);
    info_text_panel(rdram, ctx, ip, 3, panel_create_kind0, 2, kInfoCourseHeadings[1]);
    info_holder_panel(rdram, ctx, ip, 4, 13, call_game_u32(rdram, ctx, course_get_best_time_holder, course), true);
    racemenu_format_time(rdram, ctx, {panel_create_kind3b, panel(5), 2, kInfoCourseBestTimeFormat}, best_time);

    const float top = info_record(rdram, ctx, course_get_top_record, course);
    info_text_panel(rdram, ctx, ip, 6, panel_create_kind0, 4, kInfoCourseHeadings[2]);
    info_holder_panel(rdram, ctx, ip, 7, 14, call_game_u32(rdram, ctx, course_get_top_record_holder, course), true);
    // One option picks the factor, the format and the unit text. All three must follow the same
    // choice, or the number would not fit its unit.
    const bool units_m = recomp::load_u8(rdram, game_options::kAddress + game_options::kUnitsOption) == game_options::kFirstUnits;
    const float factor = recomp::load_f32(rdram, units_m ? kInfoCourseSpeedFactorM : kInfoCourseSpeedFactor);
    racemenu_format_real(rdram, ctx, {panel_create_kind3b, panel(8), 3, units_m ? kInfoCourseSpeedFormatM : kInfoCourseSpeedFormat}, top * factor);
    info_holder_panel(rdram, ctx, ip, 9, 15, units_m ? kInfoCourseSpeedUnitM : kInfoCourseSpeedUnit, false);
    info_colour_panels(rdram, ctx, ip, 0, 9);

    call_game(rdram, ctx, shell::debug_print, kInfoCourseDebugTexts[0]);
    info_debug_value(rdram, ctx, kInfoCourseDebugTexts[1], best_lap);
    info_debug_value(rdram, ctx, kInfoCourseDebugTexts[2], best_time);
    // The debug text receives the record as stored, before the unit factor is applied, so it can
    // differ from the number on the page.
    info_debug_value(rdram, ctx, kInfoCourseDebugTexts[3], top);
}

void info_course_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    struct At {
        int32_t k, x, row;
    };
    // The holder stands above its heading, with the value beside the heading and one row higher.
    // The groups repeat every 35 rows: holders at 2, 37 and 72, headings at 18, 53 and 88.
    constexpr At kAt[] = {{0, 110, 18}, {1, 110, 2},  {2, 178, 17}, {3, 110, 53}, {4, 110, 37},
                          {5, 182, 52}, {6, 110, 88}, {7, 110, 72}, {8, 160, 87}};
    for (const At& a : kAt) info_draw_panel(rdram, ctx, ip, a.k, a.x, a.row);
    // The unit follows the measured width of the value and so cannot be in the table. The value
    // starts at x 160; with a width of 30 the unit starts at 192, leaving a gap of 2.
    info_draw_panel(rdram, ctx, ip, 9, 162 + panel_width_of(rdram, ip + ipp::panel_at(8)), 95);
}

void info_team_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    info_page_start(rdram, ip, {10, 11});
    const uint32_t team = recomp::load_u32(rdram, menu_words::kCurrentTeam);
    const int32_t id = static_cast<int32_t>(call_game_u32(rdram, ctx, get_first_word, team));
    const int32_t variant = recomp::load_s32(rdram, frontend_words::kMessageTextVariant);
    const uint32_t area = frontend_words::kMessageArea, end = frontend_words::kMessageAreaEnd;
    // Loads the team's offset record, which must be in memory before the loop below reads it. For
    // id 3 and variant 0 the source is 0xA37E0 + 180 + 2400 = 0xA41F4.
    call_dma_read(rdram, ctx, kInfoTeamTextOffsets, area + kInfoTeamTextRecordBytes * static_cast<uint32_t>(id + variant) + kInfoTeamTextRecords, end,
                  kInfoTeamTextRecordBytes);
    for (uint32_t k = 0; k < static_cast<uint32_t>(kInfoTeamTextLineCount); k++) {
        call_dma_read(rdram, ctx, kInfoTeamTextLines + kInfoTeamTextLineBytes * k, area + recomp::load_u32(rdram, kInfoTeamTextOffsets + 4 * k), end,
                      kInfoTeamTextLineBytes);
    }
    for (int32_t k = 0; k < kInfoTeamTextLineCount; k++) {
        info_text_panel(rdram, ctx, ip, k, panel_create_kind0, k, kInfoTeamTextLines + kInfoTeamTextLineBytes * static_cast<uint32_t>(k));
        info_colour_panels(rdram, ctx, ip, k, k);
    }
    call_game(rdram, ctx, info_team_pictures_load, ip, team);
    // The badge row is chosen by the team id alone, without the text variant. The third and fourth
    // of its four image offsets are used here, at bytes 8 and 12.
    const uint32_t row = frontend_words::kTeamBadgeImages + frontend_words::kTeamBadgeBytes * static_cast<uint32_t>(id);
    call_game(rdram, ctx, sprite_load_image, ip + ipp::kSmallPicture, recomp::load_u32(rdram, row + 8));
    call_game(rdram, ctx, sprite_load_image, ip + ipp::kTallPicture, recomp::load_u32(rdram, row + 12));
}

void info_team_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    info_draw_sprite(rdram, ctx, ip, ipp::kSmallPicture, 245, 6);
    // The fifteen lines form three blocks of five, starting at rows 2, 37 and 72. The middle block
    // begins at x 150 to leave room for the tall picture at x 110.
    for (int32_t i = 0; i < 5; i++) info_draw_panel(rdram, ctx, ip, i, 110, 2 + 7 * i);
    // This call gets a sprite address and a screen line, so the content line is added here;
    // without it the picture would stay put while the text scrolls.
    call_sprite_draw_tiled(rdram, ctx, ip + ipp::kTallPicture, 110, info_content_line(rdram, ip) + 37, 2, 32, 32);
    for (int32_t i = 0; i < 5; i++) info_draw_panel(rdram, ctx, ip, 5 + i, 150, 37 + 7 * i);
    info_draw_sprite(rdram, ctx, ip, ipp::kTeamPictureA, 245, 72);
    for (int32_t i = 0; i < 5; i++) info_draw_panel(rdram, ctx, ip, 10 + i, 110, 72 + 7 * i);
}

namespace {
const GameFunction kInfoPlainPageFunctions[] = {
    {0x8006A06C, info_course_draw},
    {0x8006AD94, info_team_draw},
    {0x8006AF4C, info_lines_draw},
    {0x8006AFDC, info_lines_build},
    {0x8006B18C, info_course_build},
    {0x8006C378, info_team_build},
    {0x8006C580, info_notice_draw},
    {0x8006C5D8, info_notice_build},
};
}  // namespace

FunctionList info_plain_page_functions() { return kInfoPlainPageFunctions; }

}  // namespace zrv::game
