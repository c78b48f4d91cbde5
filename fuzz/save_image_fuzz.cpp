// Save images on disk: the file and its ".bak", whole, short, long or missing, read when the game
// switches save files, then read back through the PI.
#include <filesystem>

#include "fuzz/fuzz_targets.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/file_backup.h"
#include "runtime/src/recomp.h"
#include "runtime/src/save.h"

namespace zrv::fuzz {

int save_image_input(const uint8_t* data, size_t size) {
    static const bool started = [] {
        recomp::set_config_path(n64os::host::u8path(fuzz_folder()));
        recomp::GameEntry e;
        e.display_name = "Zarvane";
        e.game_id = "zrvsave";
        e.save_type = recomp::kSaveSram;
        recomp::register_game(e);
        recomp::set_current_game("zrvsave", "");
        recomp::set_save_type(recomp::kSaveSram);
        recomp::start_saving(fuzz_game_memory());
        return true;
    }();
    (void)started;
    // First byte: which of the two files exist; the rest split between them at the second byte.
    const uint8_t which = size > 0 ? data[0] % 4 : 0;
    const size_t split = size > 1 ? 2 + (size - 2) * data[1] / 255 : size;
    const std::filesystem::path file = n64os::host::u8path(fuzz_folder()) / "saves" / "fuzz" / "slot.bin";
    std::filesystem::create_directories(file.parent_path());
    std::error_code ec;
    std::filesystem::remove(file, ec);
    std::filesystem::remove(recomp::backup_path_of(file), ec);
    if (which & 1) write_whole_file(n64os::host::path_utf8(file), data + std::min(split, size), size - std::min(split, size));
    if (which & 2) {
        const size_t from = std::min<size_t>(2, size);
        write_whole_file(n64os::host::path_utf8(recomp::backup_path_of(file)), data + from, std::min(split, size) - from);
    }
    require(recomp::change_save_file("fuzz", "slot"), "a plain save name was refused");
    uint8_t* rdram = fuzz_game_memory();
    recomp::save_read(rdram, 0x80100000u, 0, recomp::save_image_size(recomp::kSaveSram));
    recomp::save_read(rdram, 0x80100000u, 0x7F00, 0x200);  // crosses the image's end
    return 0;
}

}  // namespace zrv::fuzz
