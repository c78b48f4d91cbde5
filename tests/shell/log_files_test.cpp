/*
 * Checks how log files are named, recognised, created and pruned, and how the program's output is
 * sent into one. File names hold the date and time in an order that sorts by age, and both the
 * pruning and these tests depend on that: the first name in a sorted set is the oldest log. Most
 * tests call the functions directly on a temporary folder with made-up times. The last one runs
 * the real redirection in a child process and then reads the log from the parent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "shell/log_files.h"
#include "tests/kit/child_process.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;
using test::join_path;

// tm counts years from 1900 and months from 0, so 11 is December. Day 14 and second 9 give
// 20261214-050409; the hour and minute are fixed.
std::tm moment(int day, int second, int year = 2026) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = 11;
    t.tm_mday = day;
    t.tm_hour = 5;
    t.tm_min = 4;
    t.tm_sec = second;
    return t;
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(u8path(folder))) names.insert(path_utf8(e.path().filename()));
    return names;
}

// Twelve old logs (the oldest first, all older than today) and files that only look like logs.
std::vector<std::string> fill_old_logs(const std::string& folder) {
    fs::create_directories(u8path(folder));
    std::vector<std::string> logs;
    for (int i = 0; i < 12; i++) {
        // Day and second grow together, so the list is in name order and in age order. In the year
        // 2000 they sort before any log the tests create: the first is
        // zrv_log_20001201-050400.txt.
        logs.push_back(log_file_name(moment(1 + i, i, 2000)));
        test::write_bytes(join_path(folder, logs.back()), "velho");
    }
    // Each name breaks the pattern in its own way, by the wrong ending, something after .txt or a
    // missing or displaced prefix. Pruning has to leave these five in place.
    for (const char* other : {"zrv_log_20200101-000000.log", "zrv_log_20200101-000000.txt.bak", "notas.txt",
                              "zrv_lo.txt", "a_zrv_log_20200101.txt"})
        test::write_bytes(join_path(folder, other), "outro");
    return logs;
}

TEST(LogFiles, NamesAndWhatCountsAsALog) {
    EXPECT_EQ(log_file_name(moment(14, 9)), "zrv_log_20261214-050409.txt");
    EXPECT_EQ(log_file_name(moment(14, 9), 2), "zrv_log_20261214-050409_2.txt");
    EXPECT_TRUE(is_log_file_name("zrv_log_20261214-050409.txt"));
    EXPECT_TRUE(is_log_file_name("zrv_log_20261214-050409_2.txt"));
    EXPECT_FALSE(is_log_file_name("zrv_log_20261214-050409.log"));
    EXPECT_FALSE(is_log_file_name("zrv_lo.txt"));
    EXPECT_FALSE(is_log_file_name("xzrv_log_1.txt"));
}

TEST(LogFiles, RetentionKeepsNineOlderLogsAndTouchesNothingElse) {
    test::TempFolder tmp;
    const std::string folder = path_utf8(tmp.path());
    const std::vector<std::string> logs = fill_old_logs(folder);
    const std::set<std::string> before = names_in(folder);

    // Pruning runs before the new log exists. Of the twelve old logs the three oldest go, nine
    // stay, and the new one makes ten.
    remove_old_logs(folder, kOlderLogsKept);
    const std::string created = create_log_file(folder, moment(30, 0));
    ASSERT_FALSE(created.empty());

    std::set<std::string> want = before;
    for (int i = 0; i < 3; i++) want.erase(logs[i]);
    want.insert(log_file_name(moment(30, 0)));
    EXPECT_EQ(names_in(folder), want);
    EXPECT_EQ(std::count_if(want.begin(), want.end(), is_log_file_name), 10);
}

TEST(LogFiles, RunsWithinTheSameSecondGetTheirOwnFiles) {
    test::TempFolder tmp;
    const std::string folder = path_utf8(tmp.path());
    const std::string first = create_log_file(folder, moment(14, 9));
    // Gives the first log some content, so the check at the end would notice if a later call
    // reopened and emptied it instead of taking a new name.
    test::write_bytes(first, "primeira execucao");
    const std::string second = create_log_file(folder, moment(14, 9));
    const std::string third = create_log_file(folder, moment(14, 9));
    EXPECT_EQ(first, join_path(folder, "zrv_log_20261214-050409.txt"));
    EXPECT_EQ(second, join_path(folder, "zrv_log_20261214-050409_2.txt"));
    EXPECT_EQ(third, join_path(folder, "zrv_log_20261214-050409_3.txt"));
    EXPECT_EQ(test::read_bytes(first), "primeira execucao");

    // The copies sort after the plain name, so retention still removes the oldest first.
    remove_old_logs(folder, 2);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"zrv_log_20261214-050409_2.txt", "zrv_log_20261214-050409_3.txt"}));
}

TEST(LogFiles, FolderThatCannotBeWrittenGivesNoLog) {
    test::TempFolder tmp;
    const std::string blocked = join_path(path_utf8(tmp.path()), "logs");
    // A plain file takes the place of the folder, so no log can be created below it. The caller is
    // told by an empty path.
    test::write_bytes(blocked, "x");
    EXPECT_EQ(create_log_file(blocked, moment(14, 9)), "");
}

// Output redirection changes the process's standard streams, so it runs in a child. The child
// finds the parent's folder through the environment.
TEST(LogFiles, RedirectionSendsBothStreamsToANewLogInANonAsciiFolder) {
    constexpr const char* kRootVar = "ZRV_TEST_LOG_ROOT";
    // Left empty in the child, which finds the root in the environment. The parent alone owns the
    // folder, so the child's exit doesn't delete the log before the parent has read it.
    std::optional<test::TempFolder> tmp;
    std::string root = n64os::host::get_env(kRootVar);
    if (root.empty()) {
        tmp.emplace();
        root = path_utf8(tmp->path());
        n64os::host::set_env(kRootVar, root);
    }
    const std::string local = join_path(root, "Dados_Jo\u00e3o_\u65e5\u672c");
    const std::string logs = n64os::host::path_utf8(u8path(local) / "Zarvane" / "logs");
    // The fallback handed to the redirection. As LOCALAPPDATA is set, the log must go below that
    // folder, and the last check confirms that no logs folder appeared here.
    const std::string data = join_path(root, "dados");

    const test::ProcessResult r = test::run_in_child([&] {
        n64os::host::set_env("LOCALAPPDATA", local);
        fill_old_logs(logs);
        const std::string path = redirect_output_to_log(data);
        if (path.empty()) return 3;
        std::printf("[teste] saida padrao\n");
        std::fprintf(stderr, "[teste] saida de erro\n");
        // Printed after the redirection, so the path lands in the log itself. The parent can then
        // check that the returned path names the file that really received the output.
        std::printf("%s\n", path.c_str());
        return 0;
    });
    n64os::host::unset_env(kRootVar);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // None of the marked lines may reach the pipe the parent reads; both streams must have moved
    // to the file.
    EXPECT_EQ(r.output.find("[teste]"), std::string::npos) << r.output;

    std::vector<std::string> log_names;
    for (const std::string& n : names_in(logs))
        if (is_log_file_name(n)) log_names.push_back(n);
    ASSERT_EQ(log_names.size(), 10u);
    // names_in returns a sorted set and the old logs date from 2000, so the last name is the log
    // this run created.
    const std::string newest = join_path(logs, log_names.back());
    const std::string text = test::read_bytes(newest);
    EXPECT_NE(text.find("[teste] saida padrao"), std::string::npos) << text;
    EXPECT_NE(text.find("[teste] saida de erro"), std::string::npos) << text;
    EXPECT_NE(text.find(newest), std::string::npos) << text;
    EXPECT_EQ(names_in(logs).size(), 15u);  // ten logs and the five other files
    EXPECT_FALSE(fs::exists(u8path(data) / "logs"));
}

}  // namespace
}  // namespace zrv::shell
