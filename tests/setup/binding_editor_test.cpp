// The binding editor: capture from the pad, the arrows, clearing and the value button's text.
#include <gtest/gtest.h>

#include "setup/binding_editor.h"
#include "setup/setup_commands.h"
#include "setup/setup_input.h"
#include "tests/setup/recording_host.h"

namespace zrv::setup {
namespace {

namespace b = input::padbtn;
constexpr int kAccelerate = 0, kBrake = 1, kCamera = 5;

class BindingEditor : public SetupScreen {
protected:
    void SetUp() override {
        SetupScreen::SetUp();
        open();
        setup_key_down('P');
        test::fake_xinput().connected[0] = true;
    }
    uint32_t& binding(int action) { return st().bindings[0][static_cast<size_t>(action)]; }
    void hold(uint16_t buttons) {
        test::fake_xinput().pads[0].wButtons = buttons;
        setup_timer(kCaptureTimer);
    }
};

TEST_F(BindingEditor, ArrowsStepThroughSingleButtons) {
    struct Case {
        uint32_t before;
        uint32_t id;
        uint32_t after;
    };
    const Case cases[] = {
        {b::B | b::X, kIdCycleNextFirst, 0},  // a combination steps to no button either way
        {b::B | b::X, kIdCycleBackFirst, 0},
        {0, kIdCycleNextFirst, b::A},
        {0, kIdCycleBackFirst, b::Back},
        {b::Back, kIdCycleNextFirst, 0},
        {b::A, kIdCycleBackFirst, 0},
        {b::RT, kIdCycleNextFirst, b::L3},
        {b::DUp, kIdCycleNextFirst, 0},  // a bit the editor does not list
    };
    for (const Case& c : cases) {
        binding(kCamera) = c.before;
        st().bindings_changed = {0, 0};
        setup_command(c.id + kCamera);
        EXPECT_EQ(binding(kCamera), c.after) << std::hex << c.before << " " << std::dec << c.id;
        EXPECT_EQ(st().bindings_changed[0], 1);
    }
    // The button is taken from every other action that had it.
    binding(kAccelerate) = b::A;
    binding(kCamera) = 0;
    setup_command(kIdCycleNextFirst + kCamera);
    EXPECT_EQ(binding(kAccelerate), 0u);
}

TEST_F(BindingEditor, CaptureTakesTheButtonFromTheOtherActions) {
    setup_command(kIdCaptureFirst + kAccelerate);
    EXPECT_EQ(binding_value_text(kAccelerate), "APERTE O BOTÃO…");
    EXPECT_TRUE(host.running_timers.count(kCaptureTimer));
    hold(0);
    hold(b::B | b::X);  // the first in the editor's order wins
    EXPECT_EQ(st().capture_action, -1);
    EXPECT_TRUE(host.running_timers.empty());
    EXPECT_EQ(binding(kAccelerate), b::B);
    EXPECT_EQ(binding(kBrake), b::X);
    EXPECT_EQ(binding_value_text(kBrake), "X");
}

TEST_F(BindingEditor, ButtonHeldAtTheStartMustBePressedAgain) {
    hold(b::Y);
    setup_command(kIdCaptureFirst + kAccelerate);
    hold(b::Y);
    hold(b::Y | b::DUp);
    EXPECT_EQ(st().capture_action, kAccelerate);
    EXPECT_EQ(binding(kAccelerate), b::A);
    hold(b::DUp);  // no listed button: armed
    hold(b::Y);
    EXPECT_EQ(st().capture_action, -1);
    EXPECT_EQ(binding(kAccelerate), b::Y);
    EXPECT_EQ(binding(kCamera), 0u);
}

TEST_F(BindingEditor, CaptureEndsByKeyOrStrayClick) {
    // Backspace or Delete leaves the action without a button.
    for (unsigned key : {vk::Back, vk::Delete}) {
        binding(kCamera) = b::Y;
        setup_command(kIdCaptureFirst + kCamera);
        setup_key_down(key);
        EXPECT_EQ(binding(kCamera), 0u);
        EXPECT_EQ(binding_value_text(kCamera), "SEM BOTÃO");
        EXPECT_EQ(st().capture_action, -1);
    }
    // Escape and a click on nothing cancel; other keys do nothing meanwhile.
    binding(kCamera) = b::Y;
    setup_command(kIdCaptureFirst + kCamera);
    setup_key_down(vk::Return);
    EXPECT_EQ(st().page, kPageControls);
    setup_key_down(vk::Escape);
    EXPECT_EQ(st().capture_action, -1);
    st().hits = {{806, 198, 150, 30, static_cast<int32_t>(kIdCaptureFirst + kBrake)}};
    setup_command(kIdCaptureFirst + kCamera);
    setup_left_click(810, 200);  // another value button restarts on its action
    EXPECT_EQ(st().capture_action, kBrake);
    setup_left_click(5, 5);
    EXPECT_EQ(st().capture_action, -1);
    EXPECT_TRUE(host.running_timers.empty());
    EXPECT_EQ(binding(kCamera), b::Y);
    EXPECT_EQ(binding_value_text(kBrake), "B + X");
}

TEST_F(BindingEditor, CaptureWithoutPadKeepsWaiting) {
    test::fake_xinput().connected[0] = false;
    setup_command(kIdCaptureFirst + kAccelerate);
    EXPECT_EQ(binding_value_text(kAccelerate), "SEM CONTROLE: USE ‹ ›");
    setup_timer(kCaptureTimer);
    EXPECT_EQ(st().capture_action, kAccelerate);
    test::fake_xinput().connected[0] = true;
    hold(0);
    hold(b::LB);
    EXPECT_EQ(binding(kAccelerate), b::LB);
}

}  // namespace
}  // namespace zrv::setup
