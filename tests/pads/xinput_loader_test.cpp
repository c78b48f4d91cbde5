// Loading XInput at run time, the input-log switch and the button poll for binding capture.
#include <gtest/gtest.h>

#include <cwchar>

#include "input/pads/player_input.h"
#include "input/pads/xinput_loader.h"
#include "n64os/src/host/host_os.h"
#include "tests/kit/child_process.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

using namespace zrv::input;

std::vector<std::wstring> tried;
XInputGetStateFn only_last_library(const wchar_t* library) {
    tried.push_back(library);
    return std::wcscmp(library, L"xinput9_1_0.dll") == 0 ? fake_xinput_opener(L"xinput1_4.dll") : nullptr;
}

class XInputLoader : public ::testing::Test {
protected:
    void SetUp() override { use_fake_devices(); }
    void TearDown() override { stop_fake_devices(); }
};

TEST_F(XInputLoader, TriesTheThreeLibrariesInOrderOnceAndSaysWhichOneServed) {
    tried.clear();
    reset_xinput_loader(only_last_library);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(load_xinput(true));
    EXPECT_TRUE(load_xinput(true));  // only the first call works and speaks
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[input] XInput carregado (xinput9_1_0.dll)\n");
    EXPECT_EQ(tried, (std::vector<std::wstring>{L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}));
    EXPECT_NE(xinput_get_state(), nullptr);

    reset_xinput_loader(no_xinput_opener);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_xinput(false));  // a quiet first call: the verbose one later says nothing
    EXPECT_FALSE(load_xinput(true));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    reset_xinput_loader(no_xinput_opener);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_xinput(true));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[input] XInput indisponivel: so teclado\n");
}

TEST_F(XInputLoader, PollPadButtons) {
    PadButtons held = 0;
    EXPECT_FALSE(poll_pad_buttons(&held));  // no pad anywhere

    fake_xinput().connected[2] = true;
    fake_xinput().pads[2].wButtons = 0x1000;
    fake_xinput().pads[2].bLeftTrigger = 200;
    EXPECT_TRUE(poll_pad_buttons(&held));
    EXPECT_EQ(held, 0x11000u);
    EXPECT_TRUE(poll_pad_buttons(nullptr));
    EXPECT_EQ(player1_xinput_user(), -1);  // the poll remembers nothing

    // No XInput pad answers: DirectInput device 0.
    fake_xinput().connected[2] = false;
    auto backend = use_fake_devices();
    auto pad = make_fake_dinput_pad(0x057E, 0x2009, 1);
    pad->state.rgbButtons[7] = 0x80;  // Nintendo RT
    backend->pads = {pad};
    EXPECT_TRUE(poll_pad_buttons(&held));
    EXPECT_EQ(held, 0x20000u);
}

TEST_F(XInputLoader, InputLogSwitchAndConnectionLine) {
    // The switch is read from the environment at input_init: in a child with ZRV_INPUTLOG empty.
    ProcessResult r = run_in_child([] {
        n64os::host::set_env("ZRV_INPUTLOG", "");
        use_fake_devices();
        reset_xinput_loader(fake_xinput_opener);
        input_init();
        EXPECT_TRUE(input_log_enabled());
        fake_xinput().connected[1] = true;
        read_player1();
        read_player1();
        return 0;
    });
    r.output = without_cr(r.output);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[input] XInput carregado (xinput1_4.dll)\n[input] controle XInput 1 conectado\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("conectado", r.output.find("conectado") + 1), std::string::npos);  // once
}

}  // namespace
}  // namespace zrv::test
