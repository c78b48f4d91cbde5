// Binding texts, the binding table and the configuration's bindings put into effect.
#include <gtest/gtest.h>

#include <string>

#include "input/pads/binding_table.h"
#include "input/pads/binding_text.h"
#include "input/pads/control_bindings.h"
#include "input/pads/dinput_devices.h"
#include "input/pads/scheme_judge.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

TEST(BindingText, Parse) {
    struct Case {
        const char* text;
        bool ok;
        PadButtons mask;
    };
    // Plus and comma both separate names, and case and surrounding blanks do not matter. One empty
    // or unknown piece rejects the whole text, so "A++B" does not bind A and B. "none" and a
    // single "-" are valid and mean no button, while empty text and "default" are not bindings at
    // this level.
    const Case cases[] = {
        {"b + x", true, 0x6000},   {"B,X", true, 0x6000},      {"\tLt+rT ", true, 0x30000},
        {"none", true, 0},         {"NONE", true, 0},          {"-", true, 0},
        {"back+L3+R3", true, 0xE0}, {"A+RB", true, 0x1200},
        {"A++B", false, 0},        {"A+", false, 0},           {"+A", false, 0},
        {"A,,B", false, 0},        {"A+START", false, 0},      {"default", false, 0},
        {"Default", false, 0},     {"", false, 0},             {"  ", false, 0},
        {"--", false, 0},          {"AB", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A value that no case expects, so a rejected text that still wrote to the mask would
        // show.
        PadButtons mask = 0xDEAD;
        EXPECT_EQ(parse_binding(c.text, &mask), c.ok);
        EXPECT_EQ(mask, c.ok ? c.mask : 0xDEAD);  // untouched when rejected
    }
}

TEST(BindingText, FormatAndNames) {
    EXPECT_EQ(format_binding(0x30000), "LT+RT");
    EXPECT_EQ(format_binding(0x6000), "B+X");
    // RB's bit, 0x0200, is below A's 0x1000, yet A comes first, while B (0x2000) comes before X
    // (0x4000): names follow an order of their own, not bit value.
    EXPECT_EQ(format_binding(0x1200), "A+RB");
    EXPECT_EQ(format_binding(0), "none");
    EXPECT_EQ(format_binding(0x0400), "none");  // no named bit
    EXPECT_EQ(format_binding(0x1010), "A");     // START has no name
    // Tries each single bit from 0x1 to 0x20000 and skips those without a name; every named button
    // must survive formatting and parsing unchanged.
    for (PadButtons mask = 1; mask < 0x40000; mask <<= 1) {
        if (std::string(button_name(mask)) == "?") continue;
        PadButtons back = 0;
        ASSERT_TRUE(parse_binding(format_binding(mask), &back));
        EXPECT_EQ(back, mask);
    }
    EXPECT_STREQ(button_name(0x0100), "LB");
    // Two bits at once, LB and RB, have no single name; joining names is left to format_binding.
    EXPECT_STREQ(button_name(0x0300), "?");
    EXPECT_STREQ(button_name(0x0010), "?");
    EXPECT_STREQ(button_name(0), "?");
}

TEST(BindingTable, DefaultsAndBounds) {
    use_fake_devices();
    EXPECT_EQ(scheme_binding(kSchemeClassic, Brake), 0x6000u);
    EXPECT_EQ(scheme_binding(kSchemeClassic, ShiftDown), 0x30000u);
    EXPECT_EQ(scheme_binding(kSchemeModern, Accelerate), 0x20000u);
    EXPECT_EQ(scheme_binding(kSchemeModern, SoftBrake), 0u);
    // The two lookups treat an unknown scheme differently: the binding in effect is 0, while
    // default_binding falls back to the modern defaults. An action past the last one, 5, gives 0
    // in both.
    EXPECT_EQ(scheme_binding(2, Accelerate), 0u);
    EXPECT_EQ(scheme_binding(kSchemeClassic, 6), 0u);
    EXPECT_EQ(default_binding(2, ShiftUp), 0x1200u);  // any scheme but 0 is modern
    EXPECT_EQ(default_binding(kSchemeClassic, 6), 0u);
    stop_fake_devices();
}

TEST(ControlBindings, ApplyReplacesEveryEntryAndWarnsOnInvalidText) {
    use_fake_devices();
    shell::Settings s;
    s.control_scheme = 1;
    // Entries stand in action order, with shift_up, shift_down and camera last. Empty text and
    // lower-case "default" take the default silently, but "Default" does not match that word
    // exactly, fails to parse and is reported.
    s.classic_bindings = {"", "b + x", "default", "Default", "A++B", "none"};
    s.modern_bindings = {"LT", "", "", "", "", "A+START"};
    ::testing::internal::CaptureStdout();
    apply_control_bindings(s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The whole output is compared, so it also proves that the valid, empty and "default" entries
    // print nothing and that classic entries are reported before modern ones.
    EXPECT_EQ(out,
              "[input] [controls.classic] shift_up = \"Default\" invalido: usando o padrao\n"
              "[input] [controls.classic] shift_down = \"A++B\" invalido: usando o padrao\n"
              "[input] [controls.modern] camera = \"A+START\" invalido: usando o padrao\n");
    EXPECT_TRUE(modern_scheme_configured());
    EXPECT_EQ(scheme_binding(0, Brake), 0x6000u);
    EXPECT_EQ(scheme_binding(0, ShiftDown), 0x30000u);  // "A++B" does not bind A
    EXPECT_EQ(scheme_binding(0, Camera), 0u);           // "none": no pad button fires it
    EXPECT_EQ(scheme_binding(1, Accelerate), 0x10000u);
    EXPECT_EQ(scheme_binding(1, Camera), 0x8000u);

    // A later call fully replaces the earlier one, learned mappings included.
    shell::Settings plain;
    // The key carries the device's vendor and product numbers in hexadecimal, the same pair that
    // gamepad_mapping_for is asked about below.
    plain.gamepad_mappings["dev_054c_05c4"] = "A:7";
    apply_control_bindings(plain);
    EXPECT_FALSE(modern_scheme_configured());
    EXPECT_EQ(scheme_binding(0, Camera), 0x8000u);
    EXPECT_EQ(scheme_binding(1, Accelerate), 0x20000u);
    EXPECT_EQ(gamepad_mapping_for(0x054C, 0x05C4), "A:7");
    // Settings without mappings drop the learned "A:7", and the lookup for this device goes back
    // to its built-in profile.
    apply_control_bindings(shell::Settings{});
    EXPECT_EQ(gamepad_mapping_for(0x054C, 0x05C4), profile_mapping_text(ProfilePlayStation));
    stop_fake_devices();
}

}  // namespace
}  // namespace zrv::test
