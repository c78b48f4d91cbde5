/*
 * Turns the bytes of a mod manifest into a descriptor and a set of configuration options.
 * parse_mod_manifest parses the text within limits and then reads the fields in a fixed order
 * through the typed getters, which share one convention: the first problem is returned as an error
 * code, and detail usually names the field or the text at fault. The descriptor and the
 * configuration are filled along the way, so after an error they may hold part of the data and
 * should be used only when the result is Good.
 */
#include "runtime/src/mods/manifest.h"

#include <nlohmann/json.hpp>

#include "runtime/src/mods/bounded_json.h"
#include "runtime/src/save.h"

namespace recomp::mods {

namespace {

using json = nlohmann::json;

// The pointer leads into the object itself and is valid only while that object lives unchanged.
// Null means the key is absent; a key whose value is JSON null still gives a pointer.
const json* member(const json& object, const std::string& key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool is_id_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_id_char(char c) { return is_id_start(c) || (c >= '0' && c <= '9'); }

// The two single-character ids are accepted as they are, though neither character could be part of
// an ordinary id. Otherwise "mod_1" passes, while "1mod" and "my-mod" do not.
bool is_dependency_id(const std::string& id) {
    if (id == "*" || id == ".") return true;
    if (id.empty() || !is_id_start(id[0])) return false;
    for (char c : id)
        if (!is_id_char(c)) return false;
    return true;
}

// Appends to the descriptor, so required and optional dependencies end up in one list, told apart
// by the optional flag. A missing key adds nothing.
ModOpenError read_dependencies(const json& manifest, const std::string& key, bool optional,
                               ModDescriptor& descriptor, std::string& detail) {
    std::vector<std::string> entries;
    if (auto e = get_manifest_string_list(manifest, key, false, detail, entries); e != ModOpenError::Good) return e;
    for (const std::string& entry : entries) {
        Dependency dependency;
        // The comma expression sets detail first and then returns the error code; the same form is
        // used throughout.
        if (!parse_dependency(entry, dependency)) return detail = entry, ModOpenError::InvalidDependency;
        dependency.optional = optional;
        // This must come before the push: the list's size is then the new entry's index, and
        // mod_id has not been moved away yet.
        descriptor.dependencies_by_id.emplace(dependency.mod_id, descriptor.dependencies.size());
        descriptor.dependencies.push_back(std::move(dependency));
    }
    return ModOpenError::Good;
}

ModOpenError read_native_libraries(const json& manifest, ModDescriptor& descriptor, std::string& detail) {
    const json* libraries = member(manifest, "native_libraries");
    if (libraries == nullptr) return ModOpenError::Good;
    if (!libraries->is_object()) return detail = "native_libraries", ModOpenError::WrongManifestFieldType;
    // The object keeps its members sorted by name, which is the order the libraries are bound in.
    for (const auto& [name, exports] : libraries->items()) {
        NativeLibraryManifest library{name, {}};
        // The name comes from the object being walked, so it cannot be missing; what can fail is
        // its type. The error is reported under "native_libraries" and not under the library's
        // name.
        if (get_manifest_string_list(*libraries, name, true, detail, library.exports) != ModOpenError::Good)
            return detail = "native_libraries", ModOpenError::WrongManifestFieldType;
        descriptor.native_libraries.push_back(std::move(library));
    }
    return ModOpenError::Good;
}

// A manifest without a schema is fine, but a schema without "options" is an error.
ModOpenError read_config_schema(const json& manifest, config::Config& config, std::string& detail) {
    const json* schema = member(manifest, "config_schema");
    if (schema == nullptr) return ModOpenError::Good;
    if (!schema->is_object()) return detail = "config_schema", ModOpenError::WrongManifestFieldType;
    const json* options = member(*schema, "options");
    if (options == nullptr) return detail = "options", ModOpenError::MissingSchemaField;
    // More options than a schema may hold is refused like "options" of the wrong form.
    if (!options->is_array() || options->size() > config::kMaxSchemaOptions)
        return detail = "options", ModOpenError::WrongManifestFieldType;
    for (const json& option : *options)
        if (auto e = config::parse_config_option(option, config, detail); e != ModOpenError::Good) return e;
    // Dependencies are read in a second pass, when all options are already in the configuration,
    // so an option can depend on one listed after it.
    for (const json& option : *options) {
        const ModOpenError e = config::parse_option_dependencies(option, config);
        if (e == ModOpenError::InvalidDisableDependency) detail = "disabled_from";
        if (e == ModOpenError::InvalidHiddenDependency) detail = "hidden_from";
        if (e != ModOpenError::Good) return e;
    }
    return ModOpenError::Good;
}

}  // namespace

// The default applies only when the key is absent. A value of the wrong type, JSON null included,
// is an error even for an optional field and leaves the output unchanged.
ModOpenError get_manifest_string(const json& object, const std::string& key, bool required, std::string& detail,
                                 std::string& out, const std::string& default_value) {
    const json* v = member(object, key);
    if (v == nullptr) {
        if (required) return detail = key, ModOpenError::MissingManifestField;
        out = default_value;
        return ModOpenError::Good;
    }
    if (!v->is_string()) return detail = key, ModOpenError::WrongManifestFieldType;
    out = v->get<std::string>();
    return ModOpenError::Good;
}

// Unlike the other getters it has no default: an absent optional list leaves the output as the
// caller passed it. A present list replaces the old content.
ModOpenError get_manifest_string_list(const json& object, const std::string& key, bool required,
                                      std::string& detail, std::vector<std::string>& out) {
    const json* v = member(object, key);
    if (v == nullptr) {
        if (required) return detail = key, ModOpenError::MissingManifestField;
        return ModOpenError::Good;
    }
    out.clear();
    if (!v->is_array()) return detail = key, ModOpenError::WrongManifestFieldType;
    for (const json& element : *v) {
        if (!element.is_string()) {
            // Drops the strings read so far, so that a bad element never leaves half a list
            // behind.
            out.clear();
            return detail = key, ModOpenError::WrongManifestFieldType;
        }
        out.push_back(element.get<std::string>());
    }
    return ModOpenError::Good;
}

ModOpenError get_manifest_bool(const json& object, const std::string& key, bool required, std::string& detail,
                               bool& out, bool default_value) {
    const json* v = member(object, key);
    if (v == nullptr) {
        if (required) return detail = key, ModOpenError::MissingManifestField;
        out = default_value;
        return ModOpenError::Good;
    }
    if (!v->is_boolean()) return detail = key, ModOpenError::WrongManifestFieldType;
    out = v->get<bool>();
    return ModOpenError::Good;
}

// The field is always required. The caller chooses the error for text that is no version, and
// detail then holds that text, not the key; for a missing or mistyped field it holds the key.
ModOpenError get_manifest_version(const json& object, const std::string& key, std::string& detail, Version& out,
                                  ModOpenError bad_version) {
    std::string text;
    if (auto e = get_manifest_string(object, key, true, detail, text); e != ModOpenError::Good) return e;
    if (!version_from_string(text, out)) return detail = text, bad_version;
    return ModOpenError::Good;
}

// Splits at the first colon: "other_mod:1.2.0" gives the id other_mod and version 1.2.0. Without a
// colon the whole text is the id and the version is 0.0.0. The output is written only on success.
bool parse_dependency(const std::string& text, Dependency& out) {
    const size_t colon = text.find(':');
    Dependency parsed;
    parsed.mod_id = text.substr(0, colon);
    if (colon == std::string::npos) {
        parsed.version.major = parsed.version.minor = parsed.version.patch = 0;
    } else if (!version_from_string(text.substr(colon + 1), parsed.version)) {
        return false;
    }
    if (!is_dependency_id(parsed.mod_id)) return false;
    out = std::move(parsed);
    return true;
}

// The suffix is joined on without a separator, so it must bring its own: 1, 2, 3 and "-beta" give
// "1.2.3-beta".
std::string mod_version_to_string(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch) +
           version.suffix;
}

ModOpenError parse_mod_manifest(ModDescriptor& descriptor, const std::vector<uint8_t>& bytes, std::string& detail,
                                config::Config& config) {
    // Too long or too deeply nested counts as malformed, before any tree is built; the detail tells
    // which limit the file broke.
    json manifest;
    const JsonRefusal refusal = parse_bounded_json(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), manifest);
    if (refusal != JsonRefusal::None) {
        // Plain malformed text leaves detail unchanged, as no limit was broken.
        if (refusal != JsonRefusal::Malformed) detail = json_refusal_text(refusal);
        return ModOpenError::ManifestParseFailed;
    }
    // Valid JSON can also be an array or a single value, which has no fields to read.
    if (!manifest.is_object()) return ModOpenError::InvalidManifestSchema;

    std::string game_id;
    if (auto e = get_manifest_string(manifest, "game_id", true, detail, game_id); e != ModOpenError::Good) return e;
    // The manifest names one game, which is added to the descriptor's list of games.
    descriptor.game_ids.push_back(std::move(game_id));
    if (auto e = get_manifest_string(manifest, "id", true, detail, descriptor.mod_id); e != ModOpenError::Good)
        return e;
    // The id names the mod's stored configuration and save folder, so it must stay one file name.
    if (!is_plain_path_component(descriptor.mod_id)) return detail = "id", ModOpenError::InvalidManifestSchema;
    if (auto e = get_manifest_string(manifest, "display_name", true, detail, descriptor.display_name);
        e != ModOpenError::Good)
        return e;
    if (auto e = get_manifest_string(manifest, "description", false, detail, descriptor.description);
        e != ModOpenError::Good)
        return e;
    if (auto e = get_manifest_string(manifest, "short_description", false, detail, descriptor.short_description);
        e != ModOpenError::Good)
        return e;
    if (auto e = get_manifest_version(manifest, "version", detail, descriptor.version, ModOpenError::InvalidVersion);
        e != ModOpenError::Good)
        return e;
    if (auto e = get_manifest_string_list(manifest, "authors", true, detail, descriptor.authors);
        e != ModOpenError::Good)
        return e;
    if (auto e = get_manifest_version(manifest, "minimum_recomp_version", detail, descriptor.minimum_recomp_version,
                                      ModOpenError::InvalidMinimumVersion);
        e != ModOpenError::Good)
        return e;
    // A mod that does not say otherwise is enabled by default, while custom_gamemode below
    // defaults to false.
    if (auto e = get_manifest_bool(manifest, "enabled_by_default", false, detail, descriptor.enabled_by_default, true);
        e != ModOpenError::Good)
        return e;
    if (auto e = get_manifest_bool(manifest, "custom_gamemode", false, detail, descriptor.custom_gamemode, false);
        e != ModOpenError::Good)
        return e;
    // Required dependencies are read first, so they come before the optional ones in the
    // descriptor's list.
    if (auto e = read_dependencies(manifest, "dependencies", false, descriptor, detail); e != ModOpenError::Good)
        return e;
    if (auto e = read_dependencies(manifest, "optional_dependencies", true, descriptor, detail);
        e != ModOpenError::Good)
        return e;
    if (auto e = read_native_libraries(manifest, descriptor, detail); e != ModOpenError::Good) return e;
    // The schema comes last, so the configuration is not touched unless all other fields were read
    // without error.
    return read_config_schema(manifest, config, detail);
}

}  // namespace recomp::mods
