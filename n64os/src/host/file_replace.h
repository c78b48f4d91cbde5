#pragma once
// Atomic, durable replacement of one file by another in the same folder: after a true return the
// destination holds the source's bytes on disk, and at no moment was it missing or half written.
#include <filesystem>

namespace n64os::host {

bool replace_file_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace n64os::host
