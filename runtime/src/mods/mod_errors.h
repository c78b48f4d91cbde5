#pragma once
// Every failure of the mod system is one value of these enumerations (0 = success), reported with a
// detail text; the texts are what the user sees in the scan report and the load-failure message box.
#include <cstdint>
#include <string>

namespace recomp::mods {

// Opening a mod and reading its manifest and configuration schema.
enum class ModOpenError : int32_t {
    Good = 0,
    ModNotFound = 1,
    NotFileOrFolder = 2,
    ReadError = 3,
    InvalidZip = 4,
    MissingManifest = 5,
    ManifestParseFailed = 6,
    InvalidManifestSchema = 7,
    WrongManifestFieldType = 8,
    MissingSchemaField = 9,
    WrongSchemaFieldType = 10,
    InvalidOptionDefault = 11,
    InvalidVersion = 12,
    InvalidMinimumVersion = 13,
    InvalidDependency = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    DifferentGame = 17,
    InvalidDisableDependency = 18,
    InvalidHiddenDependency = 19,
    DuplicateEnumStrings = 20,
};

// Loading the enabled mods for a game.
enum class ModLoadError : int32_t {
    Good = 0,
    InvalidGame = 1,
    NewerVersionRequired = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    CodeLoadFailed = 5,
    RomPatchConflict = 6,
    InvalidRomPatch = 7,
};

// Loading and linking one mod's code; travels as the detail of ModLoadError::CodeLoadFailed.
enum class CodeModLoadError : int32_t {
    Good = 0,
    InternalError = 1,
    SymbolsWithoutBinary = 2,
    BinaryWithoutSymbols = 3,
    SymbolParseFailed = 4,
    DependencyNotInManifest = 5,
    OfflineLibraryLoadFailed = 6,
    LibraryLoadFailed = 7,
    NativeExportNotFound = 8,
    RecompileFailed = 9,
    ReferenceSymbolMissing = 10,
    ImportNotFound = 11,
    CallbackEventNotFound = 12,
    ReplacedFunctionMissing = 13,
    HooksUnavailable = 14,
    HookedFunctionMissing = 15,
    NotHookable = 16,
    ReplacementNotFound = 17,
    ReplacesPatchedFunction = 18,
    ConflictsWithMod = 19,
    DuplicateExports = 20,
    OfflineModHooked = 21,
    MissingApiVersion = 22,
    UnsupportedApiVersion = 23,
};

std::string mod_open_error_to_string(ModOpenError error);
std::string mod_load_error_to_string(ModLoadError error);
// Callers only pass values of the enumeration; anything else gives an empty text.
std::string code_mod_load_error_to_string(CodeModLoadError error);

}  // namespace recomp::mods
