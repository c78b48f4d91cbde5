#pragma once
// The Controller Pak at start-up: which file backs it, and loading it.
#include <string>

namespace zrv::input {

struct PakStartChoice {
    bool play_mode = false;
    std::string data_folder;  // UTF-8
    bool config_given = false;  // "--config" named the data folder
    std::string pak_option;     // "--pak" path, empty when not given
    bool no_pak = false;        // "--no-pak"
    bool enhanced = false;      // the enhanced mode has its own pak file
};

// "--pak" loads the named file directly; in play mode without it the file is chosen, migrated and
// backed up (prepare_pak_file) and then loaded; "--no-pak", or no path at all, loads nothing and the
// game sees no pak. Returns the loaded path, empty when none.
std::string start_controller_pak(const PakStartChoice& choice);

}  // namespace zrv::input
