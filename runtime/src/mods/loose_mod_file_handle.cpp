#include <fstream>
#include <system_error>

#include "runtime/src/mods/mod_file_handles.h"

namespace recomp::mods {

LooseModFileHandle::LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error) : root_(root) {
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(root, ec);
    if (ec) {
        error = ModOpenError::ReadError;
    } else if (!std::filesystem::is_directory(status)) {
        error = ModOpenError::NotFileOrFolder;
    } else {
        error = ModOpenError::Good;
    }
}

std::vector<uint8_t> LooseModFileHandle::read_file(const std::string& name, bool& found) {
    found = false;
    std::filesystem::path path = root_ / std::filesystem::path(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return {};
    uint64_t size = std::filesystem::file_size(path, ec);
    // A folder file above the archive member cap is refused the same way, so no mod file can ask for
    // an allocation beyond it.
    if (ec || size > zrv::zip::kMaxMemberSize) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (size_t(in.gcount()) != bytes.size()) return {};
    found = true;
    return bytes;
}

bool LooseModFileHandle::file_exists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(root_ / std::filesystem::path(name), ec);
}

}  // namespace recomp::mods
