// Dated backups of a pak file: "<stem>-YYYYMMDD-HHMMSS.mpk" in the "backups" folder beside it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>

#include "input/saves.h"
#include "n64os/src/host/paths.h"

namespace zrv::input {

namespace fs = std::filesystem;
using n64os::host::path_utf8;

namespace {

struct DatedBackup {
    std::string stamp;  // "YYYYMMDD-HHMMSS": its text order is the time order
    fs::path path;
};

bool all_digits(const std::string& s, size_t from, size_t count) {
    for (size_t i = from; i < from + count; i++) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// The stamp of a name of the exact dated form for this stem; empty for any other name, so a
// player's own "zrv_pak0-old.mpk" is neither counted, pruned nor compared.
std::string dated_stamp(const std::string& name, const std::string& stem) {
    const std::string prefix = stem + "-";
    const std::string suffix = ".mpk";
    constexpr size_t kStampSize = 15;
    if (name.size() != prefix.size() + kStampSize + suffix.size()) return {};
    if (name.compare(0, prefix.size(), prefix) != 0) return {};
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
    const std::string stamp = name.substr(prefix.size(), kStampSize);
    if (!all_digits(stamp, 0, 8) || stamp[8] != '-' || !all_digits(stamp, 9, 6)) return {};
    return stamp;
}

void sort_oldest_first(std::vector<DatedBackup>& backups) {
    std::sort(backups.begin(), backups.end(), [](const DatedBackup& a, const DatedBackup& b) { return a.stamp < b.stamp; });
}

std::vector<DatedBackup> list_backups(const fs::path& folder, const std::string& stem) {
    std::vector<DatedBackup> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string stamp = dated_stamp(path_utf8(it->path().filename()), stem);
        if (!stamp.empty()) found.push_back({stamp, it->path()});
    }
    sort_oldest_first(found);
    return found;
}

}  // namespace

std::tm backup_time_of(std::time_t t) {
    static std::mutex guard;  // localtime and gmtime share one result buffer
    std::lock_guard<std::mutex> lock(guard);
    // A clock the C library cannot convert (out of its range) must not stop the start of play.
    if (const std::tm* local = std::localtime(&t)) return *local;
    if (const std::tm* utc = std::gmtime(&t)) return *utc;
    std::tm epoch{};
    epoch.tm_year = 70;
    epoch.tm_mday = 1;
    return epoch;
}

void backup_saves(const fs::path& pak_file, int32_t keep) {
    backup_saves_at(pak_file, keep, backup_time_of(std::time(nullptr)));
}

void backup_saves_at(const fs::path& pak_file, int32_t keep, const std::tm& local_time) {
    std::error_code ec;
    if (!fs::exists(fs::status(pak_file, ec))) return;
    const fs::path folder = pak_file.parent_path() / "backups";
    fs::create_directories(folder, ec);
    const std::string stem = path_utf8(pak_file.stem());
    std::vector<DatedBackup> backups = list_backups(folder, stem);

    if (!backups.empty() && read_file_bytes(pak_file) == read_file_bytes(backups.back().path)) return;

    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local_time);
    const fs::path copy = folder / n64os::host::u8path(stem + "-" + stamp + ".mpk");
    if (!fs::exists(fs::symlink_status(copy, ec)) && fs::copy_file(pak_file, copy, fs::copy_options::none, ec) && !ec) {
        backups.push_back({stamp, copy});
        sort_oldest_first(backups);
        std::printf("[saves] backup: %s\n", path_utf8(copy).c_str());
        std::fflush(stdout);
    }
    while (static_cast<int64_t>(backups.size()) > keep) {
        fs::remove(backups.front().path, ec);
        backups.erase(backups.begin());
    }
}

}  // namespace zrv::input
