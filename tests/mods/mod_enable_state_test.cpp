/*
 * Checks which mods are enabled and in which order, how dependencies and version needs are judged,
 * and how this state is read from and saved to mods.json. A test opens mods through the Mods
 * fixture, calls apply to read the file, then changes the state through the context. Changes are
 * not written at once: they wait for a quiet moment, so tests poll with wait_for_write or destroy
 * the context, which writes what is pending. Until the file has been read once nothing is written,
 * so open, apply and change is the normal order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "runtime/src/mods/mods.h"
#include "runtime/src/recomp.h"
#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"
#include "tests/mods/mod_manifest_fixture.h"

namespace {

using recomp::mods::HashSet;
using recomp::mods::ModContext;
using recomp::mods::ModLoadError;
using recomp::mods::ModOpenError;
using nlohmann::json;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

using zrv::test::write_text;
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Appends to the full name, giving mods.json.bak; replacing the extension would give mods.bak.
fs::path backup_of(const fs::path& path) { return fs::path(path.string() + ".bak"); }

// A data folder with a context that knows the test game and where "mods.json" lives.
struct Mods {
    Mods() {
        recomp::set_config_path(data.path());
        fs::create_directories(data.path() / "mod_config");
        // Held by pointer so that a test can end the context while the folder still exists and
        // then look at the file.
        context = std::make_unique<ModContext>();
        context->register_mod_game("zrv");
        context->set_mods_config_path(config_file());
    }
    fs::path config_file() const { return data.path() / "mods.json"; }
    void open(const std::string& id, json extra = json::object()) {
        json m = zrv::test::minimal_manifest();
        m["id"] = id;
        // update overwrites equal keys, so a test can replace a field of the minimal manifest as
        // well as add one.
        m.update(extra);
        fs::path folder = data.path() / "mods" / id;
        fs::create_directories(folder);
        write_text(folder / "mod.json", m.dump());
        std::string detail;
        // An ASSERT in a helper leaves only the helper: the calling test goes on, already marked
        // as failed.
        ASSERT_EQ(context->open_mod_from_path(folder, detail, {}, true), ModOpenError::Good) << detail;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        // An empty game id filters nothing out, so this is the order of all opened mods.
        for (const auto& summary : context->list_mod_summaries("")) ids.push_back(summary.mod_id);
        return ids;
    }
    // The messages that reading "mods.json" prints.
    std::string apply() {
        testing::internal::CaptureStderr();
        context->apply_mods_config();
        return testing::internal::GetCapturedStderr();
    }
    // Waits (bounded) until "mods.json" holds a document different from `before`. It polls the
    // file's time and size, never opening it: on Windows a reader holding the file open would make
    // the writer's replacement fail.
    bool wait_for_write(const std::string& before, milliseconds limit = milliseconds(10000)) {
        const auto end = clock_type::now() + limit;
        // The overloads with an error code do not throw while the file is absent; they return
        // fixed failure values, so the file's appearance changes the stamp as well.
        const auto stamp = [&] {
            std::error_code ec;
            return std::pair(fs::last_write_time(config_file(), ec), fs::file_size(config_file(), ec));
        };
        // Taken on entry, so a replacement that finished before the call does not count as a
        // change. The call has to follow the request before its delayed write can land.
        const auto start = stamp();
        for (;;) {
            // With an empty text expected before, the file may already exist on entry, and its
            // mere presence is then enough to go and look.
            if (stamp() != start || (before.empty() && fs::exists(config_file()))) {
                // A pause lets the writer finish its replacement before the file is opened.
                std::this_thread::sleep_for(milliseconds(50));
                // A new stamp with the same content is no new document, so the polling goes on
                // until the limit.
                if (read_text(config_file()) != before) return true;
            }
            if (clock_type::now() > end) return false;
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    json written() const { return json::parse(read_text(config_file())); }

    // Declared before the context and so destroyed after it: a save that is still pending when the
    // context ends finds its folder.
    zrv::test::TempFolder data;
    std::unique_ptr<ModContext> context;
};

TEST(ModEnableState, OrderAndEnableStateFromTheFile) {
    Mods m;
    for (const char* id : {"A", "B", "C"}) m.open(id, {{"enabled_by_default", false}});
    m.open("D");  // enabled by default and new
    m.open("E");  // enabled by default, but the file lists it and does not enable it
    write_text(m.config_file(), R"({"mod_order": ["C", "Z", "A", "E"], "enabled_mods": ["C"]})");
    EXPECT_EQ(m.apply(), "");
    // Mods the file does not list come first, in the order they were opened (B, D); the listed
    // ones follow in file order (C, A, E). "Z" is listed but not open and is passed over.
    EXPECT_EQ(m.order(), (std::vector<std::string>{"B", "D", "C", "A", "E"}));
    EXPECT_TRUE(m.context->is_mod_enabled("C"));
    // enabled_by_default counts only for a mod that the file does not know. Being listed in
    // mod_order without being in enabled_mods means disabled, which is why E stays off.
    EXPECT_TRUE(m.context->is_mod_enabled("D"));
    EXPECT_FALSE(m.context->is_mod_enabled("E"));
    EXPECT_FALSE(m.context->is_mod_enabled("A"));
    // Order positions are the sort keys of hooks and events.
    EXPECT_EQ(m.context->list_mod_summaries("zrv").front().mod_id, "B");
}

TEST(ModEnableState, RequiredDependenciesAreAutoEnabled) {
    Mods m;
    // A needs B and B needs C, so enabling A must reach C through B; D is only optional for A and
    // stays off.
    m.open("A", {{"dependencies", {"B"}}, {"optional_dependencies", {"D"}}});
    m.open("B", {{"dependencies", {"C:1.0.0"}}});
    m.open("C");
    m.open("D");
    m.context->set_mod_enabled("A", true, false);
    EXPECT_TRUE(m.context->is_mod_enabled("A"));
    for (const char* id : {"B", "C"}) EXPECT_TRUE(m.context->is_mod_auto_enabled(id)) << id;
    EXPECT_FALSE(m.context->is_mod_auto_enabled("D"));
    m.context->set_mod_enabled("A", false, false);
    // Auto-enabling lasts only as long as something needs it: with A off, B and C are released
    // too.
    for (const char* id : {"A", "B", "C", "D"}) EXPECT_FALSE(m.context->is_mod_auto_enabled(id)) << id;
    // An id that is not open is ignored and not remembered as enabled.
    m.context->set_mod_enabled("unknown", true, false);
    EXPECT_FALSE(m.context->is_mod_enabled("unknown"));

    // The result is a code: 0 for met, 1 for not declared by this mod, 2 for declared but not
    // loaded, 3 for loaded in too low a version.
    EXPECT_EQ(m.context->is_dependency_met(0, "undeclared"), 1);
    EXPECT_EQ(m.context->is_dependency_met(0, "B"), 2);  // declared, nothing loaded
}

TEST(ModEnableState, DependencyStatusByLoadedVersion) {
    Mods m;
    m.open("needs", {{"dependencies", {"low:1.2.3", "high:1.2.4"}}, {"optional_dependencies", {"opt"}}});
    m.open("low");   // 1.2.3
    m.open("high");  // 1.2.3, below what is needed
    // Indexes follow the order of opening, so 1 and 2 are "low" and "high"; "opt" is never opened.
    for (size_t i = 1; i < 3; ++i) m.context->add_loaded_mod(i);
    // The version asked for is a minimum: 1.2.3 satisfies 1.2.3 but not 1.2.4, which gives 3
    // below.
    EXPECT_EQ(m.context->is_dependency_met(0, "low"), 0);
    EXPECT_EQ(m.context->is_dependency_met(0, "high"), 3);
    EXPECT_EQ(m.context->is_dependency_met(0, "opt"), 2);
    // Dependencies run one way: "low" does not declare "needs", though "needs" declares it.
    EXPECT_EQ(m.context->is_dependency_met(1, "needs"), 1);
}

TEST(ModEnableState, LoadModChecksTheMinimumVersion) {
    Mods m;
    m.open("old_enough", {{"minimum_recomp_version", "1.2.3"}});
    // Versions compare by number: 1.10.0 is above 1.9.0, although as text it would sort below it.
    m.open("too_new", {{"minimum_recomp_version", "1.10.0-beta"}});
    recomp::set_project_version({1, 9, 0, ""});
    std::string detail;
    // A value left from before, so that the check below proves that load_mod clears the list.
    m.context->get_opened_mod(0).section_load_addresses = {0x81000000u};
    EXPECT_EQ(m.context->load_mod(m.context->get_opened_mod(0), detail), ModLoadError::Good);
    EXPECT_TRUE(m.context->get_opened_mod(0).section_load_addresses.empty());
    EXPECT_EQ(m.context->load_mod(m.context->get_opened_mod(1), detail), ModLoadError::NewerVersionRequired);
    EXPECT_EQ(detail, "1.10.0-beta");
    // The project version is shared by the whole program, so 1.9.0 must not stay for the tests
    // that follow.
    recomp::set_project_version({-1, -1, -1, ""});
}

TEST(ModsConfigFile, ReadingRules) {
    zrv::test::TempFolder dir;
    fs::path file = dir.path() / "mods.json";
    // Only the backup exists, so all three values must come from it, with a message on stderr that
    // says so.
    write_text(backup_of(file), R"({"enabled_mods": ["x"], "mod_order": ["y"], "latest_game_mode": "gp"})");
    std::string mode = "old";
    HashSet enabled;
    std::vector<std::string> order;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(recomp::mods::load_mods_config(file, mode, enabled, order));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ausente: estado dos mods lido da cópia"),
              std::string::npos);
    EXPECT_EQ(mode, "gp");
    EXPECT_EQ(enabled.count("x"), 1u);
    EXPECT_EQ(order, std::vector<std::string>{"y"});

    // One element of the wrong type spoils its whole list, so "ok" and "a" are dropped with it. A
    // game mode of the wrong type becomes an empty text. None of this makes the file unreadable,
    // and the load still succeeds.
    write_text(file, R"({"latest_game_mode": 5, "enabled_mods": ["ok", 3], "mod_order": ["a", null]})");
    enabled.clear();
    ASSERT_TRUE(recomp::mods::load_mods_config(file, mode, enabled, order));
    EXPECT_EQ(mode, "");
    EXPECT_TRUE(enabled.empty());
    // The order was not cleared beforehand and still held "y", so the loader itself replaced it.
    EXPECT_TRUE(order.empty());

    // A missing key differs from a key of the wrong type: the caller's value stays untouched.
    write_text(file, "{}");
    mode = "kept";
    ASSERT_TRUE(recomp::mods::load_mods_config(file, mode, enabled, order));
    EXPECT_EQ(mode, "kept");

    // Mangled files never crash the reader, with or without a usable backup.
    testing::internal::CaptureStderr();
    for (const char* text : {"", "{", "[1,2]", "null", "{\"mod_order\": {}}", "\xff\xfe{}", "{\"enabled_mods\": 1}",
                             "{\"latest_game_mode\": [\"\\u0000\"]}", "\"text\"", "{\"a\":{\"b\":[[[[[["}) {
        write_text(file, text);
        recomp::mods::load_mods_config(file, mode, enabled, order);
        fs::remove(backup_of(file));
        recomp::mods::load_mods_config(file, mode, enabled, order);
    }
    testing::internal::GetCapturedStderr();

    // Over 1 MB, or nested more than 64 levels deep, is unreadable: the backup's state is read.
    const std::string big = R"({"enabled_mods": [")" + std::string(1024 * 1024, 'm') + R"("]})";
    // The object is the first level, so 64 arrays make 65 and are refused, while the 63 of
    // deep_enough reach exactly 64.
    const std::string deep = R"({"enabled_mods": ["deep"], "x": )" + std::string(64, '[') + std::string(64, ']') + "}";
    const std::string deep_enough = R"({"enabled_mods": ["deep"], "x": )" + std::string(63, '[') +
                                    std::string(63, ']') + "}";
    for (const std::string* text : {&big, &deep, &deep_enough}) {
        write_text(file, *text);
        // The names differ between file and backup, so the enabled set alone tells which of the
        // two was read.
        write_text(backup_of(file), R"({"enabled_mods": ["from_backup"]})");
        enabled.clear();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(recomp::mods::load_mods_config(file, mode, enabled, order));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(enabled, HashSet{text == &deep_enough ? "deep" : "from_backup"});
    }

    ASSERT_TRUE(recomp::mods::save_mods_config(file, "", {}, {}));
    // All three keys are written even when empty. Comparing parsed documents leaves layout and key
    // order out of it.
    EXPECT_EQ(json::parse(read_text(file)),
              json::parse(R"({"enabled_mods": [], "mod_order": [], "latest_game_mode": ""})"));
}

TEST(ModsConfigFile, ABurstOfSavesIsWrittenOnceAfterIt) {
    Mods m;
    m.open("A");
    m.apply();
    for (int i = 0; i < 10; ++i) {
        // Ten changes come 40 ms apart, each before the delay of the previous one is over. The
        // last has i = 9, which is odd, so the state to be written is enabled.
        m.context->set_mod_enabled("A", i % 2 == 1, true);
        std::this_thread::sleep_for(milliseconds(40));
    }
    const auto last = clock_type::now();
    ASSERT_TRUE(m.wait_for_write(""));
    // The delay must run from the last change and not the first, otherwise the file would appear
    // sooner after the burst.
    EXPECT_GE(clock_type::now() - last, milliseconds(900));
    // Leaves time for a wrongly scheduled second write to land before the backup is looked for.
    std::this_thread::sleep_for(milliseconds(1500));
    // A second write would have kept the first file as the backup.
    EXPECT_FALSE(fs::exists(backup_of(m.config_file())));
    EXPECT_EQ(m.written()["enabled_mods"], json::array({"A"}));
    EXPECT_EQ(m.written()["mod_order"], json::array({"A"}));
}

TEST(ModsConfigFile, ThreeSavesInARowEachReachTheFile) {
    Mods m;
    m.open("A");
    m.apply();
    std::string previous;
    for (const char* mode : {"first", "second", "third"}) {
        m.context->set_latest_game_mode(mode);
        // Waiting for each document keeps the requests from merging into one write, as they do in
        // a burst.
        ASSERT_TRUE(m.wait_for_write(previous)) << mode;
        EXPECT_EQ(m.written()["latest_game_mode"], mode);
        // The first save replaces no file, so a backup is expected only from the second one on.
        if (!previous.empty()) {
            EXPECT_EQ(read_text(backup_of(m.config_file())), previous);
        }
        previous = read_text(m.config_file());
    }
}

// Requests made before the file is read (the runtime selects the game before it starts) wait: a write
// then would replace the user's state with an empty one.
TEST(ModsConfigFile, NothingIsWrittenBeforeTheFileIsRead) {
    Mods m;
    m.open("A", {{"enabled_by_default", false}});
    const std::string stored = R"({"enabled_mods": ["A"], "mod_order": ["A"], "latest_game_mode": "old"})";
    write_text(m.config_file(), stored);
    m.context->set_latest_game_mode("new");
    // Longer than a save normally takes to appear, so an early write would show up here.
    std::this_thread::sleep_for(milliseconds(1300));
    EXPECT_EQ(read_text(m.config_file()), stored);

    EXPECT_EQ(m.apply(), "");
    EXPECT_TRUE(m.context->is_mod_enabled("A"));
    // The earlier request is kept, not lost: once the file has been read it is written together
    // with the state from the file, so "A" stays enabled while the mode becomes "new".
    ASSERT_TRUE(m.wait_for_write(stored));
    EXPECT_EQ(m.written()["enabled_mods"], json::array({"A"}));
    EXPECT_EQ(m.written()["latest_game_mode"], "new");
}

TEST(ModsConfigFile, AStartWithTheFileAbsentOrDamagedKeepsTheBackupState) {
    for (const bool damaged : {false, true}) {
        Mods m;
        m.open("A", {{"enabled_by_default", false}});
        m.open("B", {{"enabled_by_default", false}});
        write_text(backup_of(m.config_file()), R"({"enabled_mods": ["B"], "mod_order": ["B", "A"]})");
        // The cut-off text names A and the backup names B, so B enabled and A disabled shows that
        // nothing was taken from the damaged file.
        if (damaged) write_text(m.config_file(), "{\"enabled_mods\": [\"A\"");
        const std::string printed = m.apply();
        EXPECT_NE(printed.find(damaged ? "ilegível: estado dos mods lido da cópia" : "ausente: estado dos mods lido"),
                  std::string::npos)
            << printed;
        EXPECT_TRUE(m.context->is_mod_enabled("B"));
        EXPECT_FALSE(m.context->is_mod_enabled("A"));
        EXPECT_EQ(m.order(), (std::vector<std::string>{"B", "A"}));

        m.context->set_latest_game_mode("gp");
        // The current text is read before the wait starts: empty when the file is absent, the
        // damaged text otherwise. The file then has to differ from it.
        ASSERT_TRUE(m.wait_for_write(read_text(m.config_file())));
        // The first save after such a start must carry the state recovered from the backup, not an
        // empty one.
        EXPECT_EQ(m.written()["enabled_mods"], json::array({"B"}));
        EXPECT_EQ(m.written()["mod_order"], json::array({"B", "A"}));
    }

    // Neither file readable: said once, and nothing is enabled from them.
    Mods m;
    m.open("A", {{"enabled_by_default", false}});
    // There is no backup this time, so the message has to name both problems and the mod stays at
    // its disabled default.
    write_text(m.config_file(), "garbage");
    const std::string printed = m.apply();
    EXPECT_NE(printed.find("ilegível e sem cópia .bak válida"), std::string::npos) << printed;
    EXPECT_FALSE(m.context->is_mod_enabled("A"));
}

TEST(ModsConfigFile, PendingSaveIsWrittenWhenTheContextEnds) {
    Mods m;
    m.open("A");
    m.apply();
    m.context->set_latest_game_mode("grand_prix");
    m.context->set_mod_enabled("A", false, true);
    // Ends the context long before the delay is over. The file is checked straight afterwards
    // without waiting, so the write has to be complete when the destructor returns, with both
    // changes in it.
    m.context.reset();
    EXPECT_EQ(m.written()["latest_game_mode"], "grand_prix");
    EXPECT_EQ(m.written()["enabled_mods"], json::array());
}

}  // namespace
