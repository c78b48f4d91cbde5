#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "runtime/src/mods/mods.h"
#include "runtime/src/recomp.h"
#include "tests/kit/temp_folder.h"
#include "tests/mods/mod_manifest_fixture.h"

namespace {

using recomp::mods::HashSet;
using recomp::mods::ModContext;
using recomp::mods::ModOpenError;
using nlohmann::json;
namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Mods {
    Mods() {
        recomp::set_config_path(data.path());
        fs::create_directories(data.path() / "mod_config");
        context = std::make_unique<ModContext>();
        context->register_mod_game("zrv");
        context->set_mods_config_path(config_file());
    }
    fs::path config_file() const { return data.path() / "mods.json"; }
    void open(const std::string& id, json extra = json::object()) {
        json m = zrv::test::minimal_manifest();
        m["id"] = id;
        m.update(extra);
        fs::path folder = data.path() / "mods" / id;
        fs::create_directories(folder);
        write_text(folder / "mod.json", m.dump());
        std::string detail;
        ASSERT_EQ(context->open_mod_from_path(folder, detail, {}, true), ModOpenError::Good) << detail;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const auto& summary : context->list_mod_summaries("")) ids.push_back(summary.mod_id);
        return ids;
    }

    zrv::test::TempFolder data;
    std::unique_ptr<ModContext> context;
};

TEST(ModEnableState, OrderAndEnableStateFromTheFile) {
    Mods m;
    for (const char* id : {"A", "B", "C"}) m.open(id, {{"enabled_by_default", false}});
    m.open("D");  // enabled by default and new
    m.open("E");  // enabled by default, but the file lists it and does not enable it
    write_text(m.config_file(), R"({"mod_order": ["C", "Z", "A", "E"], "enabled_mods": ["C"]})");
    m.context->apply_mods_config();
    EXPECT_EQ(m.order(), (std::vector<std::string>{"B", "D", "C", "A", "E"}));
    EXPECT_TRUE(m.context->is_mod_enabled("C"));
    EXPECT_TRUE(m.context->is_mod_enabled("D"));
    EXPECT_FALSE(m.context->is_mod_enabled("E"));
    EXPECT_FALSE(m.context->is_mod_enabled("A"));
}

TEST(ModEnableState, RequiredDependenciesAreAutoEnabled) {
    Mods m;
    m.open("A", {{"dependencies", {"B"}}, {"optional_dependencies", {"D"}}});
    m.open("B", {{"dependencies", {"C:1.0.0"}}});
    m.open("C");
    m.open("D");
    m.context->set_mod_enabled("A", true, false);
    EXPECT_TRUE(m.context->is_mod_enabled("A"));
    for (const char* id : {"B", "C"}) EXPECT_TRUE(m.context->is_mod_auto_enabled(id)) << id;
    EXPECT_FALSE(m.context->is_mod_auto_enabled("D"));
    m.context->set_mod_enabled("A", false, false);
    for (const char* id : {"A", "B", "C", "D"}) EXPECT_FALSE(m.context->is_mod_auto_enabled(id)) << id;

    EXPECT_EQ(m.context->is_dependency_met(0, "undeclared"), 1);
    EXPECT_EQ(m.context->is_dependency_met(0, "B"), 2);  // declared, nothing loaded
}

TEST(ModsConfigFile, ReadingRules) {
    zrv::test::TempFolder dir;
    fs::path file = dir.path() / "mods.json";
    write_text(file.string() + ".bak", R"({"enabled_mods": ["x"], "mod_order": ["y"], "latest_game_mode": "gp"})");
    std::string mode = "old";
    HashSet enabled;
    std::vector<std::string> order;
    ASSERT_TRUE(recomp::mods::load_mods_config(file, mode, enabled, order));
    EXPECT_EQ(mode, "gp");
    EXPECT_EQ(enabled.count("x"), 1u);
    EXPECT_EQ(order, std::vector<std::string>{"y"});

    write_text(file, R"({"latest_game_mode": 5, "enabled_mods": ["ok", 3], "mod_order": ["a", null]})");
    enabled.clear();
    ASSERT_TRUE(recomp::mods::load_mods_config(file, mode, enabled, order));
    EXPECT_EQ(mode, "");
    EXPECT_TRUE(enabled.empty());
    EXPECT_TRUE(order.empty());

    write_text(file, "{}");
    mode = "kept";
    ASSERT_TRUE(recomp::mods::load_mods_config(file, mode, enabled, order));
    EXPECT_EQ(mode, "kept");

    // Mangled files never crash the reader.
    for (const char* text : {"", "{", "[1,2]", "null", "{\"mod_order\": {}}", "\xff\xfe{}", "{\"enabled_mods\": 1}"}) {
        write_text(file, text);
        recomp::mods::load_mods_config(file, mode, enabled, order);
    }

    ASSERT_TRUE(recomp::mods::save_mods_config(file, "", {}, {}));
    EXPECT_EQ(json::parse(read_text(file)),
              json::parse(R"({"enabled_mods": [], "mod_order": [], "latest_game_mode": ""})"));
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ModsConfigFile, ABurstOfSavesIsWrittenOnceAfterIt) {
    Mods m;
    m.open("A");
    for (int i = 0; i < 10; ++i) {
        m.context->set_mod_enabled("A", i % 2 == 0, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    auto last = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for_file(m.config_file(), std::chrono::milliseconds(10000)));
    EXPECT_GE(std::chrono::steady_clock::now() - last, std::chrono::milliseconds(900));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A second write would have kept the first file as the backup.
    EXPECT_FALSE(fs::exists(m.config_file().string() + ".bak"));
    json written = json::parse(read_text(m.config_file()));
    EXPECT_EQ(written["enabled_mods"], json::array());
    EXPECT_EQ(written["mod_order"], json::array({"A"}));
}

TEST(ModsConfigFile, PendingSaveIsWrittenWhenTheContextEnds) {
    Mods m;
    m.open("A");
    m.context->set_latest_game_mode("grand_prix");
    m.context->set_mod_enabled("A", true, true);
    m.context.reset();
    json written = json::parse(read_text(m.config_file()));
    EXPECT_EQ(written["latest_game_mode"], "grand_prix");
    EXPECT_EQ(written["enabled_mods"], json::array({"A"}));
}

}  // namespace
