/*
 * Serves the files of a mod that is a plain folder on disk. The constructor only checks that the
 * root is a directory and reports the outcome through its error argument; the other methods look
 * names up below that root on every call and keep nothing between calls.
 */
#include <algorithm>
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

// The output is cleared first and filled only on Ok, so after any failure it is empty.
MemberRead LooseModFileHandle::read_member(const std::string& name, uint64_t limit, std::vector<uint8_t>& out) {
    out.clear();
    std::filesystem::path path = root_ / std::filesystem::path(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return MemberRead::Missing;
    uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return MemberRead::Unreadable;
    // A folder file is held to the same cap as an archive member, so no mod file can ask for an
    // allocation beyond it.
    if (size > std::min(limit, zrv::zip::kMaxMemberSize)) return MemberRead::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return MemberRead::Unreadable;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Catches a file that became shorter after its size was taken. An empty file passes, with 0
    // bytes wanted and 0 read.
    if (size_t(in.gcount()) != bytes.size()) return MemberRead::Unreadable;
    out = std::move(bytes);
    return MemberRead::Ok;
}

bool LooseModFileHandle::file_exists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(root_ / std::filesystem::path(name), ec);
}

}  // namespace recomp::mods
