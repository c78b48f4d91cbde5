#pragma once
// Folders the runtime keeps under its data folder (saves, mods, mod configuration).
#include <filesystem>

namespace recomp {

// Creates the folder and its missing parents. A folder that cannot be created leaves the runtime
// without a place for its files: the path and the reason are reported through message_box and the
// process ends with status 1.
void create_folder_or_exit(const std::filesystem::path& folder);

}  // namespace recomp
