#pragma once
// What the process tells about the machine it runs on and about its own CPU use, and the names and
// priorities of its host threads. Paths and names are UTF-8.
#include <string>
#include <vector>

namespace zrv::shell {

constexpr const char* kBuildLabel = "Ryn Build 0.1.6 (canary)";

// Makes the process DPI-aware and prints the "[sys]" lines: build label and time, Windows version (with
// " [Wine]" under Wine), processor, memory, graphics adapters, system DPI, monitors, default audio output,
// the two folders, elevation and locale.
void system_report(const std::string& exe_folder, const std::string& data_folder);

// Kernel + user CPU seconds of the process; 0 when they cannot be read.
double process_cpu_seconds();

// CPU seconds of one host thread, by name.
struct ThreadCpu {
    double seconds = 0;
    std::string name;
};
// The "[cpu]" lines of the end of a run, over the process's threads as the platform lists them.
void cpu_report();
// The same lines over given figures: the 14 busiest threads are considered, and of those the ones with
// at least 0.05 s are printed.
void print_cpu_report(std::vector<ThreadCpu> threads, double process_cpu, double wall_seconds,
                      unsigned long logical_processors);

// Gives the calling thread a name that debuggers and the "[cpu]" report show, where the system can.
void set_thread_name(const std::string& name);
// Above-normal priority for the calling thread, unless ZRV_NO_PRIO is set (to anything).
void raise_thread_priority();
// Above-normal priority class for the process with its "[perf]" line, unless ZRV_NO_PRIO is set.
void raise_process_priority();
// The platform's part of raise_process_priority.
void set_process_priority_above_normal();

}  // namespace zrv::shell
