// A mod configuration's stored file: data folder / "mod_config" / <mod id>.json, read at open and
// written by the save thread. Problems of the file are never errors: the defaults stay.
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "runtime/src/file_backup.h"
#include "runtime/src/mods/bounded_json.h"
#include "runtime/src/mods/config.h"
#include "runtime/src/mods/manifest.h"
#include "runtime/src/recomp.h"

namespace recomp::config {

namespace {

using json = nlohmann::json;

// A file over the size or nesting limit is read as unparsable, like a damaged one.
std::optional<json> parse_stream(std::ifstream& in) {
    // A file that does not exist ends here as nullopt, the same result as damaged text, so load
    // treats the two alike.
    if (!in.is_open()) return std::nullopt;
    json document;
    if (mods::parse_bounded_json(mods::read_bounded_text(in), document) != mods::JsonRefusal::None) return std::nullopt;
    return document;
}

// Truncated toward zero and clamped to the signed 32-bit range (NaN gives 0).
int32_t stored_integer(double value) {
    // NaN compares false against both limits below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    // Both limits are exact as doubles, so only values strictly between them reach the cast, where
    // anything outside the range would be undefined. 3e9 gives 2147483647, and -2.7 is cut to -2.
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

}  // namespace

std::filesystem::path Config::storage_path() const {
    return get_config_path() / "mod_config" / std::filesystem::path(storage_file_name_);
}

// Returns false only when the validator refuses a document that parsed, and then leaves storage_
// and the option dependents untouched. With no readable document the validator is not called, no
// stored value is applied and the result is still true.
bool Config::load(const std::function<bool(const json&)>& validator) {
    const std::filesystem::path path = storage_path();
    std::optional<json> document;
    {
        std::ifstream in(path, std::ios::in | std::ios::binary);
        document = parse_stream(in);
    }
    if (!document) {
        // The backup is read only when the main file could not be opened or parsed. A main file
        // that parses but is refused by the validator does not lead here.
        std::ifstream backup = open_input_backup_file(path, std::ios::in | std::ios::binary);
        document = parse_stream(backup);
    }
    if (document) {
        if (!validator(*document)) return false;
        // A JSON null stands in for each option the file lacks, so present and absent options take
        // the same path through parse_option_value.
        static const json kAbsent;
        const json* stored = nullptr;
        // A "storage" member that is not an object counts as absent, and then every option gets
        // the null value.
        if (auto it = document->find("storage"); it != document->end() && it->is_object()) stored = &*it;
        // The schema drives the loop, not the file: stored keys that the schema does not name are
        // ignored, and to_json does not write them back.
        for (const ConfigOption& option : schema_.options) {
            const json* value = &kAbsent;
            if (stored != nullptr)
                if (auto it = stored->find(option.id); it != stored->end()) value = &*it;
            storage_[option.id] = parse_option_value(*value, option);
        }
    }
    // Runs after all options have their values, and also when no file could be read.
    for (size_t i = 0; i < schema_.options.size(); i++) update_option_dependents(i);
    return true;
}

// An option whose current value is not of the kind its type calls for is left out, so the next
// load sees it as absent.
json Config::to_json() const {
    json storage = json::object();
    for (const ConfigOption& option : schema_.options) {
        const ConfigValue value = get_option_value(option.id);
        switch (option.type) {
            case ConfigOptionType::Enum:
                // The choice's key is stored, not its number. A number that matches no choice
                // writes nothing.
                if (const auto* v = std::get_if<uint32_t>(&value))
                    for (const EnumOption& choice : std::get<ConfigOptionEnum>(option.details).options)
                        if (choice.value == *v) {
                            storage[option.id] = choice.key;
                            break;
                        }
                break;
            case ConfigOptionType::Number:
                if (const auto* v = std::get_if<double>(&value)) {
                    // With precision 0 the value is written as a JSON integer, so 4.0 appears as 4
                    // and not as 4.0.
                    if (std::get<ConfigOptionNumber>(option.details).precision != 0)
                        storage[option.id] = *v;
                    else
                        storage[option.id] = stored_integer(*v);
                }
                break;
            case ConfigOptionType::String:
                if (const auto* v = std::get_if<std::string>(&value)) storage[option.id] = *v;
                break;
            case ConfigOptionType::Bool:
                if (const auto* v = std::get_if<bool>(&value)) storage[option.id] = *v;
                break;
            case ConfigOptionType::None: break;
        }
    }
    json document = json::object();
    document["mod_id"] = id_;
    document["mod_version"] = mod_version_;
    document["recomp_version"] = mods::mod_version_to_string(get_project_version());
    document["storage"] = std::move(storage);
    return document;
}

// Accepts a document only if it was stored for this mod id and has a "storage" object.
bool parse_mod_config_storage(const std::string& mod_id, Config& config) {
    return config.load([&](const json& document) {
        if (!document.is_object()) return false;
        auto id = document.find("mod_id");
        auto storage = document.find("storage");
        // The is_string test must come before get_ref, which throws when the value has another
        // type.
        return id != document.end() && id->is_string() && id->get_ref<const std::string&>() == mod_id &&
               storage != document.end() && storage->is_object();
    });
}

bool save_mod_config(const Config& config, const json& document) {
    const std::filesystem::path path = config.storage_path();
    std::ofstream out = open_output_file_with_backup(path, std::ios::out);
    if (!out.is_open()) return false;
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw from dump.
    out << document.dump(4, ' ', false, json::error_handler_t::replace);
    // Closing first pushes buffered output to the file, so a late write error also shows in the
    // check below.
    out.close();
    // A failed write must not take the place of the complete file kept so far.
    if (out.fail()) return false;
    return finalize_output_file_with_backup(path);
}

}  // namespace recomp::config
