// Saves folder, migration of an old pak file and the dated backups.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "input/pak/pak_image.h"
#include "input/pak_start.h"
#include "input/saves.h"
#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "tests/kit/temp_folder.h"
#include "tests/pak/pak_test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace zrv::input;
using zrv::test::pattern_bytes;
using zrv::test::read_bytes;
using zrv::test::write_bytes;

// Gives a fixed day with the time taken from the seconds since midnight, so backup names are
// predictable: 3661 becomes 01:01:01. The argument must stay below 86400. tm_year counts from 1900
// and tm_mon from 0.
std::tm at_second(int second_of_day) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = second_of_day / 3600;
    t.tm_min = second_of_day / 60 % 60;
    t.tm_sec = second_of_day % 60;
    return t;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(n64os::host::path_utf8(e.path().filename()));
    // Directory order is unspecified. Sorting makes lists comparable, and since the stamps have a
    // fixed width with the year first, name order is also time order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PakBackups, ElevenChangedStartsLeaveTheTenNewestDatedBackups) {
    zrv::test::TempFolder tmp;
    const fs::path pak = tmp.path() / "zrv_pak0.mpk";
    const fs::path backups = tmp.path() / "backups";
    fs::create_directories(backups);
    // A player's own copy, named like a backup but not dated, holding the pak as it will be at the
    // eleventh start: it must not pass for the newest backup, and must survive the pruning.
    write_bytes(backups / "zrv_pak0-old.mpk", pattern_bytes(64, 10));
    // Two more names that come close: one belongs to the enhanced pak, the other has something
    // after the .mpk ending. Neither may be counted or pruned as a backup of this pak.
    write_bytes(backups / "zrv_pak0_enhanced-20260101-000000.mpk", {1});
    write_bytes(backups / "zrv_pak0-20260101-000000.mpk.txt", {2});

    for (int start = 0; start < 11; start++) {
        // Every start gets different contents, because a start whose pak equals the newest backup
        // takes no new one.
        write_bytes(pak, pattern_bytes(64, static_cast<uint8_t>(start)));
        // Steps of 61 seconds change both minutes and seconds: start 0 is 01:00:00, start 1 is
        // 01:01:01 and start 10 is 3600 + 610 seconds, 01:10:10. With a limit of 10, the eleventh
        // backup pushes out the first.
        backup_saves_at(pak, 10, at_second(3600 + start * 61));
    }
    std::vector<std::string> dated;
    for (const auto& name : names_in(backups)) {
        // The prefix leaves out the player's copy and the enhanced pak, and the length leaves out
        // the name ending in .txt.
        if (name.rfind("zrv_pak0-2026", 0) == 0 && name.size() == std::string("zrv_pak0-20261214-010000.mpk").size())
            dated.push_back(name);
    }
    ASSERT_EQ(dated.size(), 10u);
    EXPECT_EQ(dated.front(), "zrv_pak0-20261214-010101.mpk") << "the first backup (01:00:00) was removed";
    EXPECT_EQ(dated.back(), "zrv_pak0-20261214-011010.mpk");
    EXPECT_EQ(read_bytes(backups / dated.back()), pattern_bytes(64, 10));
    EXPECT_EQ(read_bytes(backups / "zrv_pak0-old.mpk"), pattern_bytes(64, 10));
    EXPECT_TRUE(fs::exists(backups / "zrv_pak0_enhanced-20260101-000000.mpk"));
    EXPECT_TRUE(fs::exists(backups / "zrv_pak0-20260101-000000.mpk.txt"));
}

// Two separate rules: contents equal to the newest backup make no new file, and a name that
// already exists is not overwritten. Trimming to the limit still happens in the second case.
TEST(PakBackups, UnchangedStartTakesNoBackupAndSameSecondIsSkippedButPruned) {
    zrv::test::TempFolder tmp;
    const fs::path pak = tmp.path() / "zrv_pak0.mpk";
    const fs::path backups = tmp.path() / "backups";
    write_bytes(pak, pattern_bytes(64, 1));
    backup_saves_at(pak, 10, at_second(100));
    backup_saves_at(pak, 10, at_second(200));  // nothing changed
    // Second 100 is 00:01:40. A second name here would mean the unchanged pak had been copied
    // again.
    EXPECT_EQ(names_in(backups), std::vector<std::string>{"zrv_pak0-20261214-000140.mpk"});

    // Three older backups bring the total to four. With a limit of 2 the two oldest go, so the one
    // ending in 02 stays beside the copy from 00:01:40.
    for (int i = 0; i < 3; i++) write_bytes(backups / ("zrv_pak0-20250101-00000" + std::to_string(i) + ".mpk"), {9});
    write_bytes(pak, pattern_bytes(64, 2));
    backup_saves_at(pak, 2, at_second(100));  // same second as the existing copy: no copy, still trimmed
    EXPECT_EQ(names_in(backups),
              (std::vector<std::string>{"zrv_pak0-20250101-000002.mpk", "zrv_pak0-20261214-000140.mpk"}));
    // The pak now holds the pattern of seed 2, so finding seed 1 here shows that the existing
    // backup was not written over.
    EXPECT_EQ(read_bytes(backups / "zrv_pak0-20261214-000140.mpk"), pattern_bytes(64, 1));
}

TEST(PakBackups, MissingPakFileDoesNothing) {
    zrv::test::TempFolder tmp;
    backup_saves_at(tmp.path() / "zrv_pak0.mpk", 10, at_second(5));
    // Without a pak there is nothing to copy, and not even an empty backups folder may appear.
    EXPECT_FALSE(fs::exists(tmp.path() / "backups"));
}

TEST(PakBackups, ClockOutsideTheLibrarysRangeStillNamesABackup) {
    // Far past any calendar the C library converts: the name falls back instead of crashing.
    const std::tm t = backup_time_of(std::numeric_limits<std::time_t>::max());
    // The stamp needs 8 + 1 + 6 = 15 characters and a terminator. strftime returns 0 if the text
    // does not fit, and a year of more than four digits would show in the length check.
    char stamp[32];
    ASSERT_GT(std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t), 0u);
    EXPECT_EQ(std::string(stamp).size(), 15u) << stamp;
    const std::tm now = backup_time_of(86400 * 365);
    EXPECT_TRUE(now.tm_year == 70 || now.tm_year == 71) << now.tm_year;  // 1971-01-01 UTC, either side locally
}

// The old save is copied once, when the new place has no file yet. After that the new file is the
// one in use, so a later change to the old file must not replace it. The old file stays where it
// was.
TEST(SavesFolder, MigrationCopiesOnceAndNeverDeletes) {
    zrv::test::TempFolder tmp;
    const fs::path old_file = tmp.path() / "data" / "zrv_pak0.mpk";
    // Neither parent folder exists yet, so the migration has to create both before it can copy.
    const fs::path new_file = tmp.path() / "saves" / "deep" / "zrv_pak0.mpk";
    EXPECT_FALSE(migrate_old_save(old_file, new_file));
    fs::create_directories(old_file.parent_path());
    write_bytes(old_file, pattern_bytes(32768, 4));
    bool copied = false;
    const std::string output = zrv::test::printed_by([&] { copied = migrate_old_save(old_file, new_file); });
    EXPECT_TRUE(copied);
    EXPECT_NE(output.find("[saves] save antigo copiado: " + n64os::host::path_utf8(old_file) + " -> " +
                              n64os::host::path_utf8(new_file) + "\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(read_bytes(new_file), pattern_bytes(32768, 4));
    EXPECT_TRUE(fs::exists(old_file));
    write_bytes(old_file, pattern_bytes(32768, 5));
    EXPECT_FALSE(migrate_old_save(old_file, new_file));
    EXPECT_EQ(read_bytes(new_file), pattern_bytes(32768, 4));
}

// These tests change LOCALAPPDATA, which belongs to the whole process, so the fixture puts it back
// after each test.
class SavesFolderEnv : public ::testing::Test {
protected:
    void SetUp() override {
        // Whether the variable exists is stored apart from its value, since an unset variable and
        // an empty one must be restored differently.
        had_ = n64os::host::has_env("LOCALAPPDATA");
        saved_ = n64os::host::get_env("LOCALAPPDATA");
    }
    void TearDown() override {
        if (had_) n64os::host::set_env("LOCALAPPDATA", saved_);
        else n64os::host::unset_env("LOCALAPPDATA");
    }
    bool had_ = false;
    std::string saved_;
};

TEST_F(SavesFolderEnv, FolderUnderLocalAppDataOrEmpty) {
    zrv::test::TempFolder tmp;
    n64os::host::set_env("LOCALAPPDATA", n64os::host::path_utf8(tmp.path()));
    const fs::path folder = saves_folder();
    EXPECT_EQ(folder, tmp.path() / "Zarvane" / "saves");
    EXPECT_TRUE(fs::is_directory(folder));
    // Finding the folder usable involves writing a probe into it, and that must leave nothing
    // behind among the saves.
    EXPECT_TRUE(fs::is_empty(folder)) << "the write probe is removed";

    // A folder cannot be created below a plain file, so this forces the failure. An empty path is
    // the answer both here and when the variable is not set.
    write_bytes(tmp.path() / "blocked", {1});  // a file where the folder would have to be
    n64os::host::set_env("LOCALAPPDATA", n64os::host::path_utf8(tmp.path() / "blocked"));
    EXPECT_TRUE(saves_folder().empty());
    n64os::host::unset_env("LOCALAPPDATA");
    EXPECT_TRUE(saves_folder().empty());
}

// Follows one start from end to end: the pak in the data folder is copied to the saves folder,
// backed up there and returned as the file to load.
TEST_F(SavesFolderEnv, StartOfPlayMovesTheOldPakAndBacksItUp) {
    zrv::test::TempFolder tmp;
    const fs::path data = tmp.path() / "data";
    fs::create_directories(data);
    write_bytes(data / "zrv_pak0_enhanced.mpk", pattern_bytes(32768, 6));
    n64os::host::set_env("LOCALAPPDATA", n64os::host::path_utf8(tmp.path() / "local"));
    const fs::path expected = tmp.path() / "local" / "Zarvane" / "saves" / "zrv_pak0_enhanced.mpk";

    fs::path chosen;
    // The second argument stands for --config and the third for enhanced mode, which selects the
    // zrv_pak0_enhanced.mpk name.
    const std::string output = zrv::test::printed_by([&] { chosen = prepare_pak_file(data, false, true); });
    EXPECT_EQ(chosen, expected);
    EXPECT_NE(output.find("[saves] save antigo copiado"), std::string::npos) << output;
    EXPECT_NE(output.find("[saves] backup: "), std::string::npos) << output;
    EXPECT_NE(output.find("[saves] Controller Pak: " + n64os::host::path_utf8(expected) + "\n"), std::string::npos);
    EXPECT_EQ(read_bytes(expected), pattern_bytes(32768, 6));
    EXPECT_EQ(names_in(expected.parent_path() / "backups").size(), 1u);

    // With "--config" the data folder holds the pak itself: no migration.
    EXPECT_EQ(prepare_pak_file(data, true, false), data / "zrv_pak0.mpk");
    // The normal pak's name must not turn up in the saves folder, which shows that the --config
    // call created nothing there.
    EXPECT_FALSE(fs::exists(tmp.path() / "local" / "Zarvane" / "saves" / "zrv_pak0.mpk"));
}

}  // namespace

namespace {

using zrv::input::PakStartChoice;
using zrv::input::start_controller_pak;

TEST_F(SavesFolderEnv, StartUpChoosesWhichPakFileToLoad) {
    zrv::test::TempFolder tmp;
    n64os::host::set_env("LOCALAPPDATA", n64os::host::path_utf8(tmp.path() / "local"));
    const std::string data = n64os::host::path_utf8(tmp.path() / "data");
    fs::create_directories(tmp.path() / "data");
    const std::string given = n64os::host::path_utf8(tmp.path() / "given.mpk");
    // An empty `loaded` means that no pak is expected, and pak_present must then answer 0.
    struct Case {
        const char* what;
        PakStartChoice choice;
        std::string loaded;
    };
    // The values of each choice are, in order: play mode, data folder, --config, the --pak path,
    // --no-pak and enhanced mode. The third case also asks for enhanced mode, and the given path
    // is still used as it is.
    const std::vector<Case> cases = {
        {"no play mode, no --pak", {false, data, false, "", false, false}, ""},
        {"--no-pak wins over --pak", {true, data, false, given, true, false}, ""},
        {"--pak loads the file directly", {false, data, false, given, false, true}, given},
        {"--config keeps the pak in the data folder", {true, data, true, "", false, false},
         n64os::host::path_utf8(tmp.path() / "data" / "zrv_pak0.mpk")},
        {"enhanced mode in the saves folder", {true, data, false, "", false, true},
         n64os::host::path_utf8(tmp.path() / "local" / "Zarvane" / "saves" / "zrv_pak0_enhanced.mpk")},
    };
    for (const Case& c : cases) {
        // The pak state is global, so without this a pak loaded by one case would still be present
        // in the next.
        zrv::pak::pak_reset_state();
        std::string loaded;
        zrv::test::printed_by([&] { loaded = start_controller_pak(c.choice); });
        EXPECT_EQ(loaded, c.loaded) << c.what;
        EXPECT_EQ(zrv::pak::pak_present(), c.loaded.empty() ? 0 : 1) << c.what;
        if (!c.loaded.empty()) {
            // None of these files exists beforehand, so a full-size file shows that the load
            // created the pak at the chosen path.
            EXPECT_EQ(fs::file_size(n64os::host::u8path(c.loaded)), 32768u) << c.what;
        }
    }
    // The given file lies directly in the temp folder, so its backups would have appeared here,
    // next to it.
    EXPECT_FALSE(fs::exists(tmp.path() / "backups")) << "--pak takes no backups";
    zrv::pak::pak_reset_state();
}

}  // namespace
