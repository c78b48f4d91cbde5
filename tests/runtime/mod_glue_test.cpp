/*
 * Checks the layer between the runtime and its mods: folder setup, the texts for open and load
 * errors, and the placement of the heap above mod code. The folder tests run in a child process,
 * because they set the config path and a folder that cannot be created ends the process. The path
 * has to be set before prepare_mod_folders, and the folders have to exist before open_mods scans
 * them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/src/mod_glue.h"
#include "runtime/src/mods/mods.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"

using namespace recomp;
namespace fs = std::filesystem;

TEST(ModGlue, StartCreatesTheModFoldersAndScansThem) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::TempFolder dir;
        set_config_path(dir.path() / "data");
        prepare_mod_folders();
        open_mods();
        EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "mods"));
        EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "mod_config"));
        EXPECT_EQ(get_mods_folder_path(), dir.path() / "data" / "mods");
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // An empty mods folder reports no mod.
    EXPECT_EQ(r.output.find("Error opening mod"), std::string::npos) << r.output;
}

TEST(ModGlue, ModFolderThatCannotBeCreatedEndsWithAMessage) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::TempFolder dir;
        set_config_path(dir.path());
        // The temporary stream closes at the end of the statement, leaving an ordinary file under
        // the name the folder needs, so creating the folder fails.
        std::ofstream(dir.path() / "mod_config") << "not a folder";
        prepare_mod_folders();
        return 0;
    });
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Não foi possível criar a pasta"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("mod_config"), std::string::npos) << r.output;
}

TEST(ModGlue, OpenErrorsArePrintedOneLineEach) {
    testing::internal::CaptureStdout();
    report_mod_open_errors({{fs::path("mods") / "broken.zrm", mods::ModOpenError::Good, "bad header"}});
    const std::string out = testing::internal::GetCapturedStdout();
    // Built from the same fs::path as the input, so the separator matches on each platform.
    const std::string line = "Error opening mod " + (fs::path("mods") / "broken.zrm").string() + ": Good (bad header)\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

TEST(ModGlue, LoadErrorsBecomeOneMessage) {
    // The second entry has no detail text, and its line then ends without parentheses.
    const std::string text = format_mod_load_errors(
        {{"first_mod", mods::ModLoadError::Good, "detail"}, {"second_mod", mods::ModLoadError::Good, ""}});
    EXPECT_EQ(text, "Error loading mods:\n\nfirst_mod: Good (detail)\nsecond_mod: Good\n");
}

TEST(ModGlue, HeapStartsAboveModCode) {
    zrv::test::GameMemory mem;
    testing::internal::CaptureStdout();
    mods::init_heap(mem.rdram(), kModCodeStart);
    mods::init_heap(mem.rdram(), kModCodeStart + 0x21);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Initializing recomp heap at offset 0x01000000 with size 0x1F000000\n"), std::string::npos) << out;
    // 0x21 bytes of mod code round up to 0x30, a multiple of 16. The end stays fixed, so the size
    // shrinks by the same amount: offset and size add up to 0x20000000 in both lines.
    EXPECT_NE(out.find("Initializing recomp heap at offset 0x01000030 with size 0x1EFFFFD0\n"), std::string::npos) << out;
}
