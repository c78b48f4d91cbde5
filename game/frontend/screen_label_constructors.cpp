// Constructors of the label screens: T1 shows a text the screen chooses (a fixed text, the player's
// name, a team or series name), some with a list of teams or series as its items.
#include "game/career/career_cheats.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/screen_build_parts.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace fc = front_end_context;
namespace sb = screen_build;

namespace {

// Fills the front-end context for screens that are headed by one text. Each constructor takes the
// context as its argument, records the two next pictures, sets the left clip column of the first
// ticker and gives that ticker its label, while screens with a list add items and raise the item
// flag. Many choices depend on which series set is active. A quick change keeps parts of what the
// previous screen left in the context, and several constructors also choose a song and reset the
// history that screen_construct trims afterwards.
constexpr uint32_t kScreen7Label = 0x8009E240;
constexpr uint32_t kScreen8Label = 0x8009E250;
constexpr uint32_t kFirstTeamSetLabel = 0x8009E1C0;
constexpr uint32_t kSecondTeamSetLabel = 0x8009E1CC;
constexpr uint32_t kOrphanLabel = 0x8009E1B8;
constexpr int32_t kLabelFont = 2;
constexpr int32_t kSeriesLowerClip = 161;
constexpr int32_t kTeamSong = 17;

// The index counts through all teams of both sets, so callers that work within a set must go
// through label_set_team first.
uint32_t label_team(uint8_t* rdram, CpuContext* ctx, int32_t index) {
    call_game(rdram, ctx, career_get_team, kCareerState, index);
    return result_u32(ctx);
}
uint32_t label_team_name(uint8_t* rdram, CpuContext* ctx, uint32_t team) {
    call_game(rdram, ctx, career_team_get_name, team);
    return result_u32(ctx);
}
uint32_t label_series_name(uint8_t* rdram, CpuContext* ctx, uint32_t series) {
    call_game(rdram, ctx, career_series_get_name, series);
    return result_u32(ctx);
}
uint32_t label_current_series_name(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, career_get_current_series, kCareerState);
    return label_series_name(rdram, ctx, result_u32(ctx));
}
// Team i of the active set: teams 0-6 in the first, 7-14 in the second.
int32_t label_set_team(const uint8_t* rdram, int32_t i) { return sb::first_set(rdram) ? i : i + front_end_words::kTeamsPerFirstSet; }

// Sets only the first ticker's clip, so the second keeps its old one. Both item flags are cleared
// because these screens have a label and no items.
void build_fixed_label(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t b1, int32_t b2, int32_t clip, uint32_t text) {
    sb::pictures(rdram, ctx, c, b1, b2);
    sb::clips(rdram, c, clip);
    sb::label(rdram, ctx, c + fc::kTicker1, text, kLabelFont);
    sb::item_flags(rdram, ctx, c, 0, 0);
}

// The look of the series screens 23, 24 and 25: the current series's name unless the change is quick.
void build_series_label(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t b2) {
    sb::pictures(rdram, ctx, c, sb::by_set(rdram, 11, 12), b2);
    sb::clips(rdram, c, 146, kSeriesLowerClip);
    // On a quick change the ticker keeps the label it already has, while pictures, clips and flags
    // are still written.
    if (!sb::quick_change(rdram, c)) sb::label(rdram, ctx, c + fc::kTicker1, label_current_series_name(rdram, ctx), kLabelFont);
    sb::item_flags(rdram, ctx, c, 0, 0);
}

// Pictures and clip of the team screens 17-21.
void team_screen_look(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t b2_first, int32_t b2_second) {
    // Pictures 21 and 20 are the two for which picture_set loads both a badge and a caption, one
    // pair for each series set.
    sb::pictures(rdram, ctx, c, sb::by_set(rdram, 21, 20), sb::by_set(rdram, b2_first, b2_second));
    sb::clips(rdram, c, sb::by_set(rdram, 96, 85));
}

}  // namespace

void screen_build_7(uint8_t* rdram, CpuContext* ctx) { build_fixed_label(rdram, ctx, arg_word(rdram, ctx, 0), 0, 44, 149, kScreen7Label); }
void screen_build_8(uint8_t* rdram, CpuContext* ctx) { build_fixed_label(rdram, ctx, arg_word(rdram, ctx, 0), 1, 44, 159, kScreen8Label); }

void screen_build_28_31_37(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, menu_ctl_get_team_set, c + fc::kMenuController);
    // The set comes from the menu controller here, not from the series set selector. The result is
    // read while the arguments are evaluated, before build_fixed_label makes calls that replace
    // it.
    build_fixed_label(rdram, ctx, c, 4, 44, 101, result_s32(ctx) != 0 ? kFirstTeamSetLabel : kSecondTeamSetLabel);
}

void screen_build_22(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // The series name is set even on a quick change, unlike on screens 23 to 25.
    build_fixed_label(rdram, ctx, c, sb::by_set(rdram, 11, 12), sb::by_set(rdram, 22, 23), 146, label_current_series_name(rdram, ctx));
}

void screen_build_23_25(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    sb::want_song(rdram, c, sb::by_set(rdram, 9, 10));
    build_series_label(rdram, ctx, c, sb::by_set(rdram, 36, 37));
    // The root is 23 for both screens. On 23 the trim finds it at index 0 and empties the history.
    // On 25 it finds no match, so 23 stays as the one entry beneath it.
    if (!sb::quick_change(rdram, c)) sb::history_root(rdram, c, 23);
}

void screen_build_24(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    sb::want_song(rdram, c, 15);
    build_series_label(rdram, ctx, c, sb::by_set(rdram, 5, 6));
    // Reset on every build, quick or not, and emptied by the trim because the current screen is 24
    // itself.
    sb::history_root(rdram, c, 24);
}

void screen_build_17(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    // A quick change leaves song, pictures, clip and label alone. Only the flags and the history
    // are written.
    if (!sb::quick_change(rdram, c)) {
        sb::want_song(rdram, c, sb::by_set(rdram, 9, 10));
        team_screen_look(rdram, ctx, c, 8, 9);
        call_game(rdram, ctx, menu_get_player_name, c + fc::kMenuController);
        sb::label(rdram, ctx, c + fc::kTicker1, result_u32(ctx), kLabelFont);
    }
    sb::item_flags(rdram, ctx, c, 0, 0);
    sb::history_root(rdram, c, 17);
}

void screen_build_18_20(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    sb::want_song(rdram, c, kTeamSong);
    if (!sb::quick_change(rdram, c)) {
        team_screen_look(rdram, ctx, c, 48, 49);
        // The word holds the address of the current team's record, which is passed on as it is,
        // with no index lookup.
        const uint32_t team = recomp::load_u32(rdram, menu_words::kCurrentTeam);
        sb::label(rdram, ctx, c + fc::kTicker1, label_team_name(rdram, ctx, team), kLabelFont);
    }
    sb::item_flags(rdram, ctx, c, 0, 0);
}

// The teams of the active set as T1's items, the one under the menu cursor as its label.
void screen_build_19(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    sb::want_song(rdram, c, kTeamSong);
    if (!sb::quick_change(rdram, c)) {
        team_screen_look(rdram, ctx, c, 48, 49);
        // The cursor is a position within the active set: position 2 means team 2 in the first set
        // and team 9 in the second.
        const int32_t t = label_set_team(rdram, sb::menu_cursor(rdram, ctx, c));
        sb::label(rdram, ctx, c + fc::kTicker1, label_team_name(rdram, ctx, label_team(rdram, ctx, t)), kLabelFont);
    }
    // The flag and the items are written on a quick change too, so the list always matches the
    // active set.
    sb::item_flags(rdram, ctx, c, 1, 0);
    call_game(rdram, ctx, career_get_team_set_size, kCareerState);
    // Kept in a local because the calls inside the loop overwrite the result.
    const int32_t n = result_s32(ctx);
    for (int32_t i = 0; i < n; i++) {
        // The item number is the position in the list, not the team number: in the second set,
        // item 0 is team 7.
        sb::item(rdram, ctx, c + fc::kTicker1, label_team_name(rdram, ctx, label_team(rdram, ctx, label_set_team(rdram, i))), i);
    }
}

// The ten series of the active set as T1's items.
void screen_build_21(uint8_t* rdram, CpuContext* ctx) {
    // There is no test for a quick change, so everything is rebuilt each time.
    const uint32_t c = arg_word(rdram, ctx, 0);
    team_screen_look(rdram, ctx, c, 13, 14);
    // team_screen_look sets only the first ticker's clip, so the second one's has to be written
    // here.
    field_set(rdram, c, fc::kClip2, kSeriesLowerClip);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker2, 0u);
    // The label starts as the first series in the list, wherever the menu cursor is.
    call_game(rdram, ctx, career_get_series, kCareerState, 0);
    sb::label(rdram, ctx, c + fc::kTicker1, label_series_name(rdram, ctx, result_u32(ctx)), kLabelFont);
    call_game(rdram, ctx, ticker_set_flag, c + fc::kTicker1, 1u);
    call_game(rdram, ctx, career_get_series_set_size, kCareerState);
    const int32_t n = result_s32(ctx);
    for (int32_t i = 0; i < n; i++) {
        // Unlike a team index, the position is passed unchanged, with no offset added for the
        // second set.
        call_game(rdram, ctx, career_get_series, kCareerState, i);
        sb::item(rdram, ctx, c + fc::kTicker1, label_series_name(rdram, ctx, result_u32(ctx)), i);
    }
}

// No table entry and no caller lead here.
void screen_build_orphan(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = arg_word(rdram, ctx, 0);
    sb::pictures(rdram, ctx, c, sb::by_set(rdram, 21, 20), sb::by_set(rdram, 52, 53));
    sb::label(rdram, ctx, c + fc::kTicker1, kOrphanLabel, kLabelFont);
    sb::item_flags(rdram, ctx, c, 0, 0);
}

namespace {
const GameFunction kScreenLabelConstructorFunctions[] = {
    {0x80054278, screen_build_17},
    {0x80054368, screen_build_19},
    {0x80054548, screen_build_18_20},
    {0x80054618, screen_build_orphan},
    {0x800546B4, screen_build_21},
    {0x800547EC, screen_build_23_25},
    {0x800548F0, screen_build_24},
    {0x80054C24, screen_build_28_31_37},
    {0x80055820, screen_build_7},
    {0x80055894, screen_build_8},
    {0x80055908, screen_build_22},
};
}  // namespace

FunctionList screen_label_constructor_functions() { return kScreenLabelConstructorFunctions; }

}  // namespace zrv::game
