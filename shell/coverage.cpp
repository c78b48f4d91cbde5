/*
 * Reports the entries of one shared coverage table as a snapshot file, a final file with a summary
 * line, and console lines for new entries. Each of these holds the table's mutex while it reads
 * the entries. The console reporter copies them under the lock and prints after releasing it, so
 * slow output does not keep the table locked.
 */
#include "shell/coverage.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"

namespace zrv::shell {

namespace {

std::string in_folder(const std::string& folder, const char* name) {
    return n64os::host::path_utf8(n64os::host::u8path(folder) / name);
}

// Called with the table's mutex held.
bool write_entries(const std::vector<CoverageEntry>& entries, const std::string& utf8_path) {
    std::FILE* f = n64os::host::open_file(utf8_path, "wb");
    if (f == nullptr) return false;
    for (const CoverageEntry& e : entries) std::fprintf(f, "%llu %s\n", static_cast<unsigned long long>(e.count), e.name.c_str());
    // Buffered data may reach the disk only here, so a failed close counts as a failed write.
    return std::fclose(f) == 0;
}

}  // namespace

CoverageTable& coverage() {
    // Never destroyed: the reporter may still run while the process exits.
    static CoverageTable* table = new CoverageTable();
    return *table;
}

bool write_coverage_file(const std::string& utf8_path) {
    CoverageTable& t = coverage();
    std::lock_guard lock(t.mutex);
    return write_entries(t.entries, utf8_path);
}

void write_coverage_snapshot(const std::string& data_folder) {
    const std::string path = in_folder(data_folder, "cov_snap.txt");
    if (!write_coverage_file(path)) std::printf("[cov] ERRO: nao consegui gravar %s\n", path.c_str());
}

void final_coverage_report(const std::string& data_folder) {
    CoverageTable& t = coverage();
    std::lock_guard lock(t.mutex);
    if (t.entries.empty()) return;
    const std::string path = in_folder(data_folder, "cov_final.txt");
    // Calls write_entries directly because write_coverage_file would lock the mutex already held
    // here.
    if (!write_entries(t.entries, path)) {
        std::printf("[cov] ERRO: nao consegui gravar %s\n", path.c_str());
        return;
    }
    std::printf("[cov] %zu funcoes executadas de %zu (contagens em %s)\n", t.entries.size(), t.total_functions,
                path.c_str());
}

void coverage_reporter_thread() {
    n64os::host::set_current_thread_name("zrv-cov");
    // Index of the first entry not yet printed; this works only while entries are added at the end
    // and none are removed or reordered.
    size_t reported = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<CoverageEntry> fresh;
        {
            CoverageTable& t = coverage();
            std::lock_guard lock(t.mutex);
            // At most 400 entries are taken per round: 1000 new ones are printed as 400, 400 and
            // 200.
            for (size_t i = reported; i < t.entries.size() && fresh.size() < 400; i++) fresh.push_back(t.entries[i]);
            reported += fresh.size();
        }
        for (const CoverageEntry& e : fresh) std::printf("[cov %7.2fs] +%s\n", e.first_time, e.name.c_str());
    }
}

}  // namespace zrv::shell
