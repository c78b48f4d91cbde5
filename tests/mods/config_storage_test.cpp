/*
 * Checks how a mod's option values are read from its stored JSON document, when the backup copy or
 * the schema defaults take their place, and what is written on saving. StoredConfig parses a
 * manifest to give a Config its schema; a test then writes text to the stored file or its backup,
 * calls parse_mod_config_storage and compares values. The reader is given only a mod id, so the
 * fixture must set the config path before any read or save.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "runtime/src/mods/manifest.h"
#include "runtime/src/recomp.h"
#include "tests/kit/temp_folder.h"
#include "tests/mods/mod_manifest_fixture.h"

using namespace recomp::config;
using recomp::mods::ModDescriptor;
using recomp::mods::ModOpenError;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A data folder with "mod_config" and a configuration of mod "test_mod" whose schema is:
// mode (Enum Off/Low/High, default Low), vol (Number, precision 2, default 0.5), count (Number,
// precision 0, default 3), name (String "abc"), on (Bool true), extra (String) hidden while mode is High.
struct StoredConfig {
    StoredConfig() {
        recomp::set_config_path(dir.path());
        fs::create_directories(dir.path() / "mod_config");
        json m = zrv::test::minimal_manifest();
        m["config_schema"] = {{"options", json::array({
            json{{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "Low", "High"}}, {"default", "Low"}},
            json{{"id", "vol"}, {"name", "Volume"}, {"type", "Number"}, {"precision", 2}, {"default", 0.5}},
            json{{"id", "count"}, {"name", "Count"}, {"type", "Number"}, {"default", 3}},
            json{{"id", "name"}, {"name", "Name"}, {"type", "String"}, {"default", "abc"}},
            json{{"id", "on"}, {"name", "On"}, {"type", "Bool"}, {"default", true}},
            json{{"id", "extra"}, {"name", "Extra"}, {"type", "String"},
                 {"hidden_from", {{"id", "mode"}, {"matches", {"high"}}}}},
        })}};
        ModDescriptor d;
        std::string detail;
        // EXPECT is used because the ASSERT macros contain a return statement that a constructor
        // cannot hold. A manifest that fails to parse shows here with its detail, ahead of the
        // failures it causes later.
        EXPECT_EQ(parse_mod_manifest(d, zrv::test::bytes_of_json(m), detail, config), ModOpenError::Good) << detail;
        // The descriptor ends with this constructor, so the config is given the id and version
        // itself; to_json later writes them as mod_id and mod_version.
        config.set_id(d.mod_id);
        config.set_mod_version(recomp::mods::mod_version_to_string(d.version));
    }
    fs::path file() const { return dir.path() / "mod_config" / "test_mod.json"; }
    fs::path backup() const { return dir.path() / "mod_config" / "test_mod.json.bak"; }
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the code under test opens the file.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // The id is a parameter so that a test can store a well-formed document that belongs to
    // another mod.
    static std::string stored(const json& storage, const char* mod_id = "test_mod") {
        return json{{"mod_id", mod_id}, {"storage", storage}}.dump();
    }

    zrv::test::TempFolder dir;
    Config config;
};

// Binary mode leaves line endings as they are on disk; a caller that compares line breaks has to
// drop CR itself.
std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(ConfigStorage, NoStoredFileKeepsTheDefaults) {
    StoredConfig s;
    // A missing file is a success: a mod whose options were never saved reads as true and keeps
    // its defaults.
    EXPECT_TRUE(parse_mod_config_storage("test_mod", s.config));
    // An Enum value is held as the index into the schema's options: Off is 0, Low is 1, High is 2.
    EXPECT_EQ(s.config.get_option_value("mode"), ConfigValue(uint32_t{1}));
    EXPECT_EQ(s.config.get_option_value("on"), ConfigValue(true));
    // Options are addressed by schema position; 5 is "extra", which shows because mode is Low.
    EXPECT_FALSE(s.config.is_option_hidden(5));
}

TEST(ConfigStorage, StoredValuesOfEachKind) {
    StoredConfig s;
    // Each entry is judged by itself: a value of the wrong kind or an unknown key is passed over,
    // and the others in the same document still apply.
    StoredConfig::write(s.file(), StoredConfig::stored({{"mode", "hIGH"},
                                                        {"vol", "0.75"},  // a string: the default stays
                                                        {"count", 12},
                                                        {"name", false},
                                                        {"on", false},
                                                        {"unknown", 1}}));
    ASSERT_TRUE(parse_mod_config_storage("test_mod", s.config));
    // Enum texts match without regard to case, so "hIGH" gives index 2.
    EXPECT_EQ(s.config.get_option_value("mode"), ConfigValue(uint32_t{2}));
    EXPECT_EQ(s.config.get_option_value("vol"), ConfigValue(0.5));
    EXPECT_EQ(s.config.get_option_value("count"), ConfigValue(12.0));
    EXPECT_EQ(s.config.get_option_value("name"), ConfigValue(std::string("abc")));
    EXPECT_EQ(s.config.get_option_value("on"), ConfigValue(false));
    // The hidden state follows the loaded mode: it is now High, which the schema's "high" matches.
    EXPECT_TRUE(s.config.is_option_hidden(5));
}

// The backup is valid and holds false for "on", so the value staying true shows that it was not
// consulted. A readable file with the wrong mod_id ends the read with false, unlike one that
// cannot be parsed.
TEST(ConfigStorage, AnotherModsFileIsIgnoredWithoutTheBackup) {
    StoredConfig s;
    StoredConfig::write(s.file(), StoredConfig::stored({{"on", false}}, "other_mod"));
    StoredConfig::write(s.backup(), StoredConfig::stored({{"on", false}}));
    EXPECT_FALSE(parse_mod_config_storage("test_mod", s.config));
    EXPECT_EQ(s.config.get_option_value("on"), ConfigValue(true));
}

TEST(ConfigStorage, UnreadableFileFallsBackToTheBackup) {
    StoredConfig s;
    StoredConfig::write(s.file(), "{\"mod_id\": \"test_mod\", \"stor");
    StoredConfig::write(s.backup(), StoredConfig::stored({{"mode", "off"}}));
    EXPECT_TRUE(parse_mod_config_storage("test_mod", s.config));
    // Off is neither the default (1) nor readable from the cut-off text, so 0 can only come from
    // the backup.
    EXPECT_EQ(s.config.get_option_value("mode"), ConfigValue(uint32_t{0}));
}

// A stored file over 1 MB or nested more than 64 levels deep is read as unparsable: the backup is
// read instead, and without one the defaults stay.
TEST(ConfigStorage, FileOverTheLimitsIsUnparsable) {
    // The top-level object and "storage" are two levels, and 63 arrays make 65, one above the
    // limit.
    const std::string deep = "{\"mod_id\": \"test_mod\", \"storage\": {\"mode\": \"off\", \"x\": " +
                             std::string(63, '[') + std::string(63, ']') + "}}";
    const std::string big = StoredConfig::stored({{"mode", "off"}, {"name", std::string(1024 * 1024, 'n')}});
    // Both texts hold mode "off" (0), the backup holds "high" (2) and the default is Low (1), so
    // the value tells which source was used; 0 would mean that the refused file was read.
    for (const std::string* text : {&deep, &big}) {
        for (const bool with_backup : {true, false}) {
            SCOPED_TRACE(testing::Message() << (text == &deep ? "deep" : "big") << " backup " << with_backup);
            StoredConfig s;
            StoredConfig::write(s.file(), *text);
            if (with_backup) StoredConfig::write(s.backup(), StoredConfig::stored({{"mode", "high"}}));
            EXPECT_TRUE(parse_mod_config_storage("test_mod", s.config));
            EXPECT_EQ(s.config.get_option_value("mode"), ConfigValue(uint32_t{with_backup ? 2u : 1u}));
        }
    }
    // One level less is read.
    StoredConfig s;
    // Two objects and 62 arrays make exactly 64 levels, which is still accepted.
    StoredConfig::write(s.file(), "{\"mod_id\": \"test_mod\", \"storage\": {\"mode\": \"off\", \"x\": " +
                                      std::string(62, '[') + std::string(62, ']') + "}}");
    EXPECT_TRUE(parse_mod_config_storage("test_mod", s.config));
    EXPECT_EQ(s.config.get_option_value("mode"), ConfigValue(uint32_t{0}));
}

TEST(ConfigStorage, WrittenDocumentAndItsRoundTrip) {
    StoredConfig s;
    recomp::set_project_version({1, 2, 3, "-dev"});
    // "count" has precision 0 and is written as an integer with the fraction cut off: 2.7 becomes
    // 2, not 3. "vol" has precision 2 and stays a float; 0.25 is exact in binary, so it can be
    // compared directly.
    StoredConfig::write(s.file(), StoredConfig::stored({{"count", 2.7}, {"vol", 0.25}, {"mode", "High"}}));
    ASSERT_TRUE(parse_mod_config_storage("test_mod", s.config));
    const json document = s.config.to_json();
    EXPECT_EQ(document["mod_id"], "test_mod");
    EXPECT_EQ(document["mod_version"], "1.2.3");
    EXPECT_EQ(document["recomp_version"], "1.2.3-dev");
    const json& storage = document["storage"];
    EXPECT_TRUE(storage["count"].is_number_integer());
    EXPECT_EQ(storage["count"], 2);
    EXPECT_TRUE(storage["vol"].is_number_float());
    EXPECT_EQ(storage["vol"], 0.25);
    EXPECT_EQ(storage["mode"], "High");
    // An option without a default is written as an empty string, even while it is hidden, as
    // "extra" is with mode High.
    EXPECT_EQ(storage["extra"], "");

    ASSERT_TRUE(save_mod_config(s.config, document));
    std::string text = read_text(s.file());
    std::erase(text, '\r');  // written as text: Windows ends its lines with CR LF
    // rfind with position 0 can match only at the very start, so this fixes the first key and the
    // indent of four spaces.
    EXPECT_EQ(text.rfind("{\n    \"mod_id\": \"test_mod\",", 0), 0u) << text;
    EXPECT_LT(text.find("\"mod_version\""), text.find("\"recomp_version\""));
    // Only the document from before the save held 2.7, since the new one holds 2.
    EXPECT_NE(read_text(s.backup()).find("2.7"), std::string::npos);  // the previous file is kept
    // No temporary file may stay beside the stored one after a successful save.
    EXPECT_FALSE(fs::exists(s.dir.path() / "mod_config" / "test_mod.json.temp"));

    Config reread = s.config;
    ASSERT_TRUE(parse_mod_config_storage("test_mod", reread));
    EXPECT_EQ(reread.get_option_value("count"), ConfigValue(2.0));
    EXPECT_EQ(reread.get_option_value("mode"), ConfigValue(uint32_t{2}));
    // The project version is shared by the whole test program, so 1.2.3-dev must not stay set for
    // later tests.
    recomp::set_project_version({});
}

// Converting -1e300 straight to an integer is undefined in C++, so the value must be limited
// first; it ends as -2147483648.
TEST(ConfigStorage, IntegerStorageClampsToThirtyTwoBits) {
    StoredConfig s;
    StoredConfig::write(s.file(), StoredConfig::stored({{"count", -1e300}}));
    ASSERT_TRUE(parse_mod_config_storage("test_mod", s.config));
    EXPECT_EQ(s.config.to_json()["storage"]["count"], std::numeric_limits<int32_t>::min());
}

// Saving does not create mod_config; with the folder gone it reports false.
TEST(ConfigStorage, SaveFailsWithoutTheFolder) {
    StoredConfig s;
    fs::remove_all(s.dir.path() / "mod_config");
    EXPECT_FALSE(save_mod_config(s.config, s.config.to_json()));
}

}  // namespace
