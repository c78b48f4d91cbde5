// Game selection from the command line: "--game <mod game id>" and "--game-mode <mode id>".
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "runtime/src/mod_glue.h"
#include "runtime/src/recomp.h"

namespace recomp {

namespace {

// Each call takes the mod context's mutex for itself, so this must not run while that mutex is
// held. The second query is skipped when the first says yes.
bool mode_enabled(const mods::ModSummary& mode) {
    return locked_is_mod_auto_enabled(mode) || locked_is_mod_enabled(mode);
}

std::vector<mods::ModSummary> game_modes_of(const std::vector<mods::ModSummary>& summaries) {
    std::vector<mods::ModSummary> modes;
    for (const mods::ModSummary& s : summaries)
        if (s.custom_gamemode) modes.push_back(s);
    return modes;
}

}  // namespace

void print_games() {
    for_each_game([](const GameEntry& game) {
        std::fprintf(stderr, "\"%s\" (%s)%s\n", game.mod_game_id.c_str(), game.display_name.c_str(),
                     has_valid_rom(game.game_id) ? "" : " (No ROM)");
    });
}

void print_game_modes(const std::vector<mods::ModSummary>& modes) {
    for (const mods::ModSummary& mode : modes) {
        if (!mode.custom_gamemode) continue;
        std::fprintf(stderr, "\"%s\" (%s)%s\n", mode.mod_id.c_str(), mode.display_name.c_str(),
                     mode_enabled(mode) ? "" : " (Disabled)");
    }
}

// Collects the options first and checks them afterwards, so they may come in either order. The
// game is settled before the mode because modes are listed per game. Every failed check prints its
// reason and returns before set_current_game, leaving the selection as it was.
void parse_game_arguments(int argc, char** argv) {
    std::optional<std::string> wanted_game;
    std::optional<std::string> wanted_mode;
    bool mode_missing = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--game") {
            if (i + 1 < argc) {
                // The increment consumes the value, so it is not examined as an option itself: in
                // "--game --game-mode x" the wanted game is "--game-mode" and x is passed over.
                wanted_game = argv[++i];
            } else {
                std::fprintf(stderr, "No argument was specified for the game. Possible options are:\n");
                print_games();
            }
        } else if (arg == "--game-mode") {
            // The last --game-mode decides. It lacks a value only as the final argument, and the
            // reset then drops an earlier one: "--game-mode a --game-mode" ends as missing, not as
            // a.
            mode_missing = i + 1 >= argc;
            if (mode_missing) wanted_mode.reset();
            else wanted_mode = argv[++i];
        }
    }

    if (!wanted_game) {
        if (mode_missing) {
            std::fprintf(stderr,
                         "No argument was specified for the game mode. The game must be specified first to show the "
                         "options.\n");
        }
        return;
    }

    std::optional<GameEntry> found;
    for_each_game([&](const GameEntry& game) {
        // The visit is not stopped at a match, so the test on found keeps the first one. The entry
        // is copied because it is used after the visit ends.
        if (!found && game.mod_game_id == *wanted_game) found = game;
    });
    if (found && !has_valid_rom(found->game_id)) {
        std::fprintf(stderr, "Game \"%s\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
                     wanted_game->c_str());
        // Clearing the match leads into the next branch, so a game without a ROM gets both its own
        // message and the list of games.
        found.reset();
    }
    if (!found) {
        std::fprintf(stderr, "Game \"%s\" is not available. Possible options are:\n", wanted_game->c_str());
        print_games();
        return;
    }

    std::string mode;
    if (wanted_mode || mode_missing) {
        // Needed for a missing mode too, because the list of options is printed from it.
        const std::vector<mods::ModSummary> modes = game_modes_of(locked_list_mod_summaries(*wanted_game));
        if (mode_missing) {
            std::fprintf(stderr, "No argument was specified for the game mode. Possible options are:\n");
            print_game_modes(modes);
            return;
        }
        bool selected = false;
        for (const mods::ModSummary& m : modes) {
            if (m.mod_id != *wanted_mode) continue;
            if (mode_enabled(m)) {
                // A disabled mode leaves selected false, so the "not available" message and the
                // list follow the hint to enable it.
                selected = true;
            } else {
                std::fprintf(stderr, "Game mode \"%s\" is disabled. Please enable it on the mods menu first.\n",
                             wanted_mode->c_str());
            }
            break;
        }
        if (!selected) {
            std::fprintf(stderr, "Game mode \"%s\" is not available. Possible options are:\n", wanted_mode->c_str());
            print_game_modes(modes);
            return;
        }
        mode = *wanted_mode;
    }
    set_current_game(found->game_id, mode);
}

}  // namespace recomp
