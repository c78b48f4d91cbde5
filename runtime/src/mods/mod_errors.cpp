/*
 * Turns the error values of the mod system into English texts. Each enumeration has a constant
 * table indexed by its numeric value, and one shared lookup checks the range before a public
 * function copies the text out. The functions differ for a value outside their table: the opening
 * and loading ones build a message containing the number, while the code-loading one returns an
 * empty string. There is no mutable state, so the calls need no order.
 */
#include "runtime/src/mods/mod_errors.h"

#include <array>
#include <string_view>

namespace recomp::mods {

namespace {

// The position is the value of ModOpenError, so texts must stay in enumerator order: entry 16
// belongs to DuplicateMod. A new value needs a text and a larger size together, as a size without
// a text leaves an empty entry that the lookup accepts.
constexpr std::array<std::string_view, 21> kOpenErrorTexts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum recomp version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

// Indexed by ModLoadError. Entry 2 is the one load_mod returns for a version that is too low, with
// the required version as the detail.
constexpr std::array<std::string_view, 8> kLoadErrorTexts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

constexpr std::array<std::string_view, 24> kCodeLoadErrorTexts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to recompile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base recomp",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline recompiled mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

// N is deduced from the table, so the range follows its size: with 8 texts, 7 gives the last one
// while 8 and -1 give null. The pointer refers to a static table and stays valid.
template <size_t N>
const std::string_view* text_of(const std::array<std::string_view, N>& texts, int32_t value) {
    if (value < 0 || static_cast<size_t>(value) >= N) return nullptr;
    return &texts[static_cast<size_t>(value)];
}

}  // namespace

std::string mod_open_error_to_string(ModOpenError error) {
    const auto value = static_cast<int32_t>(error);
    if (const auto* text = text_of(kOpenErrorTexts, value)) return std::string(*text);
    // With 21 texts, a value of 21 gives "Unknown mod opening error: 21".
    return "Unknown mod opening error: " + std::to_string(value);
}

std::string mod_load_error_to_string(ModLoadError error) {
    const auto value = static_cast<int32_t>(error);
    if (const auto* text = text_of(kLoadErrorTexts, value)) return std::string(*text);
    return "Unknown mod loading error " + std::to_string(value);
}

std::string code_mod_load_error_to_string(CodeModLoadError error) {
    if (const auto* text = text_of(kCodeLoadErrorTexts, static_cast<int32_t>(error))) return std::string(*text);
    return {};
}

}  // namespace recomp::mods
