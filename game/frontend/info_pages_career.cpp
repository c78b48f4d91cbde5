// The info panel's pages built from the career: the player's profile with rank, points and the
// chosen car, a car's ratings and specification with the reason it is locked, a series' prizes and
// the standings of the current race.
#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_layout.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/frontend/info_panel.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/module_lists.h"
#include "game/sdk/format_engine.h"

namespace zrv::game {

namespace ipc = info_panel;

namespace {

constexpr uint32_t kInfoProfileTexts[3] = {0x800A14F4, 0x800A1500, 0x800A150C};
constexpr uint32_t kInfoProfileHeading = 0x800A1518;
constexpr uint32_t kInfoProfileRankFormat = 0x800A1520;
constexpr uint32_t kInfoProfilePointsFormat = 0x800A1524;
constexpr uint32_t kInfoProfileTopRankText = 0x800A1528;
constexpr uint32_t kInfoProfileNextFormat = 0x800A152C;
constexpr uint32_t kInfoProfileMissingFormat = 0x800A1530;
constexpr uint32_t kInfoProfileNoNextText = 0x800A1534;
constexpr uint32_t kInfoProfileCarTexts[6] = {0x800A1538, 0x800A1544, 0x800A1554, 0x800A1560, 0x800A1568, 0x800A1570};
constexpr uint32_t kInfoProfilePlaceFormats[3] = {0x800A157C, 0x800A1580, 0x800A1584};
constexpr uint32_t kInfoProfileRacesFormat = 0x800A1588;

constexpr uint32_t kInfoCarLockedText = 0x800A158C;
constexpr uint32_t kInfoCarNextLevelFormat = 0x800A159C;
constexpr uint32_t kInfoCarRankFormat = 0x800A15A4;
constexpr uint32_t kInfoCarTeam10Text = 0x800A15AC;
constexpr uint32_t kInfoCarTeam3Text = 0x800A15B4;
constexpr uint32_t kInfoCarLabels[13] = {0x800A15BC, 0x800A15C8, 0x800A15D8, 0x800A15E4, 0x800A15EC, 0x800A15F4, 0x800A15FC,
                                     0x800A1604, 0x800A1610, 0x800A161C, 0x800A1624, 0x800A162C, 0x800A1634};
// Panels 0 to 23 of the car page hold labels, the team name and values, so the lock line takes the
// next index, 24.
constexpr int32_t kInfoCarLockPanel = 24;
constexpr int32_t kInfoCarTeam10 = 10;
constexpr int32_t kInfoCarTeam3 = 3;
constexpr int32_t kInfoCarTeam3Acknowledged = 2;

constexpr uint32_t kInfoSeriesTexts[5] = {0x800A163C, 0x800A1648, 0x800A1650, 0x800A1658, 0x800A1660};
constexpr uint32_t kInfoSeriesPrizeHeading = 0x800A1668;
constexpr uint32_t kInfoSeriesPrizeAmount = 0x800A1678;
constexpr uint32_t kInfoSeriesPrizeLine = 0x800A167C;
constexpr uint32_t kInfoSeriesAwardFormat = 0x800A1684;
constexpr uint32_t kInfoSeriesFinalFormat = 0x800A1688;

// The heading is shown as it stands; the other three are formats. result takes one number, while
// player and other take the place and a name, in that order, as info_name_panel passes them.
struct InfoResultsTexts {
    uint32_t heading, result, player, other;
};
constexpr InfoResultsTexts kInfoResultsFinished{0x800A168C, 0x800A16A8, 0x800A1698, 0x800A16A0};
constexpr InfoResultsTexts kInfoResultsBefore{0x800A16AC, 0x800A16CC, 0x800A16BC, 0x800A16C4};
// Top row of each place's entry. An entry fills two text lines, this row and the one 7 below it,
// so neighbouring values must stay at least 14 apart; 9 and 23 are exactly that.
constexpr int32_t kInfoResultsRowY[8] = {9, 23, 39, 55, 74, 90, 109, 125};
constexpr uint32_t kInfoPlayerColour[3] = {255, 156, 25};
constexpr uint32_t kInfoNumberGrey = 175;

// Size of one text buffer on the game stack. A formatted line and its end byte have to fit into
// it, so a longer format or name needs a larger value here.
constexpr uint32_t kInfoTextBytes = 64;

// The order is the panel order: entry i fills panel 15 + i of the car page, so car_spec_get_stat1
// lands in panel 15 and car_spec_get_stat9 in panel 23. info_car_draw pairs these panels with
// their labels by fixed index.
recomp::recomp_func_t* const kInfoCarStats[9] = {car_spec_get_stat1, car_spec_get_stat2, car_spec_get_stat3, car_spec_get_stat4, car_spec_get_stat5,
                                             car_spec_get_stat6, car_spec_get_stat7, car_spec_get_stat8, car_spec_get_stat9};

uint32_t info_career_word(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* get) { return call_game_u32(rdram, ctx, get, kCareerState); }
int32_t info_width(const uint8_t* rdram, uint32_t ip, int32_t k) { return panel_width_of(rdram, ip + ipc::panel_at(k)); }

// A name line: the row's place and a name, through a format text of the game.
void info_name_panel(uint8_t* rdram, CpuContext* ctx, uint32_t ip, int32_t k, uint32_t format, int32_t place, uint32_t name) {
    // The text buffer starts above the area set aside for the arguments of a call with four words,
    // so the calls below cannot write over it. The panel has to be made before the frame goes out
    // of scope, because the text lies inside the frame.
    const uint32_t outgoing = outgoing_area_size(4);
    GameStackFrame frame(ctx, outgoing + kInfoTextBytes);
    const uint32_t text = frame.at(outgoing);
    call_game(rdram, ctx, format_to_buffer, text, format, place, name);
    info_text_panel(rdram, ctx, ip, k, panel_create_kind0, k, text);
}

// The lock line of a car that is not unlocked: the rank it needs, or a team's own condition.
void info_car_lock_line(uint8_t* rdram, CpuContext* ctx, uint32_t ip, uint32_t team, uint32_t car) {
    const int32_t id = static_cast<int32_t>(call_game_u32(rdram, ctx, get_first_word, team));
    const int32_t rank = static_cast<int32_t>(call_game_u32(rdram, ctx, car_spec_get_unlock_rank, car));
    const bool own_team = id == static_cast<int32_t>(info_career_word(rdram, ctx, career_get_current_team_id));
    // The level is asked for only when the car belongs to the player's current team. From level 2
    // on, the line shows one more than the car's unlock rank, in the next-level format: an unlock
    // rank of 5 is shown as 6.
    const bool levelled = own_team && static_cast<int32_t>(call_game_u32(rdram, ctx, career_team_get_level, info_career_word(rdram, ctx, career_get_current_team))) > 1;
    uint32_t fixed = 0;
    // For team 10 a non-zero flag replaces the rank by a fixed text; with the flag at 0 the line
    // falls back to the rank.
    if (id == kInfoCarTeam10 && info_career_word(rdram, ctx, career_get_team4_flag) != 0) fixed = kInfoCarTeam10Text;
    if (id == kInfoCarTeam3) {
        const int32_t state = static_cast<int32_t>(info_career_word(rdram, ctx, career_get_team3_state));
        // State 2 gives the fixed text for each car of team 3, state 0 just for cars of kind 1 or
        // lower. In other states, or for a higher kind in state 0, the rank is shown.
        if (state == kInfoCarTeam3Acknowledged || (state == 0 && static_cast<int32_t>(call_game_u32(rdram, ctx, car_spec_get_kind, car)) <= 1)) {
            fixed = kInfoCarTeam3Text;
        }
    }
    // Both branches fill the same panel, so a fixed text wins over the rank and the draw code need
    // not know which was chosen.
    if (fixed != 0) {
        info_text_panel(rdram, ctx, ip, kInfoCarLockPanel, panel_create_kind0, kInfoCarLockPanel, fixed);
    } else {
        info_number_panel(rdram, ctx, ip, kInfoCarLockPanel, panel_create_kind0, kInfoCarLockPanel, levelled ? kInfoCarNextLevelFormat : kInfoCarRankFormat,
                          levelled ? rank + 1 : rank, false);
    }
}

}  // namespace

// Makes the texts of panels 0 to 19 once; info_profile_draw then just places them. A change of
// points, car or team therefore shows after the page is built again.
void info_profile_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const bool loaded = info_career_word(rdram, ctx, career_is_loaded) != 0;
    // Without a loaded career the draw code stops after the upper rows, and the first page value
    // is 0 instead of 10 to match the shorter page.
    info_page_start(rdram, ip, {loaded ? 10 : 0, 20});
    // This address serves two purposes: the rank, points and count getters take it as the profile,
    // and info_results_build prints it as the player's name.
    const uint32_t profile = info_career_word(rdram, ctx, career_get_name);
    const int32_t rank = static_cast<int32_t>(call_game_u32(rdram, ctx, career_rank_from_points, profile));
    const int32_t next = static_cast<int32_t>(call_game_u32(rdram, ctx, career_points_to_next_rank, profile));
    const int32_t points = static_cast<int32_t>(call_game_u32(rdram, ctx, career_get_points, profile));
    const uint32_t team = info_career_word(rdram, ctx, career_get_current_team);

    for (int32_t k = 0; k < 3; k++) info_text_panel(rdram, ctx, ip, k, panel_create_kind0, k, kInfoProfileTexts[k]);
    call_game(rdram, ctx, panel_create, ip + ipc::panel_at(3), 11u, kInfoProfileHeading, 0u);
    call_game(rdram, ctx, panel_set_shadow, ip + ipc::panel_at(3), 1u);
    call_game(rdram, ctx, panel_create, ip + ipc::panel_at(4), 12u, call_game_u32(rdram, ctx, career_team_get_name, team), 0u);
    // The number after the create function is counted apart from the panel index. With
    // panel_create_kind3b, panel 5 takes 0, panels 16 to 18 take 1 to 3 and panel 19 takes 4, so
    // no number repeats on this page.
    info_number_panel(rdram, ctx, ip, 5, panel_create_kind3b, 0, kInfoProfileRankFormat, rank, false);
    info_number_panel(rdram, ctx, ip, 6, panel_create_kind0, 6, kInfoProfilePointsFormat, points, true);
    // Panel 7 depends on the rank and panel 8 on whether there is a next threshold, so the two
    // tests stay separate although both concern the top of the ladder.
    if (rank == 1) {
        info_text_panel(rdram, ctx, ip, 7, panel_create_kind0, 7, kInfoProfileTopRankText);
    } else {
        info_number_panel(rdram, ctx, ip, 7, panel_create_kind0, 7, kInfoProfileNextFormat, next, true);
    }
    // A threshold of 0 means there is no next rank, and subtracting the points from it would give
    // a negative number. Otherwise the difference is shown: a threshold of 500 with 320 points
    // gives 180.
    if (next != 0) {
        info_number_panel(rdram, ctx, ip, 8, panel_create_kind0, 8, kInfoProfileMissingFormat, next - points, true);
    } else {
        info_text_panel(rdram, ctx, ip, 8, panel_create_kind0, 8, kInfoProfileNoNextText);
    }
    const uint32_t car = info_career_word(rdram, ctx, career_get_chosen_car);
    info_text_panel(rdram, ctx, ip, 9, panel_create_kind0, 9, call_game_u32(rdram, ctx, car_spec_get_name, car));
    for (int32_t i = 0; i < 6; i++) info_text_panel(rdram, ctx, ip, 10 + i, panel_create_kind0, 10 + i, kInfoProfileCarTexts[i]);
    for (int32_t i = 0; i < 3; i++) {
        const int32_t count = static_cast<int32_t>(call_game_u32(rdram, ctx, career_get_place_count, profile, i));
        info_number_panel(rdram, ctx, ip, 16 + i, panel_create_kind3b, 1 + i, kInfoProfilePlaceFormats[i], count, false);
    }
    info_number_panel(rdram, ctx, ip, 19, panel_create_kind3b, 4, kInfoProfileRacesFormat,
                      static_cast<int32_t>(call_game_u32(rdram, ctx, career_get_series_count, profile)), false);

    // The three numbers are right-aligned to one column whose width is measured here, so this must
    // come after the panels are made. Panel 7 sets the width while a next rank exists, otherwise
    // panel 6 does.
    field_set(rdram, ip, ipc::kColumn, info_width(rdram, ip, next != 0 ? 7 : 6));
    info_colour_panels(rdram, ctx, ip, 0, 5);
    // The three numbers get an even grey, so the general colouring is split into one run before
    // them and one after them.
    for (int32_t k = 6; k <= 8; k++) info_colour_panel(rdram, ctx, ip, k, kInfoNumberGrey, kInfoNumberGrey, kInfoNumberGrey);
    info_colour_panels(rdram, ctx, ip, 9, 20);
    call_game(rdram, ctx, info_team_pictures_load, ip, team);
}

void info_profile_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const int32_t c = info_content_line(rdram, ip);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    info_draw_sprite(rdram, ctx, ip, ipc::kIcon, 245, 2);
    info_draw_panel(rdram, ctx, ip, 0, 110, 15);
    info_draw_panel(rdram, ctx, ip, 1, 115, 22);
    info_draw_panel(rdram, ctx, ip, 2, 110, 29);
    info_draw_panel(rdram, ctx, ip, 3, 247, 4);
    // Centres the rank in a field 40 wide that starts at x 242: a text 20 wide is moved right by
    // 10 and starts at 252.
    info_draw_panel(rdram, ctx, ip, 5, 242 + ((40 - info_width(rdram, ip, 5)) >> 1), 15);
    // Right edge of the numbers. A stored width of 30 puts it at 194, and the rows 15, 22 and 29
    // line up with the labels in panels 0 to 2.
    const int32_t column = field_get(rdram, ip, ipc::kColumn) + 164;
    for (int32_t i = 0; i < 3; i++) info_draw_panel_right(rdram, ctx, ip, 6 + i, column, 15 + 7 * i);
    // What follows needs a career: team name, car, ratings and place counts. The build has still
    // made those panels, they are just not drawn.
    if (info_career_word(rdram, ctx, career_is_loaded) == 0) return;

    const int32_t w = info_width(rdram, ip, 4);
    // The last two values add up to 160 for any name width: a name 60 wide gives 90 and 70. Both
    // gradients take the same values so that they cover the same area, and they come before the
    // name so that it lies on top. The content line is added by hand because this call does not
    // receive the info panel.
    call_sprite_draw_clipped(rdram, ctx, ip + ipc::kDarkGradient, 105, c + 2, 150 - w, w + 10);
    call_sprite_draw_clipped(rdram, ctx, ip + ipc::kLightGradient, 105, c + 2, 150 - w, w + 10);
    info_draw_panel(rdram, ctx, ip, 4, 110, 3);
    info_draw_sprite(rdram, ctx, ip, ipc::kTeamPictureA, 209, 2);
    info_draw_panel_right(rdram, ctx, ip, 9, 240, 37);
    info_draw_panel(rdram, ctx, ip, 10, 124, 44);
    info_draw_panel(rdram, ctx, ip, 11, 110, 51);
    info_draw_panel(rdram, ctx, ip, 12, 130, 58);
    info_draw_panel(rdram, ctx, ip, 13, 138, 65);
    info_draw_rating_bars(rdram, ctx, ip, info_career_word(rdram, ctx, career_get_chosen_car), 170, 46);
    info_draw_sprite(rdram, ctx, ip, ipc::kIcon, 245, 37);
    info_draw_sprite(rdram, ctx, ip, ipc::kTeamPictureB, 245, 37);
    // The icons stand 35 apart. The counts in panels 16 to 18 use the same step and are centred 16
    // to the right of each icon's x, 14 rows further down, so both loops must change together.
    for (int32_t i = 0; i < 3; i++) info_draw_sprite(rdram, ctx, ip, ipc::place_icon(i), 110 + 35 * i, 72);
    info_draw_panel(rdram, ctx, ip, 14, 233, 72);
    info_draw_panel(rdram, ctx, ip, 15, 230, 79);
    for (int32_t i = 0; i < 3; i++) info_draw_panel_centred(rdram, ctx, ip, 16 + i, 126 + 35 * i, 86);
    info_draw_panel_centred(rdram, ctx, ip, 19, 249, 86);
}

void info_car_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const uint32_t team = arg_word(rdram, ctx, 1);
    const uint32_t car = arg_word(rdram, ctx, 2);
    info_page_start(rdram, ip, {9, 25});
    // Panels 0 and 24 are filled just for a locked car. info_car_draw makes the same test before
    // it draws them, so the two conditions must stay alike.
    if (call_game_u32(rdram, ctx, career_car_is_unlocked, car) == 0) {
        info_text_panel(rdram, ctx, ip, 0, panel_create_kind0, 0, kInfoCarLockedText);
        info_car_lock_line(rdram, ctx, ip, team, car);
    }
    // Panel 9 holds the team name and splits the labels in two runs: labels 0 to 7 go to panels 1
    // to 8, labels 8 to 12 to panels 10 to 14.
    for (int32_t i = 0; i < 8; i++) info_text_panel(rdram, ctx, ip, 1 + i, panel_create_kind0, 1 + i, kInfoCarLabels[i]);
    info_text_panel(rdram, ctx, ip, 9, panel_create_kind0, 9, call_game_u32(rdram, ctx, career_team_get_name, team));
    for (int32_t i = 0; i < 5; i++) info_text_panel(rdram, ctx, ip, 10 + i, panel_create_kind0, 10 + i, kInfoCarLabels[8 + i]);
    for (int32_t i = 0; i < 9; i++) info_text_panel(rdram, ctx, ip, 15 + i, panel_create_kind0, 15 + i, call_game_u32(rdram, ctx, kInfoCarStats[i], car));
    info_colour_panels(rdram, ctx, ip, 0, ipc::kPanelCount - 1);
    // The pictures come from the menu's current team word, while the name and the lock line use
    // the team argument. The page is consistent when both mean the same team.
    call_game(rdram, ctx, info_team_pictures_load, ip, recomp::load_u32(rdram, menu_words::kCurrentTeam));
}

// Panels 6 and 16 are built but have no place on the page.
void info_car_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    // The car is the second argument here but the third in info_car_build, which also takes the
    // team.
    const uint32_t car = arg_word(rdram, ctx, 1);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    if (call_game_u32(rdram, ctx, career_car_is_unlocked, car) == 0) {
        info_draw_panel(rdram, ctx, ip, 0, 110, 2);
        info_draw_panel(rdram, ctx, ip, kInfoCarLockPanel, 170, 2);
    }
    info_draw_panel(rdram, ctx, ip, 1, 124, 9);
    info_draw_panel(rdram, ctx, ip, 2, 110, 16);
    info_draw_panel(rdram, ctx, ip, 3, 130, 23);
    info_draw_panel(rdram, ctx, ip, 4, 138, 30);
    // kLabels and kValues are read side by side, one row per index: label panel 5 stands beside
    // value panel 15, and label panel 10 beside value panel 19. Labels end at x 160 and values
    // start at 165, so the gap stays the same for any text width.
    constexpr int32_t kLabels[8] = {5, 7, 8, 10, 11, 12, 13, 14};
    for (int32_t i = 0; i < 8; i++) info_draw_panel_right(rdram, ctx, ip, kLabels[i], 160, 44 + 7 * i);
    info_draw_panel_centred(rdram, ctx, ip, 9, 200, 37);
    constexpr int32_t kValues[8] = {15, 17, 18, 19, 20, 21, 22, 23};
    for (int32_t i = 0; i < 8; i++) info_draw_panel(rdram, ctx, ip, kValues[i], 165, 44 + 7 * i);
    info_draw_rating_bars(rdram, ctx, ip, car, 170, 11);
    info_draw_sprite(rdram, ctx, ip, ipc::kIcon, 245, 2);
    info_draw_sprite(rdram, ctx, ip, ipc::kTeamPictureB, 245, 2);
}

// Fills eighteen panels: 0 to 4 and 17 with fixed texts, 5 to 12 with the eight prizes, 13 to 15
// with the awards and 16 with the final award. The draw code turns them into four rows.
void info_series_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    const uint32_t series = arg_word(rdram, ctx, 1);
    info_page_start(rdram, ip, {0, 18});
    for (int32_t k = 0; k < 5; k++) info_text_panel(rdram, ctx, ip, k, panel_create_kind0, k, kInfoSeriesTexts[k]);
    info_text_panel(rdram, ctx, ip, 17, panel_create_kind0, 17, kInfoSeriesPrizeHeading);
    for (int32_t k = 0; k < 8; k++) {
        const uint32_t outgoing = outgoing_area_size(4);
        // One frame holds two buffers, the bare amount and the finished line. It is set up anew on
        // each pass, so nothing is carried from one prize to the next.
        GameStackFrame frame(ctx, outgoing + 2 * kInfoTextBytes);
        const uint32_t amount = frame.at(outgoing), line = amount + kInfoTextBytes;
        call_game(rdram, ctx, format_to_buffer, amount, kInfoSeriesPrizeAmount, call_game_u32(rdram, ctx, career_series_get_prize, series, k));
        // Works on the amount in place, so it has to run before the amount is copied into the line
        // below. The line then carries the place, counted from 1, and the grouped amount.
        call_game(rdram, ctx, format_thousands, amount);
        call_game(rdram, ctx, format_to_buffer, line, kInfoSeriesPrizeLine, k + 1, amount);
        info_text_panel(rdram, ctx, ip, 5 + k, panel_create_kind0, 5 + k, line);
    }
    for (int32_t k = 0; k < 3; k++) {
        const int32_t award = static_cast<int32_t>(call_game_u32(rdram, ctx, career_series_get_award, series, k));
        info_number_panel(rdram, ctx, ip, 13 + k, panel_create_kind0, 13 + k, kInfoSeriesAwardFormat, award, true);
    }
    info_number_panel(rdram, ctx, ip, 16, panel_create_kind0, 16, kInfoSeriesFinalFormat,
                      static_cast<int32_t>(call_game_u32(rdram, ctx, career_series_get_final_award, series)), true);
    info_colour_panels(rdram, ctx, ip, 0, 17);
}

void info_series_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    info_draw_panel(rdram, ctx, ip, 0, 117, 2);
    info_draw_panel(rdram, ctx, ip, 17, 215, 2);
    // Each row joins four panels: a label, a prize from places 1 to 4, a prize from places 5 to 8,
    // and an award. In the last row these are panels 4, 8, 12 and 16, which puts the final award
    // under the three others.
    for (int32_t i = 0; i < 4; i++) {
        const int32_t row = 9 + 7 * i;
        info_draw_panel_right(rdram, ctx, ip, 1 + i, 230, row);
        info_draw_panel(rdram, ctx, ip, 5 + i, 110, row);
        info_draw_panel(rdram, ctx, ip, 9 + i, 155, row);
        info_draw_panel(rdram, ctx, ip, 13 + i, 233, row);
    }
}

void info_results_build(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    info_page_start(rdram, ip, {15, 25});
    // The general colour goes on first here, unlike on the other pages, because the loop gives the
    // player's panels a colour of their own. Colouring the whole page at the end would paint over
    // it.
    info_colour_panels(rdram, ctx, ip, 0, ipc::kPanelCount - 1);
    const uint32_t series = info_career_word(rdram, ctx, career_get_current_series);
    const uint32_t course = call_game_u32(rdram, ctx, career_series_get_current_course, series);
    // This one flag selects the texts, the source of the car order and the source of the results.
    // They belong together, so each use below has to test the same value.
    const bool finished = call_game_u32(rdram, ctx, career_course_is_done, course) != 0;
    const InfoResultsTexts& t = finished ? kInfoResultsFinished : kInfoResultsBefore;
    info_text_panel(rdram, ctx, ip, 0, panel_create_kind0, 0, t.heading);

    // Cars are compared by their id and not by address, so the player's car is found whichever
    // list the entry comes from.
    const auto car_id = [rdram](uint32_t car) { return recomp::load_s32(rdram, car + career_car::kCarId); };
    const int32_t chosen = car_id(info_career_word(rdram, ctx, career_get_chosen_car));
    for (int32_t i = 0; i < 8; i++) {
        // After the race the result is looked up by car id, before it by slot number, so the index
        // passed to the getter differs between the two cases.
        const uint32_t car = call_game_u32(rdram, ctx, finished ? career_get_slot_car_b : career_get_slot_car, kCareerState, i);
        const int32_t result = static_cast<int32_t>(finished ? call_game_u32(rdram, ctx, career_get_car_result, kCareerState, car_id(car))
                                                             : call_game_u32(rdram, ctx, career_get_slot_result, kCareerState, i));
        if (car_id(car) == chosen) {
            info_name_panel(rdram, ctx, ip, 1 + i, t.player, i + 1, info_career_word(rdram, ctx, career_get_name));
            // The name and car panels are coloured, the result in panel 17 + i keeps the general
            // colour. For the third place, i is 2 and panels 3 and 11 change while 19 does not.
            for (int32_t k : {1 + i, 9 + i}) info_colour_panel(rdram, ctx, ip, k, kInfoPlayerColour[0], kInfoPlayerColour[1], kInfoPlayerColour[2]);
        } else {
            // The car record yields the team's number, which career_get_team turns into the team
            // record that the name is read from.
            const uint32_t team = call_game_u32(rdram, ctx, career_get_team, kCareerState, call_game_u32(rdram, ctx, car_spec_get_team, car));
            info_name_panel(rdram, ctx, ip, 1 + i, t.other, i + 1, call_game_u32(rdram, ctx, career_team_get_name, team));
        }
        info_text_panel(rdram, ctx, ip, 9 + i, panel_create_kind0, 9 + i, call_game_u32(rdram, ctx, car_spec_get_name, car));
        info_number_panel(rdram, ctx, ip, 17 + i, panel_create_kind0, 17 + i, t.result, result, false);
    }
}

void info_results_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ip = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, info_panel_draw_frame, ip);
    info_draw_panel_centred(rdram, ctx, ip, 0, 200, 2);
    for (int32_t r = 0; r < 8; r++) {
        // The first line of an entry shows place and name; the second, 7 rows lower, shows the car
        // at x 120 and the result ending at x 270. The last entry uses rows 125 and 132.
        const int32_t y = kInfoResultsRowY[r];
        info_draw_panel(rdram, ctx, ip, 1 + r, 110, y);
        info_draw_panel(rdram, ctx, ip, 9 + r, 120, y + 7);
        info_draw_panel_right(rdram, ctx, ip, 17 + r, 270, y + 7);
    }
}

namespace {
const GameFunction kInfoCareerPageFunctions[] = {
    {0x8006A16C, info_profile_draw},
    {0x8006A64C, info_car_draw},
    {0x8006A9E0, info_series_draw},
    {0x8006AB74, info_results_draw},
    {0x8006B4DC, info_profile_build},
    {0x8006B998, info_car_build},
    {0x8006BD64, info_series_build},
    {0x8006BF98, info_results_build},
};
}  // namespace

FunctionList info_career_page_functions() { return kInfoCareerPageFunctions; }

}  // namespace zrv::game
