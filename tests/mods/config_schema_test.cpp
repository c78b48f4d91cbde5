/*
 * Feeds option schemas through the manifest parser and checks the error, the detail text and the
 * resulting configuration. The helpers build an option as JSON, add fields to it and wrap a list
 * of options in an otherwise minimal manifest, so that the schema is what varies between cases.
 * The tests cover refused schemas, defaults and number conversion, size limits, and how one
 * option's value disables or hides another.
 */
#include <gtest/gtest.h>

#include <limits>

#include "runtime/src/mods/manifest.h"
#include "tests/mods/mod_manifest_fixture.h"

using namespace recomp::config;
using recomp::mods::ModDescriptor;
using recomp::mods::ModOpenError;
using nlohmann::json;

namespace {

// What one parse leaves behind. The detail belongs to the error, and the config is worth reading
// only when the error is Good, which the tests assert first.
struct Schema {
    ModOpenError error;
    std::string detail;
    Config config;
};

// The mod descriptor is filled by the same call but dropped, since only the schema matters here.
Schema parse_options(const json& options) {
    json m = zrv::test::minimal_manifest();
    // The doubled braces make an object with the single key "options", not an array.
    m["config_schema"] = {{"options", options}};
    Schema s;
    ModDescriptor d;
    s.error = parse_mod_manifest(d, zrv::test::bytes_of_json(m), s.detail, s.config);
    return s;
}

// The id doubles as the display name, which leaves a valid option that a case can then spoil in
// one field.
json option(const char* id, const char* type) { return {{"id", id}, {"name", id}, {"type", type}}; }

// Works on its own copy of the option, so calls can be nested to set several fields, and a shared
// option such as bool_b stays unchanged.
json with(json j, const char* key, json value) {
    j[key] = std::move(value);
    return j;
}

TEST(ConfigSchema, ErrorsWithTheirDetail) {
    // These two are well formed and serve as targets for the dependency cases below, one for each
    // kind of match value: a boolean or a choice's text.
    const json bool_b = option("b", "Bool");
    const json enum_e = with(option("e", "Enum"), "options", {"Off", "On"});
    // The detail holds the name of the offending field. It is compared as well because one error
    // code covers several fields: WrongSchemaFieldType is expected for "type", "name", "percent"
    // and others.
    struct Case {
        const char* name;
        json options;
        ModOpenError error;
        const char* detail;
    } cases[] = {
        {"type in lower case", json::array({option("x", "enum")}), ModOpenError::WrongSchemaFieldType, "type"},
        {"missing id", json::array({json{{"name", "n"}, {"type", "Bool"}}}), ModOpenError::MissingSchemaField, "id"},
        {"name as a number", json::array({json{{"id", "x"}, {"name", 1}, {"type", "Bool"}}}), ModOpenError::WrongSchemaFieldType,
         "name"},
        {"option not an object", json::array({5}), ModOpenError::MissingSchemaField, "id"},
        {"choices differing in case", json::array({with(option("x", "Enum"), "options", {"Fast", "FAST"})}),
         ModOpenError::DuplicateEnumStrings, "options"},
        {"choice not a string", json::array({with(option("x", "Enum"), "options", {"a", 2})}), ModOpenError::WrongSchemaFieldType,
         "options"},
        {"default naming no choice", json::array({with(option("x", "Enum"), "default", "a")}), ModOpenError::InvalidOptionDefault,
         "default"},
        {"percent as a number", json::array({with(option("x", "Number"), "percent", 1)}), ModOpenError::WrongSchemaFieldType,
         "percent"},
        {"min as text", json::array({with(option("x", "Number"), "min", "0")}), ModOpenError::WrongSchemaFieldType, "min"},
        {"string default not text", json::array({with(option("x", "String"), "default", 3)}), ModOpenError::WrongSchemaFieldType,
         "default"},
        {"bool default not a boolean", json::array({with(option("x", "Bool"), "default", 0)}), ModOpenError::WrongSchemaFieldType,
         "default"},
        {"disabled_from naming no option", json::array({with(bool_b, "disabled_from", {{"id", "nope"}, {"matches", true}})}),
         ModOpenError::InvalidDisableDependency, "disabled_from"},
        {"hidden_from with a text for a bool", {bool_b, with(option("x", "Bool"), "hidden_from", {{"id", "b"}, {"matches", "yes"}})},
         ModOpenError::InvalidHiddenDependency, "hidden_from"},
        {"matches absent", {bool_b, with(option("x", "Bool"), "disabled_from", {{"id", "b"}})},
         ModOpenError::InvalidDisableDependency, "disabled_from"},
        {"first enum match naming no choice",
         {enum_e, with(option("x", "Bool"), "disabled_from", {{"id", "e"}, {"matches", {"Maybe", "On"}}})},
         ModOpenError::InvalidDisableDependency, "disabled_from"},
        {"number target has no match values",
         {option("n", "Number"), with(option("x", "Bool"), "hidden_from", {{"id", "n"}, {"matches", {1}}})},
         ModOpenError::InvalidHiddenDependency, "hidden_from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case parses a manifest of its own, so no options carry over from the case before.
        const Schema s = parse_options(c.options);
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.detail, c.detail);
    }
}

TEST(ConfigSchema, OptionsAndTheirDefaults) {
    const Schema s = parse_options({
        with(with(option("speed", "Enum"), "options", {"Slow", "Fast"}), "default", "fast"),
        option("empty", "Enum"),
        with(with(with(option("vol", "Number"), "precision", 2.9), "min", -1), "default", 0.5),
        with(option("big", "Number"), "precision", 1e12),
        with(option("small", "Number"), "precision", -1e12),
        option("flag", "Bool"),
        with(option("name", "String"), "default", "abc"),
        with(option("flag", "String"), "description", "later"),
    });
    // Stops the test here on failure, because the checks below index into the options and read
    // their variants.
    ASSERT_EQ(s.error, ModOpenError::Good) << s.detail;
    const ConfigSchema& schema = s.config.get_config_schema();
    ASSERT_EQ(schema.options.size(), 8u);
    const auto& speed = std::get<ConfigOptionEnum>(schema.options[0].details);
    ASSERT_EQ(speed.options.size(), 2u);
    EXPECT_EQ(speed.options[1].key, "Fast");
    // A choice's value is its position in the list, so "Fast" is 1.
    EXPECT_EQ(speed.options[1].value, 1u);
    // The default was written "fast" and still finds "Fast": choices are matched without regard to
    // case.
    EXPECT_EQ(s.config.get_option_value("speed"), ConfigValue(uint32_t{1}));
    // With neither choices nor a default, an Enum still parses and its value is 0.
    EXPECT_EQ(s.config.get_option_value("empty"), ConfigValue(uint32_t{0}));
    const auto& vol = std::get<ConfigOptionNumber>(schema.options[2].details);
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    EXPECT_EQ(vol.precision, 2);
    EXPECT_EQ(vol.min, -1.0);
    EXPECT_EQ(s.config.get_option_value("vol"), ConfigValue(0.5));
    // Precision is held as a 32-bit integer, so 1e12 is clamped to the largest value, and -1e12
    // below to the smallest.
    EXPECT_EQ(std::get<ConfigOptionNumber>(schema.options[3].details).precision, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(std::get<ConfigOptionNumber>(schema.options[4].details).precision, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(std::get<ConfigOptionBool>(schema.options[5].details).default_value, false);
    EXPECT_EQ(s.config.get_option_value("name"), ConfigValue(std::string("abc")));
    // A repeated id keeps both options; the id finds the later one.
    EXPECT_EQ(schema.options[7].description, "later");
    // "flag" is first a Bool at index 5 and then a String at index 7. The later entry takes the
    // id, so the value read below is an empty text and not false.
    EXPECT_EQ(schema.options_by_id.at("flag"), 7u);
    EXPECT_EQ(s.config.get_option_value("flag"), ConfigValue(std::string()));
    // Asking for an unknown id is allowed and gives a default-constructed value.
    EXPECT_EQ(s.config.get_option_value("nothing"), ConfigValue());
}

// A schema holds at most 1,024 options and 4,096 Enum choices in all; more is refused like a malformed
// "options". Within the limits, choices are told apart (case folded) and matched through a set, so a
// schema at the limit parses at once, and a match list of many texts finds its choices.
TEST(ConfigSchema, OptionAndChoiceLimits) {
    // Makes "choice0", "choice1" and so on. Starting from another number gives a list that partly
    // overlaps: choices(2048, 1) shares all but "choice0" and "choice2048" with choices(2048).
    const auto choices = [](size_t n, size_t first = 0) {
        json list = json::array();
        for (size_t i = first; i < first + n; i++) list.push_back("choice" + std::to_string(i));
        return list;
    };
    const auto options = [](size_t n) {
        json list = json::array();
        for (size_t i = 0; i < n; i++) list.push_back(option(("o" + std::to_string(i)).c_str(), "Bool"));
        return list;
    };
    const auto appended = [](json list, const char* text) {
        list.push_back(text);
        return list;
    };
    // Half the allowance of choices. Paired with a second option it shows that the limit counts
    // choices over the whole schema, and that two options may use the same texts.
    const json half = with(option("a", "Enum"), "options", choices(2048));
    // The two limits fail with different codes although both name "options": too many options is a
    // manifest field error, too many choices a schema field error.
    const struct Case {
        const char* name;
        json options;
        ModOpenError error;
        const char* detail;
    } cases[] = {
        {"1,024 options", options(1024), ModOpenError::Good, ""},
        {"1,025 options", options(1025), ModOpenError::WrongManifestFieldType, "options"},
        {"4,096 choices in one option", json::array({with(option("a", "Enum"), "options", choices(4096))}), ModOpenError::Good, ""},
        {"4,097 choices in one option", json::array({with(option("a", "Enum"), "options", choices(4097))}),
         ModOpenError::WrongSchemaFieldType, "options"},
        {"4,096 choices in two options", {half, with(option("b", "Enum"), "options", choices(2048, 1))},
         ModOpenError::Good, ""},
        {"4,097 choices in two options", {half, with(option("b", "Enum"), "options", choices(2049))},
         ModOpenError::WrongSchemaFieldType, "options"},
        {"the last of 4,096 choices repeats the first in other case",
         json::array({with(option("a", "Enum"), "options", appended(choices(4095), "CHOICE0"))}), ModOpenError::DuplicateEnumStrings,
         "options"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Schema s = parse_options(c.options);
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.detail, c.detail);
    }

    // Matches looked up among 4,096 choices, in any case; the list ends at the first text that names none.
    json matches = choices(4096);
    // Dropping the six letters of "choice" leaves the number, so "choice17" becomes "CHOICE17".
    for (json& text : matches) text = "CHOICE" + text.get<std::string>().substr(6);
    // The unknown text ends the list, so the valid "choice1" after it must not be added; 4,097
    // values would mean that it was.
    matches.push_back("none");
    matches.push_back("choice1");
    const Schema s = parse_options({with(option("e", "Enum"), "options", choices(4096)),
                                    with(option("x", "Bool"), "hidden_from", {{"id", "e"}, {"matches", matches}})});
    ASSERT_EQ(s.error, ModOpenError::Good) << s.detail;
    // The table is keyed by the position of the dependent option, here "x" at 1, not by that of
    // its target.
    const auto& values = s.config.get_config_schema().hidden_dependencies.match_values.at(1);
    ASSERT_EQ(values.size(), 4096u);
    // Match texts are stored as choice numbers, in the order of the list.
    EXPECT_EQ(values[4095], ConfigValue(uint32_t{4095}));
}

TEST(ConfigSchema, DependentsFollowTheirTargetsValue) {
    Schema s = parse_options({
        with(option("on", "Bool"), "default", true),
        with(with(option("mode", "Enum"), "options", {"Off", "Low", "High"}), "default", "Low"),
        with(option("a", "String"), "disabled_from", {{"id", "on"}, {"matches", false}}),
        // "nothing" ends the list: "off" after it is not a match value.
        with(option("b", "String"), "hidden_from", {{"id", "mode"}, {"matches", {"low", "High", "nothing", "off"}}}),
        with(option("c", "Bool"), "disabled_from", {{"id", "c"}, {"matches", false}}),
    });
    ASSERT_EQ(s.error, ModOpenError::Good) << s.detail;
    const DependencyTable& hidden = s.config.get_config_schema().hidden_dependencies;
    // Only "low" and "High" remain, as choices 1 and 2 of "mode".
    EXPECT_EQ(hidden.match_values.at(3), (std::vector<ConfigValue>{uint32_t{1}, uint32_t{2}}));
    // Brings the disabled and hidden states up to date for the value of each of the five options
    // before any state is read.
    for (size_t i = 0; i < 5; i++) s.config.update_option_dependents(i);
    // "a" is disabled when "on" is false, and "on" defaults to true.
    EXPECT_FALSE(s.config.is_option_disabled(2));
    // "mode" starts at "Low", which is value 1 and in the list for "b".
    EXPECT_TRUE(s.config.is_option_hidden(3));
    // "c" has no default, so it is false, and that is the very value that disables it.
    EXPECT_TRUE(s.config.is_option_disabled(4));  // an option may name itself
    // "a" has a disabled_from but no hidden_from; the two kinds of dependency are kept apart.
    EXPECT_FALSE(s.config.is_option_hidden(2));
}

}  // namespace
