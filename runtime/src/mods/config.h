#pragma once
// A mod's configuration: the options its manifest declares (with their defaults and the options that
// other options' values disable or hide), the current value of each, and the stored file under
// "mod_config" in the data folder that keeps those values between runs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/src/mods/mod_errors.h"

namespace recomp::config {

enum class ConfigOptionType : int32_t { None = 0, Enum = 1, Number = 2, String = 3, Bool = 4 };

// The type names a schema may use (exact case).
extern const std::unordered_map<std::string, ConfigOptionType> config_option_types;

struct EnumOption {
    uint32_t value = 0;  // position in the schema's list
    std::string key;
    std::string name;
};

struct ConfigOptionEnum {
    std::vector<EnumOption> options;
    uint32_t default_value = 0;
};

struct ConfigOptionNumber {
    double min = 0;
    double max = 0;
    double step = 0;
    int32_t precision = 0;  // decimals; 0 stores the value as an integer
    bool percent = false;
    double default_value = 0;
};

struct ConfigOptionString {
    std::string default_value;
};

struct ConfigOptionBool {
    bool default_value = false;
};

using ConfigOptionDetails =
    std::variant<std::monostate, ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool>;

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    ConfigOptionType type = ConfigOptionType::None;
    ConfigOptionDetails details;
};

// none, Enum (u32), Number (double), String, Bool. Equal values have the same kind and contents.
using ConfigValue = std::variant<std::monostate, uint32_t, double, std::string, bool>;

struct DependencyTable {
    std::unordered_map<size_t, std::unordered_set<size_t>> dependents;  // target -> options naming it
    std::unordered_map<size_t, std::vector<ConfigValue>> match_values;  // dependent -> target values
};

struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::unordered_map<std::string, size_t> options_by_id;
    DependencyTable disable_dependencies;
    DependencyTable hidden_dependencies;
};

class Config {
public:
    Config();

    void set_id(const std::string& id);
    void set_mod_version(const std::string& version);
    const std::string& get_id() const { return id_; }
    const std::string& get_storage_file_name() const { return storage_file_name_; }
    ConfigSchema& get_config_schema() { return schema_; }
    const ConfigSchema& get_config_schema() const { return schema_; }

    // Appends the option, maps its id to it (a repeated id maps to the newest) and stores its default.
    void add_option(const ConfigOption& option);
    // The stored value, else the default of the option with that id, else none.
    ConfigValue get_option_value(const std::string& option_id) const;
    // A stored value of the wrong kind (or an Enum text naming no choice) gives the option's default.
    static ConfigValue parse_option_value(const nlohmann::json& value, const ConfigOption& option);
    // Disables and hides the options that name this one exactly while it holds one of their values.
    void update_option_dependents(size_t option_index);
    bool is_option_disabled(size_t option_index) const { return disabled_options_.count(option_index) != 0; }
    bool is_option_hidden(size_t option_index) const { return hidden_options_.count(option_index) != 0; }

    // Reads the stored file (or its ".bak" when the file is missing or unparsable). Without either the
    // defaults stay and the result is true; a document the validator refuses changes nothing and
    // gives false.
    bool load(const std::function<bool(const nlohmann::json&)>& validator);
    nlohmann::json to_json() const;

    // data folder / "mod_config" / storage file name
    std::filesystem::path storage_path() const;

private:
    std::string name_;
    std::string id_;
    std::string storage_file_name_;
    std::string mod_version_;
    ConfigSchema schema_;
    std::unordered_map<std::string, ConfigValue> storage_;
    std::unordered_set<size_t> disabled_options_;
    std::unordered_set<size_t> hidden_options_;
};

// The schema parser, called per element of the manifest's "config_schema" "options": every element
// through parse_config_option first, then every element through parse_option_dependencies.
mods::ModOpenError parse_config_option(const nlohmann::json& option, Config& config, std::string& detail);
mods::ModOpenError parse_option_dependencies(const nlohmann::json& option, Config& config);

// Config::load accepting only a document of this mod ("mod_id") with a "storage" object.
bool parse_mod_config_storage(const std::string& mod_id, Config& config);
// Writes the document to the configuration's stored file through the ".temp"/".bak" sequence.
bool save_mod_config(const Config& config, const nlohmann::json& document);

// What one schema may declare: enough for any real mod's options, and few enough that parsing a
// hostile manifest stays quick and small.
constexpr size_t kMaxSchemaOptions = 1024;
constexpr size_t kMaxSchemaChoices = 4096;  // Enum choices of all the schema's options together

// ASCII letters compared without regard to case; other bytes as they are.
bool equals_ignoring_case(const std::string& a, const std::string& b);
// The text with its ASCII letters upper-cased: two texts are equal without regard to case exactly
// when their keys are equal, so sets and maps of keys find Enum choices in constant time.
std::string case_folded_key(const std::string& text);
// The first choice whose key equals the text without regard to case, or null.
const EnumOption* find_enum_choice(const ConfigOptionEnum& details, const std::string& text);

}  // namespace recomp::config
