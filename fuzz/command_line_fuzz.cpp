// The command line: one argument per line of the input, then the scripted input and pokes it set up.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "shell/config_load.h"
#include "shell/options.h"
#include "shell/timed_input.h"

namespace zrv::fuzz {

// Parsing leaves its results in option globals, which the pad sampling and the pokes then read;
// the return value is 0 for any input that gets through the checks.
int command_line_input(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"zarvane.exe"};
    std::string current;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // The last argument needs no newline: "a\nb" gives two after the program name, and empty input
    // still gives one empty argument.
    args.push_back(current);

    // These globals outlive the call, so they are cleared here and again at the end to keep one
    // input's options out of the next.
    shell::reset_option_globals();
    shell::config_clear_overrides();
    shell::StartOptions start;
    std::string data_folder = "data";
    shell::find_early_option(args);
    shell::parse_command_line(args, start, data_folder);

    for (int port = 0; port < 4; port++) {
        for (double t : {0.0, 0.5, 1.0, 7.25, 1e6}) {
            const shell::ScriptedPad pad = shell::scripted_state(port, t);
            require(std::isfinite(pad.x) && std::isfinite(pad.y) && std::fabs(pad.x) <= 1 && std::fabs(pad.y) <= 1,
                    "a scripted stick left its range");
        }
    }
    // A time far past the sampled ones, so pokes set for any moment up to it count as due in this
    // single call.
    shell::apply_due_pokes(fuzz_game_memory(), 1e9);
    shell::reset_option_globals();
    shell::config_clear_overrides();
    return 0;
}

}  // namespace zrv::fuzz
