/*
 * These tests run the program's start-up with real files in a temporary folder whose name mixes
 * several scripts. Most call run_program in this process and compare its return code, captured
 * output and the files left behind; the last one, built only when ZRV_PROGRAM_RELATIVE is defined,
 * launches the real executable. A start-up without a usable cartridge image returns 2, which lets
 * the tests look at the configuration step alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "n64os/src/host/paths.h"
#include "shell/config_load.h"
#include "shell/config_update.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tests/kit/child_process.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

// A folder name with characters from outside any single ANSI code page.
const std::string kWideName = "dados_\u00e7\u00e3o_\u65e5\u672c_\u0416";

class Startup : public ::testing::Test {
protected:
    // run_program and config_load leave their results in globals, so each one is reset before the
    // next test in this process.
    void TearDown() override {
        reset_option_globals();
        config_clear_overrides();
        config_init(global_settings);
        fps60_active = 0;
    }
    test::TempFolder tmp;
    // Only the path is built here; the folder itself is not created, so a test can tell whether
    // start-up made it. The members must stay in this order, since each is initialised from the
    // one before.
    const std::string folder = test::join_path(path_utf8(tmp.path()), kWideName);
    const std::string config = test::join_path(folder, "zrv_config.toml");
};

TEST_F(Startup, DataFolderWithNonAsciiNameReachesItsFiles) {
    // No cartridge image anywhere: start-up stops with 2 after the configuration has been loaded.
    const std::string out = test::capture_stdout([&] {
        EXPECT_EQ(run_program({"zarvane.exe", "--config", folder, "--mode", "enhanced"}), 2);
    });
    EXPECT_TRUE(fs::is_regular_file(u8path(config)));
    // The logged arguments leave out the program name, and each is followed by a space, including
    // the last one before the line break.
    EXPECT_NE(out.find("[main] argumentos: --config " + folder + " --mode enhanced \n"), std::string::npos) << out;
    EXPECT_NE(out.find("[cfg] criado " + config + " (modo padrao: legacy)\n"), std::string::npos) << out;
    EXPECT_EQ(fps60_active, 1);

    // The updater and the next load find the same file.
    test::capture_stdout([&] { EXPECT_TRUE(config_update_value(folder, "display", "vsync", "\"off\"")); });
    test::capture_stdout([&] { config_load(folder); });
    // The value was handed over as TOML text with its own quotes, and the reload turns the string
    // "off" into the flag 1.
    EXPECT_EQ(global_settings.vsync_off, 1);
}

TEST_F(Startup, ImageThatCannotBeStoredNamesTheDataFolder) {
    fs::create_directories(u8path(folder) / "zrv.z64");  // a folder where the stored copy goes
    ::testing::internal::CaptureStderr();
    test::capture_stdout([&] {
        EXPECT_EQ(run_program({"zarvane.exe", "--config", folder, "--rom", ZRV_TEST_DATA_DIR "/synthetic.z64"}), 2);
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[main] ROM correta, mas nao consegui guarda-la em " + test::join_path(folder, "zrv.z64") + ": "),
              std::string::npos) << err;
    // The image itself is accepted, so the failure must be reported as one of storing it and not
    // as an invalid image.
    EXPECT_EQ(err.find("ROM invalida"), std::string::npos) << err;
    EXPECT_NE(err.find("Sem ROM valida do Zarvane (USA): use --rom <arquivo>\n"), std::string::npos) << err;
}

TEST_F(Startup, VersionAnswersBeforeAnythingIsPrepared) {
    const std::string out = test::capture_stdout(
        [&] { EXPECT_EQ(run_program({"zarvane.exe", "--config", folder, "--joytest", "--version"}), 0); });
    // The whole output is compared, so neither the argument line nor anything from --joytest may
    // be printed before the version.
    EXPECT_EQ(out, "Ryn Build 0.1.6 (canary)\n");
    EXPECT_FALSE(fs::exists(u8path(folder)));
}

#ifdef ZRV_PROGRAM_RELATIVE
// The real program: its wide command line reaches the file under a name no ANSI code page holds.
TEST_F(Startup, ProgramTakesItsCommandLineAsWideText) {
    // The path is taken from the folder of the test executable, so the working directory does not
    // matter.
    const fs::path program = u8path(test::self_path()).parent_path() / u8path(ZRV_PROGRAM_RELATIVE);
    const test::ProcessResult r = test::run_process(
        path_utf8(program), {"--config", folder, "--seconds", "1", "--rom", ZRV_TEST_DATA_DIR "/synthetic.z64"});
    // The same image that could not be stored in the earlier test gives exit code 0 here, because
    // nothing blocks its place in the folder.
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(u8path(config))) << r.output;
    EXPECT_NE(r.output.find("[cfg] criado " + config), std::string::npos) << r.output;
}
#endif

}  // namespace
}  // namespace zrv::shell
