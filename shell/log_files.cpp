/*
 * Gives a run its own log file and limits how many older ones stay. The redirect picks a folder,
 * removes surplus logs, claims an unused name and only then moves the standard streams. The name
 * format ties the steps together: clean-up recognises logs by it and reads their age from it.
 * Failures are reported as empty strings or false.
 */
#include "shell/log_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "shell/data_folder.h"

namespace zrv::shell {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

namespace {
constexpr const char* kLogPrefix = "zrv_log_";
constexpr const char* kLogExtension = ".txt";
// Enough same-second runs to be sure something else is wrong.
constexpr int kMaxCopiesPerSecond = 1000;
}  // namespace

std::string log_file_name(const std::tm& t, int copy) {
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 202401. The zero padding
    // keeps the order of names equal to the order of time.
    std::snprintf(name, sizeof name, "zrv_log_%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    std::string s = name;
    if (copy > 1) s += "_" + std::to_string(copy);
    return s + kLogExtension;
}

bool is_log_file_name(const std::string& utf8_name) {
    // The comparison is exact, so a name ending in ".TXT" does not count as a log.
    return utf8_name.starts_with(kLogPrefix) && path_utf8(u8path(utf8_name).extension()) == kLogExtension;
}

void remove_old_logs(const std::string& utf8_folder, size_t keep) {
    std::vector<fs::path> logs;
    std::error_code ec;
    for (fs::directory_iterator it(u8path(utf8_folder), ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, so that one entry whose type cannot be read is passed over
        // without ending the loop, which stops on ec.
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && is_log_file_name(path_utf8(it->path().filename())))
            logs.push_back(it->path());
    }
    // The names carry the time stamp (and a same-second copy number after it), so the order of
    // the names is the order of creation.
    std::sort(logs.begin(), logs.end());
    // Written as a sum because logs.size() - keep would wrap around with fewer logs than keep.
    // With 12 logs and keep 9, the entries 0 to 2 are removed.
    for (size_t i = 0; i + keep < logs.size(); i++) fs::remove(logs[i], ec);
}

std::string create_log_file(const std::string& utf8_folder, const std::tm& local_time) {
    for (int copy = 1; copy <= kMaxCopiesPerSecond; copy++) {
        const std::string path = path_utf8(u8path(utf8_folder) / log_file_name(local_time, copy));
        switch (n64os::host::create_new_file(path)) {
            case n64os::host::NewFile::Created: return path;
            // Continues the for loop with the next copy number; a failure of another kind gives up
            // at once, since a new name would not help.
            case n64os::host::NewFile::Exists: continue;
            case n64os::host::NewFile::Failed: return {};
        }
    }
    return {};
}

std::string redirect_output_to_log(const std::string& utf8_data_folder) {
    std::string folder = local_logs_folder();
    if (folder.empty()) {
        folder = path_utf8(u8path(utf8_data_folder) / "logs");
        if (!log_folder_is_writable(folder)) return {};
    }
    // Runs before the new file exists, so the new log is neither counted nor removed.
    remove_old_logs(folder, kOlderLogsKept);
    const std::time_t now = std::time(nullptr);
    const std::tm local_time = *std::localtime(&now);  // start-up runs on one thread
    const std::string path = create_log_file(folder, local_time);
    if (path.empty() || !n64os::host::redirect_standard_streams(path)) return {};
    return path;
}

bool open_logs_folder() {
    const std::string folder = local_logs_folder();
    if (folder.empty()) return false;
    return n64os::host::open_folder_in_shell(folder);
}

}  // namespace zrv::shell
