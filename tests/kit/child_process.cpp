/*
 * Restarts the test executable for the current test and uses an environment variable to pick the
 * one call whose body runs there. Parent and child number their calls alike, as Suite.Name#0, then
 * #1, so calls must come in the same order in both. The matching call ends the child process.
 */
#include "tests/kit/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "n64os/src/host/host_os.h"

namespace zrv::test {

namespace {
constexpr const char* kChildVar = "ZRV_TEST_CHILD";

std::string current_test_name() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

int failed_parts() {
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); i++) n += r->GetTestPartResult(i).failed() ? 1 : 0;
    return n;
}

// Several children may run from one test: each call gets its own number within the test.
std::string next_child_id() {
    static std::string test;
    static int count = 0;
    const std::string name = current_test_name();
    if (name != test) {
        test = name;
        count = 0;
    }
    return name + "#" + std::to_string(count++);
}
}  // namespace

std::string self_path() { return n64os::host::executable_path(); }

ProcessResult run_in_child(const std::function<int()>& body, int timeout_s) {
    const std::string id = next_child_id();
    const std::string wanted = n64os::host::get_env(kChildVar);
    if (!wanted.empty()) {
        if (wanted != id) return ProcessResult{0, {}, false};  // another call of this test is the child's
        // Only failures added by the body count, not those recorded earlier in the test. A nonzero
        // result from the body is kept; 99 replaces only a zero.
        const int failed_before = failed_parts();
        int rc = body();
        if (rc == 0 && failed_parts() > failed_before) rc = 99;
        n64os::host::exit_now(rc);
    }
    return run_process(self_path(), {"--gtest_filter=" + current_test_name()}, {{kChildVar, id}}, timeout_s);
}

}  // namespace zrv::test
