// The front end as the kernel's game state, on the booted kernel with the synthetic image's showroom:
// the first visit, the input ticks of a frame, the leave that building screen 45 causes, the screen
// that each game mode hands back to, and the attract cycle of the title screen. The loop and the race
// set-up state are test functions at their addresses that run the real loop between checks and stand
// for the race; each case is a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/call_args.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/frontend/front_end_context.h"
#include "game/frontend/front_end_state_words.h"
#include "game/frontend/frontend_services.h"
#include "game/frontend/frontend_words.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/game_state.h"
#include "game/race/car_loader.h"
#include "game/race/race_globals.h"
#include "game/render/display_list_words.h"
#include "game/sound/sound_layout.h"
#include "recomp/rsp/rsp_host.h"
#include "runtime/src/rsp.h"
#include "shell/options.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"

namespace front_end_state_cases {

using namespace zrv::game;
namespace fc = front_end_context;
namespace fs = front_end_state;
namespace rs = race_setup;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

// The address of the front end's loop state. run_case puts loop_between_checks there, so every
// loop frame the kernel runs passes through a case's hooks first and last.
constexpr uint32_t kLoopState = 0x8004E950;

// Both are atomic because the game's threads write them while run_case waits on the test's own
// thread.
std::atomic<int> failures{0};
std::atomic<bool> finished{false};

// Counts instead of asserting: the checks run in a child process, and the parent sees only its
// exit code and its output. The flush keeps the message even if the child ends abruptly.
void check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("falhou: %s\n", what.c_str());
        std::fflush(stdout);
        failures++;
    }
}

// What a case does around each call of the front end's loop, and in place of the race; `race`
// returns whether the race hands back to the menus.
struct Case {
    // Runs before the kernel's entry, so what it stores is in memory when the front end starts.
    std::function<void(uint8_t*)> seed;
    // `before` and `after` may be left empty. Their frame number counts loop calls from 0 over the
    // whole case and does not restart when the menus are visited again.
    std::function<void(uint8_t*, recomp::CpuContext*, int frame)> before;
    std::function<void(uint8_t*, recomp::CpuContext*, int frame)> after;
    // Must be set, as race_stand_in calls it without a test. It gets 0 for the first race.
    std::function<bool(uint8_t*, recomp::CpuContext*, int race)> race;
};
// Only borrowed: the game's threads go on reading it after run_case has returned, which is why
// each test keeps its Case static.
const Case* current = nullptr;
int loop_calls = 0, race_calls = 0;

// The count goes up last, so `before` and `after` see the same number for one call, and a race
// sees the number of calls completed.
void loop_between_checks(uint8_t* rdram, recomp::CpuContext* ctx) {
    if (current->before) current->before(rdram, ctx, loop_calls);
    front_end_loop(rdram, ctx);
    if (current->after) current->after(rdram, ctx, loop_calls);
    loop_calls++;
}

// Runs in place of the race set-up state. A race that hands back sets the state to the front end's
// entry; one that does not ends the case.
void race_stand_in(uint8_t* rdram, recomp::CpuContext* ctx) {
    // The kernel keeps running this state after the case has ended. Waiting for a retrace lets
    // other threads run and keeps `race` from being called again.
    if (finished) {
        wait_vi_retrace(rdram, ctx);
        return;
    }
    if (current->race(rdram, ctx, race_calls++)) {
        call_game(rdram, ctx, set_game_state, kFrontEndEntry);
    } else {
        finished = true;
    }
}

// Returns 0 when every check passed, otherwise the number of failed checks, 20 if the kernel did
// not boot, or 10 if the case did not finish in time. The result becomes the child's exit code.
int run_case(const Case& c, double timeout_s = 60.0) {
    current = &c;
    zrv::shell::lle_enabled = 1;
    zrv::test::KernelBootOptions options;
    options.microcode = zrv::rsp::zrv_ucode_entry;
    options.before_entry = c.seed;
    options.replacements = {{kLoopState, loop_between_checks}, {kRaceSetupState, race_stand_in}};
    if (zrv::test::boot_kernel(options) == nullptr) return 20;
    if (!zrv::test::wait_for([] { return finished.load(); }, timeout_s)) {
        std::printf("sem fim: %d quadros do menu, %d corridas\n", loop_calls, race_calls);
        return 10;
    }
    return failures.load();
}

void expect_child_passes(const std::function<int()>& body) {
    // The 120 seconds lie above the 60 and 90 that the cases allow themselves, so a stuck case can
    // still print its own counts before the child is stopped.
    auto r = zrv::test::run_in_child(body, 120);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

int32_t current_screen(const uint8_t* rdram) { return load_s32(rdram, frontend_words::kCurrentScreenId); }
int32_t race_mode(const uint8_t* rdram) { return load_s32(rdram, rs::kCurrent + rs::kGameMode); }
int32_t car_id(const uint8_t* rdram, uint32_t slot) { return load_s32(rdram, rs::slot_car(rs::kCurrent, slot)); }
uint32_t tick_count(const uint8_t* rdram) { return load_u32(rdram, fs::kSlowCounter); }
uint32_t snapshots_pending(const uint8_t* rdram) { return load_u32(rdram, controller_words::kSnapshotsPending); }

// Songs 11 to 15 at places 0 to 4: a song number can't be mistaken for its place in the list.
// Place 2, for example, holds song 13.
void seed_race_songs(uint8_t* rdram) {
    for (uint32_t i = 0; i < 5; i++) store_s32(rdram, front_end_words::kRaceSongList + 4 * i, 11 + static_cast<int32_t>(i));
    store_s32(rdram, fs::kMenuMusicTrack, 0);
}

uint32_t snapshots_taken(const uint8_t* rdram) { return load_u32(rdram, controller_words::kSnapshotReadIndex); }
uint32_t frame_parity(const uint8_t* rdram) { return load_u32(rdram, display_list_words::kFrameParity); }
// The main list of the frame built last: a menu frame draws the showroom and the screen behind its
// clear, the leave's blank frames only clear.
uint32_t last_main_list_bytes(const uint8_t* rdram) {
    return load_u32(rdram, display_list_words::kMainListHead) - load_u32(rdram, display_list_words::kMainListStart);
}

}  // namespace front_end_state_cases

using namespace front_end_state_cases;

// Loop call 0 is the first visit and leads to race 0, which hands back. Calls 1 to 9 are the
// second visit, and race 1 ends the case.
TEST(FrontEndState, TheFirstVisitLeavesAtOnceAndLaterVisitsTickAndDrawEveryFrame) {
    expect_child_passes([] {
        constexpr int32_t kUntouchedVolume = 77;
        // Static, so that the hooks share them without captures: `before` stores the readings and
        // `after` compares against them. The smallest frame starts at the largest value so that
        // frame 1 always replaces it.
        static uint32_t smallest_menu_frame = 0xFFFFFFFFu, ticks_before = 0, taken_before = 0, pending_before = 0, parity_before = 0;
        static Case c;
        c.seed = [](uint8_t* rdram) {
            store_u8(rdram, fs::kFirstEntry, 1);
            // The opening race: a game mode that hands back to the main menu, and two car ids that
            // the race could not load.
            store_s32(rdram, fs::kAttractRacePreset + rs::kGameMode, game_mode::kAiTwin);
            // 35 and -1 lie just outside the two ends of the valid range, and 34 is the last valid
            // id, which must survive.
            store_s32(rdram, rs::slot_car(fs::kAttractRacePreset, 0), 35);
            store_s32(rdram, rs::slot_car(fs::kAttractRacePreset, 1), -1);
            store_s32(rdram, rs::slot_car(fs::kAttractRacePreset, 2), 34);
            seed_race_songs(rdram);
        };
        // Frame 0 is the first visit's; 1-8 the later visit's, counting ticks (the pak busy in 4-6);
        // in 9 the transition to the race builds screen 45.
        c.before = [](uint8_t* rdram, recomp::CpuContext*, int frame) {
            if (frame == 1) {
                // Race 0 set this selector to 0, and starting the menus sets it to 1. Finding 0
                // here shows that the second visit did not start them again.
                check(load_s32(rdram, frontend_words::kSeriesSetSelector) == 0, "the menus were started again");
                check(current_screen(rdram) == 0 && load_s32(rdram, fc::kAddress + fc::kScreen) == 0, "the return screen is shown");
                store_u8(rdram, fs::kSlowSwitch, 1);
            }
            // While the pak is busy no snapshot is read, so they pile up over frames 4 to 6. Frame
            // 7 clears the flag and must work through the backlog.
            if (frame >= 4 && frame < 7) store_s32(rdram, pak_words::kBusy, 1);
            if (frame == 7) store_s32(rdram, pak_words::kBusy, 0);
            if (frame == 9) {
                // Mode 6 has no return screen of its own, so leaving does not overwrite the
                // current screen and `after` can still find screen 45 there.
                store_s32(rdram, rs::kCurrent + rs::kGameMode, 6);
                store_s32(rdram, sound_layout::kSfxVolume, kUntouchedVolume);
                store_u8(rdram, fs::kSlowSwitch, 0);
                store_s32(rdram, front_end_words::kTickToggle, 0);
                store_s32(rdram, fc::kAddress + fc::kScreen, front_end_words::kRaceScreen);
                store_s32(rdram, fc::kAddress + fc::kKind, kTransitionToRace);
                store_u8(rdram, fc::kAddress + fc::kStep, 20);
            }
            // Read last, after the changes above, so the differences cover the loop call alone.
            ticks_before = tick_count(rdram);
            taken_before = snapshots_taken(rdram);
            pending_before = snapshots_pending(rdram);
            parity_before = frame_parity(rdram);
        };
        c.after = [](uint8_t* rdram, recomp::CpuContext*, int frame) {
            // The slow switch makes the counter count ticks; the ring's read index counts snapshots.
            const uint32_t ticks = (tick_count(rdram) - ticks_before) & 15;
            // The mask keeps the difference right across the wrap: from 6 to 1 gives (1 - 6) & 7 =
            // 3 snapshots.
            const uint32_t taken = (snapshots_taken(rdram) - taken_before) & 7;
            const std::string at = " (quadro " + std::to_string(frame) + ")";
            const std::string counts = ": " + std::to_string(ticks) + " ticks, " + std::to_string(taken) + " tomados, " +
                                       std::to_string(pending_before) + " pendentes" + at;
            if (frame == 0) {
                check(load_u8(rdram, fs::kFirstEntry) == 0, "the first visit is over");
                check(load_s32(rdram, fc::kAddress + fc::kScreen) == front_end_words::kTitleScreen, "the title screen was set up");
                check(load_s32(rdram, frontend_words::kSeriesSetSelector) == 1, "the menus were started");
                check(load_s32(rdram, fs::kAttractTimer) == 0, "no title frame was drawn");
                check(load_u32(rdram, kGameStateFn) == kRaceSetupState, "the first frame leaves for the race");
            } else if (frame < 9) {
                check(frame_parity(rdram) != parity_before, "one frame drawn per loop" + at);
                smallest_menu_frame = std::min(smallest_menu_frame, last_main_list_bytes(rdram));
                // The read index wraps at 8: a loaded machine can leave 8 or more snapshots for one frame.
                if (frame < 4 || frame == 8) check(ticks >= 1 && (ticks & 7) == taken, "one tick per snapshot" + counts);
                if (frame >= 4 && frame < 7) check(ticks == 2 && taken == 0, "two ticks and no snapshot while the pak is busy" + counts);
                if (frame == 7) {
                    // More than two pending proves that a backlog really built up. Ticks may
                    // exceed it, since further snapshots can arrive during the call.
                    check(pending_before > 2 && ticks >= pending_before && (ticks & 7) == taken,
                          "the snapshots kept meanwhile all tick" + counts);
                }
            } else if (frame == 9) {
                check(current_screen(rdram) == front_end_words::kRaceScreen, "screen 45 was built" + at);
                check(load_u32(rdram, kGameStateFn) == kRaceSetupState, "the same frame leaves" + at);
                check(load_s32(rdram, sound_layout::kSfxVolume) == kUntouchedVolume, "no menu frame's volumes after screen 45" + at);
                check(last_main_list_bytes(rdram) < smallest_menu_frame, "the frame ends blank" + at);
            }
        };
        c.race = [](uint8_t* rdram, recomp::CpuContext*, int race) {
            if (race == 0) {
                check(loop_calls == 1, "the race follows the first menu frame");
                check(race_mode(rdram) == game_mode::kAiTwin, "the opening race is the preset's");
                // Slots 0 and 1 held 35 and -1, slot 2 held 34.
                check(car_id(rdram, 0) == 0 && car_id(rdram, 1) == 0 && car_id(rdram, 2) == 34, "car ids outside 0-34 become 0");
                check(current_screen(rdram) == 0, "the opening race hands back to its game mode's screen");
                // The title screen's set-up shuffled the race songs; the race plays the first.
                check(load_s32(rdram, fs::kMenuMusicTrack) == 1 &&
                          load_s32(rdram, sound_layout::kCurrentSong) == load_s32(rdram, front_end_words::kRaceSongList),
                      "the race starts the first race song");
                // Cleared for frame 1, which checks that nothing has set it again.
                store_s32(rdram, frontend_words::kSeriesSetSelector, 0);
                return true;
            }
            // Frames 0 to 9 make ten completed calls.
            check(loop_calls == 10, "the race follows the frame that built screen 45: " + std::to_string(loop_calls));
            return false;
        };
        return run_case(c);
    });
}

// The first loop call leaves at once, and everything is then checked inside the one race, which
// calls front_end_leave itself for each game mode in turn.
TEST(FrontEndState, LeavingPicksTheReturnScreenByGameMode) {
    expect_child_passes([] {
        static Case c;
        c.seed = seed_race_songs;
        // With the flag at 0 the loop leaves instead of staying in the menus, which brings the
        // case straight to its race.
        c.before = [](uint8_t* rdram, recomp::CpuContext*, int) { store_u8(rdram, front_end_words::kFrontEndActive, 0); };
        c.race = [](uint8_t* rdram, recomp::CpuContext* ctx, int) {
            constexpr int32_t kKept = 99;  // the screen the menus or the race last stored
            struct Mode {
                int32_t mode, screen;
            };
            // Each game mode with the screen it must hand back to. kKept marks the modes that must
            // leave the stored screen alone; 99 is no other mode's screen, so an unwanted store
            // would show.
            const Mode modes[] = {{0, 23}, {1, 23}, {2, 43}, {3, 36}, {4, 2}, {5, 30}, {6, kKept}, {7, 0}, {8, 9},
                                  {9, 18}, {10, 23}, {11, 12}, {12, kKept}, {13, kKept}, {14, kKept}, {15, 12},
                                  {16, 12}, {17, 44}, {18, 44}, {19, 44}, {20, kKept}};
            for (const Mode& m : modes) {
                const std::string at = " (modo " + std::to_string(m.mode) + ")";
                call_game(rdram, ctx, start_controller_thread, 0u, 0u);
                store_s32(rdram, rs::kCurrent + rs::kGameMode, m.mode);
                store_s32(rdram, frontend_words::kCurrentScreenId, kKept);
                store_s32(rdram, rs::slot_car(rs::kCurrent, 3), 35);
                store_s32(rdram, rs::slot_car(rs::kCurrent, 7), -1);
                store_s32(rdram, rs::slot_car(rs::kCurrent, 5), 7);
                // A marker that only clearing the area can turn into 0.
                store_u32(rdram, race_globals::kAudioWorkArea + 0x100, 0x12345678u);
                store_u8(rdram, front_end_words::kFrontEndActive, 0);
                // Neither 6 nor one of the seeded songs 11 to 15, so a mode that leaves the song
                // alone can be told apart.
                store_s32(rdram, sound_layout::kCurrentSong, 3);
                // The car preview mid-load as the menus are left.
                store_u32(rdram, car_loader::kCurrent, car_record_at(2));
                store_s32(rdram, car_record_at(2) + car_record::kLoading, 1);
                // Read before each leave, because the leave itself moves it on.
                const int32_t track = load_s32(rdram, fs::kMenuMusicTrack);
                front_end_leave(rdram, ctx);
                check(load_u32(rdram, car_loader::kCurrent) == 0 && load_s32(rdram, car_record_at(2) + car_record::kLoading) == 0,
                      "the preview's staged load is dropped" + at);
                check(current_screen(rdram) == m.screen, "tela " + std::to_string(current_screen(rdram)) + at);
                check(load_u8(rdram, front_end_words::kFrontEndActive) == 1, "the next visit stays" + at);
                check(car_id(rdram, 3) == 0 && car_id(rdram, 7) == 0 && car_id(rdram, 5) == 7, "car ids" + at);
                check(load_u32(rdram, race_globals::kAudioWorkArea + 0x100) == 0, "the audio ring is cleared" + at);
                check(load_u32(rdram, kGameStateFn) == kRaceSetupState, "the race set-up is next" + at);
                // Modes 10 and 17 take no race song and leave the turn where it is: 10 keeps the
                // current song, 17 plays song 6.
                const bool race_song = m.mode != 10 && m.mode != 17;
                const int32_t song = load_s32(rdram, sound_layout::kCurrentSong);
                // The turn wraps after five songs. With the turn at 4, song 15 plays and the turn
                // becomes 0.
                check(load_s32(rdram, fs::kMenuMusicTrack) == (race_song ? (track + 1) % 5 : track), "the race song's turn" + at);
                check(song == (m.mode == 17 ? 6 : race_song ? 11 + track : 3), "song " + std::to_string(song) + at);
            }
            return false;
        };
        return run_case(c, 90.0);
    });
}

TEST(FrontEndState, TheTitleScreenRunsItsAttractRacesInTurnAfterAFade) {
    expect_child_passes([] {
        static std::vector<int32_t> modes, volumes, title_frames;
        static bool drawn = false, fading = false;
        static int counted = 0;
        static Case c;
        c.seed = [](uint8_t* rdram) {
            seed_race_songs(rdram);
            store_s32(rdram, frontend_words::kCurrentScreenId, front_end_words::kTitleScreen);
            store_s32(rdram, fs::kAttractRacePreset + rs::kGameMode, game_mode::kRecordedDemo);
            store_s32(rdram, game_tables::kDemoPresets + rs::kGameMode, 3);  // the front end's own mode wins
        };
        // The title's 600 frames are counted from 595 on.
        c.before = [](uint8_t* rdram, recomp::CpuContext*, int) {
            // Both flags are noted before the loop call, which may change them; `after` needs to
            // know what kind of frame this one was when it began.
            drawn = load_u8(rdram, front_end_words::kFrontEndActive) != 0;
            fading = load_u8(rdram, fs::kAttractFadeActive) != 0;
            // Skips most of the wait. The timer is below 595 again on each return to the title, so
            // every round jumps ahead and restarts its count.
            if (drawn && !fading && load_s32(rdram, fs::kAttractTimer) < 595) {
                store_s32(rdram, fs::kAttractTimer, 595);
                counted = 0;
            }
        };
        c.after = [](uint8_t* rdram, recomp::CpuContext*, int) {
            if (!drawn) return;
            if (fading) {
                // Only the fade before the first race is recorded; later fades are checked just
                // for both volumes being equal.
                if (modes.empty()) volumes.push_back(load_s32(rdram, sound_layout::kMusicVolume));
                check(load_s32(rdram, sound_layout::kSfxVolume) == load_s32(rdram, sound_layout::kMusicVolume), "both volumes fade");
                return;
            }
            counted++;
            // The fade was off before this call and is on now, so this is the title frame that
            // started it.
            if (load_u8(rdram, fs::kAttractFadeActive) != 0) title_frames.push_back(counted);
        };
        c.race = [](uint8_t* rdram, recomp::CpuContext*, int race) {
            modes.push_back(race_mode(rdram));
            check(load_s32(rdram, fs::kAttractKind) == (race + 1) % 4, "the kind turns");
            check(current_screen(rdram) == front_end_words::kTitleScreen, "the attract race hands back to the title");
            // Four races take the kind once round, from 1 back to 0, and the fourth ends the case.
            return race < 3;
        };
        const int r = run_case(c, 90.0);
        // The lists are complete only if the case finished. The checks after this add to the same
        // failure count, so it is read again at the end.
        if (r != 0) return r;
        const std::vector<int32_t> expected_modes = {game_mode::kTimedShowA, game_mode::kRecordedDemo, game_mode::kTimedShowB,
                                                     game_mode::kRecordedDemo};
        check(modes == expected_modes, "game modes of the attract races");
        // Four entries of 6, one for each race: counting starts at 595, five frames bring the
        // timer to 600, and the sixth starts the fade.
        check(title_frames == std::vector<int32_t>(4, 6), "the fade starts on the 601st title frame");
        std::string seen;
        for (int32_t v : volumes) seen += std::to_string(v) + " ";
        // One value for each fading frame, eleven in all: up to 10, down again, then silence until
        // the race.
        check(volumes == std::vector<int32_t>{0, 5, 8, 10, 10, 8, 5, 0, 0, 0, 0}, "fade volumes: " + seen);
        return failures.load();
    });
}
