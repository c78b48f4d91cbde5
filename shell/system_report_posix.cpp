// The system report, CPU accounting and process priority of the native build (tests and tools):
// the build label, the kernel, the processor count and the folders; thread times from /proc.
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/system_report.h"

namespace zrv::shell {

namespace {

// This is read during static initialisation, so the wall time that cpu_report passes on counts
// from about program load.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();

double clock_seconds(clockid_t id) {
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// utime + stime of one thread from /proc/self/task/<tid>/stat, in seconds.
bool thread_seconds(const std::filesystem::path& task, double& seconds) {
    std::ifstream stat(task / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the thread's name in parentheses, and the name may itself hold spaces or
    // ')'. Searching from the end finds the bracket that closes the field.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    // Skipping ") " makes the state letter the first field read: "12 (a b) S 1 ..." leaves "S 1
    // ...".
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // The count starts at 3 because two fields were cut off, so i matches the field numbers of the
    // stat format. Both times are in clock ticks: 250 + 50 ticks at 100 per second give 3.0 s.
    for (int i = 3; fields >> field; i++) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
            return true;
        }
    }
    return false;
}

}  // namespace

void system_report(const std::string& exe_folder, const std::string& data_folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::printf("[sys] %s  (gerado em %04d-%02d-%02d %02d:%02d:%02d)\n", kBuildLabel, local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    utsname u{};
    if (uname(&u) == 0) std::printf("[sys] sistema: %s %s\n", u.sysname, u.release);
    std::printf("[sys] CPU: (%ld processadores logicos)\n", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("[sys] executavel: %s | pasta de config: %s | administrador: %s | idioma: ?\n", exe_folder.c_str(),
                data_folder.c_str(), geteuid() == 0 ? "sim" : "nao");
}

double process_cpu_seconds() { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); }

void cpu_report() {
    std::vector<ThreadCpu> threads;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the report still runs with no threads.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        ThreadCpu t;
        // A thread can end between being listed and being read. Its stat then yields no text, no
        // ')' is found, and the thread is left out.
        if (!thread_seconds(task.path(), t.seconds)) continue;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, t.name);
        if (t.name.empty()) t.name = "tid " + task.path().filename().string();
        threads.push_back(std::move(t));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - process_start).count();
    print_cpu_report(std::move(threads), process_cpu_seconds(), wall,
                     static_cast<unsigned long>(sysconf(_SC_NPROCESSORS_ONLN)));
}

void set_process_priority_above_normal() {
    // Raising priority needs privileges here; a refusal leaves the process as it is.
    setpriority(PRIO_PROCESS, 0, -5);
}

}  // namespace zrv::shell
