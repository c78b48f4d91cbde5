// Creating the renderer on the Gfx Thread, and how a failed set-up ends the start.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "n64os/src/events.h"
#include "n64os/src/renderer/renderer_context.h"
#include "tests/kit/child_process.h"
#include "tests/n64os/child_output.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/n64os/fake_renderer.h"
#include "tests/n64os/host_callbacks.h"

using namespace n64os;

TEST(Renderer, ApiNamesWithoutTheHost) {
    // With no host hook installed, the names have to come from the built-in list, and a number
    // outside it, such as 7, gets the placeholder text.
    zrv::test::HostCallbacks{}.install();
    EXPECT_EQ(renderer::get_graphics_api_name(0), "Auto");
    EXPECT_EQ(renderer::get_graphics_api_name(1), "D3D12");
    EXPECT_EQ(renderer::get_graphics_api_name(2), "Vulkan");
    EXPECT_EQ(renderer::get_graphics_api_name(3), "Metal");
    EXPECT_EQ(renderer::get_graphics_api_name(7), "[Unknown graphics API]");
}

TEST(Renderer, ApiNamesFromTheHost) {
    zrv::test::HostCallbacks host;
    // The hook writes its answer into the string it is given. API 1 must then read "api1" and not
    // the built-in "D3D12", which shows that the host's answer wins.
    host.renderer.get_graphics_api_name = [](std::string& out, uint32_t api) { out = "api" + std::to_string(api); };
    host.install();
    EXPECT_EQ(renderer::get_graphics_api_name(1), "api1");
    // Puts the empty groups back, so this test's hook does not stay installed for later tests in
    // the same process.
    zrv::test::HostCallbacks{}.install();
}

namespace {
// In a child: a renderer that reports `result` with the Vulkan API; the start must throw.
int start_with_failing_renderer(uint32_t result) {
    zrv::test::GameMemory mem;
    zrv::test::HostCallbacks host;
    zrv::test::fake_renderer = new zrv::test::FakeRenderer(false, result, 2);
    host.renderer.create_render_context = zrv::test::create_fake_renderer;
    // The "[host]" mark and the angle brackets let the parent tell the message box text from the
    // copy on standard error.
    host.error.message_box = [](const char* text) { std::printf("[host] <%s>\n", text); };
    host.install();
    try {
        // The failure has to reach the thread that called init_events as an exception, although
        // the renderer is created on the Gfx Thread.
        init_events(mem.rdram(), {});
    } catch (const std::runtime_error& e) {
        std::printf("[thrown] <%s>\n", e.what());
        // Empties the output buffer before the child ends, so the parent finds the line however
        // the child exits.
        std::fflush(stdout);
        return 0;
    }
    // Reached only when the start did not throw; the parent expects 0, so 3 fails the test.
    return 3;
}
}  // namespace

// A result number the renderer reports, with the text expected after the common startup prefix.
struct SetupFailure {
    uint32_t result;
    std::string text;
};

class RendererSetupFailure : public testing::TestWithParam<SetupFailure> {};

TEST_P(RendererSetupFailure, ShowsTheStartupTextAndThrows) {
    const SetupFailure& c = GetParam();
    const std::string prefix = "An error has been encountered on startup: ";
    auto r = zrv::test::run_in_child([&] { return start_with_failing_renderer(c.result); });
    const std::string out = zrv::test::plain_output(r);
    EXPECT_EQ(r.exit_code, 0) << out;
    // The line break belongs to the search: the host's copy is followed by ">", so only the
    // standard error copy can match.
    EXPECT_NE(out.find(prefix + c.text + "\n"), std::string::npos) << out;  // standard error
    EXPECT_NE(out.find("[host] <" + prefix + c.text + ">"), std::string::npos) << out;
    EXPECT_NE(out.find("[thrown] <Failed to initialize the renderer>"), std::string::npos) << out;
}

// Advice that ends the texts for results 3 and 4; those for 1 and 2 do without it.
const std::string kDrivers = "\nPlease make sure your GPU drivers and your OS are up to date.";

INSTANTIATE_TEST_SUITE_P(
    EachResult, RendererSetupFailure,
    testing::Values(
        SetupFailure{1, "Failed to load dynamic libraries. Make sure the DLLs are next to the recomp executable."},
        SetupFailure{2, "Vulkan is not supported on this platform. Please select a different graphics API."},
        SetupFailure{3, "Unable to initialize Vulkan." + kDrivers},
        SetupFailure{4, "Unable to find compatible graphics device." + kDrivers}));

TEST(Renderer, OtherSetupResultsOnlyThrow) {
    // Result 9 has no startup text of its own, so nothing is shown to the user, yet the start must
    // fail with the same exception as the known results.
    auto r = zrv::test::run_in_child([] { return start_with_failing_renderer(9); });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("An error has been encountered"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[thrown] <Failed to initialize the renderer>"), std::string::npos) << r.output;
}

TEST(Renderer, MissingCreationCallbackIsFatal) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        zrv::test::HostCallbacks{}.install();
        // This call is expected to end the child with status 1. Should it come back, the child
        // returns 0 and the exit code check in the parent fails.
        init_events(mem.rdram(), {});
        return 0;
    });
    const std::string out = zrv::test::plain_output(r);
    EXPECT_EQ(r.exit_code, 1) << out;
    EXPECT_NE(out.find("[Error] The mandatory render callback `create_render_context` was not registered\n"),
              std::string::npos) << out;
    // The search stops before the file name, because the path printed there depends on where the
    // program was built.
    EXPECT_NE(out.find("Exiting with exit status '1'. Function create_render_context, at file "), std::string::npos)
        << out;
}
