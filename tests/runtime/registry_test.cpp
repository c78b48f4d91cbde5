/*
 * Checks how games are registered and selected, and how version texts are parsed. The registry and
 * the selected game are shared by the whole process, so the tests that end the program or start a
 * game do it in a child process.
 */
#include <gtest/gtest.h>

#include "runtime/src/recomp.h"
#include "tests/kit/child_process.h"

using namespace recomp;

TEST(Registry, EmptyDisplayNameEndsTheProgram) {
    auto r = zrv::test::run_in_child([] {
        GameEntry e;
        e.game_id = "nameless";
        register_game(e);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Game display name was not set."), std::string::npos);
    EXPECT_NE(r.output.find("Exiting with exit status '1'. Function register_game, at file runtime/src/recomp:78"),
              std::string::npos)
        << r.output;
}

TEST(Registry, SameGameIdKeepsTheFirstEntry) {
    GameEntry a;
    a.game_id = "dup";
    a.display_name = "First";
    GameEntry b = a;
    b.display_name = "Second";
    EXPECT_TRUE(register_game(a));
    // Registering a known id again also returns true, although the new entry is dropped, so the
    // result does not tell whether this entry was stored.
    EXPECT_TRUE(register_game(b));
    EXPECT_EQ(find_game("dup")->display_name, "First");
}

TEST(Registry, SelectingAGameStartsIt) {
    auto r = zrv::test::run_in_child([] {
        // Each exit code names the step that failed: 2 means a game was already started before the
        // selection, 3 means that it did not start or has the wrong id.
        if (is_game_started()) return 2;
        set_current_game("zrv", "");
        wait_for_game_selection();
        return is_game_started() && get_current_game_id() == "zrv" ? 0 : 3;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(Registry, VersionTexts) {
    Version v;
    ASSERT_TRUE(version_from_string("1.2.3", v));
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.patch, 3);
    EXPECT_EQ(v.suffix, "");
    ASSERT_TRUE(version_from_string("1.2.3-beta", v));
    EXPECT_EQ(v.suffix, "-beta");
    // Refused are a missing or empty part, a suffix without its dash, a number as large as 70000,
    // an empty text and letters.
    for (const char* bad : {"1.2", "1..3", "1.2.3x", "70000.0.0", "", "a.b.c"}) {
        EXPECT_FALSE(version_from_string(bad, v)) << bad;
    }
}
