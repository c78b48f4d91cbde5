#pragma once
// "mod.json": the manifest at the root of every mod, read into a ModDescriptor. The first problem
// met ends the parse and is returned with a detail text (the key, or the offending value text).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/src/mods/config.h"
#include "runtime/src/mods/mod_errors.h"
#include "runtime/src/mods/mod_file_handle.h"
#include "runtime/src/recomp.h"

namespace recomp::mods {

struct Dependency {
    std::string mod_id;  // "*" is the base game, "." the mod itself
    Version version;     // the lowest acceptable version
    bool optional = false;
};

struct NativeLibraryManifest {
    std::string name;
    std::vector<std::string> exports;
};

struct ModDescriptor {
    std::filesystem::path mod_root_path;
    std::vector<std::string> game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;  // "dependencies" then "optional_dependencies"
    std::unordered_map<std::string, size_t> dependencies_by_id;  // first entry of each id
    Version minimum_recomp_version;
    Version version;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
    std::vector<NativeLibraryManifest> native_libraries;  // by library name, ascending
    std::unique_ptr<ModFileHandle> file_handle;
};

// Fills the descriptor and the configuration's options from the manifest bytes. The descriptor may be
// partly filled when an error is returned.
ModOpenError parse_mod_manifest(ModDescriptor& descriptor, const std::vector<uint8_t>& bytes, std::string& detail,
                                config::Config& config);

// Field readers: a present key of the wrong type is 8 (detail: the key); an absent one is 15 when
// required, else the default (or, for lists, the destination unchanged).
ModOpenError get_manifest_string(const nlohmann::json& object, const std::string& key, bool required,
                                 std::string& detail, std::string& out, const std::string& default_value = {});
ModOpenError get_manifest_string_list(const nlohmann::json& object, const std::string& key, bool required,
                                      std::string& detail, std::vector<std::string>& out);
ModOpenError get_manifest_bool(const nlohmann::json& object, const std::string& key, bool required,
                               std::string& detail, bool& out, bool default_value);
// A required version text; a text that is no version gives bad_version with the text as detail.
ModOpenError get_manifest_version(const nlohmann::json& object, const std::string& key, std::string& detail,
                                  Version& out, ModOpenError bad_version);

// "id" or "id:major.minor.patch[suffix]"; without a version the dependency is on 0.0.0.
bool parse_dependency(const std::string& text, Dependency& out);

// major.minor.patch followed by the suffix as it stands.
std::string mod_version_to_string(const Version& version);

}  // namespace recomp::mods
