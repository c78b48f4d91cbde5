/*
 * Builds the ordered list of files that may be the cartridge image and walks it until the runtime
 * accepts one. rom_candidates does not check that its fixed paths exist; find_valid_rom skips the
 * missing ones and passes the rest to select_rom. Order matters, because the first accepted path
 * wins and later files are not looked at.
 */
#include "shell/rom_search.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "n64os/src/host/paths.h"
#include "runtime/src/rom.h"

namespace zrv::shell {

namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

// Folds only ASCII letters, so "GAME.Z64" matches and the result does not depend on the locale.
bool is_image_extension(const fs::path& file) {
    std::string ext = path_utf8(file.extension());
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == ".z64" || ext == ".v64" || ext == ".n64";
}

// Regular files only: symlink_status, so that a link is never followed into another folder or file.
void add_folder_images(const fs::path& folder, std::vector<std::string>& out) {
    // The error_code forms keep a missing or unreadable folder from throwing; having no "rom"
    // folder is an ordinary case.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;  // a listing that fails midway ends this folder, not the search
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec);
        if (sec || !fs::is_regular_file(st)) continue;
        if (is_image_extension(it->path().filename())) out.push_back(path_utf8(it->path()));
    }
}

}  // namespace

std::vector<std::string> rom_candidates(const std::string& data_folder, const std::string& exe_folder,
                                        const std::string& rom_option, bool rom_given) {
    if (rom_given) return {rom_option};
    std::vector<std::string> out;
    out.push_back(path_utf8(u8path(data_folder) / "zrv.z64"));
    out.push_back(path_utf8(u8path(exe_folder) / "zrv.z64"));
    // A directory listing has no defined order, so the fixed names go in first; this scan can list
    // zrv.z64 a second time.
    add_folder_images(u8path(exe_folder), out);
    add_folder_images(u8path(exe_folder) / "rom", out);
    return out;
}

std::string find_valid_rom(const std::vector<std::string>& candidates, const std::string& game_id) {
    for (const std::string& candidate : candidates) {
        std::error_code ec;
        // An error while checking also gives false here, so an unreachable path is passed over
        // like a missing one.
        if (!fs::exists(u8path(candidate), ec)) continue;
        std::string store_error;
        const recomp::RomResult result = recomp::select_rom(u8path(candidate), game_id, &store_error);
        if (result == recomp::RomResult::Accepted) {
            std::printf("[main] ROM: %s\n", candidate.c_str());
            return candidate;
        }
        if (result == recomp::RomResult::StoreFailed) {
            // The image is right; the data folder is what needs the player's attention.
            std::fprintf(stderr, "[main] ROM correta, mas nao consegui guarda-la em %s: %s\n",
                         path_utf8(recomp::stored_rom_path(game_id)).c_str(), store_error.c_str());
            continue;
        }
        std::fprintf(stderr, "ROM invalida: %s\n", candidate.c_str());
    }
    return {};
}

}  // namespace zrv::shell
