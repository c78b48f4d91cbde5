#pragma once
// The run monitor: the host thread that ends a run (time limit, closed window, finished script), does the
// timed RAM dumps and the coverage snapshot, prints the heartbeat and, at the end, the end-of-run reports
// before it exits the process. Also the memory watch of --watch.
#include <atomic>
#include <cstdint>
#include <string>

namespace zrv::shell {

struct RunMonitorArgs {
    int32_t seconds = 30;     // time limit in ticks of about one second
    std::string data_folder;  // UTF-8
};

// What the monitor reads of the running program. The defaults read the shell's counters, game memory
// and the window; tests put their own in.
struct MonitorSources {
    uint64_t (*vi_count)();
    uint64_t (*task_count)();  // the larger of the translated-microcode and renderer task counts
    uint64_t (*screen_updates)();
    uint8_t* (*game_memory)();  // null until the game's init callback has run
    uint16_t (*player1_buttons)();
    bool (*window_closed)();  // asked in play mode only
};
MonitorSources default_monitor_sources();
void set_monitor_sources(const MonitorSources& sources);
const MonitorSources& monitor_sources();

// Set once, when the monitor decides that the run ends; waiting renderers stop on it.
extern std::atomic<uint8_t> quit_requested;

enum class RunEnd { TimeLimit, WindowClosed, ScriptFinished };

// Ticks until the run ends and says why (no reports, no exit).
RunEnd watch_run(const RunMonitorArgs& args);
// Sets quit_requested, prints the reason and the end-of-run reports (no exit).
void finish_run(RunEnd reason, const RunMonitorArgs& args);
// watch_run, finish_run, then ends the process with code 0.
[[noreturn]] void run_monitor_thread(RunMonitorArgs args);

// Prints every change of the --watch words every 5 ms; never returns.
[[noreturn]] void memory_watch_thread();

// Sleeps until `ms` milliseconds have passed on the steady clock, in whole milliseconds.
void sleep_steady_ms(int ms);

}  // namespace zrv::shell
