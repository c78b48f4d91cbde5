#include "n64os/src/host/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace n64os::host {

namespace {
bool sync_path(const std::filesystem::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

bool replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The source's bytes reach the disk before the rename makes them the destination, and the
    // folder's entry after it.
    if (!sync_path(from, O_RDONLY)) return false;
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    sync_path(folder, O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace n64os::host
