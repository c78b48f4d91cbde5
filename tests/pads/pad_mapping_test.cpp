// A pad record to console buttons and stick.
#include <gtest/gtest.h>

#include <cmath>

#include "input/pads/pad_mapping.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

class PadMapping : public ::testing::Test {
protected:
    // The expected buttons rest on the default bindings, which use_fake_devices applies; the
    // scheme itself is passed to each call.
    void SetUp() override { use_fake_devices(); }
    void TearDown() override { stop_fake_devices(); }
};

TEST_F(PadMapping, ButtonsThroughEachScheme) {
    struct Case {
        uint16_t w;
        uint8_t lt, rt;
        unsigned scheme;
        uint16_t expected;
    };
    // A trigger counts as held from 129 upwards. The limit matters because a DirectInput trigger
    // axis that reads 0 converts to exactly 128, which must not press anything.
    const Case cases[] = {
        {padbtn::X, 0, 0, kSchemeClassic, n64btn::B},
        {0, 129, 0, kSchemeClassic, n64btn::Z},
        {0, 128, 0, kSchemeClassic, 0},  // 128 is not held
        {0, 0, 255, kSchemeClassic, n64btn::Z},
        {padbtn::A, 0, 0, kSchemeClassic, n64btn::A},
        {padbtn::LB | padbtn::RB, 0, 0, kSchemeClassic, n64btn::L | n64btn::R},
        {0, 0, 255, kSchemeModern, n64btn::A},
        {0, 255, 0, kSchemeModern, n64btn::B},
        {padbtn::A, 0, 0, kSchemeModern, n64btn::R},
        {padbtn::LB, 0, 0, kSchemeModern, n64btn::Z},
        {padbtn::Y, 0, 0, kSchemeModern, n64btn::CUp},
        // Fixed buttons whatever the scheme; BACK, L3, R3 only through bindings.
        {padbtn::Start | padbtn::DUp | padbtn::DLeft, 0, 0, kSchemeModern, n64btn::Start | n64btn::DUp | n64btn::DLeft},
        {padbtn::DDown | padbtn::DRight, 0, 0, kSchemeClassic, n64btn::DDown | n64btn::DRight},
        {padbtn::Back | padbtn::L3 | padbtn::R3, 0, 0, kSchemeClassic, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.w << " lt " << int(c.lt) << " rt " << int(c.rt) << " scheme " << c.scheme);
        XInputGamepad pad{};
        pad.wButtons = c.w;
        pad.bLeftTrigger = c.lt;
        pad.bRightTrigger = c.rt;
        const PadState s = map_pad_to_n64(pad, c.scheme);
        EXPECT_EQ(s.buttons, c.expected);
        // valid is 1 even when no button results, since it tells that a pad was read, not that
        // something is held.
        EXPECT_EQ(s.valid, 1);
    }
}

TEST_F(PadMapping, RightStickGivesCButtons) {
    struct Case {
        int16_t rx, ry;
        uint16_t expected;
    };
    // The stick must go past 13107, about 0.4 of full travel, in either direction. The axes are
    // tested separately, so a full diagonal presses two C buttons.
    const Case cases[] = {
        {0, 13107, 0}, {0, 13108, n64btn::CUp}, {0, -13107, 0}, {0, -13108, n64btn::CDown},
        {-13108, 0, n64btn::CLeft}, {13108, 0, n64btn::CRight}, {32767, 32767, n64btn::CUp | n64btn::CRight},
    };
    for (const Case& c : cases) {
        XInputGamepad pad{};
        pad.sThumbRX = c.rx;
        pad.sThumbRY = c.ry;
        EXPECT_EQ(map_pad_to_n64(pad, kSchemeClassic).buttons, c.expected) << c.rx << "," << c.ry;
    }
}

TEST_F(PadMapping, LeftStickHasARadialDeadZone) {
    XInputGamepad pad{};
    // Just inside the dead zone of 0.2, where the result must be exactly 0 and not merely small.
    pad.sThumbLX = 6553;  // r = 0.19999
    PadState s = map_pad_to_n64(pad, kSchemeClassic);
    EXPECT_EQ(s.stick_x, 0.0f);
    EXPECT_EQ(s.stick_y, 0.0f);

    pad.sThumbLX = 32767;
    pad.sThumbLY = 32767;  // r = 1.414: clamped to length 1, direction kept
    s = map_pad_to_n64(pad, kSchemeClassic);
    // Length 1 at 45 degrees is 0.7071 on each axis; limiting the axes one by one would give 1 and
    // 1 instead.
    EXPECT_NEAR(s.stick_x, 0.7071f, 1e-4f);
    EXPECT_NEAR(s.stick_y, 0.7071f, 1e-4f);

    // X goes back to 0 so that the length comes from Y alone.
    pad.sThumbLX = 0;
    pad.sThumbLY = -19660;  // r = 0.6: (0.6 - 0.2) / 0.8 = 0.5 downwards
    s = map_pad_to_n64(pad, kSchemeClassic);
    EXPECT_EQ(s.stick_x, 0.0f);
    // Travel is rescaled from the edge of the dead zone, so the output grows from 0 there instead
    // of jumping to 0.2. The sign is kept: negative is down on both sides.
    EXPECT_NEAR(s.stick_y, -0.5f, 1e-4f);
}

}  // namespace
}  // namespace zrv::test
