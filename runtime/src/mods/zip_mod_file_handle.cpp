/*
 * Reads a mod packed as a zip archive, from a path or from bytes in memory, and translates the
 * archive reader's results into the mod system's own values. The constructors report failure only
 * through their error argument, so it must be checked before members are read.
 */
#include "runtime/src/mods/mod_file_handles.h"

namespace recomp::mods {

ZipModFileHandle::ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error) {
    switch (archive_.open_file(path)) {
        case zrv::zip::OpenResult::Ok: error = ModOpenError::Good; break;
        case zrv::zip::OpenResult::CannotRead: error = ModOpenError::ReadError; break;
        case zrv::zip::OpenResult::InvalidZip: error = ModOpenError::InvalidZip; break;
    }
}

ZipModFileHandle::ZipModFileHandle(const uint8_t* data, size_t size, ModOpenError& error) {
    // There is no file to read here, so every failure counts as an invalid zip.
    error = archive_.open_memory(data, size) == zrv::zip::OpenResult::Ok ? ModOpenError::Good
                                                                        : ModOpenError::InvalidZip;
}

MemberRead ZipModFileHandle::read_member(const std::string& name, uint64_t limit, std::vector<uint8_t>& out) {
    switch (archive_.read(name, out, limit)) {
        case zrv::zip::ReadResult::Ok: return MemberRead::Ok;
        case zrv::zip::ReadResult::Absent: return MemberRead::Missing;
        case zrv::zip::ReadResult::TooLarge: return MemberRead::TooLarge;
        case zrv::zip::ReadResult::Damaged: return MemberRead::Unreadable;
    }
    // Reached only by a result outside the listed values, which then counts as unreadable.
    return MemberRead::Unreadable;
}

bool ZipModFileHandle::file_exists(const std::string& name) { return archive_.contains(name); }

}  // namespace recomp::mods
