/*
 * Pins the wording of the mod error texts and checks that numbered error values have one. The
 * first test compares chosen values word for word, with some integers cast from outside the ranges
 * that the second test walks. The second goes by number, so a value added past a loop's upper
 * bound is checked only once that bound is raised too.
 */
#include <gtest/gtest.h>

#include "runtime/src/mods/mod_errors.h"

using namespace recomp::mods;

TEST(ModErrors, TextsOfKnownAndUnknownValues) {
    EXPECT_EQ(mod_open_error_to_string(ModOpenError::Good), "Good");
    EXPECT_EQ(mod_open_error_to_string(ModOpenError::ManifestParseFailed), "Failed to parse mod's mod.json");
    EXPECT_EQ(mod_open_error_to_string(ModOpenError::InvalidManifestSchema), "Mod's mod.json has an invalid schema");
    EXPECT_EQ(mod_open_error_to_string(ModOpenError::DuplicateEnumStrings),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    // The number is printed as a signed value, so -1 must not appear as 4294967295. The opening
    // text has a colon before the number and the loading text below has none.
    EXPECT_EQ(mod_open_error_to_string(static_cast<ModOpenError>(21)), "Unknown mod opening error: 21");
    EXPECT_EQ(mod_open_error_to_string(static_cast<ModOpenError>(-1)), "Unknown mod opening error: -1");

    EXPECT_EQ(mod_load_error_to_string(ModLoadError::InvalidRomPatch), "Invalid ROM patch");
    EXPECT_EQ(mod_load_error_to_string(static_cast<ModLoadError>(8)), "Unknown mod loading error 8");
    EXPECT_EQ(mod_load_error_to_string(static_cast<ModLoadError>(-3)), "Unknown mod loading error -3");

    EXPECT_EQ(code_mod_load_error_to_string(CodeModLoadError::Good), "Good");
    EXPECT_EQ(code_mod_load_error_to_string(CodeModLoadError::ReplacesPatchedFunction),
              "Attempted to replace a function that's been patched by the base recomp");
    EXPECT_EQ(code_mod_load_error_to_string(CodeModLoadError::UnsupportedApiVersion),
              "Mod DLL has an unsupported API version");
}

TEST(ModErrors, EveryTextIsPlainAscii) {
    auto check = [](const std::string& text) {
        // Where plain char is signed, a byte such as 0xC3 is negative and would pass the
        // comparison without the cast.
        for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << text;
        EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
    };
    for (int v = 0; v <= 20; v++) check(mod_open_error_to_string(static_cast<ModOpenError>(v)));
    for (int v = 0; v <= 7; v++) check(mod_load_error_to_string(static_cast<ModLoadError>(v)));
    for (int v = 0; v <= 23; v++) {
        check(code_mod_load_error_to_string(static_cast<CodeModLoadError>(v)));
        EXPECT_FALSE(code_mod_load_error_to_string(static_cast<CodeModLoadError>(v)).empty());
    }
}
