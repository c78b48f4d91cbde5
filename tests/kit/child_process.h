#pragma once
// Running a case in a process of its own: for fatal reports, exit codes, and runtime state that lives
// for the whole process (threads, the scheduler).
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zrv::test {

struct ProcessResult {
    int exit_code = -1;
    std::string output;  // standard output and standard error, interleaved
    bool timed_out = false;
};

// Starts a program with arguments and extra environment variables; waits at most timeout_s seconds.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}, int timeout_s = 60);

// Runs `body` in a fresh copy of this test program, limited to the current test. In the child the
// body runs and the process ends with its result (or 99 when a GoogleTest expectation failed);
// the parent gets the child's exit code and output.
ProcessResult run_in_child(const std::function<int()>& body, int timeout_s = 60);

// This test program's own path.
std::string self_path();

}  // namespace zrv::test
