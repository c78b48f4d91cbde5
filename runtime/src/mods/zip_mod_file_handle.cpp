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
    error = archive_.open_memory(data, size) == zrv::zip::OpenResult::Ok ? ModOpenError::Good
                                                                        : ModOpenError::InvalidZip;
}

std::vector<uint8_t> ZipModFileHandle::read_file(const std::string& name, bool& found) {
    std::vector<uint8_t> bytes;
    found = archive_.read(name, bytes);
    return bytes;
}

bool ZipModFileHandle::file_exists(const std::string& name) { return archive_.contains(name); }

}  // namespace recomp::mods
