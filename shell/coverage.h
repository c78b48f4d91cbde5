#pragma once
// The table of executed game functions with its snapshot, final report and reporter thread. Nothing in
// this program records entries yet, so the table stays empty; the formats hold all the same.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zrv::shell {

struct CoverageEntry {
    std::string name;
    uint64_t count = 0;
    double first_time = 0;  // log-clock second of the first execution
};

struct CoverageTable {
    std::mutex mutex;
    std::vector<CoverageEntry> entries;
    size_t total_functions = 0;
};

CoverageTable& coverage();

// "<count> <name>" per entry into the file (created or truncated); false when it cannot be written.
bool write_coverage_file(const std::string& utf8_path);
// "cov_snap.txt" in the data folder.
void write_coverage_snapshot(const std::string& data_folder);
// At the end of a run: with entries, "cov_final.txt" and the "[cov]" line; with none, nothing.
void final_coverage_report(const std::string& data_folder);

// Every 500 ms prints "[cov <t>s] +<name>" for up to 400 entries not reported yet. Never returns.
[[noreturn]] void coverage_reporter_thread();

}  // namespace zrv::shell
