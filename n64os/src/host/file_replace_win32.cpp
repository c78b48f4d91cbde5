#include "n64os/src/host/file_replace.h"

#include <windows.h>

namespace n64os::host {

bool replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Write-through: the call returns only once the move has reached the disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace n64os::host
