// The "config_schema" options of a mod's manifest: each option's type and details, then the options
// that other options' values disable or hide.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "runtime/src/mods/config.h"

namespace recomp::config {

namespace {

using json = nlohmann::json;
using mods::ModOpenError;

// Null means the key is absent or the value is not an object. A key that is present with a JSON
// null still gives a pointer, so the callers' type checks refuse it. The pointer leads into the
// document and is valid only while that document lives unchanged.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Signed 32-bit number of decimals; a fraction is dropped and out-of-range values are clamped.
int32_t precision_of(const json& value) {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Unsigned values come first because is_number_integer is true for them as well, and a value
    // above the signed 64-bit range would turn negative if read as int64_t. 3000000000 becomes
    // 2147483647.
    if (value.is_number_unsigned()) return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), kMax));
    if (value.is_number_integer()) return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), kMin, kMax));
    const double d = std::trunc(value.get<double>());
    // Written as a negation so that NaN lands here too. Both range checks must precede the cast,
    // which is undefined for a double outside the int32_t range. 2.9 gives 2 and -2.9 gives -2.
    if (!(d >= static_cast<double>(kMin))) return static_cast<int32_t>(kMin);
    if (d > static_cast<double>(kMax)) return static_cast<int32_t>(kMax);
    return static_cast<int32_t>(d);
}

// Required text member: 9 when absent, 10 when not a string.
ModOpenError read_required_text(const json& option, const char* key, std::string& out, std::string& detail) {
    const json* v = member(option, key);
    if (v == nullptr || !v->is_string()) {
        // The key goes into detail so that the reported error names the member at fault; out is
        // left untouched.
        detail = key;
        return v == nullptr ? ModOpenError::MissingSchemaField : ModOpenError::WrongSchemaFieldType;
    }
    out = v->get<std::string>();
    return ModOpenError::Good;
}

// Called before the option being parsed is added, so it counts only the choices of earlier
// options.
size_t choices_in(const ConfigSchema& schema) {
    size_t n = 0;
    for (const ConfigOption& option : schema.options)
        if (const auto* details = std::get_if<ConfigOptionEnum>(&option.details)) n += details->options.size();
    return n;
}

// Case-folded key -> choice value, for looking many texts up among one option's choices.
std::unordered_map<std::string, uint32_t> choice_index(const ConfigOptionEnum& details) {
    std::unordered_map<std::string, uint32_t> index;
    // emplace keeps the first of equal keys, which agrees with find_enum_choice returning the
    // first match.
    for (const EnumOption& choice : details.options) index.emplace(case_folded_key(choice.key), choice.value);
    return index;
}

// `earlier_choices`: the Enum choices the schema holds already; more than the schema's share of
// choices is refused like a malformed "options".
ModOpenError parse_enum_details(const json& option, size_t earlier_choices, ConfigOptionEnum& details,
                                std::string& detail) {
    if (const json* choices = member(option, "options")) {
        // Set ahead of the checks so that every return inside this block names "options"; cleared
        // once the list is accepted.
        detail = "options";
        // The min keeps the subtraction from wrapping below zero. With 4000 choices already in the
        // schema, this option may bring 96 more.
        if (!choices->is_array() || choices->size() > kMaxSchemaChoices - std::min(earlier_choices, kMaxSchemaChoices))
            return ModOpenError::WrongSchemaFieldType;
        std::unordered_set<std::string> keys;
        for (const json& choice : *choices) {
            if (!choice.is_string()) return ModOpenError::WrongSchemaFieldType;
            const auto& key = choice.get_ref<const std::string&>();
            // "Low" and "LOW" count as duplicates, because lookups ignore case and could never
            // reach the second one.
            if (!keys.insert(case_folded_key(key)).second) return ModOpenError::DuplicateEnumStrings;
            // The size is read before the push, so each value is the choice's position, starting
            // at 0. The text serves as both key and name.
            details.options.push_back({static_cast<uint32_t>(details.options.size()), key, key});
        }
        detail.clear();
    }
    // Without a default the value stays 0, the first choice. When "options" is absent there are no
    // choices, so any default text is refused.
    if (const json* def = member(option, "default")) {
        detail = "default";
        if (!def->is_string()) return ModOpenError::WrongSchemaFieldType;
        const EnumOption* found = find_enum_choice(details, def->get_ref<const std::string&>());
        if (found == nullptr) return ModOpenError::InvalidOptionDefault;
        details.default_value = found->value;
        detail.clear();
    }
    return ModOpenError::Good;
}

ModOpenError parse_number_details(const json& option, ConfigOptionNumber& details, std::string& detail) {
    struct Field {
        const char* key;
        double* out;
    };
    // Absent members keep the zeros from ConfigOptionNumber.
    const Field floats[] = {{"min", &details.min}, {"max", &details.max}, {"step", &details.step}};
    for (const Field& f : floats) {
        if (const json* v = member(option, f.key)) {
            // The comma expression first records the key in detail, then yields the error to
            // return.
            if (!v->is_number()) return detail = f.key, ModOpenError::WrongSchemaFieldType;
            *f.out = v->get<double>();
        }
    }
    if (const json* v = member(option, "precision")) {
        if (!v->is_number()) return detail = "precision", ModOpenError::WrongSchemaFieldType;
        details.precision = precision_of(*v);
    }
    if (const json* v = member(option, "percent")) {
        if (!v->is_boolean()) return detail = "percent", ModOpenError::WrongSchemaFieldType;
        details.percent = v->get<bool>();
    }
    if (const json* v = member(option, "default")) {
        if (!v->is_number()) return detail = "default", ModOpenError::WrongSchemaFieldType;
        details.default_value = v->get<double>();
    }
    return ModOpenError::Good;
}

// The match values of one "disabled_from" or "hidden_from" entry; false when the entry is unusable.
bool parse_dependency_entry(const json& entry, const ConfigSchema& schema, size_t& target,
                            std::vector<ConfigValue>& matches) {
    const json* id = member(entry, "id");
    if (id == nullptr || !id->is_string()) return false;
    // The target must already be in the schema. This is why every option is added before
    // dependencies are parsed, and it lets an option depend on one declared later.
    auto found = schema.options_by_id.find(id->get_ref<const std::string&>());
    if (found == schema.options_by_id.end()) return false;
    target = found->second;
    const json* values = member(entry, "matches");
    if (values == nullptr) return false;
    const ConfigOption& t = schema.options[target];
    if (t.type == ConfigOptionType::Enum) {
        if (!values->is_array()) return false;
        // A few texts are looked up one by one; a long list through an index of the choices, so that
        // no entry costs choices times texts.
        const auto& choices = std::get<ConfigOptionEnum>(t.details);
        // The index is built only for more than 8 texts. An empty index selects the linear search
        // below, which also covers a long list against an option with no choices.
        const auto index = values->size() > 8 ? choice_index(choices) : std::unordered_map<std::string, uint32_t>{};
        for (const json& v : *values) {
            if (!v.is_string()) return false;
            const std::string& text = v.get_ref<const std::string&>();
            std::optional<uint32_t> value;
            if (index.empty()) {
                if (const EnumOption* choice = find_enum_choice(choices, text)) value = choice->value;
            } else if (const auto found = index.find(case_folded_key(text)); found != index.end()) {
                value = found->second;
            }
            // The first text that names no choice ends the list, keeping what was matched before
            // it. With choices "Low" and "High", the texts "Low", "Mid", "High" give only 0, and
            // "Mid" alone gives nothing.
            if (!value) break;
            matches.emplace_back(*value);
        }
    } else if (t.type == ConfigOptionType::Bool) {
        if (!values->is_boolean()) return false;
        matches.emplace_back(values->get<bool>());
    }
    // Number and String targets add no matches, so a dependency on one is refused here, as is an
    // empty list.
    return !matches.empty();
}

bool parse_dependency_key(const json& option, const char* key, size_t dependent, ConfigSchema& schema,
                          DependencyTable& table) {
    const json* entry = member(option, key);
    // The key is optional, so its absence counts as success.
    if (entry == nullptr) return true;
    size_t target = 0;
    std::vector<ConfigValue> matches;
    // Parsed into locals first, so a refused entry leaves the table unchanged.
    if (!parse_dependency_entry(*entry, schema, target, matches)) return false;
    // The two maps run in opposite directions: update_option_dependents goes from the changed
    // target to its dependents, then from each dependent to the values it waits for. Both must be
    // filled together.
    table.dependents[target].insert(dependent);
    table.match_values[dependent] = std::move(matches);
    return true;
}

}  // namespace

// Everything is gathered in a local option and reaches the configuration only at the end, so a
// refused element adds nothing. Members are checked in the order id, name, description, type, then
// details, and the first failure is the one reported.
ModOpenError parse_config_option(const json& option, Config& config, std::string& detail) {
    ConfigOption parsed;
    if (auto e = read_required_text(option, "id", parsed.id, detail); e != ModOpenError::Good) return e;
    if (auto e = read_required_text(option, "name", parsed.name, detail); e != ModOpenError::Good) return e;
    if (const json* description = member(option, "description")) {
        if (!description->is_string()) return detail = "description", ModOpenError::WrongSchemaFieldType;
        parsed.description = description->get<std::string>();
    }
    std::string type_name;
    if (auto e = read_required_text(option, "type", type_name, detail); e != ModOpenError::Good) return e;
    auto type = config_option_types.find(type_name);
    if (type == config_option_types.end()) return detail = "type", ModOpenError::WrongSchemaFieldType;
    parsed.type = type->second;

    ModOpenError error = ModOpenError::Good;
    switch (parsed.type) {
        case ConfigOptionType::Enum: {
            ConfigOptionEnum details;
            error = parse_enum_details(option, choices_in(config.get_config_schema()), details, detail);
            // Moved even after an error, which is harmless because the check below the switch
            // returns before the option is added.
            parsed.details = std::move(details);
            break;
        }
        case ConfigOptionType::Number: {
            ConfigOptionNumber details;
            error = parse_number_details(option, details, detail);
            parsed.details = details;
            break;
        }
        case ConfigOptionType::String: {
            ConfigOptionString details;
            if (const json* def = member(option, "default")) {
                if (!def->is_string()) return detail = "default", ModOpenError::WrongSchemaFieldType;
                details.default_value = def->get<std::string>();
            }
            parsed.details = std::move(details);
            break;
        }
        case ConfigOptionType::Bool: {
            ConfigOptionBool details;
            if (const json* def = member(option, "default")) {
                if (!def->is_boolean()) return detail = "default", ModOpenError::WrongSchemaFieldType;
                details.default_value = def->get<bool>();
            }
            parsed.details = details;
            break;
        }
        // No type name maps to None, so the lookup above has already refused anything that would
        // lead here.
        case ConfigOptionType::None: break;
    }
    if (error != ModOpenError::Good) return error;
    config.add_option(parsed);
    return ModOpenError::Good;
}

ModOpenError parse_option_dependencies(const json& option, Config& config) {
    ConfigSchema& schema = config.get_config_schema();
    const json* id = member(option, "id");
    if (id == nullptr || !id->is_string()) return ModOpenError::MissingSchemaField;
    // For a repeated id this finds the newest option, so the dependency is recorded under that
    // one's index.
    auto self = schema.options_by_id.find(id->get_ref<const std::string&>());
    if (self == schema.options_by_id.end()) return ModOpenError::MissingSchemaField;
    const size_t dependent = self->second;
    // Each key has its own table and error code. An entry already recorded for "disabled_from"
    // stays in the schema if "hidden_from" is then refused.
    if (!parse_dependency_key(option, "disabled_from", dependent, schema, schema.disable_dependencies))
        return ModOpenError::InvalidDisableDependency;
    if (!parse_dependency_key(option, "hidden_from", dependent, schema, schema.hidden_dependencies))
        return ModOpenError::InvalidHiddenDependency;
    return ModOpenError::Good;
}

}  // namespace recomp::config
