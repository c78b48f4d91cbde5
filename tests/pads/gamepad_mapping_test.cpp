// Mapping texts, built-in profiles and the conversion of a raw DirectInput state.
#include <gtest/gtest.h>

#include "input/pads/gamepad_mapping.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

TEST(GamepadMapping, ParseEdgeCases) {
    GamepadMapping m = parse_gamepad_mapping("A:40");
    // 40 is beyond the accepted button numbers, so the slot keeps -1, its unset value.
    EXPECT_EQ(m[SlotA].button, -1);
    m = parse_gamepad_mapping("LT:ax9p");
    EXPECT_EQ(m[SlotLT].axis, -1);
    // The axis number is refused but the mode letter is still stored, so a maintainer must test
    // axis, not mode, to know whether a slot has an axis.
    EXPECT_EQ(m[SlotLT].mode, 'p');
    m = parse_gamepad_mapping("Q:3,a:2");
    // The unknown slot Q is skipped without ending the parse, and slot names match in either case.
    EXPECT_EQ(m[SlotA].button, 2);
    for (unsigned s = 1; s < kPadSlotCount; s++) EXPECT_EQ(m[s].button, -1);
    m = parse_gamepad_mapping("A:,B5,start:x");  // empty value, no colon, no number
    EXPECT_EQ(m[SlotA].button, -1);
    EXPECT_EQ(m[SlotB].button, -1);
    // A value without digits reads as button 0, unlike an empty value, which leaves the slot
    // unset.
    EXPECT_EQ(m[SlotStart].button, 0);
    // Spaces are dropped even inside a name, so "r t" is RT, and empty pieces between commas are
    // passed over.
    m = parse_gamepad_mapping(" r t : 7 + ax5 , RT:ax2M , X:1+3 ,, ");
    EXPECT_EQ(m[SlotRT].button, 7);
    EXPECT_EQ(m[SlotRT].axis, 2);  // a later piece for the same slot overwrites
    EXPECT_EQ(m[SlotRT].mode, 'M');
    // Within one slot the last button wins too: 1 is read first, then replaced by 3.
    EXPECT_EQ(m[SlotX].button, 3);
    m = parse_gamepad_mapping("LT:Ax4");  // "ax" is lower case only: a button without number
    EXPECT_EQ(m[SlotLT].axis, -1);
    EXPECT_EQ(m[SlotLT].button, 0);
}

TEST(GamepadMapping, MalformedAxisPiecesAreRefusedWithAWarning) {
    // Each keeps the button and an earlier axis of its slot, and names the piece it refused.
    const char* const cases[][2] = {
        {"RT:8+ax3p+axa5", "axa5"}, {"RT:8+ax3p+ax-1p", "ax-1p"}, {"RT:8+ax3p+ax5q", "ax5q"}, {"RT:8+ax3p+ax55", "ax55"},
    };
    // Each text sets button 8 and axis 3 with mode p first, so a bad piece that changed any of
    // them before being refused would show up here.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        const GamepadMapping m = parse_gamepad_mapping(c[0]);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(m[SlotRT].button, 8) << c[0];
        EXPECT_EQ(m[SlotRT].axis, 3) << c[0];
        EXPECT_EQ(m[SlotRT].mode, 'p') << c[0];
        EXPECT_EQ(out, std::string("[input] mapeamento \"") + c[0] + "\": \"" + c[1] + "\" invalido: ignorado\n");
    }
}

TEST(GamepadMapping, NormalisedText) {
    // A missing mode is written out as m, its default.
    EXPECT_EQ(format_gamepad_mapping(parse_gamepad_mapping("lt : 6 + ax4")), "LT:6+ax4m");
    // Slots come out in slot order, not input order, and the refused A:99 leaves nothing behind.
    EXPECT_EQ(format_gamepad_mapping(parse_gamepad_mapping("RT:ax5p,B:2,A:99")), "B:2,RT:ax5p");
    // The built-in texts are already in normal form, so parsing and formatting must give them back
    // unchanged.
    for (int p = 0; p <= 3; p++)
        EXPECT_EQ(format_gamepad_mapping(parse_gamepad_mapping(profile_mapping_text(p))), profile_mapping_text(p));
    EXPECT_EQ(format_gamepad_mapping(GamepadMapping{}), "");
}

TEST(GamepadMapping, ProfilesAndKeys) {
    EXPECT_EQ(profile_for_vendor(0x054C), ProfilePlayStation);
    EXPECT_EQ(profile_for_vendor(0x057E), ProfileNintendo);
    EXPECT_EQ(profile_for_vendor(0x2DC8), Profile8BitDo);
    // A vendor without a profile of its own falls back to the generic one.
    EXPECT_EQ(profile_for_vendor(0x045E), ProfileGeneric);
    EXPECT_STREQ(profile_log_name(ProfileGeneric), "generico");
    // Lower-case hex padded to four digits, so 0x0CE6 becomes 0ce6. The configuration uses the
    // same keys, and a change of form would orphan saved mappings.
    EXPECT_EQ(gamepad_mapping_key(0x054C, 0x0CE6), "dev_054c_0ce6");
}

TEST(GamepadMapping, PlayStationTriggersFromButtonOrAxis) {
    const GamepadMapping ps = parse_gamepad_mapping(profile_mapping_text(ProfilePlayStation));
    RawJoyState s;
    s.rgdwPOV[0] = 0xFFFFFFFF;
    s.rgbButtons[1] = 0x80;
    s.rgbButtons[0] = 0x80;
    XInputGamepad pad = dinput_state_to_pad(s, ps);
    EXPECT_EQ(pad.wButtons, 0x1000 | 0x4000);  // raw 1 is A, raw 0 is X
    // Mode m spreads the whole axis over 0 to 255, so the middle gives 32768 / 65535 * 255 =
    // 127.5, rounded to 128.
    EXPECT_EQ(pad.bLeftTrigger, 128);          // Rx at 0, button 6 released
    s.rgbButtons[6] = 0x80;
    s.lRx = -32768;
    // The axis is now at its rest end and gives 0 by itself, so the 255 comes from the button
    // alone.
    EXPECT_EQ(dinput_state_to_pad(s, ps).bLeftTrigger, 255);
}

TEST(GamepadMapping, GenericPadHasNoTriggers) {
    const GamepadMapping generic = parse_gamepad_mapping(profile_mapping_text(ProfileGeneric));
    RawJoyState s;
    for (auto& b : s.rgbButtons) b = 0x80;
    // With all buttons held and both axes at their far end, a trigger can stay at 0 only if the
    // profile gives it no source.
    s.lRx = s.lRy = 32767;
    const XInputGamepad pad = dinput_state_to_pad(s, generic);
    EXPECT_EQ(pad.bLeftTrigger, 0);
    EXPECT_EQ(pad.bRightTrigger, 0);
    RawJoyState only;
    // A hat left at 0 would add up to wButtons and break the exact comparisons below.
    only.rgdwPOV[0] = 0xFFFFFFFF;
    only.rgbButtons[6] = 0x80;
    EXPECT_EQ(dinput_state_to_pad(only, generic).wButtons, 0x0020);  // BACK
    only.rgbButtons[6] = 0;
    only.rgbButtons[7] = 0x80;
    EXPECT_EQ(dinput_state_to_pad(only, generic).wButtons, 0x0010);  // START
}

TEST(GamepadMapping, AxisModes) {
    struct Case {
        const char* text;
        int32_t value;
        uint8_t trigger;
    };
    // m runs from 0 at the low end to 255 at the high end, and M is the reverse. p uses only the
    // positive half, where 16384 / 32767 * 255 is about 127.5 and rounds to 128; n uses only the
    // negative half.
    const Case cases[] = {
        {"LT:ax0m", -32768, 0}, {"LT:ax0m", 32767, 255}, {"LT:ax0m", 0, 128}, {"LT:ax0", 0, 128},
        {"LT:ax0M", -32768, 255}, {"LT:ax0M", 32767, 0}, {"LT:ax0p", -100, 0}, {"LT:ax0p", 32767, 255},
        {"LT:ax0p", 16384, 128}, {"LT:ax0n", -32768, 255}, {"LT:ax0n", 100, 0}, {"LT:ax0q", 0, 0},  // an unknown mode is refused: no axis
    };
    for (const Case& c : cases) {
        RawJoyState s;
        s.lX = c.value;
        EXPECT_EQ(dinput_state_to_pad(s, parse_gamepad_mapping(c.text)).bLeftTrigger, c.trigger) << c.text << " " << c.value;
    }
    // Raw axis order: X, Y, Z, Rz, Rx, Ry, slider 0, slider 1.
    RawJoyState s;
    s.rglSlider[1] = 32767;
    // An axis resting at 0 would give 128 here, so 255 proves that the index reached the slider
    // that was set.
    EXPECT_EQ(dinput_state_to_pad(s, parse_gamepad_mapping("RT:ax7")).bRightTrigger, 255);
    s.lRz = 32767;
    EXPECT_EQ(dinput_state_to_pad(s, parse_gamepad_mapping("RT:ax3")).bRightTrigger, 255);
}

TEST(GamepadMapping, SticksAndHat) {
    RawJoyState s;
    s.lX = 1000;
    s.lY = -32768;  // DirectInput's Y grows downwards
    s.lZ = -5;
    s.lRz = 200;
    s.rgdwPOV[0] = 0xFFFFFFFF;
    // An empty mapping is enough because sticks and hat are converted without any slot.
    XInputGamepad pad = dinput_state_to_pad(s, GamepadMapping{});
    EXPECT_EQ(pad.sThumbLX, 1000);
    // Negating -32768 gives 32768, one more than 16 bits can hold, so the result is limited to
    // 32767.
    EXPECT_EQ(pad.sThumbLY, 32767);
    EXPECT_EQ(pad.sThumbRX, -5);
    EXPECT_EQ(pad.sThumbRY, -200);
    EXPECT_EQ(pad.wButtons, 0);

    struct Case {
        uint32_t pov;
        uint16_t bits;
    };
    // Hat angles are hundredths of a degree, clockwise from up. 4500 gives both neighbours while
    // 4600 already gives right alone. A low word of 0xFFFF counts as centred, as does the full
    // 32-bit value.
    const Case cases[] = {
        {0, padbtn::DUp},           {4500, padbtn::DUp | padbtn::DRight}, {4600, padbtn::DRight},
        {9000, padbtn::DRight},     {13500, padbtn::DRight | padbtn::DDown}, {18000, padbtn::DDown},
        {22500, padbtn::DDown | padbtn::DLeft}, {27000, padbtn::DLeft}, {31500, padbtn::DLeft | padbtn::DUp},
        {0xFFFFFFFF, 0},            {0x0000FFFF, 0},
    };
    for (const Case& c : cases) {
        s.rgdwPOV[0] = c.pov;
        EXPECT_EQ(dinput_state_to_pad(s, GamepadMapping{}).wButtons, c.bits) << c.pov;
    }
}

}  // namespace
}  // namespace zrv::test
