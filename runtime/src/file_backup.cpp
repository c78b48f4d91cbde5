#include "runtime/src/file_backup.h"

#include <system_error>

#include "n64os/src/host/file_replace.h"

namespace recomp {

namespace fs = std::filesystem;

fs::path temp_path_of(const fs::path& path) {
    fs::path p = path;
    p += ".temp";
    return p;
}

fs::path backup_path_of(const fs::path& path) {
    fs::path p = path;
    p += ".bak";
    return p;
}

std::ifstream open_input_backup_file(const fs::path& path, std::ios::openmode mode) {
    return std::ifstream(backup_path_of(path), mode | std::ios::in);
}

std::ifstream open_input_file_with_backup(const fs::path& path, std::ios::openmode mode) {
    std::ifstream f(path, mode | std::ios::in);
    if (f.good()) return f;
    return open_input_backup_file(path, mode);
}

std::ofstream open_output_file_with_backup(const fs::path& path, std::ios::openmode mode) {
    return std::ofstream(temp_path_of(path), mode | std::ios::out | std::ios::trunc);
}

bool finalize_output_file_with_backup(const fs::path& path, std::optional<uint64_t> expected_size) {
    const fs::path temp = temp_path_of(path);
    std::error_code ec;
    const uintmax_t written = fs::file_size(temp, ec);
    if (ec) return false;
    if (expected_size && written != *expected_size) {
        // A short write (full disk, say) must never replace a complete file.
        fs::remove(temp, ec);
        return false;
    }
    if (fs::exists(path, ec)) {
        // The copy goes to a name of its own first: a copy cut short must not leave a short ".bak",
        // the one fallback a damaged file has.
        const fs::path backup = backup_path_of(path);
        const fs::path backup_temp = temp_path_of(backup);
        // A copy left by a killed writer goes first: overwriting in copy_file is not honoured on
        // every platform, and a stale copy would then fail every later save.
        fs::remove(backup_temp, ec);
        fs::copy_file(path, backup_temp, fs::copy_options::overwrite_existing, ec);
        if (ec || !n64os::host::replace_file_durably(backup_temp, backup)) {
            fs::remove(backup_temp, ec);
            return false;
        }
    }
    // One replacement, so a crash leaves either the old or the new file in place.
    return n64os::host::replace_file_durably(temp, path);
}

}  // namespace recomp
