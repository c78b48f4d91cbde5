#pragma once
// The one folder the program writes into, and the folder of its log files. Paths are UTF-8.
#include <string>

namespace zrv::shell {

// True when the folder (created with its parents when missing) takes a new file: ".write_test" is
// created and removed again. The folder stays behind either way.
bool folder_is_writable(const std::string& utf8_folder);
bool log_folder_is_writable(const std::string& utf8_folder);

// "zrv_config" beside the executable when it takes files, else "Zarvane" under LOCALAPPDATA when
// that takes files, else "zrv_config" beside the executable all the same.
std::string choose_data_folder(const std::string& utf8_exe_folder);

// "Zarvane/logs" under LOCALAPPDATA when that is set, not empty and takes files; else empty.
std::string local_logs_folder();

}  // namespace zrv::shell
