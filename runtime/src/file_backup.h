#pragma once
// Files written with a backup: the new content goes to P + ".temp", is checked, the previous P is kept
// as P + ".bak" and the temporary then takes P's place in one rename, so P is always either the old
// or the new complete file. Readers fall back to P + ".bak". The save image and the mod system's
// configuration files use these.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

namespace recomp {

std::filesystem::path temp_path_of(const std::filesystem::path& path);
std::filesystem::path backup_path_of(const std::filesystem::path& path);

// The file itself, or its ".bak" when the file cannot be opened.
std::ifstream open_input_file_with_backup(const std::filesystem::path& path,
                                          std::ios::openmode mode = std::ios::in);
std::ifstream open_input_backup_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::in);
// A stream on the temporary file; finish with finalize_output_file_with_backup after closing it.
std::ofstream open_output_file_with_backup(const std::filesystem::path& path,
                                           std::ios::openmode mode = std::ios::out);
// Checks the temporary (its size, when given), keeps the old file as ".bak" and moves the temporary
// into place. False when any step fails; the target then keeps its previous content.
bool finalize_output_file_with_backup(const std::filesystem::path& path,
                                      std::optional<uint64_t> expected_size = std::nullopt);

}  // namespace recomp
