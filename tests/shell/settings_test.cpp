/*
 * These tests cover the choice of the internal scale from measured frame costs, and the copying
 * and clearing of a Settings object. The scale test works on global_settings and passes a fake
 * cost function that records which scales were asked for, so the order of measuring is checked
 * along with the result and the printed line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/settings.h"

namespace zrv::shell {
namespace {

TEST(Settings, AutomaticScaleIsTheLargestWhoseMeasuredFrameFitsOnlyWhileEnhancedAndAuto) {
    struct Case {
        uint8_t mode;
        uint8_t automatic;
        int32_t scale;
        double cost_4x, cost_2x;  // frame plus scan-out, ms
        int32_t want_scale;
        uint8_t want_auto;
        const char* line;  // the one line, or nothing
    };
    // The budget passed below is 50/3, about 16.67 ms, printed as 16.7. A 2x cost of 16.0 fits it;
    // 20.0 does not, and the scale drops to 1x.
    const Case cases[] = {
        {kModeEnhanced, 1, 2, 12.0, 4.0, 4, 0, "[cfg] escala interna automatica: 4x (quadro e varredura medidos na CPU: 4x 12.0 ms; orcamento 16.7 ms por quadro)\n"},
        {kModeEnhanced, 1, 2, 30.0, 16.0, 2, 0,
         "[cfg] escala interna automatica: 2x (quadro e varredura medidos na CPU: 4x 30.0 ms, 2x 16.0 ms; orcamento 16.7 ms por quadro)\n"},
        {kModeEnhanced, 1, 2, 90.0, 20.0, 1, 0,
         "[cfg] escala interna automatica: 1x (quadro e varredura medidos na CPU: 4x 90.0 ms, 2x 20.0 ms; orcamento 16.7 ms por quadro)\n"},
        {kModeEnhanced, 0, 1, 1.0, 1.0, 1, 0, ""},  // a number from the file is kept
        {kModeLegacy, 1, 1, 1.0, 1.0, 1, 1, ""},    // legacy is never rescaled
    };
    for (const Case& c : cases) {
        config_init(global_settings);
        global_settings.mode = c.mode;
        global_settings.internal_scale_auto = c.automatic;
        global_settings.internal_scale = c.scale;
        std::vector<int> measured;
        auto cost = [&](int scale) {
            measured.push_back(scale);
            return scale == 4 ? c.cost_4x : scale == 2 ? c.cost_2x : 0.5;
        };
        testing::internal::CaptureStdout();
        set_auto_internal_scale(cost, 50.0 / 3.0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(global_settings.internal_scale, c.want_scale);
        // Choosing a scale clears the automatic flag; legacy mode leaves it at 1.
        EXPECT_EQ(global_settings.internal_scale_auto, c.want_auto);
        // Measured from the largest down, and only until one fits; 1x is never measured.
        if (c.want_auto == 0 && c.automatic) {
            EXPECT_EQ(measured.front(), 4);
            // The last scale measured is the chosen one, except for 1x: a wanted scale of 1 gives
            // max(1, 2) = 2, the last one tried before giving up.
            EXPECT_EQ(measured.back(), std::max(c.want_scale, 2));
        } else {
            EXPECT_TRUE(measured.empty());
        }
    }
    // global_settings outlives the test, so the defaults are put back for whatever runs next.
    config_init(global_settings);
}

TEST(Settings, CopyIsDeepAndDestroyEmpties) {
    Settings a;
    a.classic_bindings[1] = "\"B+X\"";
    a.gamepad_mappings["dev_045e_028e"] = "a=1";
    Settings b;
    config_copy(b, a);
    // The source is emptied before b is read, so a copy that still shared storage with a would
    // show up here.
    config_destroy(a);
    EXPECT_TRUE(a.classic_bindings[1].empty());
    EXPECT_TRUE(a.gamepad_mappings.empty());
    EXPECT_EQ(b.classic_bindings[1], "\"B+X\"");
    EXPECT_EQ(b.gamepad_mappings.at("dev_045e_028e"), "a=1");
}

}  // namespace
}  // namespace zrv::shell
