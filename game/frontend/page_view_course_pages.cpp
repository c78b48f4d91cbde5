// The course pages: a block of six courses paged one course at a time (skipping locked courses on the
// screens that choose one), the race list of the current series with its thumbnails, and the course
// features of the demo and replay screens.
#include <algorithm>
#include <iterator>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/frontend/page_view.h"
#include "game/frontend/record_fields.h"
#include "game/frontend/sprite.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace pv = page_view;
using recomp::store_u8;

namespace {

// A course's number is 6 x block + page, so page 3 of block 9 is course 57, the last of 58.
constexpr int32_t kCoCoursesPerBlock = 6;
constexpr int32_t kCoLastFullBlock = 8;    // blocks 0-8 hold six courses, block 9 the last four
constexpr int32_t kCoLastBlockCourses = 4;
constexpr int32_t kCoLapsScreen = 4;       // shows the lap choice in place of the course's race value
constexpr int32_t kCoNoValueScreen = 42;
constexpr int32_t kCoBrowseScreen = 11;    // pages over locked courses too

constexpr uint32_t kCoTrackFormat = 0x8009FB98;
constexpr uint32_t kCoTrackFlagFormat = 0x8009FB90;
constexpr uint32_t kCoLapsFormat = 0x8009FBA0;
constexpr uint32_t kCoRaceValueFormat = 0x8009FBA8;

// The race list.
constexpr int32_t kCoListPlaces = 6;
constexpr uint32_t kCoListValueFormat = 0x8009FBB0;
constexpr uint32_t kCoListCountFormat = 0x8009FBB8;
constexpr uint32_t kCoListLayoutFormat = 0x8009FBC8;
constexpr uint32_t kCoListLayoutFlagFormat = 0x8009FBC4;
constexpr uint32_t kCoPlaceholderName = 0x8009FBCC;
constexpr uint32_t kCoPlaceholderLayout = 0x8009FBD0;
constexpr uint32_t kCoPlaceholderImage = 0xA1DF70;
constexpr uint32_t kCoPlaceholderPaletteRom = 0xA1E6C0;
constexpr uint32_t kCoPaletteBytes = 512;
constexpr int32_t kCoListPanels = 14;
// Race i puts its name in pool slot 20 + i, a placeholder at place i in 22 + i. With four races
// that makes 20 to 23 and 26 to 27, so the two never meet.
constexpr int32_t kCoNameSlot = 20;
constexpr int32_t kCoPlaceholderNameSlot = 22;
constexpr int32_t kCoLayoutSlot = 12;
// Place i has its name in panel 2 + i and its layout in panel 8 + i: the third race uses panels 4
// and 10. Names end at panel 7, so a seventh place would run into the layouts.
constexpr int32_t kCoFirstNamePanel = 2;
constexpr int32_t kCoFirstLayoutPanel = 8;

// Thumbnails: three columns, each clipped to 62 pixels; the series picture is clipped the same way.
struct CoThumb {
    // Left edge of the clip, 29 pixels right of the picture's x. Of the picture's 120 columns 29
    // are cut on either side and the middle 62 stay.
    int32_t clip_x;
    int32_t picture;
    int32_t x, y;
};
// Entries with the same clip_x must stay together, as the drawer sets a new scissor when clip_x
// changes. Pictures 1 to 3 form the upper row, 4 to 6 the lower.
constexpr CoThumb kCoThumbs[] = {
    {94, 1, 65, 73}, {94, 4, 65, 122}, {164, 2, 135, 73}, {164, 5, 135, 122}, {234, 3, 205, 73}, {234, 6, 205, 122},
};
constexpr int32_t kCoClipWidth = 62;
constexpr int32_t kCoFrameLines = 480;
struct CoCentred {
    int32_t panel, row, column;
};
// The columns are the middles of the clips: 24 + 31 = 55, 94 + 31 = 125, then 195 and 265. A
// place's layout stands 7 rows below its name, as panels 2 and 8 do for the first.
constexpr CoCentred kCoListTexts[] = {
    {0, 146, 55},  {1, 91, 55},   {2, 102, 125}, {8, 109, 125},  {3, 102, 195}, {9, 109, 195},  {4, 102, 265},
    {10, 109, 265}, {5, 151, 125}, {11, 158, 125}, {6, 151, 195}, {12, 158, 195}, {7, 151, 265}, {13, 158, 265},
};

// Course features: per row from 1 the course and the text pair (second line first, the first line 8
// bytes on).
struct CoFeature {
    int32_t course;
    uint32_t text;
};
// Row 1 is entry 0: course 48, its second line at 0x8009FD70 and its first at 0x8009FD78.
constexpr CoFeature kCoFeatures[] = {{48, 0x8009FD70}, {30, 0x8009FD80}, {55, 0x8009FD90}, {6, 0x8009FDA8}, {26, 0x8009FDBC}, {42, 0x8009FDD0}};
constexpr CoFeature kCoShortFeatures[] = {{1, 0x8009FD14}, {14, 0x8009FD28}, {48, 0x8009FD44}};
constexpr uint32_t kCoFeatureFirstLine = 8;
constexpr uint32_t kCoFeatureImage = 0xA1DDC0;
constexpr uint32_t kCoFeatureTexts[2] = {0x8009FD54, 0x8009FD60};
constexpr uint32_t kCoShortFeatureTexts[2] = {0x8009FCF8, 0x8009FD04};

uint32_t co_view(uint8_t* rdram, CpuContext* ctx) { return arg_word(rdram, ctx, 0); }
int32_t co_block(const uint8_t* rdram, uint32_t v) { return field_get(rdram, v, pv::kBuildValue); }
int32_t co_index(const uint8_t* rdram, uint32_t v) { return field_get(rdram, v, pv::kPageIndex); }

// The block's page count, with the page index brought into it.
int32_t co_count_and_clamp(uint8_t* rdram, uint32_t v) {
    const int32_t count = co_block(rdram, v) <= kCoLastFullBlock ? kCoCoursesPerBlock : kCoLastBlockCourses;
    field_set(rdram, v, pv::kPageCount, count);
    // An index kept from a longer block is cut down: 5 becomes 3 in block 9. The result goes back
    // into the record, so callers have to read kPageIndex after this call.
    field_set(rdram, v, pv::kPageIndex, std::clamp(co_index(rdram, v), 0, count - 1));
    return count;
}

uint32_t co_course(uint8_t* rdram, CpuContext* ctx, int32_t c) { return call_game_u32(rdram, ctx, career_get_course, kCareerState, c); }
bool co_unlocked(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t page) {
    return call_game_u32(rdram, ctx, career_course_is_unlocked, co_course(rdram, ctx, kCoCoursesPerBlock * co_block(rdram, v) + page)) != 0;
}
// Checks the pages from `from` up to, but not including, `to`. An empty range gives false, which
// closes the arrow at either end of a block.
bool co_any_unlocked(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t from, int32_t to) {
    for (int32_t page = from; page < to; page++) {
        if (co_unlocked(rdram, ctx, v, page)) return true;
    }
    return false;
}

uint32_t co_letter(uint32_t n) { return 'A' + n; }
uint32_t co_track_name(uint8_t* rdram, CpuContext* ctx, uint32_t course) { return call_game_u32(rdram, ctx, course_get_track_word0, course); }
uint32_t co_layout_letter(uint8_t* rdram, CpuContext* ctx, uint32_t course) {
    return co_letter(call_game_u32(rdram, ctx, course_get_layout, course));
}
bool co_flagged(uint8_t* rdram, CpuContext* ctx, uint32_t course) { return call_game_u32(rdram, ctx, course_get_track_flag, course) != 0; }

void co_load_placeholder(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t slot, uint32_t image) {
    page_kit::load_palette(rdram, ctx, v, slot, kCoPlaceholderPaletteRom, kCoPlaceholderPaletteRom + kCoPaletteBytes);
    page_kit::load_picture(rdram, ctx, v, slot, image);
}

// Both feature pages share this and differ in the table, its length and the texts of row 0. A row
// outside 0 to rows loads nothing, so panels 0 and 1 keep their texts, though colour and shadow
// are still set.
void co_build_feature(uint8_t* rdram, CpuContext* ctx, uint32_t v, int32_t row, const CoFeature* table, int32_t rows, const uint32_t (&first)[2]) {
    field_set(rdram, v, pv::kPanelCount, 2);
    const int32_t hidden = page_kit::hidden(rdram, v);
    if (row == 0) {
        co_load_placeholder(rdram, ctx, v, hidden, kCoFeatureImage);
        page_kit::text(rdram, ctx, v, 0, 7, first[0]);
        page_kit::text(rdram, ctx, v, 1, 8, first[1]);
    } else if (row > 0 && row <= rows) {
        const CoFeature& f = table[row - 1];
        call_game(rdram, ctx, page_view_load_course_picture, v, co_course(rdram, ctx, f.course), hidden);
        page_kit::text(rdram, ctx, v, 1, 8, f.text);
        page_kit::text(rdram, ctx, v, 0, 7, f.text + kCoFeatureFirstLine);
    }
    for (int32_t n = 0; n < 2; n++) {
        page_kit::color(rdram, ctx, v, n, page_kit::kBlueGrey);
        page_kit::shadow(rdram, ctx, v, n);
    }
}

}  // namespace

// Building a page also makes its course the selected one in the career state, so paging alone
// changes the selection.
void page_build_course(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    co_count_and_clamp(rdram, v);
    const int32_t c = kCoCoursesPerBlock * co_block(rdram, v) + co_index(rdram, v);
    call_game(rdram, ctx, career_set_selected_course_index, kCareerState, c);
    const uint32_t course = co_course(rdram, ctx, c);
    call_game(rdram, ctx, page_view_load_course_picture, v, course, page_kit::hidden(rdram, v));
    const uint32_t format = co_flagged(rdram, ctx, course) ? kCoTrackFlagFormat : kCoTrackFormat;
    page_kit::formatted(rdram, ctx, v, 0, 10, format, co_track_name(rdram, ctx, course), co_layout_letter(rdram, ctx, course));
    if (page_kit::screen(rdram) == kCoLapsScreen) {
        page_kit::formatted(rdram, ctx, v, 1, 11, kCoLapsFormat, call_game_u32(rdram, ctx, settings_get_choice_value, kCareerState));
    } else {
        page_kit::formatted(rdram, ctx, v, 1, 11, kCoRaceValueFormat, call_game_u32(rdram, ctx, course_get_race_param, course));
    }
    page_kit::color(rdram, ctx, v, 0, page_kit::kBlueGrey);
    page_kit::color(rdram, ctx, v, 1, page_kit::kBlueGrey);
}

// A locked course gives way to the block's first unlocked one; the arrows show whether an unlocked
// course lies on either side.
void page_build_course_unlocked(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    const int32_t count = co_count_and_clamp(rdram, v);
    int32_t index = co_index(rdram, v);
    if (!co_unlocked(rdram, ctx, v, index)) {
        // Stays 0 if the block has no unlocked course. Page 0 is then built all the same, with
        // both arrows closed.
        index = 0;
        for (int32_t page = 0; page < count; page++) {
            if (co_unlocked(rdram, ctx, v, page)) {
                index = page;
                break;
            }
        }
        // Has to be stored before page_build_course runs, because that reads the page from the
        // record.
        field_set(rdram, v, pv::kPageIndex, index);
    }
    // Left covers pages 0 to index - 1, right the pages from index + 1 on. With pages 1 and 4
    // unlocked and index 1, left is closed and right open.
    store_u8(rdram, v + pv::kLeftOpen, co_any_unlocked(rdram, ctx, v, 0, index) ? 1 : 0);
    store_u8(rdram, v + pv::kRightOpen, co_any_unlocked(rdram, ctx, v, index + 1, count) ? 1 : 0);
    call_game(rdram, ctx, page_build_course, v);
}

// To the next unlocked course on that side, turning the page; without one the index stays.
void page_view_step_course(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    // Just the low byte of a1 counts, so 0x100 would mean right.
    const bool left = (arg_word(rdram, ctx, 1) & 0xFF) != 0;
    const int32_t count = co_count_and_clamp(rdram, v);
    const int32_t old = co_index(rdram, v);
    int32_t index = old;
    if (left) {
        // The search sits in the loop condition. The bound is tested before the lock, so no course
        // outside the block is asked for. Without a hit, index ends at -1 here and at count in the
        // other direction.
        for (index = old - 1; index >= 0 && !co_unlocked(rdram, ctx, v, index); index--) {
        }
    } else {
        for (index = old + 1; index < count && !co_unlocked(rdram, ctx, v, index); index++) {
        }
    }
    // A search that ran off either end puts the old index back, and then no motion starts. From
    // page 0 with 1 and 2 locked and 3 unlocked, a step right gives 3.
    if (index < 0 || index >= count) index = old;
    field_set(rdram, v, pv::kPageIndex, index);
    if (index != old) field_set(rdram, v, pv::kState, left ? kPageFlipBack : kPageFlipForward);
}

void page_draw_course(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    const int32_t screen = page_kit::screen(rdram);
    page_kit::window(rdram, ctx, v);
    // Locked courses can be paged to here, so the arrows follow from the index: with 6 pages left
    // closes at 0 and right at 5. The other screens use the flags that page_build_course_unlocked
    // stores.
    if (screen == kCoBrowseScreen) {
        const int32_t index = co_index(rdram, v);
        page_kit::arrows(rdram, ctx, v, index != 0, index == 0 || index + 1 != field_get(rdram, v, pv::kPageCount));
    } else {
        page_kit::arrows(rdram, ctx, v, recomp::load_u8(rdram, v + pv::kLeftOpen) != 0, recomp::load_u8(rdram, v + pv::kRightOpen) != 0);
    }
    const int32_t column = page_kit::x(rdram, v) + 60;
    page_kit::draw_centered(rdram, ctx, v, 0, 87, column);
    // page_build_course fills panel 1 for this screen too; it is just not drawn.
    if (screen != kCoNoValueScreen) page_kit::draw_centered(rdram, ctx, v, 1, 142, column);
}

// The current series' picture and its races side by side; places beyond its races show a placeholder.
// The pictures are written in place: this page does not swap.
void page_build_series_courses(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    // Slot 0 holds the series and slots 1 to 6 the places, so this page takes all seven pictures,
    // including the window's pair.
    call_game(rdram, ctx, page_view_load_series_picture, v, 0);
    const uint32_t series = page_kit::current_series(rdram, ctx);
    // Must not exceed 6, since race i loads picture i + 1 and slot 6 is the last.
    const int32_t n = static_cast<int32_t>(call_game_u32(rdram, ctx, career_series_get_race_count, series));
    const uint32_t current = call_game_u32(rdram, ctx, career_series_get_current_course, series);
    page_kit::formatted(rdram, ctx, v, 0, 10, kCoListValueFormat, call_game_u32(rdram, ctx, course_get_race_param, current));
    page_kit::formatted(rdram, ctx, v, 1, 11, kCoListCountFormat, static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; i++) {
        const uint32_t course = call_game_u32(rdram, ctx, career_series_get_course_at, series, i);
        call_game(rdram, ctx, page_view_load_course_picture, v, course, i + 1);
        page_kit::text_kind0(rdram, ctx, v, kCoFirstNamePanel + i, kCoNameSlot + i, co_track_name(rdram, ctx, course));
        const uint32_t format = co_flagged(rdram, ctx, course) ? kCoListLayoutFlagFormat : kCoListLayoutFormat;
        page_kit::formatted(rdram, ctx, v, kCoFirstLayoutPanel + i, kCoLayoutSlot + i, format, co_layout_letter(rdram, ctx, course));
    }
    // Goes on where the races ended: with four races, places 4 and 5 fill pictures 5 and 6. With
    // six races it does nothing.
    for (int32_t i = n; i < kCoListPlaces; i++) {
        co_load_placeholder(rdram, ctx, v, i + 1, kCoPlaceholderImage);
        page_kit::text_kind0(rdram, ctx, v, kCoFirstNamePanel + i, kCoPlaceholderNameSlot + i, kCoPlaceholderName);
        page_kit::text(rdram, ctx, v, kCoFirstLayoutPanel + i, kCoLayoutSlot + i, kCoPlaceholderLayout);
    }
    field_set(rdram, v, pv::kPanelCount, kCoListPanels);
    for (int32_t p = 0; p < kCoListPanels; p++) {
        page_kit::color(rdram, ctx, v, p, page_kit::kBlueGrey);
        page_kit::shadow(rdram, ctx, v, p);
    }
}

// Drawn over the whole screen rather than in the sliding window.
void page_draw_series_courses(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    // Opens screen columns 24 to 85. With the picture at -30 these show its columns 54 to 115.
    page_kit::scissor(rdram, ctx, 24, 0, kCoClipWidth, kCoFrameLines);
    page_kit::draw_picture(rdram, ctx, v, 0, -30, 100);
    // The bands are 128 pixels wide and need the clip still in force to end at the picture's edge.
    call_sprite_draw(rdram, ctx, v + pv::kBand, 24, 90, 0, 0);
    call_sprite_draw(rdram, ctx, v + pv::kBand, 24, 145, 0, 0);
    // No entry has a clip_x of -1, so the first thumbnail sets its own scissor in place of the
    // series picture's.
    int32_t clip = -1;
    for (const CoThumb& t : kCoThumbs) {
        if (t.clip_x != clip) {
            clip = t.clip_x;
            page_kit::scissor(rdram, ctx, clip, 0, kCoClipWidth, kCoFrameLines);
        }
        page_kit::draw_picture(rdram, ctx, v, t.picture, t.x, t.y);
    }
    // Lifted before the frames, because their side lines lie one pixel outside the clips and would
    // be cut away.
    page_kit::full_scissor(rdram, ctx);

    page_kit::rule_color(rdram, ctx, v, 5, 5, 5);
    // 64 is the 62-pixel clip and a line on either side, columns 23 to 86.
    page_kit::rule_across(rdram, ctx, v, 23, 89, 64);
    page_kit::rule_across(rdram, ctx, v, 23, 154, 64);
    page_kit::rule_down(rdram, ctx, v, 23, 89, 65);
    page_kit::rule_down(rdram, ctx, v, 86, 89, 65);
    // The lines start one pixel left of the clips at 94, 164 and 234. The rows are top and bottom
    // of both thumbnail rows: 73 and 73 + 45, 122 and 122 + 45.
    for (const int32_t lx : {93, 163, 233}) {
        for (const int32_t ly : {73, 118, 122, 167}) page_kit::rule_across(rdram, ctx, v, lx, ly, 64);
    }
    // Left and right sides in pairs: 93 and 156 enclose the clip of columns 94 to 155.
    for (const int32_t lx : {93, 156, 163, 226, 233, 296}) {
        for (const int32_t ly : {73, 122}) page_kit::rule_down(rdram, ctx, v, lx, ly, 45);
    }
    for (const CoCentred& t : kCoListTexts) page_kit::draw_centered(rdram, ctx, v, t.panel, t.row, t.column);
}

void page_build_course_feature(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    co_build_feature(rdram, ctx, v, field_get(rdram, v, pv::kFeatureRow), kCoFeatures, static_cast<int32_t>(std::size(kCoFeatures)), kCoFeatureTexts);
}

void page_build_course_feature_short(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = co_view(rdram, ctx);
    co_build_feature(rdram, ctx, v, field_get(rdram, v, pv::kBuildValue), kCoShortFeatures, static_cast<int32_t>(std::size(kCoShortFeatures)),
                     kCoShortFeatureTexts);
}

namespace {
const GameFunction kPageCourseFunctions[] = {
    {0x8005D598, page_draw_course},
    {0x8005D79C, page_draw_series_courses},
    {0x8005ECEC, page_build_course},
    {0x8005EF20, page_build_course_unlocked},
    {0x8005F11C, page_view_step_course},
    {0x8005F2C4, page_build_series_courses},
    {0x8005FC04, page_build_course_feature_short},
    {0x8005FE44, page_build_course_feature},
};
}  // namespace

FunctionList page_course_page_functions() { return kPageCourseFunctions; }

}  // namespace zrv::game
