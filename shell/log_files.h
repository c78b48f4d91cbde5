#pragma once
// One log file per run for a program started without a console, with the newest older logs kept.
#include <ctime>
#include <string>

namespace zrv::shell {

// Older logs kept when a new one is created: a logs folder holds at most ten after start-up.
constexpr size_t kOlderLogsKept = 9;

// "zrv_log_YYYYMMDD-hhmmss.txt" for the local time; `copy` > 1 adds "_<copy>" before ".txt".
std::string log_file_name(const std::tm& local_time, int copy = 1);

// Whether a file name counts as a log: "zrv_log_" prefix and ".txt" extension.
bool is_log_file_name(const std::string& utf8_name);

// Deletes the oldest logs of the folder until `keep` remain; files of other names are untouched.
void remove_old_logs(const std::string& utf8_folder, size_t keep);

// Creates the run's log file in the folder, never reusing an existing name (a second run within
// the same second gets "_2", then "_3" ...). Returns its path, or empty when none could be created.
std::string create_log_file(const std::string& utf8_folder, const std::tm& local_time);

// The logs folder (local one, else "logs" in the data folder), retention, a new log file, and
// standard output and standard error sent to it. Returns the log's path, or empty when the output
// stays where it was.
std::string redirect_output_to_log(const std::string& utf8_data_folder);

// Shows the local logs folder in the system's file browser (never the data folder's fallback).
bool open_logs_folder();

}  // namespace zrv::shell
