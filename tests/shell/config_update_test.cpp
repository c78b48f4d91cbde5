/*
 * Runs config_update_value against a real zrv_config.toml in a temporary folder and compares the
 * whole resulting file, so an unwanted change to any other line fails too. The fixture writes the
 * template before a test body starts, and tests that need another starting state overwrite or
 * remove that file first. Two tests also read the result back through config_load, which fills the
 * process-wide global_settings, so they end with config_init to keep the loaded values out of
 * later tests. The last two put folders in the way of the file or its temporary file and check
 * that a failed update returns false and changes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "n64os/src/host/paths.h"
#include "shell/config_load.h"
#include "shell/config_template.h"
#include "shell/config_update.h"
#include "shell/settings.h"
#include "shell/text_file.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

using test::capture_stdout;
using test::join_path;
using test::read_bytes;

// Builds a new vector on each call, so a test can edit its copy into the expected file without
// touching kConfigTemplate.
std::vector<std::string> template_lines() { return {kConfigTemplate.begin(), kConfigTemplate.end()}; }

class ConfigUpdate : public ::testing::Test {
protected:
    // GoogleTest runs this before each test body; if the write fails, the fatal ASSERT also keeps
    // the body from running on a missing file.
    void SetUp() override {
        folder = n64os::host::path_utf8(tmp.path());
        path = join_path(folder, "zrv_config.toml");
        std::string error;
        ASSERT_TRUE(write_text_lines_replacing(path, template_lines(), error)) << error;
    }
    // Uses EXPECT because the ASSERT macros return without a value and so compile only in
    // functions returning void.
    std::vector<std::string> file_lines() {
        std::vector<std::string> lines;
        EXPECT_TRUE(read_text_lines(path, lines));
        return lines;
    }
    test::TempFolder tmp;
    std::string folder;
    std::string path;
};

TEST_F(ConfigUpdate, RewritesAndAddsSingleValues) {
    // An empty section means the top-level keys before the first header. The value is raw TOML
    // text, so a string brings its own quotes: "\"B+X\"" is written as "B+X" with the quotes,
    // while false and 2 go in bare.
    struct Update {
        const char* section;
        const char* key;
        const char* value;
    };
    struct Case {
        const char* name;
        std::vector<Update> updates;  // applied in order to a fresh template
        // The expected file: the template with these lines replaced (template index, text) and
        // these inserted before a template line (index 38 appends), in index order.
        std::vector<std::pair<int, std::string>> replaced;
        std::vector<std::pair<int, std::string>> inserted;
    };
    // The three leading spaces belong to the expected text: replacing a value must keep the gap
    // before the comment as well as the comment.
    const std::string fps60_comment =
        "   # corrida a 60 Hz (demo da abertura e replays continuam a 30 Hz, como foram gravados)";
    const std::vector<Case> cases = {
        {"mode has no comment", {{"", "mode", "\"enhanced\""}}, {{6, "mode = \"enhanced\""}}, {}},
        {"fps60 keeps its comment", {{"enhanced", "fps60", "false"}}, {{10, "fps60 = false" + fps60_comment}}, {}},
        {"keys and sections match in any case", {{"Enhanced", "FPS60", "true"}},
         {{10, "FPS60 = true" + fps60_comment}}, {}},
        {"the first custom binding appends its section, the next follows it",
         {{"controls.classic", "brake", "\"B+X\""}, {"controls.classic", "camera", "\"Y\""}},
         {},
         {{38, ""}, {38, "[controls.classic]"}, {38, "brake = \"B+X\""}, {38, "camera = \"Y\""}}},
        {"a new key goes after the section's last key", {{"display", "gamma", "2"}}, {}, {{22, "gamma = 2"}}},
        {"a new top-level key goes before the first section", {{"", "version", "1"}}, {}, {{8, "version = 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Starts each case from the untouched template, since the previous case left its edits in
        // the same file.
        ASSERT_TRUE(write_text_lines_replacing(path, template_lines(), error));
        for (const Update& u : c.updates) ASSERT_TRUE(config_update_value(folder, u.section, u.key, u.value));
        std::vector<std::string> want = template_lines();
        // Replacements come before insertions because both use template indexes, which hold only
        // until the first line is inserted.
        for (const auto& [i, text] : c.replaced) want[i] = text;
        // Counts the lines already inserted, since each one moves the later template lines down by
        // one. The four entries at index 38 thus land at 38, 39, 40 and 41, in the order listed.
        int shift = 0;
        for (const auto& [i, text] : c.inserted) want.insert(want.begin() + i + shift++, text);
        EXPECT_EQ(file_lines(), want);
    }
}

TEST_F(ConfigUpdate, UpdatedFileIsTextAndLoadsBack) {
    ASSERT_TRUE(config_update_value(folder, "controls.classic", "brake", "\"B+X\""));
    std::string text;
    // Compares raw bytes here, since file_lines would hide which line break was written and
    // whether the last line has one.
    for (const char* l : kConfigTemplate) text += std::string(l) + test::kTextLineBreak;
    text += std::string(test::kTextLineBreak) + "[controls.classic]" + test::kTextLineBreak + "brake = \"B+X\"" +
            test::kTextLineBreak;
    EXPECT_EQ(read_bytes(path), text);
    // The capture keeps whatever config_load prints out of the test output; only the loaded
    // settings matter here.
    capture_stdout([&] { config_load(folder); });
    EXPECT_EQ(global_settings.classic_bindings[1], "B+X");
    config_init(global_settings);
}

// The first update creates the file as a blank line, the header and the key. The second puts mode
// directly before the header, so it lands after that blank line, at index 1.
TEST_F(ConfigUpdate, MissingFileGetsTheSectionAndKey) {
    std::filesystem::remove(n64os::host::u8path(path));
    ASSERT_TRUE(config_update_value(folder, "display", "vsync", "\"off\""));
    ASSERT_TRUE(config_update_value(folder, "", "mode", "\"enhanced\""));
    // A top-level key goes right before the first section header.
    EXPECT_EQ(file_lines(), (std::vector<std::string>{"", "mode = \"enhanced\"", "[display]", "vsync = \"off\""}));
}

TEST_F(ConfigUpdate, OtherLinesComeBackByteForByte) {
    // A NUL inside a line is part of it: the rewrite must not cut the line there.
    const std::string nul_line = std::string("filter = bicubic") + '\0' + "tail";
    test::write_bytes(path, "[display]\n" + nul_line + "\nvsync = \"on\"\n");
    ASSERT_TRUE(config_update_value(folder, "display", "vsync", "\"off\""));
    EXPECT_EQ(file_lines(), (std::vector<std::string>{"[display]", nul_line, "vsync = \"off\""}));
}

// With the section and key repeated, the last occurrence counts: "nearest" stays and "bilinear"
// becomes "bicubic". Loading the file then gives kFilterBicubic, which shows that updater and
// loader agree on the line; changing the first one would have had no effect on the loaded setting.
TEST_F(ConfigUpdate, KeyGivenTwiceChangesTheLineTheLoaderReads) {
    test::write_bytes(path, "[display]\nfilter = \"nearest\"\n[enhanced]\n[display]\nfilter = \"bilinear\"\n");
    ASSERT_TRUE(config_update_value(folder, "display", "filter", "\"bicubic\""));
    EXPECT_EQ(file_lines(), (std::vector<std::string>{"[display]", "filter = \"nearest\"", "[enhanced]", "[display]",
                                                      "filter = \"bicubic\""}));
    capture_stdout([&] { config_load(folder); });
    EXPECT_EQ(global_settings.filter, kFilterBicubic);
    config_init(global_settings);
}

TEST_F(ConfigUpdate, FileThatCannotBeReadIsNeverReplaced) {
    // A folder in the file's place cannot be read as text; only a missing file may start afresh.
    std::filesystem::remove(n64os::host::u8path(path));
    // The inner folder makes the obstacle non-empty, so a plain remove cannot clear it, and its
    // survival shows that nothing was replaced.
    std::filesystem::create_directories(n64os::host::u8path(path) / "keep");
    // Starts as true so that the check below passes only if the call really returned false.
    bool ok = true;
    const std::string out = capture_stdout([&] { ok = config_update_value(folder, "display", "vsync", "\"off\""); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "[cfg] nao consegui ler " + path + "; nada foi alterado\n");
    EXPECT_TRUE(std::filesystem::exists(n64os::host::u8path(path) / "keep"));
    EXPECT_FALSE(std::filesystem::exists(n64os::host::u8path(path + ".temp")));
}

TEST_F(ConfigUpdate, FailedWriteLeavesTheOldFileIntact) {
    const std::string before = read_bytes(path);
    // A folder where the temporary file would go: nothing can be written.
    std::filesystem::create_directories(n64os::host::u8path(path + ".temp") / "busy");
    bool ok = true;
    const std::string out = capture_stdout([&] { ok = config_update_value(folder, "enhanced", "fps60", "false"); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_bytes(path), before);
    // rfind with position 0 is a starts-with test; the text after the colon is left open and shown
    // only on failure.
    EXPECT_EQ(out.rfind("[cfg] nao consegui gravar " + path + ": ", 0), 0u) << out;
    EXPECT_TRUE(std::filesystem::exists(n64os::host::u8path(path + ".temp") / "busy"));
}

}  // namespace
}  // namespace zrv::shell
