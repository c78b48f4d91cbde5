// Confirming a menu row: the chosen entry names the next screen, and the screen where A was pressed
// records the choice (most race set-ups of the game are filled here, by the career's builders). A
// second pass on the screen being entered prepares what it shows. Going back restores the cursor
// that led away from the previous screen.
#include "game/frontend/menu_choices.h"

#include "game/call_args.h"
#include "game/career/career_layout.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/career_state_accessors.h"
#include "game/career/course_series.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/career/race_setup_builders.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/menu_views.h"
#include "game/frontend/record_fields.h"
#include "game/module_lists.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace mc = menu_controller;
namespace mw = menu_words;
namespace rs = race_setup;

namespace {

// Debug formats (cartridge data).
constexpr uint32_t kChoicePakReturnText = 0x8009F040;
constexpr uint32_t kChoiceReplayText = 0x8009F054;
constexpr uint32_t kChoiceCarText = 0x8009F074;
constexpr uint32_t kChoiceCarChangeText = 0x8009F080;
constexpr uint32_t kChoiceCourseText = 0x8009F090;
constexpr uint32_t kChoiceSelectedCarText = 0x8009F0A0;
constexpr uint32_t kChoicePakEnterText = 0x8009F0B8;
constexpr uint32_t kChoiceChosenCarText = 0x8009F0CC;

// The car option runs 0, 1, 2 and then back to 0 (see the step on screen 7).
constexpr int32_t kCarOptions = 3;
// The cursor row is multiplied by this and the page view's index is added, so row 2 with index 3
// gives course 15.
constexpr int32_t kCoursesPerPage = 6;
constexpr int32_t kSecondSetFirstTeam = front_end_words::kTeamsPerFirstSet;
constexpr int32_t kTeamWithItsOwnState = 3;

// Screen table entries that the choices rewrite.
struct EntryRange {
    // Index of the first entry in the menu entry table, and how many consecutive entries the
    // screen shows as rows.
    int32_t first, count;
};
constexpr EntryRange kCareerMenuRows = {5, 3};        // screen 1 once a career exists
// Entries 143 to 145, the tail of the five rows 141 to 145 that menu_ctl_enter_screen gives screen
// 2. Row 0 therefore means something else in each set, and the row count tells them apart.
constexpr EntryRange kVersusMenuRowsShort = {143, 3}; // screen 2 entered from the main screen
// Entries 99 and 100, the last two of the range 96 to 100 used for the single race.
constexpr EntryRange kTimeRunRows = {99, 2};          // screen 30 from screen 9
constexpr EntryRange kSingleRaceRows = {96, 5};       // screen 30 from screen 15
constexpr EntryRange kNoQuestionRows = {138, 1};      // screen 43 without a car question
// The rows of the car question start here, straight after the single row 138 that stands when
// nothing is asked. One or two rows are shown.
constexpr int32_t kQuestionFirstEntry = 139;

// Each screen has an 8-byte record: the first entry at +0 and the entry count at +4. Screen 43 is
// thus 344 bytes into the table.
uint32_t choice_screen_entry(int32_t screen) { return front_end_words::kMenuScreenTable + 8 * static_cast<uint32_t>(screen); }

// One choice: the controller, its views and the words every case reads.
struct Choice {
    uint8_t* rdram;
    CpuContext* ctx;
    // Address of the menu controller in game memory, taken from a0. The struct caches nothing
    // else: each getter below reads game memory again, so a value that must survive a later call
    // or store has to be kept in a local.
    uint32_t m;

    uint32_t preview() const { return m + mc::kPreview; }
    uint32_t pak() const { return m + mc::kPakManager; }
    uint32_t page() const { return m + mc::kPageView; }
    int32_t cursor() const { return field_get(rdram, m, mc::kCursor); }
    // Nothing in this file writes this word, so during a confirm or a step back it still names the
    // screen being left.
    int32_t screen() const { return recomp::load_s32(rdram, frontend_words::kCurrentScreenId); }
    uint32_t car() const { return recomp::load_u32(rdram, mw::kCurrentCar); }
    uint32_t team() const { return recomp::load_u32(rdram, mw::kCurrentTeam); }
    void set_car(uint32_t car) const { recomp::store_u32(rdram, mw::kCurrentCar, car); }
    void set_team(uint32_t team) const { recomp::store_u32(rdram, mw::kCurrentTeam, team); }
    int32_t car_option(uint32_t car) const { return recomp::load_s32(rdram, car + career_car::kOption); }
    int32_t car_id(uint32_t car) const { return recomp::load_s32(rdram, car + career_car::kCarId); }
    // The screen the choice leads to. menu_ctl_confirm fills it from the entry table, the cases
    // below may replace it, and it is read back afterwards.
    int32_t target() const { return field_get(rdram, m, mc::kTarget); }
    void set_target(int32_t screen) const { field_set(rdram, m, mc::kTarget, screen); }
    int32_t entry_count(int32_t screen) const { return recomp::load_s32(rdram, choice_screen_entry(screen) + 4); }
    // The table is changed in place and stays changed until another write. That is why later cases
    // compare a screen's entry count to learn which set of rows the player saw.
    void set_entries(int32_t screen, EntryRange r) const {
        recomp::store_s32(rdram, choice_screen_entry(screen), r.first);
        recomp::store_s32(rdram, choice_screen_entry(screen) + 4, r.count);
    }

    template <class... Args>
    int32_t ask(recomp::recomp_func_t* fn, Args... args) const {
        // The result sits in the CPU context, so it is read at once, before another game call can
        // replace it.
        call_game(rdram, ctx, fn, args...);
        return result_s32(ctx);
    }
    template <class... Args>
    uint32_t ask_addr(recomp::recomp_func_t* fn, Args... args) const {
        call_game(rdram, ctx, fn, args...);
        return result_u32(ctx);
    }
    template <class... Args>
    void run(recomp::recomp_func_t* fn, Args... args) const {
        call_game(rdram, ctx, fn, args...);
    }

    uint32_t career_team(int32_t index) const { return ask_addr(career_get_team, kCareerState, index); }
    // Two calls in a row: the first gives the team's index, the second turns the index into the
    // address of the team's record.
    uint32_t team_of(uint32_t car) const { return career_team(ask(car_spec_get_team, car)); }
    // The team that the car screens open on: the first of the set shown.
    uint32_t shown_set_first_team() const {
        // A nonzero set byte means the first set, which starts at team 0; zero means the second
        // set.
        return career_team(recomp::load_u8(rdram, m + mc::kTeamSet) != 0 ? 0 : kSecondSetFirstTeam);
    }
    // This selector is a word of its own, apart from the controller's team set byte: 1 is the
    // first series set, and any other value counts as the second.
    bool first_series_set() const { return recomp::load_s32(rdram, frontend_words::kSeriesSetSelector) == 1; }
    bool available(uint32_t car) const { return ask(career_car_is_available, car) != 0; }
    void course_from_page(int32_t c) const {
        // The row is the coarse step and the page index the fine one: row 1 with index 4 gives 6 *
        // 1 + 4 = 10.
        run(career_set_selected_course_index, kCareerState, kCoursesPerPage * c + ask(page_view_get_index, page()));
    }
    // The pak screens stay where they are while the operation runs.
    void pak_start() const {
        // The info panel changes state only when the manager reports a nonzero result for the
        // start; otherwise the screen is left as it is.
        if (ask(pakmgr_start_operation, pak()) != 0) run(info_panel_set_state, m + mc::kInfoPanel, 0);
    }
};

// The player chose a car on screen 18 (row 0): a first career takes it at once, a career of the same
// team changes car, another team asks first (screen 43).
void choice_career_question(const Choice& k) {
    // The car and its team are read first, because all three outcomes need them.
    const uint32_t car = k.car();
    const int32_t team = k.ask(car_spec_get_team, car);
    if (k.ask(career_is_loaded, kCareerState) == 0) {
        k.run(career_push_message, kCareerState, team);
        k.run(career_set_loaded, kCareerState, 1);
        k.run(career_choose_car, kCareerState, car);
        return;
    }
    // The chosen car is looked up only past the loaded test, so this path relies on a career being
    // in place.
    const uint32_t chosen = k.ask_addr(career_get_chosen_car, kCareerState);
    if (k.ask(car_spec_get_team, chosen) == team) {
        // Only the target word changes here. The caller's t keeps the screen from the entry table,
        // so the pass for the entered screen still runs for that one and not for 17.
        k.set_target(17);
        k.run(career_choose_car, kCareerState, car);
        return;
    }
    // This byte tells screen 43 that its rows are an answer to the car question. Without it the
    // case for screen 43 leaves the table's target alone and changes nothing.
    recomp::store_u8(k.rdram, k.m + mc::kCarQuestion, 1);
    // Two rows (139 and 140) when the car chosen so far has won the majority, otherwise just row
    // 139.
    k.set_entries(43, {kQuestionFirstEntry, k.ask(career_car_won_majority, chosen) != 0 ? 2 : 1});
    // The queue call comes before the push, so the message for the new car's team is added after
    // whatever the queue call puts in.
    k.run(career_queue_race_messages, kCareerState);
    k.run(career_push_message, kCareerState, team);
}

// The player answered yes on screen 43: the career starts again with the new car.
void choice_car_change(const Choice& k) {
    // Read before the new car is recorded further down, so the resets apply to the team the player
    // is giving up.
    const uint32_t current = k.ask_addr(career_get_current_team, kCareerState);
    if (recomp::load_s32(k.rdram, current + career_team::kId) == kTeamWithItsOwnState) {
        k.run(career_set_team3_state_done, kCareerState);
    }
    k.run(career_team_set_raced, current, 0);
    k.run(career_team_set_level, current, 0);
    k.run(career_set_loaded, kCareerState, 1);
    k.run(career_choose_car, kCareerState, k.car());
    // The question is settled: the flag is cleared and screen 43 gets its single row 138 back.
    // With the flag left set, the next confirm of row 0 there would restart the career again.
    recomp::store_u8(k.rdram, k.m + mc::kCarQuestion, 0);
    k.set_entries(43, kNoQuestionRows);
    k.run(shell::debug_print, kChoiceCarChangeText);
}

// The main screen's row 3: one car alone on track 5.
void choice_fill_ai_twin(uint8_t* rdram) {
    constexpr uint32_t s = rs::kCurrent;
    // The listed words are zeroed first and the four that differ are written after. Any other word
    // of the current set-up keeps its earlier value.
    for (uint32_t f : {rs::kSlotCar, rs::kSlotGrid, rs::kLayout, rs::kTrackOption, rs::kTrackFlag, rs::kLaps, rs::kReplay,
                       rs::kSeriesId, rs::kRaceIndex, rs::kVersusOption}) {
        recomp::store_s32(rdram, s + f, 0);
    }
    recomp::store_s32(rdram, s + rs::kHumanCount, 1);
    recomp::store_s32(rdram, s + rs::kCarsInRace, 1);
    recomp::store_s32(rdram, s + rs::kTrack, 5);
    recomp::store_s32(rdram, s + rs::kGameMode, game_mode::kAiTwin);
}

// The screen where A was pressed records the choice. Returns false when the entered screen's pass is
// skipped; *t is the screen that pass runs for.
bool choice_on_screen_left(const Choice& k, int32_t* t) {
    // Row and car are copied before any game call, so each case works with what was selected when
    // A was pressed.
    const int32_t c = k.cursor();
    const uint32_t car = k.car();
    uint8_t* rdram = k.rdram;
    switch (k.screen()) {
    case 0:
        if (c == 3) choice_fill_ai_twin(rdram);
        break;
    case 1:
        // Three rows mean that a career exists (entries 5 to 7, set by screens 14 and 16). With
        // another count, row 0 is a different entry and no series set is chosen.
        if (k.entry_count(1) == 3 && c == 0) k.run(career_select_series_set, kCareerState);
        break;
    case 2:
        // Only the five-row set starts with the entry that builds the race; in the three-row set
        // row 0 is entry 143.
        if (k.entry_count(2) == 5 && c == 0) k.run(career_build_versus_race, kCareerState);
        break;
    case 3:
        if (c == 3) {
            // The row number 3 is also what the page view is built with.
            k.run(career_clear_versus_score, kCareerState);
            k.run(page_view_build, k.page(), c);
        }
        break;
    case 4:
        k.course_from_page(c);
        break;
    case 7:
        if (!k.available(car)) {
            // Pointing the target back at this screen is how a choice is refused: menu_ctl_confirm
            // then sees no change of screen, so it plays no confirm sound and saves no cursor.
            // Returning false also keeps the entry pass from choosing a new car.
            k.set_target(7);
            return false;
        }
        // Player 1's option is recorded before the car moves on to its next one. With option 2,
        // player 1 keeps 2 and the car goes to (2 + 1) % 3 = 0, so player 2 meets the same car
        // with another option. Going back to screen 7 undoes the step.
        k.run(career_set_player1_choice, kCareerState, k.car_id(car), k.car_option(car));
        k.run(career_car_set_option, car, (k.car_option(car) + 1) % kCarOptions);
        break;
    case 8:
        if (!k.available(car)) {
            k.set_target(8);
            return false;
        }
        // Player 2's car is recorded before the race is built; player 1's was recorded when screen
        // 7 was left.
        k.run(career_set_player2_choice, kCareerState, k.car_id(car), k.car_option(car));
        k.run(career_build_versus_race, kCareerState);
        break;
    case 9: {
        // Indexed by row. The -1 only fills the place of row 0, which the range test below keeps
        // from being stored.
        constexpr int32_t kModeByRow[] = {-1, game_mode::kFreeRun, game_mode::kTimeRun, game_mode::kSingleRace};
        if (c >= 1 && c <= 3) recomp::store_s32(rdram, rs::kCurrent + rs::kGameMode, kModeByRow[c]);
        break;
    }
    case 12:
        if (c == 4) k.run(race_setup_fill_single, kCareerState);
        // Rows 5 and 6 share one builder and differ in the last argument, 0 or 1. Rows below 4
        // record nothing here.
        if (c == 5) k.run(race_setup_fill_special, kCareerState, 0);
        if (c == 6) k.run(race_setup_fill_special, kCareerState, 1);
        break;
    case 14:
        k.run(career_new, kCareerState, 1);
        k.set_entries(1, kCareerMenuRows);
        break;
    case 16:
        // The first press starts the load and a press after it has finished moves on. Both the
        // target and *t become 17, so the entry pass prepares screen 17 rather than the one in the
        // entry table.
        if (k.ask(pakmgr_is_done, k.pak()) != 0) {
            k.set_target(17);
            *t = 17;
            // A finished load opens the career rows of screen 1, as starting a new career on
            // screen 14 does.
            k.set_entries(1, kCareerMenuRows);
        } else {
            k.pak_start();
        }
        break;
    case 17:
        // True on the last row whatever the number of rows: with 4 entries it is row 3.
        if (c + 1 == k.entry_count(17)) {
            k.run(career_store_series_set, kCareerState);
            recomp::store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
        }
        break;
    case 18:
        if (c == 0) choice_career_question(k);
        if (c == 1) {
            // The car and its option go into slot 0 before the builder runs, as the builder is
            // handed only the career.
            recomp::store_s32(rdram, rs::slot_car(rs::kCurrent, 0), k.car_id(car));
            recomp::store_s32(rdram, rs::slot_option(rs::kCurrent, 0), k.car_option(car));
            k.run(race_setup_fill_quick, kCareerState);
        }
        break;
    case 21:
        // The results are reset and the series index is set to the row before the race is built.
        k.run(career_reset_slot_results, kCareerState);
        k.run(career_set_current_series_index, kCareerState, c);
        k.run(career_build_series_race, kCareerState);
        break;
    case 22:
        k.run(career_build_race_setup, kCareerState, game_mode::kCoursePreview);
        break;
    case 23:
        // Rows 0 to 2 pass their own number as the game mode. Row 3 changes just the mode word and
        // leaves the set-up otherwise as it was, row 4 records nothing, and row 5 skips the entry
        // pass.
        if (c >= 0 && c <= 2) k.run(career_build_race_setup, kCareerState, c);
        if (c == 3) recomp::store_s32(rdram, rs::kCurrent + rs::kGameMode, game_mode::kCoursePreview);
        if (c == 5) return false;
        break;
    case 25:
        if (c == 1) k.run(career_forfeit_race, kCareerState);
        break;
    case 26:
    case 27:
    case 34:
    case 41:
        // After a save the player returns to the screen stored when the pak screen was entered. *t
        // follows the target, so the entry pass runs for the screen returned to.
        if (k.ask(pakmgr_has_saved, k.pak()) != 0) {
            const int32_t back = field_get(rdram, k.m, mc::kPakReturn);
            k.run(shell::debug_print, kChoicePakReturnText, back);
            k.set_target(back);
            *t = back;
        } else {
            k.pak_start();
        }
        break;
    case 28:
        if (!k.available(car)) {
            // The refusal sound is played here because menu_ctl_confirm is silent when the target
            // equals the current screen.
            menu_play_sound(rdram, k.ctx, menu_sound::kRefused);
            k.set_target(28);
            return false;
        }
        k.run(career_set_selected_car_index, kCareerState, k.car_id(car));
        k.run(shell::debug_print, kChoiceCarText);
        break;
    case 29:
    case 38:
    case 42:
        k.run(career_clear_playback_flags, kCareerState);
        // The selected course is stored before the race is built.
        k.course_from_page(c);
        k.run(career_build_single_race, kCareerState);
        break;
    case 30:
        // Row 0 builds a race only in the five-row set that starts at entry 96; in the two-row set
        // it is entry 99.
        if (k.entry_count(30) == 5 && c == 0) k.run(career_build_single_race, kCareerState);
        break;
    case 31:
    case 37:
        if (!k.available(car)) {
            // Two screens share this case, so the refusal names the current screen instead of a
            // fixed number.
            k.set_target(k.screen());
            return false;
        }
        k.run(career_set_selected_car_index, kCareerState, k.car_id(car));
        break;
    case 32:
        if (c > 0) k.run(load_demo_preset, kCareerState, c);
        break;
    case 33:
        // The same two-step pattern as screen 16: start the operation, then on a later press go to
        // 35 and let the entry pass follow.
        if (k.ask(pakmgr_is_done, k.pak()) != 0) {
            k.set_target(35);
            *t = 35;
        } else {
            k.pak_start();
        }
        break;
    case 35:
        // Row 0 starts the demo; the other rows start the replay.
        if (c != 0) {
            k.run(start_replay_race, kCareerState);
            k.run(shell::debug_print, kChoiceReplayText);
        } else {
            k.run(start_demo_race, kCareerState);
        }
        break;
    case 36:
        if (c == 0) k.run(career_build_single_race, kCareerState);
        break;
    case 39:
        if (c > 0) k.run(load_attract_demo, kCareerState, c);
        break;
    case 40:
        if (k.ask(pakmgr_is_done, k.pak()) != 0) {
            // The target and t move together here too. The entry pass then runs only if this
            // screen's number is within 2 to 43.
            k.set_target(front_end_words::kRaceScreen);
            *t = front_end_words::kRaceScreen;
        } else {
            k.pak_start();
        }
        break;
    case 43:
        // With no question open, the target from the entry table stands. With one open, row 0
        // accepts the new car and another row returns to 17 with the career unchanged.
        if (recomp::load_u8(rdram, k.m + mc::kCarQuestion) != 0) {
            if (c != 0) {
                k.set_target(17);
            } else {
                choice_car_change(k);
            }
        }
        break;
    default:
        break;
    }
    return true;
}

// The screen being entered (t) prepares what it shows.
void choice_on_screen_entered(const Choice& k, int32_t t) {
    // The cursor and the current screen still belong to the screen being left, so c is the row
    // chosen there, not a row of t.
    const int32_t c = k.cursor();
    const int32_t from = k.screen();
    uint8_t* rdram = k.rdram;
    switch (t) {
    case 2:
        // From the main screen just the last three rows are offered. menu_ctl_enter_screen puts
        // the five-row set back when the front end starts on screen 2.
        if (from == 0) k.set_entries(2, kVersusMenuRowsShort);
        break;
    case 4:
    case 29:
    case 38:
    case 42: {
        // The index is copied on entry so that menu_ctl_prepare_back can put it back if the player
        // leaves without choosing a course.
        const int32_t course = k.ask(career_get_selected_course_index, kCareerState);
        field_set(rdram, k.m, mc::kCourseCopy, course);
        k.run(shell::debug_print, kChoiceCourseText, course);
        break;
    }
    case 7: {
        // The team must be stored first, because the next line picks the car out of the current
        // team.
        k.set_team(k.shown_set_first_team());
        k.set_car(k.ask_addr(career_team_select_car, k.team(), 0));
        k.run(car_preview_set_car, k.preview(), k.car(), 0);
        break;
    }
    case 8:
        // The car word is left alone, so player 2 starts from the car player 1 took, whose option
        // screen 7 has already moved on.
        k.run(car_preview_request_car, k.preview(), k.car(), 1, 1);
        break;
    case 9: {
        const uint32_t car = k.ask_addr(career_get_selected_car, kCareerState);
        k.set_car(car);
        k.set_team(k.team_of(car));
        k.run(shell::debug_print, kChoiceSelectedCarText);
        k.run(car_preview_set_car, k.preview(), car, from == 0 ? 1 : 0);
        break;
    }
    case 16:
    case 33:
    case 40:
        // Pressing A on a pak screen can lead to the same screen again. Resetting then would drop
        // the operation just started, so the manager is reset only on arrival from elsewhere.
        if (from != t) k.run(pakmgr_reset, k.pak());
        break;
    case 17:
        // A one-time switch: the selector moves to the second set and the flag is cleared, so
        // later visits keep the player's own choice of set.
        if (k.ask(career_get_second_set_opened, kCareerState) != 0) {
            recomp::store_s32(rdram, frontend_words::kSeriesSetSelector, 0);
            k.run(career_set_second_set_opened, kCareerState, 0);
        }
        // The chosen car is asked for only when a career is loaded.
        if (k.ask(career_is_loaded, kCareerState) != 0) {
            const uint32_t chosen = k.ask_addr(career_get_chosen_car, kCareerState);
            k.run(car_preview_set_car, k.preview(), chosen, 1);
            k.run(shell::debug_print, kChoiceChosenCarText, k.ask_addr(car_spec_get_name, chosen));
        }
        break;
    case 18:
        // Coming from 20, the row is the car's place in the team. For a car still locked the
        // target goes back to 20, which menu_ctl_confirm treats as no change of screen.
        if (from == 20 && k.ask(career_car_is_unlocked, k.ask_addr(career_team_select_car, k.team(), c)) == 0) k.set_target(20);
        break;
    case 19:
        k.set_team(k.career_team(k.first_series_set() ? 0 : kSecondSetFirstTeam));
        break;
    case 20:
        // The chosen row is the team's place within the set: row 1 is team 1 in the first set and
        // kSecondSetFirstTeam + 1 in the second.
        k.set_team(k.career_team(k.first_series_set() ? c : c + kSecondSetFirstTeam));
        k.set_car(k.ask_addr(career_team_select_car, k.team(), 0));
        k.run(car_preview_set_car, k.preview(), k.car(), 1);
        break;
    case 26:
    case 27:
    case 34:
        // The test also protects the way back: on a repeated A press, from is the pak screen
        // itself, and storing it would make the screen return to itself.
        if (from != t) {
            field_set(rdram, k.m, mc::kPakReturn, from);
            k.run(pakmgr_reset, k.pak());
        }
        break;
    case 41:
        if (from != t) {
            field_set(rdram, k.m, mc::kPakReturn, from);
            k.run(shell::debug_print, kChoicePakEnterText, from);
            k.run(pakmgr_reset, k.pak());
        }
        break;
    case 28:
    case 31:
    case 37:
        // As on screen 7, the team comes first and its car at index 0 is read from it.
        k.set_team(k.shown_set_first_team());
        k.set_car(k.ask_addr(career_team_select_car, k.team(), 0));
        k.run(car_preview_show_car, k.preview(), k.car());
        break;
    case 30:
        if (from == 9) k.set_entries(30, kTimeRunRows);
        // The set of rows depends on where the player came from; the case for leaving screen 30
        // later tells them apart by the count, 5 or 2.
        if (from == 15) {
            k.set_entries(30, kSingleRaceRows);
            k.run(car_preview_set_car, k.preview(), k.ask_addr(career_get_selected_car, kCareerState), 1);
        }
        break;
    case 36:
        if (from == 15) k.run(car_preview_set_car, k.preview(), k.ask_addr(career_get_selected_car, kCareerState), 1);
        break;
    case 43:
        // A car of another team chosen on 18 has already queued these messages, so they are not
        // queued a second time.
        if (from != 43 && from != 18) k.run(career_queue_race_messages, kCareerState);
        break;
    default:
        break;
    }
}

// Going back to screen p restores the car the previous screen showed.
void choice_back_views(const Choice& k, int32_t p) {
    const int32_t from = k.screen();
    switch (p) {
    case 7: {
        // The callee returns the option through a pointer, which must be an address in game
        // memory. The word lies beyond the outgoing argument area, so the calls made before it is
        // read do not overwrite it with their arguments.
        GameStackFrame frame(k.ctx, outgoing_area_size(0) + 8);
        const uint32_t option_word = frame.at(outgoing_area_size(0));
        const int32_t index = k.ask(career_get_player1_choice, kCareerState, option_word);
        const uint32_t car = k.ask_addr(career_get_car, kCareerState, index);
        k.set_car(car);
        k.set_team(k.team_of(car));
        // Undoes the step made when player 1 confirmed: if option 1 was recorded and the car moved
        // on to 2, it returns to 1. Without this, each trip back and forth would shift the option.
        k.run(career_car_set_option, car, recomp::load_s32(k.rdram, option_word));
        k.run(car_preview_request_car, k.preview(), car, 0, 1);
        break;
    }
    case 9:
    case 30:
    case 36: {
        const uint32_t car = k.ask_addr(career_get_selected_car, kCareerState);
        // Each of these screens has its own car screen: 28 for 9, 31 for 30 and 37 for 36.
        // Browsing there may have moved the current team, so the team is restored only on return
        // from it.
        const int32_t car_screen = p == 9 ? 28 : p == 30 ? 31 : 37;
        if (from == car_screen) {
            k.run(car_preview_request_car, k.preview(), car, 0, 0);
            k.set_team(k.team_of(car));
        } else {
            k.run(car_preview_set_car, k.preview(), car, p == 30 ? 1 : 0);
        }
        break;
    }
    case 17:
        if (k.ask(career_is_loaded, kCareerState) != 0) {
            k.run(car_preview_set_car, k.preview(), k.ask_addr(career_get_chosen_car, kCareerState), 0);
        }
        break;
    default:
        break;
    }
}

}  // namespace

void menu_ctl_confirm(uint8_t* rdram, CpuContext* ctx) {
    const Choice k{rdram, ctx, arg_word(rdram, ctx, 0)};
    const int32_t c = k.cursor();
    const int32_t first = recomp::load_s32(rdram, choice_screen_entry(k.screen()));
    // The row is added to the screen's first entry: with the career rows {5, 3} on screen 1, row 2
    // is entry 7.
    const uint32_t entry = mw::entry_at(first + c);
    // The table's target is stored before the action runs, since the action may replace it to
    // refuse the choice or lead elsewhere.
    k.set_target(recomp::load_s32(rdram, entry + mw::kEntryTarget));
    recomp::store_u8(rdram, k.m + mc::kChangeStyle, recomp::load_u8(rdram, entry + mw::kEntryStyle));
    k.run(menu_choice_action, k.m, k.target());
    // The target is read again here, so the preview hears of the screen really chosen.
    k.run(car_preview_on_choice, k.preview(), k.target());
    const int32_t target = k.target();
    // An unchanged screen means a refusal or a pak screen that stays; then the flash, the saved
    // cursor and the restore flag are left untouched.
    if (k.screen() != target) {
        menu_play_sound(rdram, ctx, menu_sound::kConfirm);
        // With the flag clear, menu_ctl_get_cursor reports the live cursor rather than the saved
        // one.
        recomp::store_u8(rdram, k.m + mc::kRestore, 0);
        recomp::store_u8(rdram, k.m + mc::kFlashOn, 1);
        field_set(rdram, k.m, mc::kFlashCounter, 0);
        field_set(rdram, k.m, mc::kSavedCursor, c);
    }
    return_s32(ctx, target);
}

void menu_choice_action(uint8_t* rdram, CpuContext* ctx) {
    const Choice k{rdram, ctx, arg_word(rdram, ctx, 0)};
    int32_t t = arg_s32(rdram, ctx, 1);
    // t starts as the entry's screen and may be redirected by the first pass, which can also stop
    // the second by returning false.
    if (!choice_on_screen_left(k, &t)) return;
    // Screens 0 and 1 and those above 43 have nothing to prepare.
    if (t >= 2 && t <= 43) choice_on_screen_entered(k, t);
}

void menu_ctl_prepare_back(uint8_t* rdram, CpuContext* ctx) {
    const Choice k{rdram, ctx, arg_word(rdram, ctx, 0)};
    const int32_t p = arg_s32(rdram, ctx, 1);
    // Kept in a local because the row search and the last switch both need the screen being left.
    const int32_t from = k.screen();
    k.run(car_preview_on_choice, k.preview(), p);
    menu_play_sound(rdram, ctx, menu_sound::kBack);
    k.set_target(p);
    // Leaving these four screens gives change style 1, the others 0. The byte is the one a confirm
    // fills from its entry.
    const bool quick = from == 1 || from == 10 || from == 18 || from == 25;
    recomp::store_u8(rdram, k.m + mc::kChangeStyle, quick ? 1 : 0);
    choice_back_views(k, p);

    // From here on menu_ctl_get_cursor gives the saved cursor, which the search below sets.
    recomp::store_u8(rdram, k.m + mc::kRestore, 1);
    const int32_t first = recomp::load_s32(rdram, choice_screen_entry(p));
    const int32_t count = k.entry_count(p);
    for (int32_t i = 0; i < count; i++) {
        // The first row of p whose table target is the screen being left wins: if p starts at
        // entry 5 and entry 6 leads there, the cursor is 1. With no match the saved cursor keeps
        // its value, as can happen when the way in was a redirected target.
        if (recomp::load_s32(rdram, mw::entry_at(first + i) + mw::kEntryTarget) == from) {
            field_set(rdram, k.m, mc::kSavedCursor, i);
            break;
        }
    }
    // This comes after the search so that the fixed cursors below override its result.
    switch (from) {
    case 4:
    case 29:
    case 38:
    case 42:
        // Puts back the course that was selected when this screen was entered.
        k.run(career_set_selected_course_index, kCareerState, field_get(rdram, k.m, mc::kCourseCopy));
        break;
    case 16:
    case 35:
        field_set(rdram, k.m, mc::kSavedCursor, 0);
        break;
    case 36:
        field_set(rdram, k.m, mc::kSavedCursor, 3);
        break;
    default:
        break;
    }
}

void menu_ctl_get_entry_flag(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, recomp::load_u8(rdram, arg_word(rdram, ctx, 0) + mc::kChangeStyle));
}

namespace {
// Each address in the game's code is paired with the function that stands for it, so a new or
// renamed function must keep its address.
const GameFunction kMenuChoiceFunctions[] = {
    {0x80058BAC, menu_ctl_prepare_back},
    {0x80058F9C, menu_ctl_get_entry_flag},
    {0x80058FA8, menu_ctl_confirm},
    {0x800598F4, menu_choice_action},
};
}  // namespace

FunctionList menu_choice_functions() { return kMenuChoiceFunctions; }

}  // namespace zrv::game
