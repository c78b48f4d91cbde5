/*
 * Finds a folder that accepts files by really creating one in it. Both the data folder and the log
 * folder go through that probe, and every call repeats it, since no result is kept.
 */
#include "shell/data_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"

namespace zrv::shell {

namespace {

std::string join(const std::string& folder, const char* name) {
    return n64os::host::path_utf8(n64os::host::u8path(folder) / name);
}

}  // namespace

bool folder_is_writable(const std::string& utf8_folder) {
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, opening the probe file
    // below fails and gives the answer.
    std::filesystem::create_directories(n64os::host::u8path(utf8_folder), ec);
    const std::string probe = join(utf8_folder, ".write_test");
    std::FILE* f = n64os::host::open_file(probe, "wb");
    if (!f) return false;
    std::fclose(f);
    std::filesystem::remove(n64os::host::u8path(probe), ec);
    return true;
}

bool log_folder_is_writable(const std::string& utf8_folder) { return folder_is_writable(utf8_folder); }

std::string choose_data_folder(const std::string& utf8_exe_folder) {
    const std::string beside_exe = join(utf8_exe_folder, "zrv_config");
    if (folder_is_writable(beside_exe)) return beside_exe;
    // An empty LOCALAPPDATA names no folder (it would put the data in the current directory).
    const std::string local = n64os::host::get_env("LOCALAPPDATA");
    if (!local.empty()) {
        const std::string under_local = join(local, "Zarvane");
        if (folder_is_writable(under_local)) return under_local;
    }
    // Neither place took a file, so the caller still gets a path, but writes to it may fail.
    return beside_exe;
}

std::string local_logs_folder() {
    const std::string local = n64os::host::get_env("LOCALAPPDATA");
    if (local.empty()) return {};
    const std::string logs = n64os::host::path_utf8(n64os::host::u8path(local) / "Zarvane" / "logs");
    // Unlike choose_data_folder, there is no fallback here; an empty string tells the caller that
    // there is no log folder.
    return log_folder_is_writable(logs) ? logs : std::string();
}

}  // namespace zrv::shell
