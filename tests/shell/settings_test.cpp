#include <gtest/gtest.h>

#include "shell/settings.h"

namespace zrv::shell {
namespace {

TEST(Settings, AutomaticScaleFollowsTheGpuOnlyWhileEnhancedAndAuto) {
    struct Case {
        uint8_t mode;
        uint8_t automatic;
        int32_t scale;
        bool dedicated;
        int32_t want_scale;
        uint8_t want_auto;
    };
    const Case cases[] = {
        {kModeEnhanced, 1, 2, true, 4, 0},
        {kModeEnhanced, 1, 2, false, 2, 0},
        {kModeEnhanced, 0, 1, true, 1, 0},   // a number from the file is kept
        {kModeLegacy, 1, 1, true, 1, 1},     // legacy is never rescaled
    };
    for (const Case& c : cases) {
        config_init(global_settings);
        global_settings.mode = c.mode;
        global_settings.internal_scale_auto = c.automatic;
        global_settings.internal_scale = c.scale;
        set_auto_internal_scale(c.dedicated);
        EXPECT_EQ(global_settings.internal_scale, c.want_scale);
        EXPECT_EQ(global_settings.internal_scale_auto, c.want_auto);
    }
    config_init(global_settings);
}

TEST(Settings, CopyIsDeepAndDestroyEmpties) {
    Settings a;
    a.classic_bindings[1] = "\"B+X\"";
    a.gamepad_mappings["dev_045e_028e"] = "a=1";
    Settings b;
    config_copy(b, a);
    config_destroy(a);
    EXPECT_TRUE(a.classic_bindings[1].empty());
    EXPECT_TRUE(a.gamepad_mappings.empty());
    EXPECT_EQ(b.classic_bindings[1], "\"B+X\"");
    EXPECT_EQ(b.gamepad_mappings.at("dev_045e_028e"), "a=1");
}

}  // namespace
}  // namespace zrv::shell
