// The configuration file: loaded into the settings, changed in place, and its learned pad mappings.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "input/pads/gamepad_mapping.h"
#include "shell/config_load.h"
#include "shell/config_text.h"
#include "shell/config_update.h"
#include "shell/settings.h"
#include "shell/text_file.h"

namespace zrv::fuzz {

int config_file_input(const uint8_t* data, size_t size) {
    const std::string& folder = fuzz_folder();
    const std::string path = folder + "/zrv_config.toml";
    write_whole_file(path, data, size);
    shell::config_load(folder);
    for (const auto& [device, text] : shell::global_settings.gamepad_mappings) {
        // Normalising a mapping text twice changes nothing more.
        const std::string once = input::format_gamepad_mapping(input::parse_gamepad_mapping(text));
        require(input::format_gamepad_mapping(input::parse_gamepad_mapping(once)) == once, "mapping text not stable");
    }

    // The in-place update works on any readable file and leaves every other line as it was.
    std::vector<std::string> before, after;
    require(shell::read_text_lines(path, before), "the file just written cannot be read");
    require(shell::config_update_value(folder, "display", "filter", "\"bicubic\""), "update of a readable file failed");
    require(shell::read_text_lines(path, after), "the updated file cannot be read");
    // A line that ended in two carriage returns comes back with one fewer: text mode, not a loss.
    const auto plain = [](std::string line) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    std::map<std::string, long> count;
    for (const std::string& line : after) count[plain(line)]++;
    size_t missing = 0;
    for (const std::string& line : before) missing += count[plain(line)]-- > 0 ? 0 : 1;
    require(missing <= 1, "the update lost other lines");
    shell::config_init(shell::global_settings);
    return 0;
}

}  // namespace zrv::fuzz
