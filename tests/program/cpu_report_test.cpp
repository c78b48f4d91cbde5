/*
 * Checks the CPU report and the priority switch by what they print. Two tests feed made-up thread
 * times to the printer and compare exact text; a third burns real CPU in a named thread and looks
 * for that name. The priorities test runs in a child process, so neither the raised priorities nor
 * the changed environment reach the other tests.
 */
#include <gtest/gtest.h>

#include <thread>

#include "n64os/src/host/host_os.h"
#include "shell/system_report.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

TEST(CpuReport, FourteenBusiestAreConsideredAndOnlyVisibleOnesPrinted) {
    std::vector<ThreadCpu> busy;
    // Times rise from 1.0 s (t0) to 10.5 s (t19), so the report has to sort them to put t19 first.
    for (int i = 0; i < 20; i++) busy.push_back({1.0 + i * 0.5, "t" + std::to_string(i)});
    std::string out = test::capture_stdout([&] { print_cpu_report(busy, 20.0, 10.0, 8); });
    std::vector<std::string> lines = test::split_lines(out);
    // The process line plus fourteen threads: t19 down to t6, at 1.0 + 6 * 0.5 = 4.00 s.
    ASSERT_EQ(lines.size(), 15u) << out;
    EXPECT_EQ(lines[0], "[cpu] processo: 20.0 s de CPU em 10.0 s de relogio (200% de um nucleo); 8 processadores logicos");
    // Shares are of one core, not of all 8 processors, and can pass 100: 10.5 / 10.0 gives 105%.
    EXPECT_EQ(lines[1], "[cpu]   t19                10.50 s  (105% de um nucleo)");
    EXPECT_EQ(lines[14], "[cpu]   t6                  4.00 s  ( 40% de um nucleo)");

    // Threads below 0.05 s print nothing but still take their place among the fourteen.
    std::vector<ThreadCpu> mixed = {{0.04, "idle_a"}, {2.0, "main"}, {0.05, "edge"}, {0.049, "idle_b"}};
    out = test::capture_stdout([&] { print_cpu_report(mixed, 2.1, 10.0, 8); });
    lines = test::split_lines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[1], "[cpu]   main                2.00 s  ( 20% de um nucleo)");
    // 0.05 s is just enough to be printed, though its share, 0.5%, shows as 0%.
    EXPECT_EQ(lines[2], "[cpu]   edge                0.05 s  (  0% de um nucleo)");
}

TEST(CpuReport, NoMeasurableWallTimeGivesZeroShares) {
    const std::string out = test::capture_stdout([&] { print_cpu_report({{0.5, "zrv-rdp"}}, 0.5, 0.0, 2); });
    EXPECT_EQ(out,
              "[cpu] processo: 0.5 s de CPU em 0.0 s de relogio (0% de um nucleo); 2 processadores logicos\n"
              "[cpu]   zrv-rdp             0.50 s  (  0% de um nucleo)\n");
}

TEST(CpuReport, NamedThreadAppearsUnderItsName) {
    std::thread([] {
        set_thread_name("zrv-busy");
        // Measured in CPU time, so a loaded machine only makes the loop longer.
        const double until = process_cpu_seconds() + 0.2;
        volatile uint64_t x = 0;
        while (process_cpu_seconds() < until) x = x + 1;
        const std::string out = test::capture_stdout([] { cpu_report(); });
        EXPECT_NE(out.find("[cpu]   zrv-busy"), std::string::npos) << out;
    }).join();
}

}  // namespace
}  // namespace zrv::shell

namespace zrv::shell {
namespace {

TEST(Priorities, NoPrioSetToAnythingKeepsThePriorities) {
    test::ProcessResult r = test::run_in_child([]() -> int {
        n64os::host::set_env("ZRV_NO_PRIO", "");
        raise_process_priority();
        raise_thread_priority();
        std::printf("-- sem ZRV_NO_PRIO --\n");
        n64os::host::unset_env("ZRV_NO_PRIO");
        raise_process_priority();
        return 0;
    });
    std::erase(r.output, '\r');
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::string line =
        "[perf] processo com prioridade acima do normal; VI no maximo, RSP/graficos/jogo/RDP acima do normal\n";
    const size_t marker = r.output.find("-- sem ZRV_NO_PRIO --\n");
    ASSERT_NE(marker, std::string::npos) << r.output;
    // The first match must start right after the marker, which also proves that nothing was
    // printed while the variable was set.
    EXPECT_EQ(r.output.find(line), marker + std::string("-- sem ZRV_NO_PRIO --\n").size()) << r.output;
}

}  // namespace
}  // namespace zrv::shell
