#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/game_memory.h"
#include "n64os/src/host/paths.h"
#include "n64os/src/log_clock.h"
#include "shell/launch.h"
#include "shell/options.h"
#include "shell/ram_dump.h"
#include "shell/run_monitor.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;

// A stand-in game for the monitor: its memory, retraces that keep coming and graphics tasks that do not.
uint8_t* fake_memory = nullptr;
std::atomic<uint64_t> fake_vi{0};
std::atomic<bool> fake_window_closed{false};

MonitorSources fake_sources() {
    MonitorSources s;
    s.vi_count = [] { return fake_vi.fetch_add(100) + 100; };
    s.task_count = []() -> uint64_t { return 5; };
    s.screen_updates = []() -> uint64_t { return 7; };
    s.game_memory = [] { return fake_memory; };
    s.player1_buttons = []() -> uint16_t { return 0x8000; };
    s.window_closed = [] { return fake_window_closed.load(); };
    return s;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class RunMonitor : public ::testing::Test {
protected:
    void TearDown() override {
        reset_option_globals();
        set_monitor_sources(default_monitor_sources());
        fake_window_closed = false;
        fake_memory = nullptr;
    }
};

TEST_F(RunMonitor, TimeLimitHeartbeatsStallWarningAndDumps) {
    test::ProcessResult r = test::run_in_child([] {
        test::GameMemory mem;
        test::poke_words(mem.rdram(), 0x80000400u, {0x3C1D8040u});
        fake_memory = mem.rdram();
        set_monitor_sources(fake_sources());
        test::TempFolder tmp;
        const std::string folder = path_utf8(tmp.path());
        // Folders that do not exist yet: the dumps create them.
        const fs::path every = tmp.path() / "dumps" / "every";
        dump_ram_every_dir = path_utf8(every);
        dump_ram_every_next = 0;
        dump_ram_every_interval = 0.5;
        dump_ram_every_left = 3;
        dump_ram_file = path_utf8(tmp.path() / "one" / "single.bin");
        dump_ram_time = 0;
        covsnap_tick = 1;
        RunMonitorArgs args;
        args.seconds = 8;
        args.data_folder = folder;
        const RunEnd end = watch_run(args);
        EXPECT_EQ(end, RunEnd::TimeLimit);
        finish_run(end, args);
        EXPECT_EQ(quit_requested.load(), 1);
        for (const fs::path& file : {every / "ram_00.bin", every / "ram_01.bin", every / "ram_02.bin",
                                     tmp.path() / "one" / "single.bin"}) {
            const std::string bytes = test::read_bytes(path_utf8(file));
            EXPECT_EQ(bytes.size(), kRamDumpBytes) << path_utf8(file);
            if (bytes.size() == kRamDumpBytes) {
                EXPECT_EQ(std::memcmp(bytes.data(), mem.rdram(), kRamDumpBytes), 0);
            }
        }
        EXPECT_FALSE(fs::exists(every / "ram_03.bin"));
        EXPECT_TRUE(fs::is_regular_file(tmp.path() / "cov_snap.txt"));
        EXPECT_EQ(fs::file_size(tmp.path() / "cov_snap.txt"), 0u);
        EXPECT_FALSE(fs::exists(tmp.path() / "cov_final.txt"));
        return 0;
    });
    std::erase(r.output, '\r');  // the child writes in text mode
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string& out = r.output;
    EXPECT_EQ(count_of(out, "[hb "), 4u) << out;  // after ticks 2, 4, 6 and 8
    EXPECT_NE(out.find("vi=200 tarefas=5 telas=7 cpu="), std::string::npos) << out;
    // From tick 7 on: 100 new retraces and no new task in two seconds.
    EXPECT_EQ(count_of(out, "[hb] ATENCAO: so 0 tarefas em 2 s com os retracos em andamento (jogo parado?)\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "] RDRAM gravada em "), 4u) << out;
    EXPECT_NE(out.find("ram_02.bin\n"), std::string::npos) << out;
    const size_t limit = out.find("[main] tempo esgotado (8s): encerrando\n");
    ASSERT_NE(limit, std::string::npos) << out;
    EXPECT_GT(out.find("[cpu] processo: "), limit) << out;
    EXPECT_GT(limit, out.rfind("[hb "));
    EXPECT_EQ(out.find("[cov]"), std::string::npos);
}

TEST_F(RunMonitor, ZeroSecondsEndsAtOnceAndExitsWithZero) {
    test::ProcessResult r = test::run_in_child([]() -> int {
        set_monitor_sources(fake_sources());
        RunMonitorArgs args;
        args.seconds = 0;
        run_monitor_thread(args);
    });
    std::erase(r.output, '\r');
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[main] tempo esgotado (0s): encerrando\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[hb"), std::string::npos) << r.output;
}

TEST_F(RunMonitor, WindowAndScriptEndTheRun) {
    set_monitor_sources(fake_sources());
    RunMonitorArgs args;
    args.seconds = 30;
    struct Case {
        bool play;
        bool closed;
        double script_end;  // 0: no script
        RunEnd expected;
    };
    // The script ends 3 s after its last entry; a closed window wins over a finished script.
    while (n64os::log_clock_seconds() < 3.2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double done_script = 0.1;
    for (const Case c : {Case{true, true, 0, RunEnd::WindowClosed}, Case{true, true, done_script, RunEnd::WindowClosed},
                         Case{false, true, done_script, RunEnd::ScriptFinished}}) {
        play_mode = c.play;
        fake_window_closed = c.closed;
        exit_after_script = c.script_end != 0;
        script_end_time = c.script_end;
        const auto start = std::chrono::steady_clock::now();
        std::string out = test::capture_stdout([&] { EXPECT_EQ(watch_run(args), c.expected); });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));  // within the first tick
        EXPECT_EQ(out.find("[hb"), std::string::npos);
    }
}

TEST_F(RunMonitor, ScriptWithoutEndNeverEndsTheRun) {
    // A script of periodic entries only leaves its end at 0: only the time limit ends such a run.
    set_monitor_sources(fake_sources());
    exit_after_script = 1;
    script_end_time = 0;
    RunMonitorArgs args;
    args.seconds = 1;
    test::capture_stdout([&] { EXPECT_EQ(watch_run(args), RunEnd::TimeLimit); });
}

std::atomic<int> watch_lines{0};
std::atomic<int> watch_turns{0};

// Waits (up to 30 s on a loaded machine) until the watch has printed `n` lines in all.
bool wait_for_watch_lines(int n) {
    for (int i = 0; i < 3000 && watch_lines.load() < n; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return watch_lines.load() >= n;
}

TEST_F(RunMonitor, MemoryWatchPrintsEveryChange) {
    test::ProcessResult r = test::run_in_child([] {
        test::GameMemory mem;
        // Each printed line asks for the buttons once: that counts the lines without reading the output.
        MonitorSources sources = fake_sources();
        sources.player1_buttons = []() -> uint16_t {
            watch_lines++;
            return 0x8000;
        };
        sources.game_memory = [] {
            watch_turns++;
            return fake_memory;
        };
        set_monitor_sources(sources);
        watch_addresses = {0x80001000u, 0xA0001004u};
        recomp::store_u32(mem.rdram(), 0x80001000u, 5);
        recomp::store_u32(mem.rdram(), 0x80001004u, 0);
        std::thread(memory_watch_thread).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no game memory yet: nothing
        if (watch_lines.load() != 0) return 2;
        fake_memory = mem.rdram();
        if (!wait_for_watch_lines(2)) return 3;
        recomp::store_u32(mem.rdram(), 0x80001000u, 6);
        if (!wait_for_watch_lines(3)) return 4;
        // The buttons are asked for before the line is printed: two more turns of the watch see it out.
        const int turn = watch_turns.load();
        for (int i = 0; i < 3000 && watch_turns.load() < turn + 2; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::fflush(stdout);
        return 0;
    });
    std::erase(r.output, '\r');  // the child writes in text mode
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(count_of(r.output, "[w "), 3u) << r.output;
    EXPECT_NE(r.output.find("80001000: 00000000 -> 00000005  (botoes=8000)\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("80001000: 00000005 -> 00000006  (botoes=8000)\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("A0001004: 00000000 -> 00000000  (botoes=8000)\n"), std::string::npos) << r.output;
}

TEST(RuntimeStart, AReturnFromTheRuntimeEndsTheProcessWithAnError) {
    // Monitors already run when the runtime gives up: the process still ends, with its own code.
    test::ProcessResult r = test::run_in_child([]() -> int {
        set_monitor_sources(fake_sources());
        RunMonitorArgs args;
        args.seconds = 30;
        std::thread(run_monitor_thread, args).detach();
        end_after_failed_runtime_start();
    });
    std::erase(r.output, '\r');
    EXPECT_EQ(r.exit_code, kExitRuntimeDidNotStart) << r.output;
    EXPECT_NE(r.output.find("[main] o runtime nao conseguiu iniciar o jogo: encerrando com erro\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("[main] tempo esgotado"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zrv::shell
