// `--joytest` on the program's command line: its duration argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/startup.h"
#include "tests/pads/fake_pads.h"

namespace zrv::test {
namespace {

#ifndef _WIN32
// args is taken by value because argv points into its strings, which must stay alive and writable
// until program_main returns.
std::string run_program(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(shell::program_main(static_cast<int>(argv.size()), argv.data()), 0);
    return ::testing::internal::GetCapturedStdout();
}

TEST(JoytestOption, DurationIsTheNextArgumentsLeadingNumberElse15Seconds) {
    struct Case {
        std::vector<std::string> args;
        const char* seconds;
    };
    const std::vector<Case> cases = {
        {{"zarvane", "--joytest", "2"}, "por 2 s\n"},
        {{"zarvane", "--joytest", "3x"}, "por 3 s\n"},
        {{"zarvane", "--joytest", "abc"}, "por 15 s\n"},
        {{"zarvane", "--play", "--joytest"}, "por 15 s\n"},
    };
    for (const Case& c : cases) {
        // Fresh fakes for each case put the clock back to its start and clear the step, which is
        // why the step is set again afterwards.
        use_fake_devices();
        // Each clock read adds half a second, so even the 15 s default passes in about 30 reads.
        fake_host().auto_advance_ns = 500000000;  // the test's clock runs fast
        const std::string out = run_program(c.args);
        EXPECT_NE(out.find(c.seconds), std::string::npos) << out;
        EXPECT_NE(out.find("[joytest] fim\n"), std::string::npos) << out;
        stop_fake_devices();
    }
    // --version takes over even when it comes after --joytest: its line is the whole output, so
    // the joystick test must not have started.
    const std::string out = run_program({"zarvane", "--joytest", "1", "--version"});
    EXPECT_EQ(out, "Ryn Build 0.1.6 (canary)\n");
}
#endif

}  // namespace
}  // namespace zrv::test
