// The pad-mapping wizard over a scripted DirectInput pad.
#include <gtest/gtest.h>

#include "input/pads/dinput_devices.h"
#include "input/pads/gamepad_mapping.h"
#include "setup/pad_wizard.h"
#include "setup/setup_commands.h"
#include "setup/setup_input.h"
#include "tests/setup/recording_host.h"

namespace zrv::setup {
namespace {

constexpr uint16_t kVendor = 0x2DC8, kProduct = 0x6012;
// The trigger rests far from zero, so the wizard has to measure a pull against the resting value
// and not against the centre.
constexpr int32_t kTriggerRest = -20000;

// Puts a scripted pad in the fake backend before the screen opens, then enters the wizard through
// the controls page. No clock runs: time passes only when a test calls poll.
class PadWizard : public SetupScreen {
protected:
    void SetUp() override {
        SetupScreen::SetUp();
        pad = test::make_fake_dinput_pad(kVendor, kProduct, 1, L"Controle 8BitDo");
        pad->state.lZ = kTriggerRest;
        backend->pads.push_back(pad);
        open();
        setup_key_down('P');
        setup_command(kIdMapPad);
    }
    void poll() { setup_timer(kWizardTimer); }
    void press(unsigned button) {
        // DirectInput reports a pressed button by the high bit of its byte.
        pad->state.rgbButtons[button] = 0x80;
        poll();
    }
    void release(unsigned button) {
        pad->state.rgbButtons[button] = 0;
        poll();
    }
    // Gives the wizard up to three ticks to see the controls at rest, which it needs before it
    // takes the next answer. The assertion leaves only this helper, not the test that called it.
    void settle() {
        for (int i = 0; i < 3 && st().wizard_waiting_release; i++) poll();
        ASSERT_FALSE(st().wizard_waiting_release);
    }
    std::shared_ptr<test::FakeDInputPad> pad;
};

TEST_F(PadWizard, LearnsButtonsAndATriggerAxis) {
    ASSERT_EQ(st().page, kPageWizard);
    EXPECT_TRUE(host.running_timers.count(kWizardTimer));
    EXPECT_EQ(st().wizard_device_present, 1);
    EXPECT_STREQ(st().device_name, "Controle 8BitDo");
    settle();
    for (unsigned button = 0; button < 6; button++) {
        // Steps 0 to 5 ask for buttons, so both sticks can be far off centre here without moving
        // the wizard on.
        if (button == 2) {
            // A stick pushed outside the trigger steps answers nothing.
            pad->state.lX = 30000;
            pad->state.lRz = -30000;
            poll();
            EXPECT_EQ(st().wizard_step, 2);
            pad->state.lX = pad->state.lRz = 0;
            poll();
        }
        press(button);
        EXPECT_EQ(st().wizard_step, static_cast<int32_t>(button + 1));
        // Still held: the next step waits.
        poll();
        poll();
        EXPECT_EQ(st().wizard_step, static_cast<int32_t>(button + 1));
        EXPECT_TRUE(st().wizard_waiting_release);
        release(button);
        settle();
    }
    // Step 6 asks for LT. The axis goes from -20000 to 20000, and a pull that starts from a low
    // rest is learned as "ax2m".
    pad->state.lZ = 20000;  // LT pulled
    poll();
    EXPECT_EQ(st().learned[6], "ax2m");
    pad->state.lZ = kTriggerRest;
    settle();
    // Odd steps are skipped with Return and even ones with Space, so both keys are tried. The last
    // skip ends the wizard and saves.
    for (int step = 7; step < kWizardStepCount; step++) setup_key_down(step % 2 ? vk::Return : vk::Space);

    const std::string text = wizard_mapping_text(st().learned);
    // Skipped steps leave no entry, so the text stops at LT.
    EXPECT_EQ(text, "A:0,B:1,X:2,Y:3,LB:4,RB:5,LT:ax2m");
    const std::string stored = input::gamepad_mapping_for(kVendor, kProduct);
    // The stored text has been through the parser and formatter, so the expected value takes the
    // same route.
    EXPECT_EQ(stored, input::format_gamepad_mapping(input::parse_gamepad_mapping(text)));
    EXPECT_EQ(host.writes, (std::vector<std::string>{"gamepad dev_2dc8_6012 = \"" + stored + "\""}));
    EXPECT_EQ(st().mapping_saved, 1);
    EXPECT_EQ(st().page, kPageControls);
    EXPECT_TRUE(host.running_timers.empty());
}

TEST_F(PadWizard, AHatCentredInItsLowSixteenBitsArmsTheNextStep) {
    struct Case {
        uint32_t pov;
        bool centred;
    };
    // Some drivers leave the high half clear: 0x0000FFFF is centred too. Up (0) and right (9000) are not.
    const Case cases[] = {{0xFFFFFFFFu, true}, {0x0000FFFFu, true}, {0u, false}, {9000u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pov);
        setup_command(kIdMapPad);
        pad->state.rgdwPOV[0] = c.pov;
        // Polls by hand instead of calling settle, whose assertion would fail for the hats that
        // are meant to keep the wizard waiting.
        for (int i = 0; i < 3; i++) poll();
        EXPECT_EQ(st().wizard_waiting_release, c.centred ? 0 : 1);
        if (c.centred) {
            // A press that is accepted shows the step was really armed, beyond what the flag says.
            press(0);
            EXPECT_EQ(st().wizard_step, 1);
            EXPECT_EQ(st().learned[0], "0");
            release(0);
        }
        setup_key_down(vk::Escape);
        pad->state.rgdwPOV[0] = 0xFFFFFFFFu;
    }
    // The pad code reads such a hat as no D-pad direction.
    input::RawJoyState state;
    state.rgdwPOV[0] = 0x0000FFFFu;
    EXPECT_EQ(input::dinput_state_to_pad(state, input::parse_gamepad_mapping("")).wButtons, 0);
}

TEST_F(PadWizard, AxisLetterFollowsHowTheTriggerRests) {
    struct Case {
        int32_t rest, pulled;
        const char* entry;
    };
    // The letter records rest and direction: m for a low rest, M for a high one, and p or n for a
    // pull up or down from the centre.
    const Case cases[] = {{-20000, 20000, "ax2m"}, {20000, -20000, "ax2M"}, {0, 17000, "ax2p"}, {0, -17000, "ax2n"}};
    for (const Case& c : cases) {
        setup_command(kIdMapPad);
        pad->state.lZ = c.rest;
        settle();
        // Six skips pass the button steps and reach LT. The settle after them arms that step
        // before the trigger moves.
        for (int step = 0; step < 6; step++) setup_command(kIdWizardSkip);
        settle();
        pad->state.lZ = c.pulled;
        poll();
        EXPECT_EQ(st().learned[6], c.entry) << c.rest << " " << c.pulled;
        setup_key_down(vk::Escape);
    }
}

TEST_F(PadWizard, EverythingSkippedEndsAsACancel) {
    const std::string before = input::gamepad_mapping_for(kVendor, kProduct);
    // With nothing learned there is no mapping to save, so the last skip leaves the stored one as
    // it was.
    for (int step = 0; step < kWizardStepCount; step++) setup_command(kIdWizardSkip);
    EXPECT_EQ(st().page, kPageControls);
    EXPECT_EQ(st().mapping_saved, 0);
    EXPECT_TRUE(host.running_timers.empty());
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(input::gamepad_mapping_for(kVendor, kProduct), before);
    // A further "Pular" outside the wizard does nothing.
    setup_command(kIdWizardSkip);
    EXPECT_EQ(st().wizard_step, kWizardStepCount);
}

TEST_F(PadWizard, CancelStoresNothingAndPadMayComeLater) {
    pad->attached = false;
    // The rescan makes the device code notice the change of attachment at the next poll.
    input::dinput_force_rescan();
    poll();
    EXPECT_EQ(st().wizard_device_present, 0);
    pad->attached = true;
    input::dinput_force_rescan();
    settle();
    EXPECT_EQ(st().wizard_device_present, 1);
    press(3);
    EXPECT_EQ(st().learned[0], "3");
    // On the wizard page this command cancels, so the answer "3" just learned is dropped and
    // nothing is written.
    setup_command(kIdOkOrCancel);
    EXPECT_EQ(st().page, kPageControls);
    EXPECT_TRUE(host.running_timers.empty());
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(st().mapping_saved, 0);
}

}  // namespace
}  // namespace zrv::setup
