#pragma once
// The two kinds of mod: a zip archive (a file, or bytes already in memory) and a plain folder.
// A member is read whole or not at all: a limit is settled before any byte of it is read or inflated.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/zip/zip_reader.h"
#include "runtime/src/mods/mod_errors.h"
#include "runtime/src/mods/mod_file_handle.h"

namespace recomp::mods {

class ZipModFileHandle final : public ModFileHandle {
public:
    // error: 3 when the file cannot be read, 4 when it is no zip archive, else 0.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    // The bytes are not copied and must outlive the handle. error: 4 when they are no zip archive.
    ZipModFileHandle(const uint8_t* data, size_t size, ModOpenError& error);

    MemberRead read_member(const std::string& name, uint64_t limit, std::vector<uint8_t>& out) override;
    bool file_exists(const std::string& name) override;

private:
    zrv::zip::ZipReader archive_;
};

class LooseModFileHandle final : public ModFileHandle {
public:
    // error: 3 when the folder's status cannot be read, 2 when it is no folder, else 0.
    LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error);

    MemberRead read_member(const std::string& name, uint64_t limit, std::vector<uint8_t>& out) override;
    bool file_exists(const std::string& name) override;

private:
    std::filesystem::path root_;
};

}  // namespace recomp::mods
