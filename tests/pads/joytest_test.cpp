// The joystick test's lines, with fake DirectInput pads.
#include <gtest/gtest.h>

#include "input/pads/joytest.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

class Joytest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = use_fake_devices();
        // A run of one second therefore ends after about ten clock reads, without real waiting.
        fake_host().auto_advance_ns = 100000000;  // every clock read is 0.1 s later
    }
    void TearDown() override { stop_fake_devices(); }
    std::string run(int seconds) {
        ::testing::internal::CaptureStdout();
        joytest(seconds);
        return ::testing::internal::GetCapturedStdout();
    }
    FakeDInputBackend* backend = nullptr;
};

TEST_F(Joytest, WithoutPads) {
    // The whole output is compared, so an extra line or a changed order fails as well.
    EXPECT_EQ(run(1),
              "[joytest] procurando controles DirectInput (nao-XInput)... aperte botoes e mexa nos analogicos por 1 s\n"
              "[joytest] nenhum controle DirectInput encontrado (controles Xbox/XInput nao aparecem aqui)\n"
              "[joytest] fim\n");
}

TEST_F(Joytest, APadAtRestPrintsOnceAndSmallMovesNothing) {
    auto pad = make_fake_dinput_pad(0x054C, 0x05C4, 1);
    backend->pads = {pad};
    pad->state.rgbButtons[1] = 0x80;
    pad->state.rgbButtons[9] = 0x80;
    pad->state.lX = 4000;  // within the noise of the zero start state, but the centred hat differs
    const std::string out = run(1);
    // In the PlayStation profile raw 1 is A (0x1000) and raw 9 is START (0x0010), together 0x1010.
    // Both trigger axes sit at 0, the middle of their range, hence 128. The POV number is
    // 0xFFFFFFFF in decimal.
    EXPECT_NE(out.find("[joytest] #0 VID 054C PID 05C4  X=  4000 Y=     0 Z=     0 Rz=     0 Rx=     0 Ry=     0 "
                       "POV=4294967295 botoes: 1 9  => xinput=0x1010 lt=128 rt=128\n"),
              std::string::npos)
        << out;
    // The inner search finds the first line and the outer one starts a character later, so it can
    // only hit a second line.
    EXPECT_EQ(out.find("[joytest] #0", out.find("[joytest] #0") + 1), std::string::npos);  // once
    EXPECT_EQ(out.find("nenhum controle"), std::string::npos);
}

TEST_F(Joytest, OnlyTheFirstEightPadsAreShown) {
    // Ids run from 1 to 9 because the fake backend opens pads by id, and equal ids would open the
    // same pad.
    for (uint8_t i = 0; i < 9; i++) backend->pads.push_back(make_fake_dinput_pad(0x1234, i, i + 1));
    const std::string out = run(1);
    EXPECT_NE(out.find("[joytest] #7 "), std::string::npos);
    EXPECT_EQ(out.find("[joytest] #8 "), std::string::npos);
}

}  // namespace
}  // namespace zrv::test
