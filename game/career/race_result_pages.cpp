// The builders of result pages 2-7: each renders its texts into panels once, when its page opens
// (the race summary, the two-player times, the standings, the race points, the series standings, the
// awards and the rank-up notice); the race overlay then only places and colours them.
#include <initializer_list>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/race_menu.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"
#include "game/race/debug_text.h"
#include "game/race/race_globals.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"
#include "game/sdk/format_engine.h"

namespace zrv::game {

namespace {

namespace rres = results;
namespace rs = race_setup;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

// Texts, format texts and factors of the pages (game data).
constexpr uint32_t kVersusPlaceTexts = 0x8009D978;  // + 4i
constexpr uint32_t kVersusDebugFormat = 0x8009D988;
constexpr uint32_t kVersusTimeFormat = 0x8009D9A8;
constexpr uint32_t kVersusPlayer1Text = 0x8009D9B4;
constexpr uint32_t kVersusPlayer2Text = 0x8009D9C0;
constexpr uint32_t kVersusComputerText = 0x8009D9CC;
constexpr uint32_t kVersusTitle = 0x8009D9D8;
constexpr uint32_t kVersusTieNudge = 0x8009DD1C;  // f32 taken off car 1's time when it ties car 0's
// The four labels lie 12 bytes apart and go to panels A0 to A3.
constexpr uint32_t kSummaryLabels = 0x8009D9E8;   // + 12i
constexpr uint32_t kSummaryTimeFormat = 0x8009DA1C;
constexpr uint32_t kSpeedFormatsM[2] = {0x8009DA28, 0x8009DA34};  // top, average
constexpr uint32_t kSpeedFactorsM[2] = {0x8009DD20, 0x8009DD24};
// Used when the units option is not the first one; the index order is the same, top speed and then
// average.
constexpr uint32_t kSpeedFormats[2] = {0x8009DA40, 0x8009DA4C};
constexpr uint32_t kSpeedFactors[2] = {0x8009DD28, 0x8009DD2C};
constexpr uint32_t kFewLapsDebugFormat = 0x8009DA58;
constexpr uint32_t kLapFormat = 0x8009DA6C;
constexpr uint32_t kManyLapsDebugFormat = 0x8009DA7C;
constexpr uint32_t kLastLapsFormat = 0x8009DA94;
constexpr uint32_t kRecordMarkerText = 0x8009DAA4;
constexpr uint32_t kStandingsPlaceTexts = 0x8009DAB0;
constexpr uint32_t kStandingsDebugFormat = 0x8009DAD0;
constexpr uint32_t kStandingsTimeFormat = 0x8009DAF0;
constexpr uint32_t kStandingsTitle = 0x8009DAFC;
constexpr uint32_t kPointsPlaceTexts = 0x8009DB0C;
constexpr uint32_t kRacePointsFormat = 0x8009DB2C;
constexpr uint32_t kPointsTitle = 0x8009DB38;
constexpr uint32_t kPointsMarkerText = 0x8009DB44;
constexpr uint32_t kSeriesPlaceTexts = 0x8009DB48;
constexpr uint32_t kSeriesPointsFormat = 0x8009DB68;
constexpr uint32_t kSeriesTitle = 0x8009DB70;
constexpr uint32_t kSeriesMarkerText = 0x8009DB80;
// Indexed by panel number: the even entries are plain texts, the odd ones format texts. Entry 2 is
// 0 because that panel takes its text from kPositionTexts by finishing place.
constexpr uint32_t kAwardsTexts[12] = {0x8009DB84, 0x8009DB94, 0, 0x8009DBA4, 0x8009DBA8, 0x8009DBB4,
                                       0x8009DBB8, 0x8009DBC8, 0x8009DBCC, 0x8009DBD8, 0x8009DBDC, 0x8009DBE8};
constexpr uint32_t kAwardsLastRaceLabel = 0x8009DBEC;
constexpr uint32_t kAwardsLastRaceValue = 0x8009DBF0;
// Indexed by the place in the series, 0 to 2, so a place must be range-checked before it is used
// here.
constexpr uint32_t kAwardsPlaceLabels[3] = {0x8009DBF4, 0x8009DC00, 0x8009DC10};
constexpr uint32_t kAwardsSeriesAwardFormat = 0x8009DC20;
constexpr uint32_t kRankUpTexts[3] = {0x8009DC24, 0x8009DC38, 0x8009DC54};
constexpr uint32_t kRankUpFormat = 0x8009DC68;

// The table pages lay their A panels out in blocks of eight: place labels from 0, entrants from 8,
// car names from 16. A different row count would make the blocks overlap or leave gaps.
constexpr int32_t kRows = 8;
constexpr int32_t kLapRows = 5;
// The race overlay draws the title, marker and record panels by the plain numbers 25, 26 and 22,
// so a change here has to be made there too. All three lie above the counted panels of the pages.
constexpr uint32_t kTitlePanel = 25;
constexpr uint32_t kMarkerPanel = 26;
constexpr uint32_t kRecordPanel = 22;
constexpr uint32_t kTitleSlot = 8;
constexpr uint32_t kMarkerSlot = 9;
// Lap rows use panels 7 to 11, right after the race time and the two speeds in 4 to 6.
constexpr uint32_t kFirstLapPanel = 7;
constexpr uint32_t kSeriesAwardPanel = 13;
// Seconds given to the unused slots of a rival race, plus the slot number: slot 2 gets 182 and
// slot 7 gets 187.
constexpr int32_t kRivalRaceTime = 180;

float rpages_race_time(const uint8_t* rdram, uint32_t car) { return load_f32(rdram, race_results::entry(car) + race_results::kRaceTime); }
int32_t rpages_rank(const uint8_t* rdram, uint32_t car) { return load_s32(rdram, race_results::entry(car) + race_results::kPosition); }
// The inverse of rpages_rank: it takes a finishing place, counted from 0, and gives the race slot.
// Result entries are indexed by slot, so a page that lists cars by place goes through here first.
uint32_t rpages_car_at_rank(const uint8_t* rdram, int32_t rank) {
    return load_u32(rdram, race_results::kFinishOrder + 4 * static_cast<uint32_t>(rank));
}

uint32_t rpages_series(uint8_t* rdram, CpuContext* ctx) { return call_game_u32(rdram, ctx, career_get_current_series, kCareerState); }

// The career car of a race slot's car id, its name and the name of its team.
uint32_t rpages_career_car(uint8_t* rdram, CpuContext* ctx, uint32_t slot) {
    // A race slot holds only a car id; the career turns that id into the car record that the name
    // and team lookups need.
    call_game(rdram, ctx, career_get_car, kCareerState, load_u32(rdram, rs::slot_car(rs::kCurrent, slot)));
    return result_u32(ctx);
}
uint32_t rpages_car_name(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    call_game(rdram, ctx, car_spec_get_name, car);
    return result_u32(ctx);
}
uint32_t rpages_team_name(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    // Three lookups in a chain, from car to team key, to team, to name. Each result must be read
    // before the next call overwrites it.
    call_game(rdram, ctx, car_spec_get_team, car);
    call_game(rdram, ctx, career_get_team, kCareerState, result_u32(ctx));
    call_game(rdram, ctx, career_team_get_name, result_u32(ctx));
    return result_u32(ctx);
}

// Panels of kind `create` from a format text.
void rpages_formatted(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* create, uint32_t panel, uint32_t slot,
                      uint32_t format, std::initializer_list<uint32_t> words) {
    // The span only borrows the list's words, which live until the end of the caller's statement;
    // nothing may keep it longer.
    racemenu_format_panel(rdram, ctx, {create, panel, slot, format}, std::span<const uint32_t>(words.begin(), words.size()));
}
void rpages_formatted_int(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* create, uint32_t panel, uint32_t slot,
                          uint32_t format, int32_t value) {
    // The value travels as its 32-bit pattern, so -1 goes out as 0xFFFFFFFF and a signed format
    // reads it back as -1.
    rpages_formatted(rdram, ctx, create, panel, slot, format, {static_cast<uint32_t>(value)});
}
void rpages_formatted_time(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* create, uint32_t panel, uint32_t slot,
                           uint32_t format, float t) {
    // The time becomes whole minutes and the remaining seconds: 95.5 is passed as 1 and 35.5, with
    // a padding word between them so that the double starts on an even word.
    racemenu_format_time(rdram, ctx, {create, panel, slot, format}, t);
}

// For texts that need no formatting: the address goes straight to the create function.
void rpages_text(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* create, uint32_t panel, uint32_t slot, uint32_t text) {
    call_game(rdram, ctx, create, panel, slot, text);
}
void rpages_a4(uint8_t* rdram, CpuContext* ctx, uint32_t n, uint32_t slot, uint32_t text) {
    rpages_text(rdram, ctx, panel_create_kind4, rres::panel_a(n), slot, text);
}

void rpages_colour_a(uint8_t* rdram, CpuContext* ctx, uint32_t n, bool highlight) {
    racemenu_colour_panel(rdram, ctx, rres::panel_a(n), highlight);
}
void rpages_colour_b(uint8_t* rdram, CpuContext* ctx, uint32_t n, bool highlight) {
    racemenu_colour_panel(rdram, ctx, rres::panel_b(n), highlight);
}
// The counts decide how many panels rpages_colour_counted reaches, starting from panel 0 of each
// set, so they must be set before it runs.
void rpages_set_counts(uint8_t* rdram, int32_t a, int32_t b) {
    store_s32(rdram, rres::kPanelCountA, a);
    store_s32(rdram, rres::kPanelCountB, b);
}
// The page's leading panels, as many as its counts say, in the normal colour.
void rpages_colour_counted(uint8_t* rdram, CpuContext* ctx) {
    for (int32_t n = 0; n < load_s32(rdram, rres::kPanelCountA); n++) rpages_colour_a(rdram, ctx, static_cast<uint32_t>(n), false);
    for (int32_t n = 0; n < load_s32(rdram, rres::kPanelCountB); n++) rpages_colour_b(rdram, ctx, static_cast<uint32_t>(n), false);
}
// A standings row: place label Ar, entrant A(r+8), car A(r+16) and its time or points Br.
void rpages_colour_row(uint8_t* rdram, CpuContext* ctx, uint32_t r, bool highlight) {
    // Matches the three blocks of eight A panels on the table pages; row 2 colours A2, A10, A18
    // and B2.
    for (uint32_t n : {r, r + 8, r + 16}) rpages_colour_a(rdram, ctx, n, highlight);
    rpages_colour_b(rdram, ctx, r, highlight);
}

// Page 2 uses the second display layout and shows both players' views the same way.
void rpages_page2_views(uint8_t* rdram, CpuContext* ctx) {
    if (load_u8(rdram, game_options::kAddress + game_options::kLayoutOption) != game_options::kSecondLayout) {
        // Half the view count, as views are used in steps of two: a count of 4 asks for 2.
        call_game(rdram, ctx, set_view_layout_request, 1u, load_s32(rdram, views::kViewCount) / 2);
    }
    // Records 0 and 2 are the two that the overlay's lap labels visit as well. The override is
    // switched on with the same mode 0 that is stored as the normal one.
    for (uint32_t v : {0u, 2u}) {
        store_u32(rdram, views::record(v) + view::kDisplayMode, 0);
        store_u32(rdram, views::record(v) + view::kDisplayOverride, 1);
        store_u32(rdram, views::record(v) + view::kOverrideDisplayMode, 0);
    }
}

void rpages_debug_car_time(uint8_t* rdram, CpuContext* ctx, uint32_t format, uint32_t name, uint32_t car, float t) {
    set_arg(rdram, ctx, 0, format);
    set_arg(rdram, ctx, 1, name);
    set_arg(rdram, ctx, 2, car);
    // The first words travel in registers, but the double goes on the stack, so the frame has to
    // be open before it is stored. It takes words 4 and 5, because a double needs an even pair and
    // word 3 is skipped.
    GameStackFrame frame(ctx, outgoing_area_size(6));
    set_arg_u64(rdram, ctx, 4, double_bits(t));
    shell::debug_print(rdram, ctx);
}
void rpages_debug_laps(uint8_t* rdram, CpuContext* ctx, uint32_t format, int32_t laps) {
    set_arg(rdram, ctx, 0, format);
    set_arg(rdram, ctx, 1, static_cast<uint32_t>(laps));
    // The row limit is passed along with the lap count, so the message can show both numbers that
    // the choice between the two lap lists rests on.
    set_arg(rdram, ctx, 2, static_cast<uint32_t>(kLapRows));
    shell::debug_print(rdram, ctx);
}

void rpages_lap_row(uint8_t* rdram, CpuContext* ctx, uint32_t row, uint32_t format, int32_t label, float t) {
    const uint32_t n = kFirstLapPanel + row;
    // The lap number goes in front of the time: lap 3 at 95.5 seconds sends 3, 1 and then 35.5.
    // Number and minutes already fill an even pair, so no padding is added.
    const uint32_t before[1] = {static_cast<uint32_t>(label)};
    racemenu_format_time(rdram, ctx, {panel_create_kind4, rres::panel_a(n), n, format}, t, before);
}

// A race of more than five laps shows its last five, numbered as they were driven.
void rpages_lap_rows(uint8_t* rdram, CpuContext* ctx) {
    const int32_t laps = load_s32(rdram, rs::kCurrent + rs::kLaps);
    const uint32_t lap_times = race_results::entry(0) + race_results::kLapTimes;
    const float best = load_f32(rdram, race_results::entry(0) + race_results::kBestLap);
    if (laps <= kLapRows) {
        rpages_debug_laps(rdram, ctx, kFewLapsDebugFormat, laps);
        for (int32_t k = 0; k < laps; k++) {
            const float t = load_f32(rdram, lap_times + 4 * static_cast<uint32_t>(k));
            rpages_lap_row(rdram, ctx, static_cast<uint32_t>(k), kLapFormat, k + 1, t);
            // An exact comparison, which finds a row when the best lap holds the very value of one
            // of the lap times. If two laps tie, the later one wins, since it overwrites the
            // index.
            if (t == best) store_s32(rdram, rres::kBestLap, k);
        }
        return;
    }
    rpages_debug_laps(rdram, ctx, kManyLapsDebugFormat, laps);
    // With 8 laps, first is 3: the rows read times 3 to 7 and are labelled laps 4 to 8. The best
    // lap is not looked for on this path, so the index keeps its -1.
    const int32_t first = laps - kLapRows;
    for (int32_t k = 0; k < kLapRows; k++) {
        const float t = load_f32(rdram, lap_times + 4 * static_cast<uint32_t>(first + k));
        rpages_lap_row(rdram, ctx, static_cast<uint32_t>(k), kLastLapsFormat, first + k + 1, t);
    }
}

void rpages_speed(uint8_t* rdram, CpuContext* ctx, uint32_t n, uint32_t format, uint32_t factor, uint32_t field) {
    // `factor` is the address of a float in the game data, not the factor itself, and `field` is
    // an offset into the result of slot 0.
    const float v = load_f32(rdram, factor) * load_f32(rdram, race_results::entry(0) + field);
    racemenu_format_real(rdram, ctx, {panel_create_kind4, rres::panel_a(n), n, format}, v);
}

// Entrants of the standings: the player's name on the player's row, else the car's team.
uint32_t rpages_entrant(uint8_t* rdram, CpuContext* ctx, uint32_t car, bool player) {
    return player ? call_game_u32(rdram, ctx, career_get_name, kCareerState) : rpages_team_name(rdram, ctx, car);
}

void rpages_place_labels(uint8_t* rdram, CpuContext* ctx, uint32_t texts) {
    // The place texts are 4 bytes apart, so a label has room for three characters and its
    // terminating zero.
    for (uint32_t i = 0; i < kRows; i++) rpages_text(rdram, ctx, panel_create_kind3, rres::panel_a(i), i, texts + 4 * i);
}

void rpages_title(uint8_t* rdram, CpuContext* ctx, uint32_t text) {
    // The title's number lies beyond the counted panels, so rpages_colour_counted does not reach
    // it and it gets its own colour here.
    rpages_a4(rdram, ctx, kTitlePanel, kTitleSlot, text);
    rpages_colour_a(rdram, ctx, kTitlePanel, true);
}

}  // namespace

// Builds four rows in finishing order: place, time, who drove and the car's name. Panels are
// filled first and coloured together at the end.
void racemenu_page_versus(uint8_t* rdram, CpuContext* ctx) {
    rpages_page2_views(rdram, ctx);
    rpages_set_counts(rdram, 12, 8);
    for (uint32_t i = 0; i < 4; i++) rpages_text(rdram, ctx, panel_create_kind3, rres::panel_a(i), i, kVersusPlaceTexts + 4 * i);
    if (rpages_race_time(rdram, 1) == rpages_race_time(rdram, 0)) {
        // The changed time is written back to the race results, so the rows below show two
        // different times. The finishing order is not worked out again.
        store_f32(rdram, race_results::entry(1) + race_results::kRaceTime, rpages_race_time(rdram, 1) - load_f32(rdram, kVersusTieNudge));
    }
    for (uint32_t i = 0; i < 4; i++) {
        // The row number is the place and c the race slot that finished there; names and times are
        // looked up by slot.
        const uint32_t c = rpages_car_at_rank(rdram, static_cast<int32_t>(i));
        const uint32_t name = rpages_car_name(rdram, ctx, rpages_career_car(rdram, ctx, c));
        const float t = rpages_race_time(rdram, c);
        rpages_debug_car_time(rdram, ctx, kVersusDebugFormat, name, c, t);
        rpages_formatted_time(rdram, ctx, panel_create_kind3b, rres::panel_b(i), i, kVersusTimeFormat, t);
        const int32_t rank = static_cast<int32_t>(i);
        // Slots 0 and 1 are the two players. A row whose place belongs to neither is a computer
        // car; slot 0 is tested first.
        const uint32_t who = rpages_rank(rdram, 0) == rank   ? kVersusPlayer1Text
                             : rpages_rank(rdram, 1) == rank ? kVersusPlayer2Text
                                                             : kVersusComputerText;
        rpages_a4(rdram, ctx, 4 + i, i, who);
        rpages_text(rdram, ctx, panel_create_kind5, rres::panel_a(8 + i), i, name);
    }
    rpages_colour_counted(rdram, ctx);
    rpages_title(rdram, ctx, kVersusTitle);
}

void racemenu_page_summary(uint8_t* rdram, CpuContext* ctx) {
    // -1 means that no lap row is to be highlighted. It has to be reset before the lap rows are
    // built, since they store an index only when they find one.
    store_s32(rdram, rres::kBestLap, -1);
    // Three bytes, for race time, best lap and top speed. They are cleared first and their address
    // is then handed to the record check, so a marker from an earlier race cannot stay on.
    for (uint32_t f = 0; f < 3; f++) store_u8(rdram, rres::kRecordFlags + f, 0);
    call_game(rdram, ctx, career_check_course_records, kCareerState, rres::kRecordFlags);
    store_u8(rdram, rres::kAnyRecord, static_cast<uint8_t>(result_u32(ctx)));
    rpages_page2_views(rdram, ctx);
    store_s32(rdram, rres::kPanelCountA, 14);
    for (uint32_t i = 0; i < 4; i++) rpages_a4(rdram, ctx, i, i, kSummaryLabels + 12 * i);
    rpages_formatted_time(rdram, ctx, panel_create_kind4, rres::panel_a(4), 4, kSummaryTimeFormat, rpages_race_time(rdram, 0));
    const bool units_m = load_u8(rdram, game_options::kAddress + game_options::kUnitsOption) == game_options::kFirstUnits;
    // Format and factor are chosen as pairs from the same unit set; mixing them would show a
    // number under the wrong unit.
    const uint32_t(&formats)[2] = units_m ? kSpeedFormatsM : kSpeedFormats;
    const uint32_t(&factors)[2] = units_m ? kSpeedFactorsM : kSpeedFactors;
    rpages_speed(rdram, ctx, 5, formats[0], factors[0], race_results::kTopSpeed);
    rpages_speed(rdram, ctx, 6, formats[1], factors[1], race_results::kAverageSpeed);
    rpages_lap_rows(rdram, ctx);
    rpages_text(rdram, ctx, panel_create_kind5, rres::panel_a(kRecordPanel), 0, kRecordMarkerText);
    rpages_colour_counted(rdram, ctx);
    const int32_t best = load_s32(rdram, rres::kBestLap);
    // This comes after the counted colouring, which would put the row back to the normal colour.
    // Best lap index 2 highlights panel 9.
    if (best >= 0) rpages_colour_a(rdram, ctx, kFirstLapPanel + static_cast<uint32_t>(best), true);
}

void racemenu_page_standings(uint8_t* rdram, CpuContext* ctx) {
    if (call_game_u32(rdram, ctx, career_get_rival_race_flag, kCareerState) != 0) {
        // A two-car duel: the empty slots fill the table behind it.
        for (uint32_t slot = 2; slot < kRows; slot++) {
            // Slots 2 to 7 get rising times and a place equal to their slot number, so the row
            // loop finds a slot for each of the eight places. The values are written into the race
            // results themselves, not into a copy.
            store_f32(rdram, race_results::entry(slot) + race_results::kRaceTime, static_cast<float>(kRivalRaceTime + static_cast<int32_t>(slot)));
            store_s32(rdram, race_results::entry(slot) + race_results::kPosition, static_cast<int32_t>(slot));
            store_u32(rdram, race_results::kFinishOrder + 4 * slot, slot);
        }
    }
    rpages_set_counts(rdram, 24, 8);
    rpages_place_labels(rdram, ctx, kStandingsPlaceTexts);
    const int32_t player_rank = rpages_rank(rdram, 0);
    // The player's name appears only in a career race; in other modes the player's row shows the
    // team like the rest, but it is still highlighted.
    const bool career_race = current_game_mode(rdram) == game_mode::kCareerRace;
    for (uint32_t i = 0; i < kRows; i++) {
        const uint32_t c = rpages_car_at_rank(rdram, static_cast<int32_t>(i));
        const uint32_t car = rpages_career_car(rdram, ctx, c);
        const uint32_t name = rpages_car_name(rdram, ctx, car);
        const float t = rpages_race_time(rdram, c);
        rpages_debug_car_time(rdram, ctx, kStandingsDebugFormat, name, c, t);
        rpages_formatted_time(rdram, ctx, panel_create_kind3b, rres::panel_b(i), i, kStandingsTimeFormat, t);
        const bool player = career_race && player_rank == static_cast<int32_t>(i);
        // The entrant and the car name share slot number i on a row; they come from different
        // create functions, as the place and time panels also do.
        rpages_a4(rdram, ctx, 8 + i, i, rpages_entrant(rdram, ctx, car, player));
        rpages_text(rdram, ctx, panel_create_kind5, rres::panel_a(16 + i), i, name);
    }
    rpages_colour_counted(rdram, ctx);
    // The player's row is coloured after the counted panels, because that pass sets all of them to
    // normal.
    rpages_colour_row(rdram, ctx, static_cast<uint32_t>(player_rank), true);
    rpages_title(rdram, ctx, kStandingsTitle);
}

// Builds the race points table in finishing order. Each row shows the car's total beside the
// points that its place in this race is worth.
void racemenu_page_points(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, rres::kPanelCountA, 24);
    rpages_place_labels(rdram, ctx, kPointsPlaceTexts);
    const uint32_t series = rpages_series(rdram, ctx);
    const int32_t player_rank = rpages_rank(rdram, 0);
    for (uint32_t i = 0; i < kRows; i++) {
        const uint32_t c = rpages_car_at_rank(rdram, static_cast<int32_t>(i));
        const uint32_t car_id = load_u32(rdram, rs::slot_car(rs::kCurrent, c));
        call_game(rdram, ctx, career_get_car_result, kCareerState, car_id);
        // The total belongs to the car and is looked up by its id, while the points gained depend
        // on the place alone. Each result is saved before the next call replaces it.
        const int32_t total = result_s32(ctx);
        call_game(rdram, ctx, career_get_position_points, series, i);
        const int32_t gained = result_s32(ctx);
        rpages_formatted(rdram, ctx, panel_create_kind3b, rres::panel_b(i), i, kRacePointsFormat,
                         {static_cast<uint32_t>(total), static_cast<uint32_t>(gained)});
        const uint32_t car = rpages_career_car(rdram, ctx, c);
        rpages_a4(rdram, ctx, 8 + i, i, rpages_entrant(rdram, ctx, car, player_rank == static_cast<int32_t>(i)));
        rpages_text(rdram, ctx, panel_create_kind5, rres::panel_a(16 + i), i, rpages_car_name(rdram, ctx, car));
        rpages_colour_row(rdram, ctx, i, false);
    }
    // Done after the loop, which sets every row to the normal colour as it builds it.
    rpages_colour_row(rdram, ctx, static_cast<uint32_t>(player_rank), true);
    rpages_title(rdram, ctx, kPointsTitle);
    // One marker panel is built for the whole page; the overlay recolours and draws it once per
    // row.
    rpages_a4(rdram, ctx, kMarkerPanel, kMarkerSlot, kPointsMarkerText);
    rpages_colour_a(rdram, ctx, kMarkerPanel, false);
}

// Builds the series standings. The rows follow the career's own slots rather than this race's
// finishing order, so no place is translated into a race slot here.
void racemenu_page_series_standings(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, rres::kPanelCountA, 8);
    rpages_place_labels(rdram, ctx, kSeriesPlaceTexts);
    call_game(rdram, ctx, career_get_chosen_car, kCareerState);
    call_game(rdram, ctx, panel_get_width, result_u32(ctx));  // the chosen car's id
    // Kept for the whole loop: the player's row is recognised by car id, since a slot number says
    // nothing about who drives the car.
    const int32_t chosen_id = result_s32(ctx);
    for (uint32_t i = 0; i < kRows; i++) {
        call_game(rdram, ctx, career_get_slot_result, kCareerState, i);
        rpages_formatted_int(rdram, ctx, panel_create_kind3b, rres::panel_b(i), i, kSeriesPointsFormat, result_s32(ctx));
        call_game(rdram, ctx, career_get_slot_car, kCareerState, i);
        // Saved because the name, id and entrant lookups below all need the car and each of them
        // replaces the last result.
        const uint32_t car = result_u32(ctx);
        rpages_text(rdram, ctx, panel_create_kind5, rres::panel_a(16 + i), i, rpages_car_name(rdram, ctx, car));
        call_game(rdram, ctx, panel_get_width, car);  // its id
        const bool player = result_s32(ctx) == chosen_id;
        rpages_a4(rdram, ctx, 8 + i, i, rpages_entrant(rdram, ctx, car, player));
        rpages_colour_row(rdram, ctx, i, player);
    }
    rpages_title(rdram, ctx, kSeriesTitle);
    rpages_a4(rdram, ctx, kMarkerPanel, kMarkerSlot, kSeriesMarkerText);
    rpages_colour_a(rdram, ctx, kMarkerPanel, false);
}

// Works out three amounts, for this race, the final award and the series place, stores them in
// kAwards and builds the texts that show them. It also updates the series' best position, so
// building this page has effects beyond its panels.
void racemenu_page_awards(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t series = rpages_series(rdram, ctx);
    call_game(rdram, ctx, career_find_car_position, kCareerState, load_u32(rdram, rs::slot_car(rs::kCurrent, 0)));
    // Two different positions are used here: `place` is the car's position in the career
    // standings, `rank` below is its finishing position in this race.
    const int32_t place = result_s32(ctx);
    call_game(rdram, ctx, career_series_is_last_race, series);
    const bool last_race = result_s32(ctx) != 0;
    // The best position is recorded only after the last race and for the first three places,
    // counted from 0; a negative place fails the test too.
    if (last_race && place >= 0 && place <= 2) call_game(rdram, ctx, career_series_update_best_position, series, place);

    const int32_t rank = rpages_rank(rdram, 0);
    call_game(rdram, ctx, career_series_get_prize, series, rank);
    const int32_t prize = result_s32(ctx);
    int32_t final_award = 0;
    // The final award is paid only when the player's grid value is 0; in any other case it stays 0
    // and is shown as such.
    if (load_s32(rdram, rs::slot_grid(rs::kCurrent, 0)) == 0) {
        call_game(rdram, ctx, career_series_get_final_award, series);
        final_award = result_s32(ctx);
    }
    store_s32(rdram, rres::kAwards, prize);
    store_s32(rdram, rres::kAwards + 4, final_award);
    // The third amount is cleared here and filled below only after the last race, so an earlier
    // series' amount does not carry over.
    store_s32(rdram, rres::kAwards + 8, 0);

    for (uint32_t n : {0u, 4u, 6u, 8u, 10u}) rpages_a4(rdram, ctx, n, n, kAwardsTexts[n]);
    call_game(rdram, ctx, career_series_get_name, series);
    const uint32_t series_name = result_u32(ctx);
    call_game(rdram, ctx, career_get_current_index, series);
    // The index counts from 0, so the first race of a series is shown as 1.
    const int32_t race_number = result_s32(ctx) + 1;
    rpages_formatted(rdram, ctx, panel_create_kind4, rres::panel_a(1), 1, kAwardsTexts[1], {series_name, static_cast<uint32_t>(race_number)});
    // Unlike the place labels, this table holds addresses of texts, so the entry is loaded instead
    // of being computed from a fixed spacing.
    rpages_a4(rdram, ctx, 2, 2, load_u32(rdram, rres::kPositionTexts + 4 * static_cast<uint32_t>(rank)));
    rpages_formatted_int(rdram, ctx, panel_create_kind4, rres::panel_a(3), 3, kAwardsTexts[3], prize);
    rpages_formatted_int(rdram, ctx, panel_create_kind4, rres::panel_a(5), 5, kAwardsTexts[5], final_award);
    // Pairs a value panel with the career function that supplies its number. All three take just
    // the career state, which lets one loop build the rows; the panel number also selects the
    // format text.
    const struct {
        uint32_t panel;
        recomp::recomp_func_t* value;
    } profile_rows[] = {{7, career_get_points}, {9, career_rank_from_points}, {11, career_points_to_next_rank}};
    for (const auto& row : profile_rows) {
        const int32_t v = static_cast<int32_t>(call_game_u32(rdram, ctx, row.value, kCareerState));
        rpages_formatted_int(rdram, ctx, panel_create_kind4, rres::panel_a(row.panel), row.panel, kAwardsTexts[row.panel], v);
    }
    rpages_colour_a(rdram, ctx, 0, true);
    for (uint32_t n = 1; n < 12; n++) rpages_colour_a(rdram, ctx, n, false);

    store_u8(rdram, rres::kAwardsPending, 1);
    // Default texts, replaced below when the series ended with one of the first three places. The
    // overlay shows these two panels after a last race even if the place was lower.
    rpages_a4(rdram, ctx, 12, 12, kAwardsLastRaceLabel);
    rpages_a4(rdram, ctx, kSeriesAwardPanel, kSeriesAwardPanel, kAwardsLastRaceValue);
    if (last_race) {
        if (place >= 0 && place <= 2) {
            // Place 1 takes the second label and the award for place 1; the amount goes into the
            // third word as well as onto the panel.
            rpages_a4(rdram, ctx, 12, 12, kAwardsPlaceLabels[place]);
            call_game(rdram, ctx, career_series_get_award, series, place);
            const int32_t series_award = result_s32(ctx);
            store_s32(rdram, rres::kAwards + 8, series_award);
            rpages_formatted_int(rdram, ctx, panel_create_kind4, rres::panel_a(kSeriesAwardPanel), kSeriesAwardPanel,
                                 kAwardsSeriesAwardFormat, series_award);
        }
    }
    store_s32(rdram, rres::kAwardIndex, 0);
    // The rank that the career points give as the page finishes building, stored beside an award
    // index that starts again at 0.
    store_s32(rdram, rres::kRankBefore, static_cast<int32_t>(call_game_u32(rdram, ctx, career_rank_from_points, kCareerState)));
}

void racemenu_page_rank_up(uint8_t* rdram, CpuContext* ctx) {
    // This only notes the request; race_music_update later fades the old music out and loads song
    // 18. After 71 counted calls that song gives way to the front end's rotation.
    call_game(rdram, ctx, race_music_request_song, 18);
    for (uint32_t n = 0; n < 3; n++) {
        rpages_a4(rdram, ctx, n, n, kRankUpTexts[n]);
        // The first line is highlighted and the other two keep the normal colour.
        rpages_colour_a(rdram, ctx, n, n == 0);
    }
    const int32_t rank = static_cast<int32_t>(call_game_u32(rdram, ctx, career_rank_from_points, kCareerState));
    // The new rank goes to panel B0, which the overlay draws on its own row below the three texts.
    rpages_formatted_int(rdram, ctx, panel_create_kind3b, rres::panel_b(0), 0, kRankUpFormat, rank);
    rpages_colour_b(rdram, ctx, 0, true);
}

namespace {
// One entry for each of the seven builders; the helpers above are local and are reached only
// through them.
const GameFunction kRaceResultPageFunctions[] = {
    {0x80049CC8u, racemenu_page_versus},
    {0x8004A1B4u, racemenu_page_summary},
    {0x8004A7D4u, racemenu_page_standings},
    {0x8004ADF0u, racemenu_page_points},
    {0x8004B2F4u, racemenu_page_series_standings},
    {0x8004B7A4u, racemenu_page_awards},
    {0x8004BDA4u, racemenu_page_rank_up},
};
}  // namespace

FunctionList race_result_page_functions() { return kRaceResultPageFunctions; }

}  // namespace zrv::game
