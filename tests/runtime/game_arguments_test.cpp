/*
 * Checks which game the command line selects and what is printed when the choice fails. Two games
 * are registered, one with a valid ROM, and each case parses its own argument list and compares
 * the selected game and the stderr text. It runs in a child process, so the registered games do
 * not stay behind for other tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/src/recomp.h"
#include "tests/kit/child_process.h"

using namespace recomp;

TEST(GameArguments, SelectionFromTheCommandLine) {
    auto r = zrv::test::run_in_child([] {
        GameEntry with_rom;
        with_rom.display_name = "Zarvane";
        with_rom.game_id = "zrv";
        // The command line matches this id, while a successful selection reports game_id: "--game
        // zarvane" selects "zrv".
        with_rom.mod_game_id = "zarvane";
        register_game(with_rom);
        // The copy keeps the remaining fields the same, so the two games differ in their names and
        // ids and in the ROM marked below.
        GameEntry without_rom = with_rom;
        without_rom.display_name = "Other";
        without_rom.game_id = "other";
        without_rom.mod_game_id = "other";
        register_game(without_rom);
        mark_valid_rom("zrv");

        struct Case {
            std::vector<std::string> args;
            const char* selected;  // game id, or null when nothing is selected
            // Pieces of text that must appear in stderr, in no checked order. An empty list means
            // that nothing may be printed.
            std::vector<std::string> lines;
        } cases[] = {
            {{}, nullptr, {}},
            {{"--fullscreen"}, nullptr, {}},
            {{"--game", "zarvane"}, "zrv", {}},
            {{"--game"}, nullptr,
             {"No argument was specified for the game. Possible options are:\n", "\"zarvane\" (Zarvane)\n",
              "\"other\" (Other) (No ROM)\n"}},
            {{"--game", "nope"}, nullptr, {"Game \"nope\" is not available. Possible options are:\n"}},
            {{"--game", "other"}, nullptr,
             {"Game \"other\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
              "Game \"other\" is not available. Possible options are:\n"}},
            {{"--game", "zarvane", "--game-mode"}, nullptr,
             {"No argument was specified for the game mode. Possible options are:\n"}},
            {{"--game", "zarvane", "--game-mode", "race"}, nullptr,
             {"Game mode \"race\" is not available. Possible options are:\n"}},
            {{"--game-mode"}, nullptr,
             {"No argument was specified for the game mode. The game must be specified first to show the options.\n"}},
        };
        for (const Case& c : cases) {
            // A selection outlives the parse call, so without this the game chosen by one case
            // would still be started in the next, which may expect none.
            clear_game_selection();
            std::vector<std::string> args = {"zarvane"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::vector<char*> argv;
            // The pointers refer to the strings inside args, so args must not change until parsing
            // is done.
            for (std::string& a : args) argv.push_back(a.data());
            testing::internal::CaptureStderr();
            // The case without arguments passes a count of 0, leaving out even the program name;
            // the others count it.
            parse_game_arguments(c.args.empty() ? 0 : static_cast<int>(argv.size()), argv.data());
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string label = args.size() > 1 ? args[1] + (args.size() > 2 ? " " + args[2] : "") : "(none)";
            if (c.selected) {
                EXPECT_TRUE(is_game_started()) << label;
                // The id is read only once a game has started, so a failed selection is reported
                // by the check above alone.
                if (is_game_started()) {
                    EXPECT_EQ(get_current_game_id(), c.selected) << label;
                }
            } else {
                EXPECT_FALSE(is_game_started()) << label;
            }
            if (c.lines.empty()) {
                EXPECT_EQ(err, "") << label;
            }
            for (const std::string& line : c.lines) EXPECT_NE(err.find(line), std::string::npos) << label << "\n" << err;
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
