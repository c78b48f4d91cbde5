/*
 * Checks what the manifest parser makes of a document: the error and detail for each fault, the
 * limits on size and nesting, and the descriptor and config filled from a good one. Most tests
 * edit the JSON tree of a minimal manifest through parse_with, so that a case differs from a good
 * document in one point. Raw text goes straight to parse where a tree could not express the input,
 * such as broken syntax or a certain key order. Every parse starts from new output objects, and
 * the tests share no state.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtime/src/mods/manifest.h"
#include "tests/mods/mod_manifest_fixture.h"

using namespace recomp::mods;
using nlohmann::json;
using zrv::test::bytes_of_json;
using zrv::test::bytes_of_text;
using zrv::test::minimal_manifest;

namespace {

// Gathers the parser's return value and its three output arguments, so that a test can look at all
// of them after one call.
struct Parsed {
    ModOpenError error;
    std::string detail;
    ModDescriptor descriptor;
    recomp::config::Config config;
};

Parsed parse(const std::vector<uint8_t>& bytes) {
    Parsed p;
    p.error = parse_mod_manifest(p.descriptor, bytes, p.detail, p.config);
    return p;
}

// The change runs on the tree before it is turned into bytes, so it can add, replace or erase
// fields but cannot produce invalid JSON.
Parsed parse_with(const std::function<void(json&)>& change) {
    json m = minimal_manifest();
    change(m);
    return parse(bytes_of_json(m));
}

struct ErrorCase {
    const char* name;
    std::function<void(json&)> change;
    ModOpenError error;
    // For a version or dependency fault this is the offending text, such as "1.0" or "other:1.2";
    // for a missing field, a wrong type or a bad id it is the field's name.
    const char* detail;
};

TEST(ModManifest, ErrorsWithTheirDetail) {
    // The braces on the right of an assignment are nlohmann initializer lists: {"A", 1} becomes an
    // array, while {{"lib", "x"}}, made only of pairs that start with a string, becomes the object
    // {"lib": "x"}. The native library case therefore has the right outer type and fails on the
    // library's value, yet the detail names the outer field.
    const ErrorCase cases[] = {
        {"version without patch", [](json& m) { m["version"] = "1.0"; }, ModOpenError::InvalidVersion, "1.0"},
        {"suffix without sign", [](json& m) { m["version"] = "1.0.0beta"; }, ModOpenError::InvalidVersion, "1.0.0beta"},
        {"patch above 65535", [](json& m) { m["version"] = "1.0.65536"; }, ModOpenError::InvalidVersion, "1.0.65536"},
        {"fourth number", [](json& m) { m["version"] = "1.0.0.1"; }, ModOpenError::InvalidVersion, "1.0.0.1"},
        {"version as a number", [](json& m) { m["version"] = 1; }, ModOpenError::WrongManifestFieldType, "version"},
        {"authors holding a number", [](json& m) { m["authors"] = {"A", 1}; }, ModOpenError::WrongManifestFieldType,
         "authors"},
        {"missing game id", [](json& m) { m.erase("game_id"); }, ModOpenError::MissingManifestField, "game_id"},
        {"missing authors", [](json& m) { m.erase("authors"); }, ModOpenError::MissingManifestField, "authors"},
        {"bad minimum version", [](json& m) { m["minimum_recomp_version"] = "x"; },
         ModOpenError::InvalidMinimumVersion, "x"},
        {"description not a string", [](json& m) { m["description"] = true; }, ModOpenError::WrongManifestFieldType,
         "description"},
        {"enabled flag as text", [](json& m) { m["enabled_by_default"] = "yes"; },
         ModOpenError::WrongManifestFieldType, "enabled_by_default"},
        {"dependency starting with a digit", [](json& m) { m["dependencies"] = {"1mod"}; },
         ModOpenError::InvalidDependency, "1mod"},
        {"dependency with a hyphen", [](json& m) { m["optional_dependencies"] = {"my-mod"}; },
         ModOpenError::InvalidDependency, "my-mod"},
        {"dependency with a bad version", [](json& m) { m["dependencies"] = {"other:1.2"}; },
         ModOpenError::InvalidDependency, "other:1.2"},
        {"dependencies not an array", [](json& m) { m["dependencies"] = "a"; }, ModOpenError::WrongManifestFieldType,
         "dependencies"},
        {"native library not a list", [](json& m) { m["native_libraries"] = {{"lib", "x"}}; },
         ModOpenError::WrongManifestFieldType, "native_libraries"},
        {"config schema not an object", [](json& m) { m["config_schema"] = json::array(); },
         ModOpenError::WrongManifestFieldType, "config_schema"},
        {"config schema without options", [](json& m) { m["config_schema"] = json::object(); },
         ModOpenError::MissingSchemaField, "options"},
        {"options not an array", [](json& m) { m["config_schema"] = {{"options", 3}}; },
         ModOpenError::WrongManifestFieldType, "options"},
        // The id becomes a file name under mod_config and a save folder: one plain component only.
        {"id climbing out", [](json& m) { m["id"] = "../x"; }, ModOpenError::InvalidManifestSchema, "id"},
        {"id with a separator", [](json& m) { m["id"] = "a/b"; }, ModOpenError::InvalidManifestSchema, "id"},
        {"id naming a drive", [](json& m) { m["id"] = "C:"; }, ModOpenError::InvalidManifestSchema, "id"},
        {"id naming a device", [](json& m) { m["id"] = "NUL"; }, ModOpenError::InvalidManifestSchema, "id"},
        {"empty id", [](json& m) { m["id"] = ""; }, ModOpenError::InvalidManifestSchema, "id"},
    };
    // The checks are EXPECTs, so one failing case does not hide those after it; the trace names
    // the case that failed.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse_with(c.change);
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.detail, c.detail);
    }
}

TEST(ModManifest, DocumentsThatAreNoManifest) {
    // Empty input counts as malformed text, not as a manifest with missing fields.
    EXPECT_EQ(parse({}).error, ModOpenError::ManifestParseFailed);
    // This is valid JSON whose top level is not an object, hence a schema error and not a parse
    // error.
    EXPECT_EQ(parse(bytes_of_text("[1, 2]")).error, ModOpenError::InvalidManifestSchema);
    // The syntax is strict: a comment after the document, or a trailing comma as in the next
    // check, makes it malformed.
    EXPECT_EQ(parse(bytes_of_text(minimal_manifest().dump() + " // note")).error, ModOpenError::ManifestParseFailed);
    EXPECT_EQ(parse(bytes_of_text("{\"id\": \"a\",}")).error, ModOpenError::ManifestParseFailed);
}

// A manifest is measured before a tree is built: a file over 1 MB, or nested more than 64 levels deep
// (a few bytes per level, hundreds of megabytes as a tree), is malformed, with the limit as detail.
TEST(ModManifest, SizeAndNestingLimits) {
    // The text goes in right behind the opening brace, giving {"deep": [[...]],"authors"... and so
    // on. With the object itself, 63 arrays reach 64 levels and pass, while 64 arrays reach 65 and
    // fail. Ten million levels take 20 million bytes, so the size limit answers before the nesting
    // limit does. The field "deep" is unknown to the parser and does no harm in the good case.
    const auto nested = [](int levels) {
        json m = minimal_manifest();
        std::string text = m.dump();
        text.insert(1, "\"deep\": " + std::string(size_t(levels), '[') + std::string(size_t(levels), ']') + ",");
        return bytes_of_text(text);
    };
    // The case built from this holds 500 brackets, a backslash, a quote and a brace. In the dump
    // the backslash and the quote are both escaped, so a level counter that mishandled escapes
    // would think the string had ended and count the brackets.
    const auto described = [](const std::string& text) {
        json m = minimal_manifest();
        m["description"] = text;
        return bytes_of_json(m);
    };
    const auto long_description = [](size_t bytes) {
        json m = minimal_manifest();
        m["description"] = "";
        // The frame is the length of the document with an empty description. Each 'x' adds exactly
        // one byte because it needs no escape, so the result has the requested size. The request
        // must not be below the frame, or the unsigned subtraction wraps around.
        const size_t frame = m.dump().size();
        m["description"] = std::string(bytes - frame, 'x');
        return bytes_of_json(m);
    };
    // The top-level object counts as the first level; brackets inside texts count for nothing.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        ModOpenError error;
        const char* detail;
    } cases[] = {
        {"63 levels inside the object", nested(63), ModOpenError::Good, ""},
        {"64 levels inside the object", nested(64), ModOpenError::ManifestParseFailed,
         "mais de 64 níveis de aninhamento"},
        {"ten million levels", nested(10'000'000), ModOpenError::ManifestParseFailed, "maior que 1 MB"},
        {"brackets in a text", described(std::string(500, '[') + "\\\"{"), ModOpenError::Good, ""},
        {"exactly 1 MB", long_description(1024 * 1024), ModOpenError::Good, ""},
        {"one byte over 1 MB", long_description(1024 * 1024 + 1), ModOpenError::ManifestParseFailed,
         "maior que 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.bytes);
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.detail, c.detail);
    }
}

TEST(ModManifest, MinimalManifestTakesTheDefaults) {
    const Parsed p = parse_with([](json& m) {
        m["version"] = "1.0.0-beta";
        // An empty author list is accepted, although leaving the field out is an error.
        m["authors"] = json::array();
    });
    ASSERT_EQ(p.error, ModOpenError::Good) << p.detail;
    const ModDescriptor& d = p.descriptor;
    // The single "game_id" text of the manifest becomes a list with one entry.
    EXPECT_EQ(d.game_ids, std::vector<std::string>{"zrv"});
    EXPECT_EQ(d.mod_id, "test_mod");
    EXPECT_EQ(d.display_name, "Test Mod");
    EXPECT_EQ(d.description, "");
    EXPECT_TRUE(d.authors.empty());
    EXPECT_EQ(d.version.major, 1);
    EXPECT_EQ(d.version.patch, 0);
    // The suffix keeps its leading sign, so numbers and suffix joined give back the text of the
    // manifest.
    EXPECT_EQ(d.version.suffix, "-beta");
    EXPECT_EQ(mod_version_to_string(d.version), "1.0.0-beta");
    EXPECT_EQ(d.minimum_recomp_version.minor, 1);
    // Both flags are absent from the manifest: enabled_by_default is then true and custom_gamemode
    // false.
    EXPECT_TRUE(d.enabled_by_default);
    EXPECT_FALSE(d.custom_gamemode);
    EXPECT_TRUE(d.dependencies.empty());
    EXPECT_TRUE(d.native_libraries.empty());
    // Without a config_schema the config has an empty schema, and that is no error.
    EXPECT_TRUE(p.config.get_config_schema().options.empty());
}

TEST(ModManifest, DependenciesInFileOrderWithTheFirstOfEachId) {
    const Parsed p = parse_with([](json& m) {
        // A dependency is an id with an optional version after a colon. Repeats of an id are kept
        // in the list, and "*" and "." pass as ids, unlike "my-mod" or "1mod".
        m["dependencies"] = {"other_mod", "other_mod:1.2.3", "*", "."};
        m["optional_dependencies"] = {"_extra:0.0.7+build"};
    });
    ASSERT_EQ(p.error, ModOpenError::Good) << p.detail;
    const auto& deps = p.descriptor.dependencies;
    // An ASSERT, because the lines below index the list up to 4.
    ASSERT_EQ(deps.size(), 5u);
    EXPECT_EQ(deps[0].mod_id, "other_mod");
    // An entry without a version gets 0.0.0.
    EXPECT_EQ(mod_version_to_string(deps[0].version), "0.0.0");
    EXPECT_EQ(deps[1].mod_id, "other_mod");
    EXPECT_EQ(mod_version_to_string(deps[1].version), "1.2.3");
    EXPECT_EQ(deps[2].mod_id, "*");
    EXPECT_EQ(deps[3].mod_id, ".");
    EXPECT_FALSE(deps[3].optional);
    // Optional dependencies follow the required ones in the same list, told apart only by their
    // flag; the four required entries put this one at index 4.
    EXPECT_EQ(deps[4].mod_id, "_extra");
    EXPECT_EQ(deps[4].version.suffix, "+build");
    EXPECT_TRUE(deps[4].optional);
    // "other_mod" stands at 0 and at 1; the map keeps the first, so a lookup by id finds the entry
    // without a version.
    EXPECT_EQ(p.descriptor.dependencies_by_id.at("other_mod"), 0u);
    EXPECT_EQ(p.descriptor.dependencies_by_id.at("_extra"), 4u);
}

TEST(ModManifest, NativeLibrariesByName) {
    std::string text = minimal_manifest().dump();
    // Drops the closing brace so that more fields can be appended as text. An nlohmann object
    // sorts its keys, so a tree could not put "zeta" before "alpha" in the document.
    text.pop_back();
    text += R"(, "native_libraries": {"zeta": ["z1", "z2"], "alpha": []}, "custom_gamemode": true})";
    const Parsed p = parse(bytes_of_text(text));
    ASSERT_EQ(p.error, ModOpenError::Good) << p.detail;
    ASSERT_EQ(p.descriptor.native_libraries.size(), 2u);
    // Libraries come out sorted by name, whatever their order in the text.
    EXPECT_EQ(p.descriptor.native_libraries[0].name, "alpha");
    // A library with an empty export list is accepted and kept.
    EXPECT_TRUE(p.descriptor.native_libraries[0].exports.empty());
    EXPECT_EQ(p.descriptor.native_libraries[1].name, "zeta");
    EXPECT_EQ(p.descriptor.native_libraries[1].exports, (std::vector<std::string>{"z1", "z2"}));
    EXPECT_TRUE(p.descriptor.custom_gamemode);
}

}  // namespace
