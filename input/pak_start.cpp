/*
 * Picks the pak path by priority, loads it with pak_load and returns it: no_pak beats a given
 * pak_option, and pak_option beats the file prepared for play mode.
 */
#include "input/pak_start.h"

#include "input/pak/pak_image.h"
#include "input/saves.h"
#include "n64os/src/host/paths.h"

namespace zrv::input {

std::string start_controller_pak(const PakStartChoice& choice) {
    if (choice.no_pak) return {};
    std::string path = choice.pak_option;
    if (path.empty() && choice.play_mode) {
        path = n64os::host::path_utf8(
            prepare_pak_file(n64os::host::u8path(choice.data_folder), choice.config_given, choice.enhanced));
    }
    if (path.empty()) return {};
    zrv::pak::pak_load(path);
    return path;
}

}  // namespace zrv::input
