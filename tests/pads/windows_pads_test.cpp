// The pad code on the real XInput and DirectInput of the Windows build (under Wine: no pads
// attached), and the program's `--joytest`.
#include <gtest/gtest.h>

#include <filesystem>

#include "input/pads/dinput_devices.h"
#include "input/pads/input_host.h"
#include "input/pads/player_input.h"
#include "input/pads/xinput_loader.h"
#include "n64os/src/host/paths.h"
#include "tests/kit/child_process.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

// Runs each check in a separate process and judges it by exit code and printed text, with carriage
// returns removed first. One test installs x_key_held as the keyboard, so X is the single key
// down, and reads every port in a child process. The other starts the built program with its
// pad-test option and looks for the lines it prints.
bool x_key_held(int key) { return key == 'X'; }

TEST(WindowsPads, WithoutPadsTheInputFallsBackToTheKeyboard) {
    ProcessResult r = run_in_child([] {
        set_input_host({x_key_held, nullptr, nullptr});
        input_init();
        EXPECT_NE(xinput_get_state(), nullptr);  // Windows (and Wine) ship xinput1_4.dll
        const PadState p1 = read_player1();
        EXPECT_EQ(p1.valid, 0);
        // The held X key arrives as button A while valid stays 0, so buttons can be set with no
        // pad behind them.
        EXPECT_EQ(p1.buttons, n64btn::A);
        // The same key is still down here, yet ports 1 to 3 read no buttons: the keyboard serves
        // port 0 alone.
        for (int port = 1; port <= 3; port++) {
            const PadState p = read_player(port);
            EXPECT_EQ(p.valid, 0);
            EXPECT_EQ(p.buttons, 0);
        }
        EXPECT_EQ(player1_xinput_user(), -1);
        EXPECT_EQ(dinput_device_count(), 0u);
        EXPECT_FALSE(poll_pad_buttons(nullptr));
        return 0;
    });
    r.output = without_cr(r.output);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[input] XInput carregado (xinput1_4.dll)\n"), std::string::npos) << r.output;
}

// The program built beside the tests with the synthetic image's identity.
std::string test_program() {
    // The first parent_path() gives the test's own folder, the second the one above it:
    // out/tests/t.exe leads to out/zarvane_testid.exe.
    return n64os::host::path_utf8(n64os::host::u8path(self_path()).parent_path().parent_path() / "zarvane_testid.exe");
}

TEST(WindowsPads, JoytestOptionRunsTheTestAndEndsTheProgram) {
    ProcessResult r = run_process(test_program(), {"--joytest", "1"}, {}, 60);
    r.output = without_cr(r.output);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[joytest] procurando controles DirectInput (nao-XInput)... aperte botoes e mexa nos "
                            "analogicos por 1 s\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[joytest] nenhum controle DirectInput encontrado (controles Xbox/XInput nao aparecem aqui)\n"),
              std::string::npos);
    EXPECT_NE(r.output.find("[joytest] fim\n"), std::string::npos);

    // --version wins wherever it stands.
    r = run_process(test_program(), {"--joytest", "1", "--version"}, {}, 60);
    EXPECT_EQ(r.exit_code, 0);
    // The pad test must not even start, although its option comes first.
    EXPECT_EQ(r.output.find("[joytest]"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zrv::test
