// The in-race pause menu and the race results sequence over seeded game memory: scripted pad presses
// written into input_block, the test fonts of the 2D toolkit with a pool slot per image slot, and the
// menu's sounds read back from the voice they start.
#include "tests/career/race_menu_fixture.h"

namespace race_menu_cases {


// ---- pause menu ----

TEST_F(RaceMenuTest, OnlyPlayerOnePausesOutsideTheVersusMode) {
    // The fixture's mode is the single race, so even with two players in the race the second one's
    // Start must not open the menu.
    store_s32(rdram, rg::kPlayerCount, 2);
    key(1, race_menu::kStart);
    EXPECT_EQ(s32(pm::kPauseRequest), 0);
    EXPECT_EQ(input(1) & race_menu::kStart, 0u) << "player 2's Start is swallowed";

    // A held as the menu opens is taken, so it does not resume at once.
    press(0, race_menu::kStart | race_menu::kA);
    step();
    EXPECT_EQ(s32(pm::kPauseRequest), 1);
    EXPECT_EQ(s32(rg::kPaused), 0) << "the pause takes effect at the next latch";
    EXPECT_EQ(input(0) & race_menu::kA, 0u);
    sync();
    EXPECT_EQ(s32(rg::kPaused), 1);
    // A further step without a new press keeps the menu open: had the A press survived, it would
    // have acted on the first row here.
    step();
    EXPECT_EQ(s32(pm::kPauseRequest), 1);

    // In the versus mode either player pauses, and then steers the menu alone.
    store_s32(rdram, pm::kPauseRequest, 0);
    // Closes the menu by hand: the latch turns the cleared request into an unpaused race, and the
    // owner is reset so that the next Start opens a new menu.
    sync();
    store_s32(rdram, pm::kOwner, pm::kClosed);
    store_s32(rdram, kCurrentGameMode, game_mode::kVersus);
    key(1, race_menu::kStart);
    sync();
    EXPECT_EQ(s32(rg::kPaused), 1);
    EXPECT_EQ(s32(pm::kOwner), 1);
    key(0, race_menu::kDown);
    EXPECT_EQ(s32(pm::kCursor), 0) << "player 1 does not steer player 2's menu";
    key(1, race_menu::kDown);
    EXPECT_EQ(s32(pm::kCursor), 1);
    // Start from the owner closes the menu again. The race itself resumes only when the sync
    // copies the cleared request.
    key(1, race_menu::kStart);
    sync();
    EXPECT_EQ(s32(rg::kPaused), 0);
    EXPECT_EQ(s32(pm::kOwner), pm::kClosed);
}

// Walks the cursor down from row 0 and notes where each press lands. Row 1 is the restart.
TEST_F(RaceMenuTest, RowOneIsSkippedWhereNoRestartExists) {
    struct Case {
        int32_t mode, replay;
        std::vector<int32_t> downs;
    };
    // The single race has all six rows and wraps from 5 to 0. The solo and free run modes go from
    // 0 straight to 2. The replay case also lacks row 5, so it wraps from 4 to 0.
    const Case cases[] = {
        {game_mode::kSingleRace, 0, {1, 2, 3, 4, 5, 0}},
        {game_mode::kCareerSolo, 0, {2, 3, 4, 5, 0, 2}},
        {game_mode::kFreeRun, 0, {2, 3, 4, 5, 0, 2}},
        {game_mode::kCareerRace, 1, {2, 3, 4, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        store_s32(rdram, kCurrentGameMode, c.mode);
        store_s32(rdram, rs::kCurrent + rs::kReplay, c.replay);
        // The menu is still open from the case before, and Start would close it, so it is shut by
        // hand before open_menu.
        store_s32(rdram, pm::kPauseRequest, 0);
        sync();
        store_s32(rdram, pm::kOwner, pm::kClosed);
        open_menu();
        std::vector<int32_t> rows;
        for (size_t i = 0; i < c.downs.size(); i++) {
            key(0, race_menu::kDown);
            rows.push_back(s32(pm::kCursor));
        }
        EXPECT_EQ(rows, c.downs) << "mode " << c.mode;
        // Reading the sound also clears the voice's sample word, so each case has to start a sound
        // of its own.
        EXPECT_EQ(sound(), race_menu::kSoundMove);
    }
    // Up from row 2 skips row 1 as well.
    store_s32(rdram, pm::kCursor, 2);
    // Runs in the menu the last case left open, the replay, where row 1 does not exist.
    key(0, race_menu::kUp);
    EXPECT_EQ(s32(pm::kCursor), 0);
}

// A setting runs from 0 to 9 and its volume word is seven times that: 1 gives 7, 6 gives 42, 9
// gives 63.
TEST_F(RaceMenuTest, VolumesMuteAtZeroAndIncreaseAfterTheFrame) {
    const uint32_t music = game_options::kMusicSetting, effects = game_options::kEffectSetting;
    store_s32(rdram, game_options::kAddress + music, 1);
    store_s32(rdram, game_options::kAddress + effects, 5);
    open_menu();
    store_s32(rdram, pm::kCursor, 2);
    // Before each press the slot count is set to the value the mute or unmute would not write. A
    // changed count then proves that the call ran, an unchanged one that it did not.
    store_u8(rdram, kSlotCount, 4);
    key(0, race_menu::kLeft);
    EXPECT_EQ(setting(music), 0);
    EXPECT_EQ(s32(kMusicVolume), 0);
    EXPECT_EQ(load_u8(rdram, kSlotCount), 8) << "1 -> 0 mutes";
    EXPECT_EQ(sound(), race_menu::kSoundMove);
    store_u8(rdram, kSlotCount, 4);
    key(0, race_menu::kLeft);
    EXPECT_EQ(load_u8(rdram, kSlotCount), 4) << "no second mute";
    EXPECT_EQ(sound(), 0u) << "nothing changed, no sound";

    store_u8(rdram, kSlotCount, 8);
    key(0, race_menu::kRight);
    EXPECT_EQ(setting(music), 1);
    EXPECT_EQ(s32(kMusicVolume), 7);
    EXPECT_EQ(load_u8(rdram, kSlotCount), 4) << "0 -> 1 unmutes";
    store_u8(rdram, kSlotCount, 8);
    key(0, race_menu::kRight);
    EXPECT_EQ(load_u8(rdram, kSlotCount), 8) << "no second unmute";
    // Only the setting is raised to 9 here, not the volume word. The 63 expected below therefore
    // shows that a press at the upper limit still writes the volume, although the setting stays
    // put.
    store_s32(rdram, game_options::kAddress + music, 9);
    // Throws away the sound of the earlier move, so that the 0 expected after the next press
    // speaks for that press alone.
    sound();
    key(0, race_menu::kRight);
    EXPECT_EQ(setting(music), 9);
    EXPECT_EQ(s32(kMusicVolume), 63);
    EXPECT_EQ(sound(), 0u);

    // C-right waits for the frame's end; C-left acts at once.
    store_s32(rdram, pm::kCursor, 3);
    // The press only raises the pending flag. racemenu_apply_pending_adjust makes the change and
    // clears the flag, which is why its second run leaves the setting at 6.
    key(0, race_menu::kCRight);
    EXPECT_EQ(setting(effects), 5);
    EXPECT_EQ(load_u8(rdram, pm::kPendingIncrease), 1);
    run(racemenu_apply_pending_adjust);
    EXPECT_EQ(setting(effects), 6);
    EXPECT_EQ(s32(kSfxVolume), 42);
    EXPECT_EQ(load_u8(rdram, pm::kPendingIncrease), 0);
    run(racemenu_apply_pending_adjust);
    EXPECT_EQ(setting(effects), 6);
    key(0, race_menu::kCLeft);
    EXPECT_EQ(setting(effects), 5);
}

// The career starts with no restart credits in this memory, so the first A is refused and must
// leave the pause, the fade and the next state as they were.
TEST_F(RaceMenuTest, RestartNeedsACreditAndQuitLeavesAsNotWon) {
    store_s32(rdram, kCurrentGameMode, game_mode::kCareerRace);
    open_menu();
    store_s32(rdram, pm::kCursor, 1);
    key(0, race_menu::kA);
    EXPECT_EQ(sound(), race_menu::kSoundRefused);
    EXPECT_EQ(s32(rg::kPaused), 1);
    EXPECT_EQ(s32(pm::kPauseRequest), 1);
    EXPECT_EQ(s32(rg::kFadeActive), 0);
    EXPECT_EQ(load_u32(rdram, rg::kNextState), race_menu::kFrontEndEntry);

    // With credits the same row spends one, 3 to 2, and starts the fade towards the race set-up.
    store_s32(rdram, kCareerState + career::kRestartCredits, 3);
    key(0, race_menu::kA);
    EXPECT_EQ(s32(kCareerState + career::kRestartCredits), 2);
    EXPECT_EQ(load_u32(rdram, rg::kNextState), race_menu::kRaceSetupState);
    EXPECT_EQ(s32(rg::kFadeActive), 1);
    EXPECT_EQ(s32(pm::kPauseRequest), 1) << "the restart leaves paused";

    // Quit: row 5, then the confirmation's second choice.
    store_s32(rdram, rg::kFadeActive, 0);
    store_s32(rdram, kCurrentGameMode, game_mode::kSingleRace);
    // A marker the quit has to overwrite: 0 afterwards shows that the hook was called.
    store_u8(rdram, kCareerState + career::kRaceEndCode, 5);
    store_s32(rdram, pm::kCursor, 5);
    // The confirmation shares the cursor word with the rows: it restarts at 0, so one press to the
    // right gives 1 and not 6.
    key(0, race_menu::kA);
    EXPECT_EQ(load_u8(rdram, pm::kConfirmOpen), 1);
    key(0, race_menu::kRight);
    EXPECT_EQ(s32(pm::kCursor), 1);
    sound();
    key(0, race_menu::kA);
    // Positions count from 0, so 1 is second place and the abandoned race does not count as a win.
    EXPECT_EQ(s32(race_results::entry(0) + race_results::kPosition), 1);
    EXPECT_EQ(load_u8(rdram, kCareerState + career::kRaceEndCode), 0) << "the single race's career hook ran";
    EXPECT_EQ(sound(), race_menu::kSoundQuit);
    EXPECT_EQ(load_u32(rdram, rg::kNextState), race_menu::kFrontEndEntry);
    EXPECT_EQ(s32(rg::kFadeActive), 1);
    EXPECT_EQ(s32(pm::kPauseRequest), 0) << "quitting closes the menu";
}

// The option row only requests a layout. The box follows the layout in use, which the test sets by
// hand in place of the view code.
TEST_F(RaceMenuTest, LayoutSwitchMovesTheBoxOnTheNextDrawnFrame) {
    store_s32(rdram, pm::kOriginY, 89);  // as the set-up leaves it with the layout clear
    store_s32(rdram, pm::kOriginX, 95);
    open_menu();
    // With the layout unchanged the draw leaves the origin alone: 89 stays 89, while the return to
    // this layout further down writes 90.
    run(racemenu_draw);
    EXPECT_EQ(s32(pm::kOriginY), 89);
    store_s32(rdram, pm::kCursor, 4);
    key(0, race_menu::kRight);
    EXPECT_EQ(load_u8(rdram, game_options::kAddress + game_options::kLayoutOption), 76);
    EXPECT_EQ(load_u32(rdram, views::kLayoutRequested), 1u);
    store_u32(rdram, views::kLayoutInUse, 1);
    run(racemenu_draw);
    EXPECT_EQ(s32(pm::kOriginY), 30);
    EXPECT_EQ(s32(pm::kOriginX), 97);
    key(0, race_menu::kLeft);
    EXPECT_EQ(load_u8(rdram, game_options::kAddress + game_options::kLayoutOption), 78);
    EXPECT_EQ(load_u32(rdram, views::kLayoutRequested), 0u);
    store_u32(rdram, views::kLayoutInUse, 0);
    run(racemenu_draw);
    EXPECT_EQ(s32(pm::kOriginY), 90);
    EXPECT_EQ(s32(pm::kOriginX), 95);
}


TEST_F(ResultsTest, RaceEndCutsTimesAndNudgesATie) {
    // Times are cut to hundredths, not rounded: 83.459 becomes 83.45 and not 83.46.
    store_f32(rdram, race_results::entry(2) + race_results::kRaceTime, 83.459f);
    place_car0(7);
    store_f32(rdram, race_results::entry(0) + race_results::kRaceTime, 70.0f);
    press(0, race_menu::kA | race_menu::kB);
    run(race_finish_open_results);
    EXPECT_EQ(time(2), 83.45f);
    EXPECT_EQ(time(0), 70.0f) << "no car behind rank 7";
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(input(0) & (race_menu::kA | race_menu::kB), 0u) << "held buttons are taken";
    page_step();
    EXPECT_EQ(page(), 1) << "and do not skip page 1";

    // Puts car 0 at rank 3 and fills the other ranks with cars 1 to 7 in order, so the car right
    // behind it is car 4.
    place_car0(3);
    store_f32(rdram, race_results::entry(0) + race_results::kRaceTime, 63.5f);
    store_f32(rdram, race_results::entry(4) + race_results::kRaceTime, 63.5f);  // the car at rank 4
    run(race_finish_open_results);
    // The tied player's time grows by the 0.25 the fixture seeds: 63.5 becomes 63.75. Both are
    // exact in binary, so an exact compare works.
    EXPECT_EQ(time(0), 63.75f);
}

// Steps through the results without a button press and records each page with the number of steps
// it stayed.
TEST_F(ResultsTest, PageSequenceAndTimingByGameMode) {
    struct Case {
        int32_t mode, replay, rank_before;
        std::vector<std::pair<int32_t, int32_t>> pages;  // page and the steps it stayed
    };
    // In the third column only 99 has an effect: it makes the loop below overwrite the noted rank.
    // With 0 or 31 the rank stays as page 6 noted it.
    const Case cases[] = {
        {game_mode::kSingleRace, 1, 0, {{8, 0}}},
        {game_mode::kVersus, 0, 0, {{1, 60}, {2, 240}, {8, 0}}},
        {game_mode::kTimeRun, 0, 0, {{1, 60}, {2, 240}, {8, 0}}},
        {game_mode::kCareerRun, 0, 0, {{1, 60}, {2, 240}, {3, 180}, {8, 0}}},
        {game_mode::kSingleRace, 0, 0, {{1, 60}, {2, 240}, {3, 180}, {8, 0}}},
        // Page 6: the pause, one count step for each of the three (empty) awards, then the wait.
        {game_mode::kCareerRace, 0, 31, {{1, 60}, {2, 240}, {3, 180}, {4, 180}, {5, 180}, {6, 123}, {8, 0}}},
        {game_mode::kCareerRace, 0, 99, {{1, 60}, {2, 240}, {3, 180}, {4, 180}, {5, 180}, {6, 123}, {7, 120}, {8, 0}}},
    };
    // No award changes the rank: no prize, no final award for a car that did not start in front, and
    // not the series's last race.
    const uint32_t series = Call(rdram).arg(kCareerState).run(career_get_current_series).v0();
    store_s32(rdram, series + career_series::kPrizeBase, 0);
    store_s32(rdram, series + career_series::kCurrentRace, 0);
    store_s32(rdram, rs::slot_grid(rs::kCurrent, 0), 1);
    for (const Case& c : cases) {
        store_s32(rdram, kCurrentGameMode, c.mode);
        store_s32(rdram, rs::kCurrent + rs::kReplay, c.replay);
        run(race_finish_open_results);
        std::vector<std::pair<int32_t, int32_t>> seen{{page(), 0}};
        // The longest sequence takes 1083 steps, so 2000 ends the loop only when a page is stuck.
        // A replay opens on page 8 and takes no step at all.
        for (int i = 0; i < 2000 && page() != 8; i++) {
            // Page 6 notes the rank before the awards; a rank noted otherwise makes page 7 show.
            if (page() == 6 && c.rank_before == 99) store_s32(rdram, rr::kRankBefore, 99);
            page_step();
            // Counted before the page is compared, so the step that leaves a page still belongs to
            // that page.
            seen.back().second++;
            if (page() != seen.back().first) seen.emplace_back(page(), 0);
        }
        EXPECT_EQ(seen, c.pages) << "mode " << c.mode;
        EXPECT_EQ(s32(rr::kChoice), 0);
    }
}

TEST_F(ResultsTest, ConfirmJumpsTheSlideAndCountsTheAwardsOut) {
    store_s32(rdram, kCurrentGameMode, game_mode::kCareerRace);
    // Enters page 3 directly. The build has to be run by hand, as page_step builds only when the
    // input step reports a changed page.
    store_s32(rdram, rg::kMenuState, 3);
    run(racemenu_pages);
    for (int i = 0; i < 5; i++) page_step();
    press(0, race_menu::kA);
    page_step();
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(s32(rr::kSlideCurrent), 10);
    int steps = 0;
    // Left alone, this page stays 180 steps. The A step is the first of the new 120, which leaves
    // 119.
    while (page() == 3 && steps < 500) {
        page_step();
        steps++;
    }
    EXPECT_EQ(steps, 119) << "the 120-step wait restarted with the A step";
    store_s32(rdram, rg::kMenuState, 3);
    run(racemenu_pages);
    press(0, race_menu::kA);
    page_step();
    press(0, race_menu::kA);
    page_step();
    EXPECT_EQ(page(), 4) << "A again advances";

    // Page 6: the count adds exactly the award, then A adds the rest at once.
    store_s32(rdram, rg::kMenuState, 6);
    run(racemenu_pages);
    // Read after the page is built, so the differences below hold only what the count adds.
    const int32_t before = points();
    store_u8(rdram, rr::kAwardsPending, 1);
    // One step takes 50 from the 1000 further down. 125 is no multiple of that, so a count that
    // overshot the award would show in the points.
    store_s32(rdram, rr::kAwards, 125);
    store_s32(rdram, rr::kAwards + 4, 0);
    store_s32(rdram, rr::kAwards + 8, 0);
    store_s32(rdram, rr::kAwardIndex, 0);
    for (int i = 0; i < 100 && load_u8(rdram, rr::kAwardsPending) != 0; i++) page_step();
    EXPECT_EQ(points() - before, 125);
    EXPECT_EQ(s32(rr::kAwards), 0);
    EXPECT_EQ(page(), 6);

    store_u8(rdram, rr::kAwardsPending, 1);
    store_s32(rdram, rr::kAwards, 1000);
    store_s32(rdram, rr::kAwards + 4, 37);
    store_s32(rdram, rr::kAwardIndex, 0);
    // Moves the page past its opening pause, so the very next step counts.
    store_s32(rdram, rr::kPageTimer, 60);
    page_step();
    EXPECT_EQ(s32(rr::kAwards), 950);
    press(0, race_menu::kA);
    page_step();
    // The step before has added 50. This one adds the remaining 950 and the second award's 37,
    // which makes 1037 in all.
    EXPECT_EQ(points() - before, 125 + 1037);
    EXPECT_EQ(load_u8(rdram, rr::kAwardsPending), 0);
    EXPECT_EQ(page(), 6);
    // An award index beyond the three ends the count: nothing is added, no panel is made.
    for (uint32_t k : {3u, 0x80000000u, 0xFFFFFFFFu}) {
        store_u8(rdram, rr::kAwardsPending, 1);
        store_s32(rdram, rr::kAwards, 500);
        store_u32(rdram, rr::kAwardIndex, k);
        store_s32(rdram, rr::kPageTimer, 60);
        page_step();
        EXPECT_EQ(load_u8(rdram, rr::kAwardsPending), 0) << k;
        EXPECT_EQ(points() - before, 125 + 1037) << k;
        EXPECT_EQ(s32(rr::kAwards), 500) << k;
        EXPECT_EQ(page(), 6) << k;
    }
    store_s32(rdram, rr::kRankBefore, 99);  // the rank changed: page 7 shows
    press(0, race_menu::kA);
    page_step();
    EXPECT_EQ(page(), 7);
}

TEST_F(ResultsTest, ChoicePageExits) {
    struct Case {
        int32_t mode, replay, choice;
        uint8_t demo_flag, replay_flag, record;
        uint32_t next_state;
        int32_t screen;
        const char* what;
    };
    const uint32_t kFront = race_menu::kFrontEndEntry;
    // Choice 1 leaves the results, and the flags decide where to. Screen 5 is the value written
    // before each case, so it means that the screen word was left alone.
    const Case cases[] = {
        {game_mode::kSingleRace, 0, 0, 0, 0, 0, race_menu::kReplayState, 5, "choice 0 watches the replay"},
        {game_mode::kCareerRace, 0, 1, 0, 0, 0, race_menu::kCareerRaceDoneState, 5, "career race done"},
        {game_mode::kCareerRace, 0, 1, 1, 0, 0, kFront, 39, "a demo ends on its screen"},
        {game_mode::kSingleRace, 0, 1, 0, 0, 1, kFront, 15, "a broken record asks for a name"},
        {game_mode::kSingleRace, 0, 1, 0, 0, 0, kFront, 5, "no record, no name"},
        {game_mode::kTimeRun, 0, 1, 0, 1, 0, kFront, 35, "a saved ghost replay"},
    };
    for (const Case& c : cases) {
        store_s32(rdram, kCurrentGameMode, c.mode);
        store_s32(rdram, rs::kCurrent + rs::kReplay, c.replay);
        store_u8(rdram, kCareerState + career::kDemoFlag, c.demo_flag);
        store_u8(rdram, kCareerState + career::kReplayActive, c.replay_flag);
        store_s32(rdram, frontend_words::kCurrentScreenId, 5);
        store_s32(rdram, rg::kNextState, static_cast<int32_t>(kFront));
        store_s32(rdram, rg::kFadeActive, 0);
        store_s32(rdram, rg::kMenuState, 8);
        run(racemenu_pages);
        // Written after the page is built, so the input step sees the case's own value whatever
        // the build stores.
        store_u8(rdram, rr::kAnyRecord, c.record);
        // The page opens on choice 0, and one Down reaches choice 1.
        if (c.choice == 1) {
            press(0, race_menu::kDown);
            page_step();
        }
        EXPECT_EQ(s32(rr::kChoice), c.choice) << c.what;
        press(0, race_menu::kA);
        page_step();
        EXPECT_EQ(load_u32(rdram, rg::kNextState), c.next_state) << c.what;
        EXPECT_EQ(s32(frontend_words::kCurrentScreenId), c.screen) << c.what;
        if (c.screen == 15) {
            // The name screen replaces the current screen id, and the id it replaced, 5, is kept
            // in this word.
            EXPECT_EQ(s32(0x800990FCu), 5) << c.what;
        }
        EXPECT_EQ(s32(rg::kFadeActive), 1) << c.what;
        // Page 9 follows every accepted choice while the fade runs, and the demo flag is cleared
        // even in the case that set it.
        EXPECT_EQ(page(), 9) << c.what;
        EXPECT_EQ(load_u8(rdram, kCareerState + career::kDemoFlag), 0) << c.what;
    }

    // B closes the choice page of a replay only.
    for (int32_t replay : {0, 1}) {
        store_s32(rdram, rs::kCurrent + rs::kReplay, replay);
        store_s32(rdram, rg::kMenuState, 8);
        press(0, race_menu::kB);
        page_step();
        // In a replay B ends the results with page 0. After a real race it does nothing, so the
        // player has to pick one of the choices.
        EXPECT_EQ(page(), replay ? 0 : 8);
    }
}

}  // namespace race_menu_cases
