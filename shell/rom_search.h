#pragma once
// Finding the cartridge image at start-up: the candidate files in their order, and the walk that
// validates them one after the other. Paths are UTF-8.
#include <string>
#include <vector>

namespace zrv::shell {

// With --rom only that path. Otherwise the data folder's "zrv.z64", "zrv.z64" beside the executable,
// then every regular file of the executable's folder and then of its "rom" sub-folder whose extension,
// in any case, is ".z64", ".v64" or ".n64" (folders, links and deeper folders are passed over; a folder
// that cannot be listed adds nothing).
std::vector<std::string> rom_candidates(const std::string& data_folder, const std::string& exe_folder,
                                        const std::string& rom_option, bool rom_given);

// Validates the candidates in order (a missing file is skipped silently): the first one that select_rom
// accepts under the game id is announced with "[main] ROM: <path>" and returned; each rejected one is
// reported on standard error. Empty when none was accepted.
std::string find_valid_rom(const std::vector<std::string>& candidates, const std::string& game_id);

}  // namespace zrv::shell
