/*
 * Decides where the pak image lives and gets it ready before play. prepare_pak_file tries the
 * per-user folder, falls back to the data folder, brings an older file across, has a backup taken
 * and returns the path, which may name a file that does not exist yet. Failed filesystem calls are
 * reported through error codes or stream state, so the start goes on with the fallback.
 */
#include <cstdio>
#include <fstream>
#include <iterator>

#include "input/saves.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"

namespace zrv::input {

namespace fs = std::filesystem;
using n64os::host::path_utf8;

fs::path saves_folder() {
    const std::string base = n64os::host::get_env("LOCALAPPDATA");
    if (base.empty()) return {};
    const fs::path folder = n64os::host::u8path(base) / "Zarvane" / "saves";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path probe = folder / ".write_test";
    bool writable = false;
    {
        std::ofstream out(probe, std::ios::binary);
        writable = static_cast<bool>(out);
    }
    // The inner scope has closed the stream by now; Windows refuses to delete a file that is still
    // open this way.
    fs::remove(probe, ec);
    return writable ? folder : fs::path{};
}

bool migrate_old_save(const fs::path& old_file, const fs::path& new_file) {
    std::error_code ec;
    if (!fs::exists(fs::status(old_file, ec))) return false;
    const fs::file_status new_status = fs::status(new_file, ec);
    if (!ec && fs::exists(new_status)) return false;
    fs::create_directories(new_file.parent_path(), ec);
    // With copy_options::none an existing target is an error, so a new file whose status could not
    // be read above is still not overwritten.
    const bool copied = fs::copy_file(old_file, new_file, fs::copy_options::none, ec) && !ec;
    std::printf("[saves] %s: %s -> %s\n", copied ? "save antigo copiado" : "FALHOU ao copiar o save antigo",
                path_utf8(old_file).c_str(), path_utf8(new_file).c_str());
    std::fflush(stdout);
    return copied;
}

std::vector<uint8_t> read_file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* pak_file_name(bool enhanced) { return enhanced ? "zrv_pak0_enhanced.mpk" : "zrv_pak0.mpk"; }

fs::path prepare_pak_file(const fs::path& data_folder, bool data_folder_given, bool enhanced) {
    const char* name = pak_file_name(enhanced);
    fs::path folder = data_folder;
    if (!data_folder_given) {
        const fs::path saves = saves_folder();
        if (!saves.empty()) folder = saves;
    }
    const fs::path file = folder / name;
    std::error_code ec;
    // equivalent catches two spellings of one directory; when it fails it returns false and the
    // folders count as different.
    const bool same_folder = folder == data_folder || fs::equivalent(folder, data_folder, ec);
    if (!same_folder) migrate_old_save(data_folder / name, file);
    // Runs after the migration so that a save just copied is backed up too.
    backup_saves(file, 10);
    std::printf("[saves] Controller Pak: %s\n", path_utf8(file).c_str());
    std::fflush(stdout);
    return file;
}

}  // namespace zrv::input
