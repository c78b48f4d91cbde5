#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/end_of_run.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"

namespace {

// The lines of a run's end-of-run reports that start with `tag`.
size_t report_lines_tagged(const std::vector<std::string>& args, const std::string& tag) {
    const auto r = zrv::test::run_in_child([&] {
        zrv::test::parse_options(args);
        zrv::shell::print_end_of_run_reports();
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    size_t n = 0;
    for (const std::string& line : zrv::test::split_lines(zrv::test::plain_lines(r.output))) {
        if (line.starts_with(tag)) n++;
    }
    return n;
}

}  // namespace

// The microcode's report belongs to runs that use it.
TEST(EndOfRun, RspReportWithTheMicrocodePath) { EXPECT_EQ(report_lines_tagged({}, "[rsp] "), 3u); }

TEST(EndOfRun, NullRspRunPrintsNoRspLines) { EXPECT_EQ(report_lines_tagged({"--null-rsp"}, "[rsp]"), 0u); }
