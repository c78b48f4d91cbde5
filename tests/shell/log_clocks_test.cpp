/*
 * Checks which source the log clock takes its seconds from: retraces, graphics tasks or the steady
 * clock. Each test parses options, installs the clock they choose, then feeds the retrace and task
 * counters amounts that would give different times, so reading the wrong source shows up in the
 * result. Counters and clock are process-wide, hence a child process for each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "n64os/src/log_clock.h"
#include "shell/host_counters.h"
#include "shell/log_clocks.h"
#include "shell/options.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"

namespace {

std::string stamp() {
    char text[32];
    // Pads to seven characters, so expected texts carry leading spaces: 2 seconds become three
    // spaces and 2.00.
    std::snprintf(text, sizeof text, "%7.2f", n64os::log_clock_seconds());
    return text;
}

// The option loop over the arguments, and the clock they choose.
void start_with(const std::vector<std::string>& args) {
    zrv::test::parse_options(args);
    zrv::shell::install_log_clock();
}

}  // namespace

TEST(LogClocks, ViClockReadsRetracesOverSixty) {
    auto r = zrv::test::run_in_child([] {
        start_with({"--vi-clock"});
        for (int i = 0; i < 120; i++) zrv::shell::vi_callback();
        // 120 retraces over 60 give 2.00, while 300 tasks over 30 would give 10.00.
        zrv::shell::gfx_task_count = 300;  // the task rule loses to the retrace rule
        EXPECT_EQ(stamp(), "   2.00");
        EXPECT_EQ(zrv::shell::vi_count(), 120u);
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
}

TEST(LogClocks, TaskClockReadsGraphicsTasksOverThirty) {
    auto r = zrv::test::run_in_child([] {
        start_with({"--task-clock"});
        for (int i = 0; i < 120; i++) zrv::shell::vi_callback();
        // 45 tasks over 30 give 1.50, while the 120 retraces would have given 2.00.
        zrv::shell::gfx_task_count = 45;
        EXPECT_EQ(stamp(), "   1.50");
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
}

TEST(LogClocks, WithoutClockOptionsTheSteadyClockCounts) {
    auto r = zrv::test::run_in_child([] {
        start_with({});
        // At 60 a second these retraces would read exactly 100, which the last bound excludes.
        for (int i = 0; i < 6000; i++) zrv::shell::vi_callback();
        const double before = n64os::steady_seconds();
        const double t = n64os::log_clock_seconds();
        EXPECT_GE(t, before);
        EXPECT_LT(t, before + 5.0);
        EXPECT_LT(t, 100.0);
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
}
