// The race results sequence: at the race end the times are cut to hundredths and page 1 opens; pages
// then follow by their timers or by A (the position, the summary, the standings, the points, the
// series standings, the awards counted up, a rank-up notice) to the last page's choice between the
// replay and carrying on, whose exit depends on the game mode.
#include <iterator>
#include <utility>

#include "game/call_args.h"
#include "game/career/career_cheats.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/race_end_bookkeeping.h"
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/console_arith.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "game/sound/race_sound_layout.h"
#include "runtime/src/capped_warning.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace {

namespace rres = results;
namespace rmenu = race_menu;
namespace rg = race_globals;
namespace rs = race_setup;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

// Game data of the pages.
constexpr uint32_t kTieNudge = 0x8009DCF0;        // f32 added to car 0's time when the next car ties it
// These constants are addresses in game memory, not host pointers; they can be handed to game
// functions or to the load and store helpers, but not dereferenced here.
constexpr uint32_t kChoiceDebugFormat = 0x8009D85C;
constexpr uint32_t kReplayChoiceText = 0x8009D954;
constexpr uint32_t kNextRaceText = 0x8009D960;
constexpr uint32_t kCarryOnText = 0x8009D96C;
constexpr uint32_t kAwardFormat = 0x8009DC6C;
constexpr uint32_t kPointsFormat = 0x8009DC70;
constexpr uint32_t kAwardDoneTexts[3] = {0x8009DCA4, 0x8009DCA8, 0x8009DCAC};
constexpr uint32_t kPointsDoneFormat = 0x8009DCB0;
constexpr uint32_t kAwardPanels[3] = {3, 5, 13};  // A3, A5 and A13, each in the image slot of its number
constexpr uint32_t kPointsPanel = 7;
// Receives the id of the screen that was current when a broken record switches to the name screen.
constexpr uint32_t kMenuEntryReturnScreen = 0x800990FC;  // menu_entry_table + 0x144
constexpr uint32_t kSoundRequest = race_sound::kState + race_sound::state::kAnnouncement;  // s16
constexpr int16_t kAwardSound = 64;
constexpr int32_t kRecordNameScreen = 15;
constexpr int32_t kReplaySavedScreen = 35;
constexpr int32_t kDemoEndScreen = 39;
// Ranks count from 0, so 7 is the eighth place. It also bounds the look at the next entry of the
// finish order.
constexpr int32_t kLastRank = 7;

recomp::CappedWarning warn_award_index(4);

int32_t results_mode(const uint8_t* rdram) { return current_game_mode(rdram); }
bool results_replay(const uint8_t* rdram) { return load_s32(rdram, rs::kCurrent + rs::kReplay) != 0; }
int32_t results_page(const uint8_t* rdram) { return load_s32(rdram, rg::kMenuState); }
void results_set_page(uint8_t* rdram, int32_t page) { store_s32(rdram, rg::kMenuState, page); }
float results_time(const uint8_t* rdram, uint32_t car) { return load_f32(rdram, race_results::entry(car) + race_results::kRaceTime); }
int32_t results_rank_of_car0(const uint8_t* rdram) { return load_s32(rdram, race_results::entry(0) + race_results::kPosition); }
uint32_t results_player_pad(int32_t p) { return input_block::pad(input_block::kLive, static_cast<uint32_t>(p)); }

// A page change is drawn from the next build on, after one frame without drawing.
void results_mark_changed(uint8_t* rdram) {
    store_u8(rdram, rres::kInfoVisible, 0);
    store_u8(rdram, rres::kPageChanged, 1);
}
// Only stores the page and raises the flags; the new page's panels are not built here but by
// racemenu_pages, which reads the stored page number.
void results_go_to(uint8_t* rdram, int32_t page) {
    results_set_page(rdram, page);
    results_mark_changed(rdram);
}
// Adds one with no upper bound, so callers that must skip pages use results_go_to with the target
// instead. Confirming the choice page also comes through here and leaves that page.
void results_advance(uint8_t* rdram) { results_go_to(rdram, results_page(rdram) + 1); }
// Equal current and target values mean the slide step in racemenu_update_page_timer has nothing to
// move.
void results_clear_slide(uint8_t* rdram) {
    store_s32(rdram, rres::kSlideCurrent, 0);
    store_s32(rdram, rres::kSlideTarget, 0);
}
void results_advance_from_confirm(uint8_t* rdram) {
    results_clear_slide(rdram);
    results_advance(rdram);
}
// The rows of pages 3-5 jump to their place and the wait starts again.
void results_jump_slide(uint8_t* rdram) {
    // Starting at -60 makes the wait 120 counts, since pages 3-5 act when the timer reaches 60.
    // racemenu_page_confirm has already stored 0 by now, so this store must come after that one.
    store_s32(rdram, rres::kPageTimer, -60);
    store_s32(rdram, rres::kSlideCurrent, rres::kSlideEnd);
    store_s32(rdram, rres::kSlideTarget, rres::kSlideEnd);
}
// These modes go from page 3 straight to the choice, without points, series standings, awards or
// rank-up.
bool results_short_modes(int32_t mode) { return mode == game_mode::kCareerRun || mode == game_mode::kSingleRace; }
// These modes go from page 2 straight to the choice. The timer and A both ask this, so the two
// ways out of a page agree.
bool results_duel_modes(int32_t mode) { return mode == game_mode::kVersus || mode == game_mode::kTimeRun; }

// Despite the called function's name, the value it returns is used as the profile argument of the
// calls that add points and work out the rank.
uint32_t results_profile(uint8_t* rdram, CpuContext* ctx) { return call_game_u32(rdram, ctx, career_get_name, kCareerState); }

// The number n is used twice: it picks the panel record and is also passed on as the panel's image
// slot.
void results_build_text(uint8_t* rdram, CpuContext* ctx, uint32_t n, uint32_t text) {
    call_game(rdram, ctx, panel_create_kind4, rres::panel_a(n), n, text);
}

// Page 1's position; in mode 1 the position in the simulated field, left as it was when car 0's car
// has no slot there.
void results_build_position(uint8_t* rdram, CpuContext* ctx) {
    int32_t position = results_rank_of_car0(rdram);
    if (results_mode(rdram) == game_mode::kCareerRun) {
        call_game_u32(rdram, ctx, career_simulate_results, kCareerState);
        const int32_t car_id = load_s32(rdram, rs::slot_car(rs::kCurrent, 0));
        // -1 means not found and also keeps the loop going; the first slot with a matching car
        // ends it, and that slot number becomes the position.
        position = -1;
        for (int32_t slot = 0; slot < 8 && position < 0; slot++) {
            call_game(rdram, ctx, career_get_slot_car_b, kCareerState, slot);
            // Takes the result of the call before it as its argument, so no other game call may
            // come between the two. What it returns is compared with the car id below.
            call_game(rdram, ctx, panel_get_width, result_u32(ctx));  // a car's id
            if (result_s32(ctx) == car_id) position = slot;
        }
        // Leaving before the count is stored keeps the 0 that racemenu_pages wrote, so page 1 then
        // has no panel counted.
        if (position < 0) return;
    }
    store_s32(rdram, rres::kPanelCountA, 1);
    racemenu_colour_panel(rdram, ctx, rres::panel_a(0), true);
    // The text table holds one 4-byte address per zero-based position: position 2 reads the word
    // at offset 8.
    results_build_text(rdram, ctx, 0, load_u32(rdram, rres::kPositionTexts + 4 * static_cast<uint32_t>(position)));
}

void results_build_choice(uint8_t* rdram, CpuContext* ctx) {
    // Choice 0 is the replay and 1 is carrying on, matching panels 0 and 1. The colours set below
    // must agree with this value, because results_move_choice recolours only the panel it leaves
    // and the one it enters.
    store_s32(rdram, rres::kChoice, 0);
    store_s32(rdram, rres::kPanelCountA, 3);
    results_build_text(rdram, ctx, 0, kReplayChoiceText);
    racemenu_colour_panel(rdram, ctx, rres::panel_a(0), true);
    bool next_race = false;
    // The next-race text needs a career race seen live and a series whose last-race test returns
    // 0. A replay or any other mode gets the carry-on text without asking for the series.
    if (results_mode(rdram) == game_mode::kCareerRace && !results_replay(rdram)) {
        const uint32_t series = call_game_u32(rdram, ctx, career_get_current_series, kCareerState);
        call_game(rdram, ctx, career_series_is_last_race, series);
        next_race = result_s32(ctx) == 0;
    }
    results_build_text(rdram, ctx, 1, next_race ? kNextRaceText : kCarryOnText);
    racemenu_colour_panel(rdram, ctx, rres::panel_a(1), false);
}

// Reads the total afresh from the career state, so it must run after career_add_points or the
// panel would show the old sum.
void results_rebuild_points(uint8_t* rdram, CpuContext* ctx, uint32_t format) {
    const uint32_t points = call_game_u32(rdram, ctx, career_get_points, kCareerState);
    racemenu_build_formatted(rdram, ctx, rres::panel_a(kPointsPanel), kPointsPanel, format, static_cast<int32_t>(points));
}

// Mode 3's record check, shared by the ghost run: a broken course record asks for a name first.
void results_record_name_screen(uint8_t* rdram) {
    if (load_u8(rdram, rres::kAnyRecord) == 0) return;
    // The current screen id is saved before it is overwritten on the next line; swapped, the name
    // screen's own id would be saved.
    store_s32(rdram, kMenuEntryReturnScreen, load_s32(rdram, frontend_words::kCurrentScreenId));
    store_s32(rdram, frontend_words::kCurrentScreenId, kRecordNameScreen);
}

void results_exit(uint8_t* rdram, CpuContext* ctx) {
    // Choosing the replay returns before any of the mode's bookkeeping. When a replay finishes,
    // race_finish_open_results opens the choice again, and carrying on from there does that work.
    if (load_s32(rdram, rres::kChoice) == 0) {
        call_game(rdram, ctx, set_race_next_state, rmenu::kReplayState);
        return;
    }
    // The demo flag wins over the mode: when it is set, no award, versus result or ghost check is
    // made. It is cleared once used, so it steers a single exit.
    if (call_game_u32(rdram, ctx, career_get_demo_flag, kCareerState) != 0) {
        store_s32(rdram, frontend_words::kCurrentScreenId, kDemoEndScreen);
        call_game_u32(rdram, ctx, career_clear_demo_flag, kCareerState);
        return;
    }
    switch (results_mode(rdram)) {
    case game_mode::kCareerRace:
        call_game(rdram, ctx, set_race_next_state, rmenu::kCareerRaceDoneState);
        break;
    case game_mode::kSingleRace:
        call_game_u32(rdram, ctx, career_award_single_race, kCareerState);
        results_record_name_screen(rdram);
        break;
    case game_mode::kVersus:
        call_game_u32(rdram, ctx, career_record_versus_result, kCareerState);
        break;
    case game_mode::kTimeRun:
        // With the replay flag set, the exit goes to its own screen and skips both the ghost check
        // and the record name; the flag is then cleared.
        if (call_game_u32(rdram, ctx, career_get_replay_flag, kCareerState) != 0) {
            store_s32(rdram, frontend_words::kCurrentScreenId, kReplaySavedScreen);
            call_game_u32(rdram, ctx, career_clear_replay_flag, kCareerState);
        } else {
            call_game_u32(rdram, ctx, career_check_ghost_result, kCareerState);
            results_record_name_screen(rdram);
        }
        break;
    // Other modes need nothing here; the caller starts the exit fade in each case.
    default:
        break;
    }
}

void results_move_choice(uint8_t* rdram, CpuContext* ctx, int32_t step) {
    const int32_t choice = load_s32(rdram, rres::kChoice);
    racemenu_colour_panel(rdram, ctx, rres::panel_a(static_cast<uint32_t>(choice)), false);
    // Adding 2 keeps the sum from going negative, as % would otherwise give -1. From 0 with step
    // -1: (0 - 1 + 2) % 2 = 1; from 1 with step 1: 4 % 2 = 0. Both directions therefore wrap.
    const int32_t next = (choice + step + 2) % 2;
    store_s32(rdram, rres::kChoice, next);
    racemenu_colour_panel(rdram, ctx, rres::panel_a(static_cast<uint32_t>(next)), true);
}

}  // namespace

void race_finish_open_results(uint8_t* rdram, CpuContext* ctx) {
    // A replay keeps the stored times and record flag of the race it shows and goes straight to
    // the choice; cutting and nudging again would change car 0's time a second time.
    if (results_replay(rdram)) {
        results_set_page(rdram, rres::kChoicePage);
    } else {
        // Times are cut, not rounded, to hundredths.
        const int32_t cars = load_s32(rdram, rs::kCurrent + rs::kCarsInRace);
        for (int32_t c = 0; c < cars; c++) {
            const uint32_t at = race_results::entry(static_cast<uint32_t>(c)) + race_results::kRaceTime;
            // For example 83.4567 becomes 8345.67, is cut to 8345 and stored as 83.45.
            store_f32(rdram, at, static_cast<float>(trunc_to_s32(load_f32(rdram, at) * 100.0f)) / 100.0f);
        }
        const int32_t rank = results_rank_of_car0(rdram);
        // The last rank has no car behind it, so rank + 1 stays within the finish order.
        if (rank < kLastRank) {
            const uint32_t behind = load_u32(rdram, race_results::kFinishOrder + 4 * static_cast<uint32_t>(rank + 1));
            // Exact comparison works because both times were just cut the same way: 83.456 and
            // 83.459 both give 8345 / 100. The loop above must be complete first, since it is the
            // cutting that creates such ties.
            if (results_time(rdram, behind) == results_time(rdram, 0)) {
                store_f32(rdram, race_results::entry(0) + race_results::kRaceTime, results_time(rdram, 0) + load_f32(rdram, kTieNudge));
            }
        }
        results_set_page(rdram, 1);
        // Cleared for the new race; results_record_name_screen reads it at the exit.
        store_u8(rdram, rres::kAnyRecord, 0);
    }
    // racemenu_pages is called directly below, so no page change may be left waiting.
    store_u8(rdram, rres::kPageChanged, 0);
    // Buttons held at the race end must not skip page 1.
    for (int32_t p = 0; p < load_s32(rdram, rg::kPlayerCount); p++) {
        call_game(rdram, ctx, take_pressed, results_player_pad(p), rmenu::kA | rmenu::kB);
    }
    racemenu_pages(rdram, ctx);
    // Must follow racemenu_pages, which sets both slide values to their start and would overwrite
    // these zeros.
    results_clear_slide(rdram);
    store_s32(rdram, rres::kChoice, 0);
}

// Builds the stored page from nothing: counts, timer and slide are reset first, then the page's
// own builder runs. Some pages also change career state while being built, so a call is not a mere
// redraw.
void racemenu_pages(uint8_t* rdram, CpuContext* ctx) {
    store_s32(rdram, rres::kPanelCountA, 0);
    store_s32(rdram, rres::kPanelCountB, 0);
    store_s32(rdram, rres::kPageTimer, 0);
    store_s32(rdram, rres::kSlideCurrent, rres::kSlideStart);
    store_s32(rdram, rres::kSlideTarget, rres::kSlideStart);
    const int32_t mode = results_mode(rdram);
    switch (results_page(rdram)) {
    case 1: {
        // Versus gets no song and no position on page 1; the timer still carries it on to page 2.
        if (mode == game_mode::kVersus) break;
        const int32_t rank = results_rank_of_car0(rdram);
        // Rank 0 asks for song 12, ranks 1-6 for 13 and rank 7 for 14.
        call_game(rdram, ctx, race_music_request_song, rank == 0 ? 12 : rank == kLastRank ? 14 : 13);
        results_build_position(rdram, ctx);
        break;
    }
    case 2:
        (mode == game_mode::kVersus ? racemenu_page_versus : racemenu_page_summary)(rdram, ctx);
        break;
    case 3:
        racemenu_page_standings(rdram, ctx);
        break;
    case 4:
        racemenu_page_points(rdram, ctx);
        break;
    case 5:
        // The points go in before the standings are built so that the table can include them. The
        // call is made at each build of page 5, so build that page once per race.
        call_game_u32(rdram, ctx, career_apply_race_points, kCareerState);
        racemenu_page_series_standings(rdram, ctx);
        break;
    case 6:
        racemenu_page_awards(rdram, ctx);
        break;
    case 7: {
        const uint32_t profile = results_profile(rdram, ctx);
        // The rank is updated first and then worked out from the points; only the second call's
        // result is compared with the rank kept from before.
        call_game(rdram, ctx, career_update_rank, profile);
        call_game(rdram, ctx, career_rank_from_points, profile);
        if (result_s32(ctx) == load_s32(rdram, rres::kRankBefore)) {
            // An unchanged rank skips the page before a frame of it is drawn.
            results_set_page(rdram, rres::kChoicePage);
            // The nested call goes one level deep, as the choice page's builder does not call
            // back.
            racemenu_pages(rdram, ctx);
        } else {
            racemenu_page_rank_up(rdram, ctx);
        }
        break;
    }
    case rres::kChoicePage:
        results_build_choice(rdram, ctx);
        break;
    default:
        break;
    }
}

void racemenu_handle_page_input(uint8_t* rdram, CpuContext* ctx) {
    const int32_t mode = results_mode(rdram);
    // These modes take no input here, and because the return also skips the timer call at the end,
    // their pages do not move on from this function.
    if (mode == game_mode::kRecordedDemo || mode == game_mode::kTimedShowA || mode == game_mode::kTimedShowB) return;
    // Page 0 means no results are open.
    if (results_page(rdram) == 0) return;
    for (int32_t p = 0; p < load_s32(rdram, rg::kPlayerCount); p++) {
        const uint32_t pad = results_player_pad(p);
        call_game(rdram, ctx, stick_to_directions, pad);
        call_game(rdram, ctx, take_pressed, pad, rmenu::kA);
        // A confirm can change the page, so the tests below read the page number again for each
        // button instead of keeping a copy.
        if (result_u32(ctx) != 0) racemenu_page_confirm(rdram, ctx);
        call_game(rdram, ctx, take_pressed, pad, rmenu::kB);
        // B closes the results only at a replay's choice page, by going back to page 0. The press
        // is taken before the page is tested, so B on another page is used up without effect.
        if (result_u32(ctx) != 0 && results_replay(rdram) && results_page(rdram) == rres::kChoicePage) results_set_page(rdram, 0);
        call_game(rdram, ctx, take_pressed, pad, rmenu::kDown);
        if (result_u32(ctx) != 0 && results_page(rdram) == rres::kChoicePage) {
            // The value printed is the choice before the move.
            const uint32_t choice = load_u32(rdram, rres::kChoice);
            set_arg(rdram, ctx, 0, kChoiceDebugFormat);
            set_arg(rdram, ctx, 1, choice);
            shell::debug_print(rdram, ctx);
            results_move_choice(rdram, ctx, 1);
        }
        call_game(rdram, ctx, take_pressed, pad, rmenu::kUp);
        if (result_u32(ctx) != 0 && results_page(rdram) == rres::kChoicePage) results_move_choice(rdram, ctx, -1);
    }
    // Runs once per call, outside the pad loop, so the waits do not shorten with more players.
    // After a confirm has set the timer to 0, this already counts it to 1.
    racemenu_update_page_timer(rdram, ctx);
}

void racemenu_update_page_timer(uint8_t* rdram, CpuContext* ctx) {
    const int32_t mode = results_mode(rdram);
    const int32_t page = results_page(rdram);
    int32_t timer = load_s32(rdram, rres::kPageTimer);
    switch (page) {
    case 1:
        store_s32(rdram, rres::kPageTimer, ++timer);
        // Reached after 60 calls, since racemenu_pages starts the timer at 0.
        if (timer >= 60) results_advance(rdram);
        break;
    case 2:
        store_s32(rdram, rres::kPageTimer, ++timer);
        if (timer >= 240) results_go_to(rdram, results_duel_modes(mode) ? rres::kChoicePage : page + 1);
        break;
    case 3:
    case 4:
    case 5: {
        store_s32(rdram, rres::kPageTimer, ++timer);
        // These pages use the timer twice. The first 60 counts hold the rows at their start; then
        // the slide is released and the timer drops to -60, giving 120 more counts before the page
        // changes.
        if (timer > 59) {
            store_s32(rdram, rres::kPageTimer, -60);
            // A slide still below 1 means the rows have not come in, so the expiry sends them off
            // toward the end value; otherwise the page is over.
            if (load_s32(rdram, rres::kSlideCurrent) < 1) {
                store_s32(rdram, rres::kSlideTarget, rres::kSlideEnd);
            } else {
                results_go_to(rdram, results_short_modes(mode) ? rres::kChoicePage : page + 1);
            }
        }
        int32_t current = load_s32(rdram, rres::kSlideCurrent);
        const int32_t target = load_s32(rdram, rres::kSlideTarget);
        // Moves by 2 per call and stops exactly on the target: at 7 with target 8, 9 would
        // overshoot, so 8 is stored. The second test cannot undo the first, which never ends above
        // the target.
        if (current < target) current = current + 2 > target ? target : current + 2;
        if (current > target) current = current - 2 < target ? target : current - 2;
        store_s32(rdram, rres::kSlideCurrent, current);
        break;
    }
    case 6:
        if (load_u8(rdram, rres::kAwardsPending) != 0) {
            // A pause before counting, then one count step per input step while the timer stands.
            if (timer < 60) {
                // The timer climbs to 60 and then stays there while racemenu_count_award runs once
                // per call.
                store_s32(rdram, rres::kPageTimer, timer + 1);
            } else {
                racemenu_count_award(rdram, ctx);
            }
        } else {
            // After a full count-up the timer goes on from 60, so the finished sums stand for 60
            // more counts; when A ended the counting it had been reset to 0, and the whole 120
            // apply.
            store_s32(rdram, rres::kPageTimer, ++timer);
            if (timer >= 120) results_advance(rdram);
        }
        break;
    case 7:
        store_s32(rdram, rres::kPageTimer, ++timer);
        if (timer >= 120) results_advance(rdram);
        break;
    default:
        break;
    }
}

// The award index runs 0-2 over the three amounts and their panels; any other value in game memory
// ends the count-up, as passing the last award does.
void racemenu_count_award(uint8_t* rdram, CpuContext* ctx) {
    // Loaded unsigned, so a negative index in memory becomes a large number and is caught by the
    // same bound test.
    const uint32_t k = load_u32(rdram, rres::kAwardIndex);
    if (k >= std::size(kAwardPanels)) {
        warn_award_index("[carreira] premio %d fora dos 3 da contagem: contagem encerrada\n", static_cast<int32_t>(k));
        store_u8(rdram, rres::kAwardsPending, 0);
        return;
    }
    const uint32_t award = rres::kAwards + 4 * k;
    const int32_t v = load_s32(rdram, award);
    // An amount that is empty or fully paid costs one call to move to the next, with no sound and
    // no points.
    if (v < 1) {
        store_u32(rdram, rres::kAwardIndex, k + 1);
        if (k + 1 > 2) store_u8(rdram, rres::kAwardsPending, 0);
        return;
    }
    store_s16(rdram, kSoundRequest, kAwardSound);
    int32_t step = 10;
    // Tried from the largest bound down, and the first one exceeded sets the step, so the counting
    // slows as the amount shrinks. From 12000: one step of 5000 leaves 7000, twelve of 500 leave
    // 1000, eighteen of 50 leave 100, ten of 10 leave 0. The bounds are strict: exactly 1000
    // already uses 50. Reordering the list would let a small bound win too early.
    for (const auto& [above, s] : {std::pair{10000000, 5000000}, std::pair{1000000, 500000}, std::pair{100000, 50000},
                                   std::pair{10000, 5000}, std::pair{1000, 500}, std::pair{100, 50}}) {
        if (v > above) {
            step = s;
            break;
        }
    }
    // The last step takes only what is left, so exactly the award is added.
    if (step > v) step = v;
    const uint32_t profile = results_profile(rdram, ctx);
    call_game(rdram, ctx, career_add_points, profile, step);
    // What was paid is taken off the stored amount at once, so the amount is always what remains
    // to be paid; racemenu_page_confirm relies on this when it pays the rest in one go.
    store_s32(rdram, award, v - step);
    racemenu_build_formatted(rdram, ctx, rres::panel_a(kAwardPanels[k]), kAwardPanels[k], kAwardFormat, v - step);
    results_rebuild_points(rdram, ctx, kPointsFormat);
}

void racemenu_page_confirm(uint8_t* rdram, CpuContext* ctx) {
    // Gives the next wait its full length; results_jump_slide replaces this value with its own.
    store_s32(rdram, rres::kPageTimer, 0);
    const int32_t mode = results_mode(rdram);
    switch (results_page(rdram)) {
    case 2:
        if (results_duel_modes(mode)) {
            results_go_to(rdram, rres::kChoicePage);
        } else {
            results_advance_from_confirm(rdram);
        }
        break;
    case 3:
        // While the rows are still below 0, the first A only brings them into place and a second
        // one leaves the page.
        if (load_s32(rdram, rres::kSlideCurrent) < 0) {
            results_jump_slide(rdram);
        } else {
            results_clear_slide(rdram);
            results_go_to(rdram, results_short_modes(mode) ? rres::kChoicePage : results_page(rdram) + 1);
        }
        break;
    case 4:
    case 5:
        if (load_s32(rdram, rres::kSlideCurrent) < 0) {
            results_jump_slide(rdram);
        } else {
            results_advance_from_confirm(rdram);
        }
        break;
    case 6:
        // A during the count-up pays what is left of all three amounts and stays on the page; the
        // next A moves on.
        if (load_u8(rdram, rres::kAwardsPending) != 0) {
            const uint32_t profile = results_profile(rdram, ctx);
            for (uint32_t k = 0; k < rres::kAwardCount; k++) {
                call_game(rdram, ctx, career_add_points, profile, load_s32(rdram, rres::kAwards + 4 * k));
            }
            // The amounts themselves are not zeroed here, so clearing this flag is what keeps them
            // from being paid again, by the timer or by another A.
            store_u8(rdram, rres::kAwardsPending, 0);
            for (uint32_t k = 0; k < rres::kAwardCount; k++) results_build_text(rdram, ctx, kAwardPanels[k], kAwardDoneTexts[k]);
            // Comes after the payments, so the panel shows the final total.
            results_rebuild_points(rdram, ctx, kPointsDoneFormat);
        } else {
            results_advance_from_confirm(rdram);
        }
        break;
    case rres::kChoicePage:
        store_s32(rdram, rres::kIdleTimer, 0);
        // The exit is settled first, while the choice is still as the player left it; the fade
        // follows, and the advance moves off this page so that a further A does not run the exit
        // again.
        results_exit(rdram, ctx);
        start_race_exit_fade(rdram, ctx);
        results_advance_from_confirm(rdram);
        break;
    default:
        // Pages 1 and 7 have nothing to finish early, so A just moves on.
        results_advance_from_confirm(rdram);
        break;
    }
}

void racemenu_on_demo_end(uint8_t* rdram, CpuContext* ctx) {
    if (load_s32(rdram, rg::kPaused) != 0) return;
    // This mode shows no choice and goes directly to the fade.
    if (results_mode(rdram) == game_mode::kFixedRun) {
        start_race_exit_fade(rdram, ctx);
        return;
    }
    // The page is stored first because racemenu_pages builds whatever page is stored; calling it
    // here builds the choice at once without raising the page-change flag.
    results_set_page(rdram, rres::kChoicePage);
    racemenu_pages(rdram, ctx);
}

namespace {
// Each row ties an address in the game's code to the function here that answers for it, so a
// function moved or renamed must keep its address.
const GameFunction kRaceMenuResultsFunctions[] = {
    {0x8004815Cu, racemenu_handle_page_input},
    {0x80048D88u, racemenu_update_page_timer},
    {0x8004912Cu, race_finish_open_results},
    {0x800498DCu, racemenu_pages},
    {0x8004BED4u, racemenu_count_award},
    {0x8004C1F4u, racemenu_on_demo_end},
    {0x8004C560u, racemenu_page_confirm},
};
}  // namespace

// The array has static storage, so a list that merely refers to it stays valid after the return.
FunctionList race_menu_results_functions() { return kRaceMenuResultsFunctions; }

}  // namespace zrv::game
