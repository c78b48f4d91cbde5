/*
 * Keeps a mod's option schema and the current value of each option, keyed by option id. add_option
 * fills both together, get_option_value reads them back, and update_option_dependents compares the
 * current value with the dependency tables to refresh the disabled and hidden sets. Those sets
 * change only when that update runs, so it has to follow a change of value. Enum values are held
 * as choice positions, while text is matched to choices without regard to ASCII case.
 */
#include "runtime/src/mods/config.h"

#include <nlohmann/json.hpp>

namespace recomp::config {

const std::unordered_map<std::string, ConfigOptionType> config_option_types = {
    {"Enum", ConfigOptionType::Enum},
    {"Number", ConfigOptionType::Number},
    {"String", ConfigOptionType::String},
    {"Bool", ConfigOptionType::Bool},
};

namespace {

// The option's type must agree with the alternative held in its details, or std::get throws.
ConfigValue default_value_of(const ConfigOption& option) {
    switch (option.type) {
        case ConfigOptionType::Enum: return std::get<ConfigOptionEnum>(option.details).default_value;
        case ConfigOptionType::Number: return std::get<ConfigOptionNumber>(option.details).default_value;
        case ConfigOptionType::String: return std::get<ConfigOptionString>(option.details).default_value;
        case ConfigOptionType::Bool: return std::get<ConfigOptionBool>(option.details).default_value;
        case ConfigOptionType::None: break;
    }
    return std::monostate{};
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Adds or removes the option from the set so that membership equals matched.
void set_membership(std::unordered_set<size_t>& set, size_t option_index, bool matched) {
    if (matched)
        set.insert(option_index);
    else
        set.erase(option_index);
}

}  // namespace

bool equals_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

std::string case_folded_key(const std::string& text) {
    std::string key = text;
    for (char& c : key) c = upper_ascii(c);
    return key;
}

const EnumOption* find_enum_choice(const ConfigOptionEnum& details, const std::string& text) {
    for (const EnumOption& choice : details.options)
        if (equals_ignoring_case(choice.key, text)) return &choice;
    return nullptr;
}

Config::Config() : name_("Mod Config") {}

void Config::set_id(const std::string& id) {
    id_ = id;
    // The id "my_mod" gives "my_mod.json".
    storage_file_name_ = id + ".json";
}

void Config::set_mod_version(const std::string& version) { mod_version_ = version; }

void Config::add_option(const ConfigOption& option) {
    schema_.options.push_back(option);
    // Taken after the push, so the index is that of the option just added. With a repeated id the
    // older option keeps its place in the list, and indices already handed out stay valid.
    schema_.options_by_id[option.id] = schema_.options.size() - 1;
    storage_[option.id] = default_value_of(option);
}

ConfigValue Config::get_option_value(const std::string& option_id) const {
    if (auto it = storage_.find(option_id); it != storage_.end()) return it->second;
    if (auto it = schema_.options_by_id.find(option_id); it != schema_.options_by_id.end())
        return default_value_of(schema_.options[it->second]);
    return std::monostate{};
}

ConfigValue Config::parse_option_value(const nlohmann::json& value, const ConfigOption& option) {
    switch (option.type) {
        case ConfigOptionType::Enum:
            // Enum values are read as key text and returned as positions: with choices "Low" and
            // "High", "high" gives 1.
            if (value.is_string())
                if (const EnumOption* choice = find_enum_choice(std::get<ConfigOptionEnum>(option.details),
                                                                value.get_ref<const std::string&>()))
                    return choice->value;
            break;
        case ConfigOptionType::Number:
            // Whole numbers are accepted too and widened to double, the one numeric kind a Number
            // option holds.
            if (value.is_number()) return value.get<double>();
            break;
        case ConfigOptionType::String:
            if (value.is_string()) return value.get<std::string>();
            break;
        case ConfigOptionType::Bool:
            if (value.is_boolean()) return value.get<bool>();
            break;
        case ConfigOptionType::None: break;
    }
    return default_value_of(option);
}

void Config::update_option_dependents(size_t option_index) {
    if (option_index >= schema_.options.size()) return;
    const ConfigValue current = get_option_value(schema_.options[option_index].id);
    auto update = [&](const DependencyTable& table, std::unordered_set<size_t>& set) {
        auto dependents = table.dependents.find(option_index);
        if (dependents == table.dependents.end()) return;
        for (size_t dependent : dependents->second) {
            bool matched = false;
            // Variants are equal only when they hold the same kind, so an Enum position 1 never
            // matches a Number 1.0. One matching value is enough.
            if (auto values = table.match_values.find(dependent); values != table.match_values.end())
                for (const ConfigValue& v : values->second) matched = matched || v == current;
            // Also runs when nothing matched, which lifts an earlier disabling or hiding once the
            // value moves away.
            set_membership(set, dependent, matched);
        }
    };
    update(schema_.disable_dependencies, disabled_options_);
    update(schema_.hidden_dependencies, hidden_options_);
}

}  // namespace recomp::config
