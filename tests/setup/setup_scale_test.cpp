// The screen's scale from the monitor's DPI and work area, and the dialogs' refusal texts.
#include <gtest/gtest.h>

#include "n64os/src/host/host_os.h"
#include "setup/rom_messages.h"
#include "setup/setup_scale.h"

namespace zrv::setup {
namespace {

using n64os::host::set_env;
using n64os::host::unset_env;

// A caption and borders that, like the system's, do not grow with the scale.
WindowSize framed(float scale, int32_t) {
    // A fixed 16 by 39 is added at any scale, so 1040 by 640 becomes 1056 by 679. Because the
    // frame doesn't shrink with the client area, the fit can't be found by scaling the outer size
    // alone.
    const WindowSize client = setup_client_size(scale);
    return {client.width + 16, client.height + 39};
}

class SetupScale : public ::testing::Test {
protected:
    // Environment variables belong to the whole process; left set, they would change the scale in
    // later tests.
    void TearDown() override {
        unset_env("ZRV_SETUP_DPI");
        unset_env("ZRV_SETUP_WORK");
    }
};

TEST_F(SetupScale, FitsTheWorkArea) {
    const float s = setup_scale(96, {0, 0, 1920, 1040}, framed);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_EQ(setup_client_size(s).width, 1040);
    EXPECT_EQ(setup_client_size(s).height, 640);

    // 144 DPI asks for 1.5, a client area of 1560 by 960, which is too big. Height is the tighter
    // limit: 728 - 16 - 39 leaves 673 client pixels, a scale of about 1.05.
    const float shrunk = setup_scale(144, {0, 0, 1366, 728}, framed);
    EXPECT_LT(shrunk, 1.5f);
    const WindowSize w = framed(shrunk, 144);
    EXPECT_LE(w.height, 728 - 16);
    EXPECT_LE(w.width, 1366 - 16);
    EXPECT_GE(w.height, 728 - 16 - 2);  // shrunk to fit, not further
}

TEST_F(SetupScale, EnvironmentOverridesWithinTheirLimits) {
    // Large enough for scale 5 (5200 by 3200 plus the frame), so the DPI alone decides in those
    // rows.
    const ScreenRect huge = {0, 0, 10000, 10000};
    struct Case {
        const char* dpi;
        const char* work;
        float scale;
    };
    // A refused value falls back to the arguments, which give 1.0. 480 is accepted and gives 480 /
    // 96 = 5. For the work area, a side of 200 is refused while 201 by 201 is taken and ends at
    // the smallest scale.
    const Case cases[] = {
        {"40", nullptr, 1.0f},  {"500", nullptr, 1.0f},  {"480", nullptr, 5.0f},  {"abc", nullptr, 1.0f},
        {nullptr, "200x900", 1.0f}, {nullptr, "201x201", kSmallestScale}, {nullptr, "900", 1.0f},
    };
    for (const Case& c : cases) {
        // Both variables are set or removed in each round, so no row inherits a value from the one
        // before.
        if (c.dpi) set_env("ZRV_SETUP_DPI", c.dpi); else unset_env("ZRV_SETUP_DPI");
        if (c.work) set_env("ZRV_SETUP_WORK", c.work); else unset_env("ZRV_SETUP_WORK");
        EXPECT_FLOAT_EQ(setup_scale(96, c.work ? ScreenRect{0, 0, 1920, 1040} : huge, framed), c.scale)
            << (c.dpi ? c.dpi : "") << (c.work ? c.work : "");
    }
}

TEST(RomMessages, RefusalNamesTheReasonAndTheFile) {
    struct Case {
        int result;
        const char* reason;
    };
    const char* generic = "O arquivo não foi aceito como a ROM do Zarvane (USA).";
    // Results 4 and 6 have no reason of their own and share the general text.
    const Case cases[] = {
        {1, "Não foi possível abrir o arquivo."},
        {2, "Este arquivo não parece ser uma ROM de Nintendo 64."},
        {3, "Este arquivo é uma ROM de outro jogo. Escolha a ROM do Zarvane."},
        {5, "Esta é uma versão diferente do Zarvane. Este programa só funciona com a versão dos EUA (\"USA\")."},
        {4, generic},
        {6, generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rom_refusal_text(c.result, "C:\\jogos\\z.z64"),
                  std::string(c.reason) + "\n\nC:\\jogos\\z.z64\n\nTente de novo com outro arquivo.")
            << c.result;
}

}  // namespace
}  // namespace zrv::setup
