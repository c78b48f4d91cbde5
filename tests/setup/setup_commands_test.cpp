// The screen's commands, keys and the configuration keys written when the player chooses JOGAR.
#include <gtest/gtest.h>

#include "input/pads/binding_table.h"
#include "input/pads/control_bindings.h"
#include "n64os/src/host/paths.h"
#include "shell/config_load.h"
#include "tests/kit/temp_folder.h"
#include "setup/setup_choices_write.h"
#include "setup/setup_commands.h"
#include "setup/setup_input.h"
#include "tests/setup/recording_host.h"

namespace zrv::setup {
namespace {

using Writes = std::vector<std::string>;

// Drives the screen by key, mouse and pad as a player would, then compares the whole list of
// writes, so a missing, extra or reordered key fails.
TEST_F(SetupScreen, ScriptedRunWritesEveryKeyInOrder) {
    open();
    // As the image page's smoothing row registers its "SUAVE" segment.
    st().hits = {{513, 380, 120, 30, 130}, {637, 380, 120, 30, 131}};
    test::fake_xinput().connected[0] = true;

    setup_key_down('2');
    EXPECT_EQ(st().image_choice[kImageRowSmoothing], kSmoothingSharp);
    // The point lies in the second segment, which spans x 637 to 757 and y 380 to 410. The click
    // replaces the sharp smoothing that came with the mode, and a filter chosen this way is
    // written.
    setup_left_click(650, 390);
    setup_key_down('P');
    ASSERT_EQ(st().page, kPageControls);
    setup_command(kIdCaptureFirst + 0);
    // The first tick sees no button held and arms the capture; the second one takes B.
    setup_timer(kCaptureTimer);
    test::fake_xinput().pads[0].wButtons = input::padbtn::B;
    setup_timer(kCaptureTimer);
    // Return on the controls page goes back to the main page, and the next Return there plays and
    // closes the window.
    setup_key_down(vk::Return);
    EXPECT_EQ(st().page, kPageMain);
    setup_key_down(vk::Return);
    EXPECT_EQ(host.closes, 1);

    ASSERT_TRUE(finish_setup());
    // Accelerate took B from brake, whose own binding was B + X, so brake is written as "X". The
    // four actions left alone are written as "default".
    const Writes expected = {
        " mode = \"enhanced\"",
        "controls scheme = \"classic\"",
        "controls.classic accelerate = \"B\"",
        "controls.classic brake = \"X\"",
        "controls.classic soft_brake = \"default\"",
        "controls.classic shift_up = \"default\"",
        "controls.classic shift_down = \"default\"",
        "controls.classic camera = \"default\"",
        "enhanced internal_scale = \"auto\"",
        "enhanced sharp_textures = true",
        "display aspect = \"4:3\"",
        "display filter = \"bilinear\"",
        "display vsync = \"on\"",
        "display fullscreen = false",
    };
    EXPECT_EQ(host.writes, expected);
}

TEST_F(SetupScreen, LoadedChoicesComeBackAsTheSameValues) {
    struct Case {
        int32_t scale_in_file;
        const char* written;
    };
    // A scale of 0 in the settings stands for "auto" and is written as a quoted word, while the
    // other scales are written as bare numbers.
    for (const Case c : {Case{0, "\"auto\""}, Case{1, "1"}, Case{2, "2"}, Case{4, "4"}}) {
        shell::Settings s;
        s.mode = shell::kModeEnhanced;
        s.control_scheme = 1;
        s.internal_scale_file = c.scale_in_file;
        s.sharp_textures_file = 0;
        s.aspect_stretch = 1;
        s.filter = shell::kFilterNearest;
        s.filter_set = 1;
        s.vsync_off = 1;
        s.fullscreen = 1;
        open(s);
        // The host lives through the whole loop, so the writes of the case before must go.
        host.writes.clear();
        setup_command(kIdPlay);
        ASSERT_TRUE(finish_setup());
        // No binding was edited, so no line for the modern scheme's actions appears between the
        // scheme and the scale.
        const Writes expected = {
            " mode = \"enhanced\"",
            "controls scheme = \"modern\"",
            std::string("enhanced internal_scale = ") + c.written,
            "enhanced sharp_textures = false",
            "display aspect = \"stretch\"",
            "display filter = \"nearest\"",
            "display vsync = \"off\"",
            "display fullscreen = true",
        };
        EXPECT_EQ(host.writes, expected) << c.scale_in_file;
    }
}

TEST_F(SetupScreen, WrittenFileLoadsBackAsTheSameChoices) {
    // The settings are global to the process, so they are kept here and put back at the end for
    // the tests that follow.
    const shell::Settings saved = shell::global_settings;
    test::TempFolder tmp;
    const std::string folder = n64os::host::path_utf8(tmp.path());
    shell::config_load(folder);  // the commented template, as a first start leaves it

    open(shell::global_settings);
    // Must come after open, which resets the state with the folder "dados".
    st().data_folder = folder;
    setup_key_down('2');
    setup_key_down('4');
    // An offset is the row times ten plus the choice: 21 is choice 1 of row 2, and 33 is choice 3
    // of row 3.
    const uint32_t picks[] = {kIdImageRowFirst + 2, kIdImageRowFirst + 11, kIdImageRowFirst + 21,
                              kIdImageRowFirst + 33, kIdImageRowFirst + 41, kIdImageRowFirst + 51};
    for (uint32_t id : picks) setup_command(id);
    setup_key_down('P');
    setup_command(kIdCycleBackFirst + 5);  // modern camera: Y -> X, taken from shift_down's X+LB
    setup_command(kIdPlay);
    // A copy, because the later open resets the state that st() refers to.
    const SetupState chosen = st();
    set_setup_host(nullptr);  // the real configuration file
    ASSERT_TRUE(finish_setup());

    shell::config_load(folder);
    // The binding tables are separate from the settings, so the loaded texts must be applied to
    // them before open reads the bindings.
    input::apply_control_bindings(shell::global_settings);
    open(shell::global_settings);
    EXPECT_EQ(st().mode, 1);
    EXPECT_EQ(st().scheme, 1);
    EXPECT_EQ(st().image_choice, chosen.image_choice);
    EXPECT_EQ(st().filter_explicit, 1);
    EXPECT_EQ(st().bindings, chosen.bindings);
    // Shift_down had X + LB and lost X to the camera, so LB is left. Accelerate was not touched
    // and stays "default".
    EXPECT_EQ(shell::global_settings.modern_bindings[4], "LB");
    EXPECT_EQ(shell::global_settings.modern_bindings[0], "default");
    shell::global_settings = saved;
}

TEST_F(SetupScreen, QuittingWritesNothing) {
    const std::vector<std::function<void()>> quits = {
        [] { setup_command(kIdQuit); },
        [] { setup_key_down(vk::Escape); },
        [] { quit_setup(); },  // the close box
    };
    for (const auto& quit : quits) {
        open();
        // Changes the mode first, so there is a choice that a wrong write would carry into the
        // configuration.
        setup_key_down('2');
        quit();
        EXPECT_EQ(st().play, 0);
        EXPECT_FALSE(finish_setup());
    }
    // One host serves the three passes, so this is one close for each way of quitting.
    EXPECT_EQ(host.closes, 3);
    EXPECT_TRUE(host.writes.empty());
}

TEST_F(SetupScreen, SmoothingFollowsTheModeUntilChosen) {
    open();
    setup_key_down('2');
    EXPECT_EQ(st().image_choice[kImageRowSmoothing], kSmoothingSharp);
    setup_key_down(vk::Numpad1);
    EXPECT_EQ(st().image_choice[kImageRowSmoothing], kSmoothingBilinear);
    setup_command(kIdPlay);
    finish_setup();
    // The smoothing only followed the mode and was never chosen, so no filter key may be written.
    for (const std::string& w : host.writes) EXPECT_EQ(w.find("filter"), std::string::npos) << w;

    // A filter set in the file stays where it is whatever the mode.
    shell::Settings s;
    s.filter = shell::kFilterBicubic;
    // A filter marked as set counts as chosen, so the change to enhanced below does not replace
    // bicubic with sharp.
    s.filter_set = 1;
    open(s);
    setup_command(kIdEnhanced);
    EXPECT_EQ(st().image_choice[kImageRowSmoothing], kSmoothingBicubic);

    // "Padrão" on the image page makes the choice the mode's own again.
    st().page = kPageImage;
    setup_command(kIdImageRowFirst + 21);
    EXPECT_EQ(st().image_choice[kImageRowScreen], 1);
    restore_page_defaults();
    // Smoothing returns to sharp and not to bilinear because the mode is still enhanced; the other
    // rows go back to 0.
    EXPECT_EQ(st().image_choice, (std::array<int32_t, 6>{0, 0, 0, kSmoothingSharp, 0, 0}));
    EXPECT_EQ(st().filter_explicit, 0);
}

TEST_F(SetupScreen, OnlyEditedSchemesAreWritten) {
    // The modern table differs from the built-in one, but nobody touched it here.
    input::set_scheme_binding(1, 0, input::padbtn::A);
    open();
    st().page = kPageControls;
    st().edit_scheme = 0;
    // Restoring the defaults counts as an edit of the classic scheme, so its six keys are written
    // even though they all say "default".
    setup_command(kIdPageDefaults);
    setup_command(kIdPlay);
    finish_setup();
    const Writes expected_classic = {
        "controls.classic accelerate = \"default\"", "controls.classic brake = \"default\"",
        "controls.classic soft_brake = \"default\"", "controls.classic shift_up = \"default\"",
        "controls.classic shift_down = \"default\"", "controls.classic camera = \"default\"",
    };
    // Guards the iterators below: two writes for mode and scheme come first, then the six bindings
    // in positions 2 to 7.
    ASSERT_GE(host.writes.size(), 8u);
    EXPECT_EQ(Writes(host.writes.begin() + 2, host.writes.begin() + 8), expected_classic);
    for (const std::string& w : host.writes) EXPECT_EQ(w.find("controls.modern"), std::string::npos) << w;
}

TEST_F(SetupScreen, KeysMoveBetweenPages) {
    struct Step {
        unsigned key;
        int32_t page;
    };
    open();
    // Differs from the initial scheme, so the loop can show that the controls page opens on the
    // scheme in use.
    st().scheme = 1;
    const Step steps[] = {
        {'I', kPageImage}, {vk::Back, kPageMain},     {'P', kPageControls}, {vk::Escape, kPageMain},
        {'P', kPageControls}, {'M', kPageWizard},     {vk::Escape, kPageControls}, {vk::Return, kPageMain},
    };
    for (const Step& s : steps) {
        setup_key_down(s.key);
        EXPECT_EQ(st().page, s.page) << s.key;
        if (s.page == kPageControls) {
            EXPECT_EQ(st().edit_scheme, 1);
        }
    }
    // The path went through the wizard, so leaving it by Escape must have stopped its timer.
    EXPECT_TRUE(host.running_timers.empty());

    setup_key_down('P');
    // On this page 1 and 2 pick the scheme being edited, while on the main page they pick the
    // mode.
    setup_key_down('1');
    EXPECT_EQ(st().edit_scheme, 0);
    // Virtual key codes of the numeric pad are consecutive, so this is its 2 key.
    setup_key_down(vk::Numpad1 + 1);
    EXPECT_EQ(st().edit_scheme, 1);
    setup_key_down(vk::Return);
    setup_key_down('L');
    setup_command(kIdLogsFolder);
    EXPECT_EQ(host.logs_opened, 2);
    // Back on the main page, 4 picks scheme 1 and 3 picks scheme 0.
    setup_key_down('4');
    EXPECT_EQ(st().scheme, 1);
    setup_key_down('3');
    EXPECT_EQ(st().scheme, 0);
}

TEST_F(SetupScreen, ShortcutChipShowsEachOutcome) {
    open();
    setup_command(kIdShortcut);
    EXPECT_EQ(st().shortcut_state, 1);
    // State 2 reports the failure, and the next success must replace it with 1 again.
    host.shortcut_works = false;
    setup_command(kIdShortcut);
    EXPECT_EQ(st().shortcut_state, 2);
    host.shortcut_works = true;
    setup_command(kIdShortcut);
    EXPECT_EQ(st().shortcut_state, 1);
    EXPECT_EQ(host.shortcuts, 3);
}

TEST_F(SetupScreen, MouseFindsTheTopmostControl) {
    open();
    // The second rectangle lies inside the first. The search prefers the later entry, so (60, 60)
    // finds 3 and not 2.
    st().hits = {{0, 0, 100, 100, 2}, {50, 50, 20, 20, 3}};
    EXPECT_EQ(setup_hit_test(60, 60), 3);
    EXPECT_EQ(setup_hit_test(70, 60), 2);  // right edge is outside
    EXPECT_EQ(setup_hit_test(100, 10), -1);
    // Counted from here, since earlier steps may have repainted too. The first move changes the
    // hover from nothing to 2, and the second stays on 2.
    const int before = host.repaints;
    setup_mouse_move(10, 10);
    setup_mouse_move(20, 20);
    EXPECT_EQ(st().hover_id, 2);
    EXPECT_EQ(host.repaints, before + 1);  // only a change repaints
    setup_mouse_leave();
    EXPECT_EQ(st().hover_id, -1);
    setup_left_click(60, 60);
    EXPECT_EQ(st().scheme, 1);
}

TEST_F(SetupScreen, RequestedPageOpensStraightAway) {
    open();
    st().scheme = 1;
    open_requested_page("controls");
    EXPECT_EQ(st().page, kPageControls);
    EXPECT_EQ(st().edit_scheme, 1);
    // An unknown page name leaves the current page as it is.
    open_requested_page("outra");
    EXPECT_EQ(st().page, kPageControls);
    open_requested_page("wizard");
    EXPECT_EQ(st().page, kPageWizard);
    // Opened by name, the wizard shows a sample: a fixed step and device name, with no timer
    // running and so no polling of a pad.
    EXPECT_EQ(st().wizard_step, 3);
    EXPECT_STREQ(st().device_name, "Controle de exemplo (VID 2DC8 PID 6012)");
    EXPECT_TRUE(host.running_timers.empty());
}

}  // namespace
}  // namespace zrv::setup
