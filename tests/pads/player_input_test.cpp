// Player state: keyboard maps and stick, device priority, XInput users per player, the schemes.
#include <gtest/gtest.h>

#include "input/pads/player_input.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

constexpr uint32_t kDemoMode = 0x8007DF94;
constexpr uint32_t kRacePaused = 0x8007D794;
constexpr uint32_t kRaceFrameCounter = 0x8007E530;
constexpr int kVkLeft = 0x25, kVkRight = 0x27;

class PlayerInput : public ::testing::Test {
protected:
    void SetUp() override { dinput = use_fake_devices(); }
    void TearDown() override { stop_fake_devices(); }

    // A race driven by players: pads recorded, not paused, the frame counter just moved.
    void race_live(uint32_t frame) {
        if (fake_host().memory.empty()) fake_host().start_game();
        fake_host().store_word(kDemoMode, 1);
        fake_host().store_word(kRacePaused, 0);
        fake_host().store_word(kRaceFrameCounter, frame);
    }
    XInputGamepad& pad(int user) {
        fake_xinput().connected[static_cast<size_t>(user)] = true;
        return fake_xinput().pads[static_cast<size_t>(user)];
    }

    FakeDInputBackend* dinput = nullptr;
};

TEST_F(PlayerInput, ModernSchemeInARaceUntilTheRaceStepsStopForThreeTenthsOfASecond) {
    dinput = use_fake_devices(kSchemeModern);
    pad(0).bRightTrigger = 255;
    race_live(100);
    EXPECT_EQ(read_player1().buttons, n64btn::A);  // RT accelerates

    fake_host().advance_ms(200);
    EXPECT_EQ(read_player1().buttons, n64btn::A);  // counter still, but within 0.3 s

    fake_host().advance_ms(100);  // 0.3 s since the counter last changed
    EXPECT_EQ(read_player1().buttons, n64btn::Z);  // classic: triggers shift down
    pad(0).bRightTrigger = 0;
    pad(0).wButtons = padbtn::A;
    EXPECT_EQ(read_player1().buttons, n64btn::A);  // classic: pad A is A

    race_live(101);  // the next race step brings the modern row back at once
    EXPECT_EQ(read_player1().buttons, n64btn::R);  // modern: A shifts up
}

TEST_F(PlayerInput, ModernSchemeOnlyWhileTheRaceIsDrivenByPlayers) {
    struct Case {
        const char* what;
        bool game_started;
        uint32_t demo_mode, paused;
        uint16_t expected;  // for pad RT
    };
    const Case cases[] = {
        {"game not started", false, 1, 0, n64btn::Z},
        {"race live", true, 1, 0, n64btn::A},
        {"pause menu", true, 1, 1, n64btn::Z},
        {"demo playback or menu", true, 0, 0, n64btn::Z},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dinput = use_fake_devices(kSchemeModern);
        pad(0).bRightTrigger = 200;
        if (c.game_started) {
            race_live(7);
            fake_host().store_word(kDemoMode, c.demo_mode);
            fake_host().store_word(kRacePaused, c.paused);
        }
        EXPECT_EQ(read_player1().buttons, c.expected);
    }
    // The classic scheme configured: a live race changes nothing.
    dinput = use_fake_devices(kSchemeClassic);
    pad(0).bRightTrigger = 200;
    race_live(7);
    EXPECT_EQ(read_player1().buttons, n64btn::Z);
}

TEST_F(PlayerInput, HeldArrowReachesFullDeflectionInFourTenthsOfASecond) {
    fake_host().press(kVkRight);
    float x = 0;
    for (int ms = 50; ms <= 400; ms += 50) {
        fake_host().advance_ms(50);
        x = read_player1().stick_x;
        if (ms == 350) {
            EXPECT_LT(x, 1.0f);
        }
    }
    EXPECT_EQ(x, 1.0f);

    // Released: back to centre in 0.125 s.
    fake_host().release(kVkRight);
    fake_host().advance_ms(100);
    EXPECT_NEAR(read_player1().stick_x, 0.2f, 1e-5f);
    fake_host().advance_ms(25);
    EXPECT_EQ(read_player1().stick_x, 0.0f);
}

TEST_F(PlayerInput, KeyboardStickSlewCases) {
    // Both arrows: the target is the centre, approached at the fast rate.
    fake_host().press(kVkRight);
    for (int i = 0; i < 4; i++) {
        fake_host().advance_ms(50);
        read_player1();
    }
    fake_host().press(kVkLeft);
    fake_host().advance_ms(50);
    EXPECT_NEAR(read_player1().stick_x, 0.5f - 0.4f, 1e-5f);

    // Reversing: brake at 8/s until across zero, then build up at 2.5/s.
    fake_host().release(kVkRight);
    fake_host().advance_ms(50);
    EXPECT_NEAR(read_player1().stick_x, 0.1f - 0.4f, 1e-5f);
    fake_host().advance_ms(50);
    EXPECT_NEAR(read_player1().stick_x, -0.3f - 0.125f, 1e-5f);

    // A first read long after the last one moves at most 0.1 s worth.
    use_fake_devices();
    fake_host().advance_ms(5000);
    fake_host().press(kVkRight);
    EXPECT_NEAR(read_player1().stick_x, 0.25f, 1e-6f);
}

TEST_F(PlayerInput, KeyboardAndPadCombineForPlayerOne) {
    fake_host().press('X');  // keyboard A
    pad(0).wButtons = padbtn::B;
    fake_host().press(kVkRight);
    fake_host().advance_ms(100);
    PadState s = read_player1();
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.buttons, n64btn::A | n64btn::B);
    EXPECT_NEAR(s.stick_x, 0.25f, 1e-6f);  // pad stick centred: the keyboard's

    pad(0).sThumbLX = -32767;
    s = read_player1();
    EXPECT_FLOAT_EQ(s.stick_x, -1.0f);  // pad stick off centre wins
}

TEST_F(PlayerInput, NoPadGivesTheKeyboardAlone) {
    fake_host().press(0x0D);  // Enter
    fake_host().press('L');
    PadState s = read_player1();
    EXPECT_EQ(s.valid, 0);
    EXPECT_EQ(s.buttons, n64btn::Start | n64btn::CRight);
    for (int port = 1; port <= 3; port++) {
        s = read_player(port);
        EXPECT_EQ(s.valid, 0);
        EXPECT_EQ(s.buttons, 0);
    }
    // Player 2's numeric keypad (no C buttons); players 3 and 4 have no keys.
    fake_host().press(0x60);  // Numpad 0
    fake_host().press(0x66);  // Numpad 6
    fake_host().advance_ms(100);
    s = read_player(1);
    EXPECT_EQ(s.buttons, n64btn::A | n64btn::DRight);
    EXPECT_NEAR(s.stick_x, 0.25f, 1e-6f);
    EXPECT_EQ(read_player(2).buttons, 0);

    // Player 2's stick clock starts at its first read, not at program start.
    use_fake_devices();
    fake_host().advance_ms(5000);
    fake_host().press(0x66);
    EXPECT_EQ(read_player(1).stick_x, 0.0f);
    fake_host().advance_ms(40);
    EXPECT_NEAR(read_player(1).stick_x, 0.1f, 1e-6f);
}

TEST_F(PlayerInput, OnePadAtUserOneDrivesOnlyPlayerOne) {
    pad(1).wButtons = padbtn::A;
    EXPECT_EQ(read_player1().buttons, n64btn::A);
    EXPECT_EQ(player1_xinput_user(), 1);
    const PadState p2 = read_player(1);
    EXPECT_EQ(p2.valid, 0);
    EXPECT_EQ(p2.buttons, 0);
}

TEST_F(PlayerInput, PlayersTwoToFourTakeTheOtherUsersInOrder) {
    struct Case {
        int player1_user;
        int users[3];  // ports 1, 2, 3
    };
    const Case cases[] = {{0, {1, 2, 3}}, {1, {0, 2, 3}}, {2, {0, 1, 3}}, {3, {0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player1_user);
        use_fake_devices();
        for (int u = 0; u < 4; u++) pad(u).wButtons = u >= c.player1_user ? padbtn::A : 0;
        pad(c.player1_user);
        for (int u = 0; u < c.player1_user; u++) fake_xinput().connected[static_cast<size_t>(u)] = false;
        read_player1();
        ASSERT_EQ(player1_xinput_user(), c.player1_user);
        for (int u = 0; u < 4; u++) fake_xinput().connected[static_cast<size_t>(u)] = true;
        for (int port = 1; port <= 3; port++) EXPECT_EQ(xinput_user_for_port(port), c.users[port - 1]);
    }
    use_fake_devices();
    EXPECT_EQ(xinput_user_for_port(1), 1);  // nobody settled yet: the plain mapping
    EXPECT_EQ(xinput_user_for_port(4), -1);
}

TEST_F(PlayerInput, PlayerOneRescansWhenItsPadStopsAnswering) {
    pad(2).wButtons = padbtn::A;
    read_player1();
    ASSERT_EQ(player1_xinput_user(), 2);
    fake_xinput().connected[2] = false;
    pad(3).wButtons = padbtn::B;
    EXPECT_EQ(read_player1().buttons, n64btn::B);
    EXPECT_EQ(player1_xinput_user(), 3);
    fake_xinput().connected[3] = false;
    EXPECT_EQ(read_player1().valid, 0);
    EXPECT_EQ(player1_xinput_user(), -1);
}

TEST_F(PlayerInput, DirectInputPadsServeWhenNoXInputPadAnswers) {
    auto ps = make_fake_dinput_pad(0x054C, 0x05C4, 1);
    auto generic = make_fake_dinput_pad(0x1234, 0x0001, 2);
    dinput->pads = {ps, generic};
    ps->state.rgbButtons[1] = 0x80;       // PlayStation cross: A
    generic->state.rgbButtons[1] = 0x80;  // generic button 1: B
    EXPECT_EQ(read_player1().buttons, n64btn::A);
    EXPECT_EQ(read_player(1).buttons, n64btn::B);

    // An XInput pad takes player 1; DirectInput device 0 then serves nobody.
    pad(0).wButtons = padbtn::Y;
    EXPECT_EQ(read_player1().buttons, n64btn::CUp);
    EXPECT_EQ(read_player(1).buttons, n64btn::B);  // XInput user 1 absent: DirectInput device 1
}

TEST_F(PlayerInput, OneXInputAndOneDirectInputPadForTwoPlayers) {
    pad(0).wButtons = padbtn::A;
    auto generic = make_fake_dinput_pad(0x1234, 0x0001, 1);
    dinput->pads = {generic};
    generic->state.rgbButtons[0] = 0x80;
    EXPECT_EQ(read_player1().buttons, n64btn::A);
    fake_host().press(0x68);  // Numpad 8
    const PadState p2 = read_player(1);  // XInput user 1 absent, DirectInput device 1 absent
    EXPECT_EQ(p2.valid, 0);
    EXPECT_EQ(p2.buttons, n64btn::DUp);
}

TEST_F(PlayerInput, WithoutXInputEveryReadGoesToDirectInput) {
    dinput = use_fake_devices(kSchemeClassic, /*xinput=*/false);
    auto generic = make_fake_dinput_pad(0x1234, 0x0001, 1);
    dinput->pads = {generic};
    generic->state.rgbButtons[7] = 0x80;  // generic START
    EXPECT_EQ(read_player1().buttons, n64btn::Start);
    EXPECT_EQ(fake_xinput().reads, 0);
}

}  // namespace
}  // namespace zrv::test
