/*
 * Checks where the program decides to keep its data and its logs, using a temporary folder tree
 * and a controlled LOCALAPPDATA. choose_data_folder prefers zrv_config beside the executable, then
 * Zarvane under LOCALAPPDATA, and returns the first path again when neither works.
 * local_logs_folder has no such fallback and returns an empty string instead. The fixture saves
 * LOCALAPPDATA when it is built and restores it when it is destroyed, so a failed assertion cannot
 * leak a test value into later tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "shell/data_folder.h"
#include "shell/log_files.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::u8path;
using test::join_path;

// Sets LOCALAPPDATA for one test and puts the old value back afterwards.
class LocalAppData {
public:
    LocalAppData() : had_(n64os::host::has_env("LOCALAPPDATA")), old_(n64os::host::get_env("LOCALAPPDATA")) {}
    ~LocalAppData() {
        if (had_) n64os::host::set_env("LOCALAPPDATA", old_);
        else n64os::host::unset_env("LOCALAPPDATA");
    }
    void set(const std::string& v) { n64os::host::set_env("LOCALAPPDATA", v); }
    void unset() { n64os::host::unset_env("LOCALAPPDATA"); }

private:
    // Kept apart from old_ because an unset variable and an empty one must be restored
    // differently.
    bool had_;
    std::string old_;
};

class DataFolder : public ::testing::Test {
protected:
    // Creates only the executable's folder; local is just a path, so the tests also show that the
    // code under test creates the folders it returns.
    void SetUp() override {
        root = n64os::host::path_utf8(tmp.path());
        exe_folder = join_path(root, "programa");
        local = join_path(root, "local");
        fs::create_directories(u8path(exe_folder));
    }
    // A regular file where the folder beside the executable would be: it cannot take files.
    void block_beside_exe() { test::write_bytes(join_path(exe_folder, "zrv_config"), "x"); }
    test::TempFolder tmp;
    LocalAppData env;
    std::string root, exe_folder, local;
};

TEST_F(DataFolder, BesideTheExecutableWhenItTakesFiles) {
    env.set(local);
    const std::string chosen = choose_data_folder(exe_folder);
    EXPECT_EQ(chosen, join_path(exe_folder, "zrv_config"));
    EXPECT_TRUE(fs::is_directory(u8path(chosen)));
    // No probe file of this name may stay behind in the chosen folder.
    EXPECT_FALSE(fs::exists(u8path(join_path(chosen, ".write_test"))));
}

TEST_F(DataFolder, UnwritableCandidateIsPassedOver) {
    block_beside_exe();
    env.set(local);
    EXPECT_EQ(choose_data_folder(exe_folder), join_path(local, "Zarvane"));
    EXPECT_TRUE(fs::is_directory(u8path(join_path(local, "Zarvane"))));

    // With no usable second candidate, the path beside the executable comes back even though a
    // regular file blocks it, so a returned path is no promise of a writable folder. An empty
    // variable counts as unset.
    env.unset();
    EXPECT_EQ(choose_data_folder(exe_folder), join_path(exe_folder, "zrv_config"));
    env.set("");
    EXPECT_EQ(choose_data_folder(exe_folder), join_path(exe_folder, "zrv_config"));
}

TEST_F(DataFolder, LocalLogsFolder) {
    env.set(local);
    const std::string logs = n64os::host::path_utf8(u8path(local) / "Zarvane" / "logs");
    EXPECT_EQ(local_logs_folder(), logs);
    EXPECT_TRUE(fs::is_directory(u8path(logs)));

    env.set("");
    EXPECT_EQ(local_logs_folder(), "");
    // Without a logs folder there is nothing to open, and the call reports that by returning
    // false.
    EXPECT_FALSE(open_logs_folder());
    env.unset();
    EXPECT_EQ(local_logs_folder(), "");

    // A file in the way of the logs folder: no local logs folder.
    const std::string other = join_path(root, "outro");
    // Creates the parent so that only the last path component, logs, is blocked.
    fs::create_directories(u8path(other) / "Zarvane");
    test::write_bytes(n64os::host::path_utf8(u8path(other) / "Zarvane" / "logs"), "x");
    env.set(other);
    EXPECT_EQ(local_logs_folder(), "");
}

}  // namespace
}  // namespace zrv::shell
