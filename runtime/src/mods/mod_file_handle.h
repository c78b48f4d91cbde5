#pragma once
// The one way the mod system reads a mod's files, whether the mod is a zip archive or a folder.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/zip/zip_reader.h"

namespace recomp::mods {

// Missing: no such file. TooLarge: it holds more than the reader's limit, and was not read.
// Unreadable: present but damaged, or a read that failed.
enum class MemberRead { Ok, Missing, TooLarge, Unreadable };

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole member when it holds at most `limit` bytes; otherwise `out` is empty and nothing beyond
    // the limit was read or inflated. The limit never exceeds the member size cap of zip archives.
    virtual MemberRead read_member(const std::string& name, uint64_t limit, std::vector<uint8_t>& out) = 0;
    virtual bool file_exists(const std::string& name) = 0;

    // The whole member up to the member size cap; found is false and the list empty when it cannot be read.
    std::vector<uint8_t> read_file(const std::string& name, bool& found) {
        std::vector<uint8_t> bytes;
        found = read_member(name, zrv::zip::kMaxMemberSize, bytes) == MemberRead::Ok;
        return bytes;
    }
};

}  // namespace recomp::mods
