#include "runtime/src/folders.h"

#include <string>
#include <system_error>

#include "n64os/src/error_report.h"
#include "n64os/src/host/paths.h"

namespace recomp {

void create_folder_or_exit(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports no error when the path exists as a file; that is no folder either.
    if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return;
    const std::string text =
        "Não foi possível criar a pasta \"" + n64os::host::path_utf8(folder) + "\": " + ec.message();
    n64os::message_box(text);
    n64os::quick_exit("runtime/src/folders.cpp", __LINE__, "create_folder_or_exit", 1);
}

}  // namespace recomp
