#pragma once
// The one way the mod system reads a mod's files, whether the mod is a zip archive or a folder.
#include <cstdint>
#include <string>
#include <vector>

namespace recomp::mods {

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole member; found is false and the list empty when it cannot be read.
    virtual std::vector<uint8_t> read_file(const std::string& name, bool& found) = 0;
    virtual bool file_exists(const std::string& name) = 0;
};

}  // namespace recomp::mods
