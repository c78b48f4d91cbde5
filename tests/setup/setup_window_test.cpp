// The real setup window under Wine: found by its class and title, closed by keys, JOGAR writing the
// configuration, the desktop shortcut, and the program's own --setup run.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "n64os/src/host/paths.h"
#include "setup/desktop_shortcut.h"
#include "setup/setup_screen.h"
#include "shell/settings.h"
#include "tests/kit/child_process.h"
#include "tests/kit/setup_window_win32.h"
#include "tests/kit/temp_folder.h"

namespace zrv::setup {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

// Binary mode keeps the line breaks as they are on disk, so two reads can be compared byte for
// byte. A file that can't be opened gives an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SetupWindow : public ::testing::Test {
protected:
    // The comments and the uneven spacing are there to show whether a save preserves them. The
    // settings are global to the process, so they are reset to keep one test's choices out of the
    // next.
    void SetUp() override {
        std::ofstream(config_path) << "# minha configuracao\nmode = \"legacy\"   # comentario\n";
        shell::global_settings = shell::Settings{};
    }
    test::TempFolder folder;
    const fs::path config_path = folder.path() / "zrv_config.toml";
};

TEST_F(SetupWindow, EscapeQuitsAndLeavesTheFileAlone) {
    const std::string before = read_all(config_path);
    // Must exist before run_setup, which returns only when the screen is closed; from then on this
    // thread can't send the key itself.
    test::SetupWindowPoster escape(test::window_of_this_process, WM_KEYDOWN, VK_ESCAPE);
    // False means the user left without playing; true, in the next test, means the game should
    // start.
    EXPECT_FALSE(run_setup(path_utf8(folder.path()), std::nullopt));
    EXPECT_TRUE(escape.found());
    EXPECT_EQ(read_all(config_path), before);
}

TEST_F(SetupWindow, EnterPlaysAndWritesTheChoices) {
    test::SetupWindowPoster enter(test::window_of_this_process, WM_KEYDOWN, VK_RETURN);
    EXPECT_TRUE(run_setup(path_utf8(folder.path()), std::nullopt));
    EXPECT_TRUE(enter.found());
    const std::string text = read_all(config_path);
    // The user's comment and the whole mode line, spacing included, must still be there after the
    // save; the missing sections and keys are added around them.
    EXPECT_NE(text.find("# minha configuracao"), std::string::npos) << text;
    EXPECT_NE(text.find("mode = \"legacy\"   # comentario"), std::string::npos) << text;
    // Each text is searched on its own, so the order of the sections in the file isn't checked.
    for (const char* line : {"[controls]", "scheme = \"classic\"", "[enhanced]", "internal_scale = \"auto\"",
                             "[display]", "aspect = \"4:3\"", "vsync = \"on\"", "fullscreen = false"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Neither the filter nor the button bindings were chosen on the screen, so the save must not
    // write them.
    EXPECT_EQ(text.find("filter"), std::string::npos) << text;
    EXPECT_EQ(text.find("controls.classic"), std::string::npos) << text;
}

TEST(DesktopShortcut, WrittenTwiceOnTheDesktop) {
    PWSTR desktop = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop)));
    // The path copies the string, so the shell's buffer can be freed right after.
    const fs::path link = fs::path(desktop) / L"Zarvane.lnk";
    CoTaskMemFree(desktop);
    std::error_code ec;
    // Removes an earlier shortcut so that the first call creates one. The error code form doesn't
    // throw.
    fs::remove(link, ec);
    EXPECT_TRUE(create_desktop_shortcut());
    // The second call finds the shortcut already there and must still report success.
    EXPECT_TRUE(create_desktop_shortcut());
    EXPECT_TRUE(fs::is_regular_file(link));
    fs::remove(link, ec);
}

TEST(SetupProgram, ClosedScreenEndsWithZero) {
    test::TempFolder tmp;
    const fs::path exe_folder = tmp.path() / "exe";
    fs::create_directories(exe_folder);
    fs::create_directories(tmp.path() / "local");
    const fs::path program = exe_folder / "zarvane.exe";
    fs::copy_file(u8path(test::self_path()).parent_path().parent_path() / "zarvane_testid.exe", program);
    // The window belongs to a child process, so it is recognised by the program's path.
    // run_process below waits for the program to end, so this must be set up first.
    test::SetupWindowPoster close([&](HWND w) { return test::window_of_program(w, program); }, WM_CLOSE, 0);
    const test::ProcessResult r =
        test::run_process(path_utf8(program), {"--setup"}, {{"LOCALAPPDATA", path_utf8(tmp.path() / "local")}}, 90);
    EXPECT_TRUE(close.found());
    // Closing the window is a normal way out, not an error.
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[setup] DPI do monitor"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zrv::setup
