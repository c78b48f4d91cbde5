// The DirectInput pad list: scans, reads, failures, learned mappings, the wizard's raw view.
#include <gtest/gtest.h>

#include <cstring>

#include "input/pads/dinput_devices.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

class DInputDevices : public ::testing::Test {
protected:
    void SetUp() override { backend = use_fake_devices(); }
    void TearDown() override { stop_fake_devices(); }
    FakeDInputBackend* backend = nullptr;
};

TEST_F(DInputDevices, AnAcquireThatAlwaysReportsTheInputLostFailsTheReadAtOnce) {
    auto pad = make_fake_dinput_pad(0x1234, 0x0001, 1);
    backend->pads = {pad};
    ASSERT_TRUE(dinput_read_pad(0, nullptr));
    pad->poll_result = static_cast<int32_t>(0x80070015u);  // not ready
    pad->acquire_result = kDiErrInputLost;
    const int acquires_before = pad->acquires;
    EXPECT_FALSE(dinput_read_pad(0, nullptr));
    EXPECT_GE(pad->acquires - acquires_before, 1);
    EXPECT_LE(pad->acquires - acquires_before, 3);
    EXPECT_EQ(dinput_device(0).failures, 1);

    // Re-acquired: one more poll, and the read goes on.
    pad->acquire_result = kDiOk;
    const int polls_before = pad->polls;
    EXPECT_TRUE(dinput_read_pad(0, nullptr));
    EXPECT_EQ(pad->polls - polls_before, 2);
    EXPECT_EQ(dinput_device(0).failures, 0);
}

TEST_F(DInputDevices, ScansAreRateLimitedAndFollowAttachAndDetach) {
    EXPECT_FALSE(dinput_read_pad(0, nullptr));
    EXPECT_EQ(backend->enumerations, 1);
    auto a = make_fake_dinput_pad(0x057E, 0x2009, 1, L"Pro");
    auto b = make_fake_dinput_pad(0x1234, 0x0001, 2, L"Generic");
    backend->pads = {a, b};
    fake_host().advance_ms(1999);
    EXPECT_FALSE(dinput_read_pad(0, nullptr));  // empty list: next scan 2 s after the last
    EXPECT_EQ(backend->enumerations, 1);
    fake_host().advance_ms(1);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(dinput_read_pad(1, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[input] controle DirectInput: Pro (VID 057E PID 2009, perfil Nintendo)\n"
              "[input] controle DirectInput: Generic (VID 1234 PID 0001, perfil generico)\n");
    EXPECT_EQ(dinput_device_count(), 2u);

    fake_host().advance_ms(2000);  // that scan began with an empty list: due again after 2 s
    dinput_scan();
    EXPECT_EQ(backend->enumerations, 3);
    a->attached = false;
    fake_host().advance_ms(4999);  // this one began with devices known: 5 s
    dinput_scan();
    EXPECT_EQ(dinput_device_count(), 2u);
    fake_host().advance_ms(1);
    ::testing::internal::CaptureStdout();
    dinput_scan();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[input] controle DirectInput desconectado: Pro\n");
    EXPECT_EQ(a->releases, 1);
    ASSERT_EQ(dinput_device_count(), 1u);
    EXPECT_EQ(dinput_device(0).vendor_id, 0x1234);  // the later device moved up
}

TEST_F(DInputDevices, DevicesThatCannotBeOpenedAreDroppedAndRetried) {
    auto pad = make_fake_dinput_pad(0x1234, 0x0001, 1);
    pad->configures = false;
    backend->pads = {pad};
    dinput_scan();
    EXPECT_EQ(dinput_device_count(), 0u);
    EXPECT_EQ(pad->releases, 1);
    pad->configures = true;
    fake_host().advance_ms(2000);
    dinput_scan();
    EXPECT_EQ(dinput_device_count(), 1u);

    // No DirectInput at all: no device and no message.
    auto none = std::make_unique<FakeDInputBackend>();
    none->available = false;
    none->pads = {pad};
    reset_dinput(std::move(none));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(dinput_read_pad(0, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(DInputDevices, AFailingDeviceForcesRescansAfter121Failures) {
    auto pad = make_fake_dinput_pad(0x1234, 0x0001, 1);
    backend->pads = {pad};
    dinput_scan();
    pad->state_ok = false;
    const int scans = backend->enumerations;
    for (int i = 0; i < 120; i++) EXPECT_FALSE(dinput_read_pad(0, nullptr));
    EXPECT_EQ(backend->enumerations, scans);
    EXPECT_FALSE(dinput_read_pad(0, nullptr));  // 121st failure
    EXPECT_FALSE(dinput_read_pad(0, nullptr));  // rescans at once
    EXPECT_EQ(backend->enumerations, scans + 1);
    EXPECT_FALSE(dinput_read_pad(0, nullptr));
    EXPECT_EQ(backend->enumerations, scans + 2);  // and again while it keeps failing

    // The raw reads count failures too but never force a rescan.
    RawJoyState s;
    for (int i = 0; i < 5; i++) EXPECT_FALSE(dinput_read_state(0, &s));
    EXPECT_EQ(backend->enumerations, scans + 2);
}

TEST_F(DInputDevices, LearnedMappingsApplyPerModel) {
    auto ps_a = make_fake_dinput_pad(0x054C, 0x05C4, 1);
    auto ps_b = make_fake_dinput_pad(0x054C, 0x09CC, 2);
    backend->pads = {ps_a, ps_b};
    ps_a->state.rgbButtons[5] = 0x80;
    ps_b->state.rgbButtons[5] = 0x80;
    dinput_scan();
    XInputGamepad pad{};
    ASSERT_TRUE(dinput_read_pad(0, &pad));
    EXPECT_EQ(pad.wButtons, 0x0200);  // built-in PlayStation profile: raw 5 is RB

    learn_gamepad_mapping(0x054C, 0x05C4, " a : 5 , lt : 6 + ax4");
    EXPECT_EQ(gamepad_mapping_for(0x054C, 0x05C4), "A:5,LT:6+ax4m");
    ASSERT_TRUE(dinput_read_pad(0, &pad));
    EXPECT_EQ(pad.wButtons, 0x1000);  // applied at once
    ASSERT_TRUE(dinput_read_pad(1, &pad));
    EXPECT_EQ(pad.wButtons, 0x0200);  // the other model keeps the profile
    EXPECT_EQ(gamepad_mapping_for(0x054C, 0x09CC), profile_mapping_text(ProfilePlayStation));

    // Mappings from the configuration replace the learned ones and re-apply.
    set_learned_mappings({{"dev_054c_09cc", "B:5"}});
    ASSERT_TRUE(dinput_read_pad(1, &pad));
    EXPECT_EQ(pad.wButtons, 0x2000);
    ASSERT_TRUE(dinput_read_pad(0, &pad));
    EXPECT_EQ(pad.wButtons, 0x0200);

    // A device found later says so in its line.
    auto ps_c = make_fake_dinput_pad(0x054C, 0x09CC, 3, L"Other");
    backend->pads.push_back(ps_c);
    dinput_force_rescan();
    ::testing::internal::CaptureStdout();
    dinput_scan();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[input] controle DirectInput: Other (VID 054C PID 09CC, perfil PlayStation, mapa aprendido)\n");
}

TEST_F(DInputDevices, PollButtonsAndRawView) {
    PadButtons held = 0xDEAD;
    EXPECT_FALSE(dinput_poll_buttons(&held));
    EXPECT_EQ(held, 0xDEADu);
    RawPadState raw;
    std::memset(&raw, 0x5A, sizeof raw);
    EXPECT_FALSE(dinput_read_raw(&raw));
    EXPECT_EQ(raw.vendor_id, 0x5A5A);  // left as it was

    auto pad = make_fake_dinput_pad(0x054C, 0x05C4, 1, L"Contr\u00f4le");
    backend->pads = {pad};
    fake_host().advance_ms(2000);
    pad->state.rgbButtons[1] = 0x80;
    pad->state.rgbButtons[7] = 0x80;  // RT by button
    pad->state.lRx = -32768;          // LT axis at rest
    pad->state.lRy = -32768;
    pad->state.rgdwPOV[0] = 9000;
    pad->state.rglSlider[0] = -7;
    EXPECT_TRUE(dinput_poll_buttons(&held));
    EXPECT_EQ(held, 0x1000u | 0x0008u | 0x20000u);
    EXPECT_TRUE(dinput_poll_buttons(nullptr));

    ASSERT_TRUE(dinput_read_raw(&raw));
    EXPECT_EQ(raw.vendor_id, 0x054C);
    EXPECT_EQ(raw.product_id, 0x05C4);
    EXPECT_STREQ(raw.name, "Contr\xC3\xB4le");
    EXPECT_EQ(raw.buttons[1], 1);
    EXPECT_EQ(raw.buttons[7], 1);
    EXPECT_EQ(raw.buttons[0], 0);
    EXPECT_EQ(raw.axes[4], -32768);
    EXPECT_EQ(raw.axes[6], -7);
    EXPECT_EQ(raw.pov, 9000u);
}

}  // namespace
}  // namespace zrv::test
