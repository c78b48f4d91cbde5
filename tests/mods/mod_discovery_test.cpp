/*
 * Checks how mods are found and opened from loose folders, .zrm archives and memory, and how
 * faulty ones are refused. A test writes mods below the fixture's data folder, then scans the
 * whole mods folder or opens one path, and asks the context about the result by index. The fixture
 * sets the config path and registers the test game first, because opening a mod reads its stored
 * configuration and refuses a mod of an unregistered game. A refused mod leaves no entry in the
 * list, and a scan replaces the list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "runtime/src/mods/mods.h"
#include "runtime/src/recomp.h"
#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"
#include "tests/mods/mod_manifest_fixture.h"

namespace {

using recomp::mods::ModContext;
using recomp::mods::ModOpenError;
using recomp::mods::ModOpenErrorDetails;
using zrv::test::bytes_of;
using nlohmann::json;
namespace fs = std::filesystem;

// The default game is the one the fixture registers, so a mod made with an id alone can be opened.
json manifest(const std::string& id, const std::string& game = "zrv") {
    json m = zrv::test::minimal_manifest();
    m["id"] = id;
    m["game_id"] = game;
    return m;
}

using zrv::test::write_text;

// A data folder and a mods folder, with a context that knows the test game.
struct ModsFolder {
    ModsFolder() {
        recomp::set_config_path(data.path());
        fs::create_directories(data.path() / "mod_config");
        fs::create_directories(mods());
        context.register_mod_game("zrv");
    }
    fs::path mods() const { return data.path() / "mods"; }
    // The folder name and the manifest's id are independent: the mod is known by its id, the
    // folder is only where it lies. The returned path is what open_mod_from_path takes for a loose
    // mod.
    fs::path loose(const std::string& name, const json& m) const {
        fs::path folder = mods() / name;
        fs::create_directories(folder);
        write_text(folder / "mod.json", m.dump());
        return folder;
    }
    std::vector<ModOpenErrorDetails> scan(std::string* output = nullptr) {
        // GoogleTest allows one stdout capture at a time, so it starts and ends within this call;
        // a test that needs the text passes a pointer for it.
        testing::internal::CaptureStdout();
        std::vector<ModOpenErrorDetails> errors = context.scan_mod_folder(mods());
        std::string printed = testing::internal::GetCapturedStdout();
        if (output) *output = printed;
        return errors;
    }
    size_t index_of(const std::string& id) const {
        for (size_t i = 0; i < context.num_opened_mods(); ++i) {
            if (context.get_mod_id(i) == id) return i;
        }
        // ASSERT cannot be used in a function that returns a value, so a missing id is recorded as
        // a failure and 0 is returned to let the test go on.
        ADD_FAILURE() << id << " not opened";
        return 0;
    }

    // Declared before the context, so it is destroyed after it: the folder outlives the context
    // that works in it.
    zrv::test::TempFolder data;
    ModContext context;
};

TEST(ModDiscovery, LooseAndArchiveModsOpen) {
    ModsFolder f;
    fs::path folder = f.loose("looser", manifest("loose_mod"));
    write_text(folder / "thumb.png", "png");
    write_text(folder / "patch.bps", "BPS1");
    // A directory opens as a loose mod even when its name ends in .zrm.
    f.loose("x.zrm", manifest("dir_named_zrm"));
    zrv::test::write_bytes(f.mods() / "packed.zrm",
                           zrv::test::make_zip({{"mod.json", zrv::test::bytes_of_json(manifest("packed"))},
                                                {"thumb.png", bytes_of("png")},
                                                {"thumb.dds", bytes_of("dds")},
                                                {"mod_syms.bin", bytes_of("syms")}}));
    // The extension is compared with case, so this sound archive is skipped as a non-mod; skipping
    // does not count as an error.
    zrv::test::write_bytes(f.mods() / "CAPS.ZRM",
                           zrv::test::make_zip({{"mod.json", zrv::test::bytes_of_json(manifest("caps"))}}));
    write_text(f.mods() / "x.txt", "not a mod");

    std::string output;
    EXPECT_TRUE(f.scan(&output).empty());
    EXPECT_NE(output.find("Skipping non-mod x.txt\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Skipping non-mod CAPS.ZRM\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Opening mod packed\n"), std::string::npos) << output;
    // The archive packed.zrm and the two folders open; x.txt and CAPS.ZRM do not.
    ASSERT_EQ(f.context.num_opened_mods(), 3u);

    // Mods are looked up by id, so the test does not depend on the order in which the scan meets
    // them.
    size_t packed = f.index_of("packed"), loose = f.index_of("loose_mod");
    // Called only for the failure it records when the id is missing.
    f.index_of("dir_named_zrm");
    // With both thumbnails present thumb.dds wins; the loose mod has only thumb.png and gets that.
    EXPECT_EQ(f.context.get_mod_thumbnail(packed), bytes_of("dds"));
    // Content types are ids: the archive with mod_syms.bin has type 0, the folder with patch.bps
    // has type 1.
    EXPECT_EQ(f.context.get_mod_content_types(packed), std::vector<size_t>{0});
    EXPECT_EQ(f.context.get_mod_thumbnail(loose), bytes_of("png"));
    EXPECT_EQ(f.context.get_mod_content_types(loose), std::vector<size_t>{1});
    EXPECT_EQ(f.context.get_mod_path(packed), f.mods() / "packed.zrm");
    EXPECT_EQ(recomp::mods::mod_version_to_string(f.context.get_mod_version(packed)), "1.2.3");
    std::optional<recomp::mods::ModSummary> summary = f.context.find_mod_summary("loose_mod");
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->display_name, "Test Mod");
    EXPECT_EQ(f.context.list_mod_summaries("zrv").size(), 3u);
    // The list is filtered by game, and an unknown game gives an empty list, not an error.
    EXPECT_TRUE(f.context.list_mod_summaries("other").empty());

    // A new scan starts from nothing.
    fs::remove_all(f.mods() / "looser");
    f.scan();
    EXPECT_EQ(f.context.num_opened_mods(), 2u);
    EXPECT_FALSE(f.context.find_mod_summary("loose_mod").has_value());
}

TEST(ModDiscovery, NoThumbnailIsEmpty) {
    ModsFolder f;
    std::vector<uint8_t> zip = zrv::test::make_zip({{"mod.json", zrv::test::bytes_of_json(manifest("m"))}});
    std::string detail;
    ASSERT_EQ(f.context.open_mod_from_memory(zip.data(), zip.size(), detail, {}, true), ModOpenError::Good);
    EXPECT_TRUE(f.context.get_mod_thumbnail(0).empty());
    // A mod opened from memory has no file behind it, so its path is empty.
    EXPECT_TRUE(f.context.get_mod_path(0).empty());
}

TEST(ModDiscovery, OpenErrors) {
    ModsFolder f;
    // The archive has a single member, and its name makes the case: the manifest is found only at
    // the root and only as "mod.json" in lower case.
    auto zip_with = [&](const std::string& name, const std::string& member) {
        zrv::test::write_bytes(f.mods() / name,
                               zrv::test::make_zip({{member, zrv::test::bytes_of_json(manifest(name))}}));
        return f.mods() / name;
    };
    fs::path dir_manifest = f.mods() / "dirjson";
    // This makes mod.json itself a directory, so a check for mere existence would not be enough.
    fs::create_directories(dir_manifest / "mod.json");
    write_text(f.mods() / "text.zrm", "no archive here");
    struct Case {
        const char* what;
        fs::path path;
        ModOpenError error;
    } cases[] = {
        {"manifest in other case", zip_with("upper.zrm", "Mod.json"), ModOpenError::MissingManifest},
        {"manifest in a sub-folder", zip_with("sub.zrm", "inner/mod.json"), ModOpenError::MissingManifest},
        {"directory named mod.json", dir_manifest, ModOpenError::MissingManifest},
        {"file that is no zip", f.mods() / "text.zrm", ModOpenError::InvalidZip},
        {"missing path", f.mods() / "absent.zrm", ModOpenError::ModNotFound},
    };
    for (const Case& c : cases) {
        std::string detail;
        EXPECT_EQ(f.context.open_mod_from_path(c.path, detail, {}, true), c.error) << c.what;
    }
    // None of the refused paths may leave an entry behind.
    EXPECT_EQ(f.context.num_opened_mods(), 0u);
}

// Archives dropped into the mods folder are outside input, opened at every start: each of these is
// refused at once with what is wrong with it, or opens without the thumbnail that is wrong, and keeps
// nothing big. Before any byte is inflated, mod.json is held to 1 MB and a thumbnail to 8 MB.
TEST(ModDiscovery, HostileArchivesAreRefusedAtOnce) {
    using zrv::test::ZipMember;
    using zrv::test::zero_bomb;
    ModsFolder f;
    auto sound = [](const std::string& id) { return ZipMember("mod.json", zrv::test::bytes_of_json(manifest(id))); };
    // 256u << 20 is 268435456 bytes, 256 times the limit for mod.json and 32 times that for a
    // thumbnail.
    auto bomb = [](const char* name) { return zero_bomb(name, 256u << 20); };
    ZipMember damaged_manifest = sound("damaged");
    damaged_manifest.recorded_crc = 0x12345678u;
    ZipMember lying_manifest = bomb("mod.json");
    // The recorded size passes the 1 MB check, so this case gets as far as inflating. The data
    // then runs past 1000 bytes, and the read has to stop there with ReadError instead of going on
    // to 256 MiB.
    lying_manifest.recorded_size = 1000;
    const ZipMember damaged_thumbnail("thumb.dds", bytes_of("dds"), true, 0x12345678u);
    // These are 65 arrays without an object around them. The expected error is the nesting one, so
    // depth is judged before the top level's type.
    const std::string nested = std::string(65, '[') + std::string(65, ']');
    const std::vector<uint8_t> none;
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        ModOpenError error;
        const char* detail;
        // Looked at only when the mod opens. An empty value means that no thumbnail was usable,
        // and the rows for refused archives leave it out.
        std::vector<uint8_t> thumbnail = {};
        // The exact stderr text. Rows without it demand silence: a refusal is told through the
        // error and detail, while a dropped thumbnail is only logged, since the mod still opens.
        std::string log = {};
    } cases[] = {
        {"mod.json inflating to 256 MiB", {bomb("mod.json")}, ModOpenError::ManifestParseFailed, "maior que 1 MB"},
        {"mod.json of 1 MB and one byte", {{"mod.json", std::vector<uint8_t>((1u << 20) + 1, ' ')}},
         ModOpenError::ManifestParseFailed, "maior que 1 MB"},
        {"mod.json nested 65 deep", {{"mod.json", bytes_of(nested)}}, ModOpenError::ManifestParseFailed,
         "mais de 64 níveis de aninhamento"},
        {"mod.json with a wrong CRC-32", {damaged_manifest}, ModOpenError::ReadError, "mod.json ilegível"},
        {"mod.json inflating past what it records", {lying_manifest}, ModOpenError::ReadError, "mod.json ilegível"},
        {"both thumbnails inflating to 256 MiB", {sound("t1"), bomb("thumb.dds"), bomb("thumb.png")},
         ModOpenError::Good, "", none,
         "[mods] thumb.dds de t1 ignorada: maior que 8 MB\n[mods] thumb.png de t1 ignorada: maior que 8 MB\n"},
        {"thumb.dds inflating to 256 MiB beside a sound thumb.png",
         {sound("t2"), bomb("thumb.dds"), {"thumb.png", bytes_of("png")}}, ModOpenError::Good, "", bytes_of("png"),
         "[mods] thumb.dds de t2 ignorada: maior que 8 MB\n"},
        {"damaged thumb.dds", {sound("t3"), damaged_thumbnail}, ModOpenError::Good, "", none,
         "[mods] thumb.dds de t3 ignorada: ilegível\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file name, so no archive overwrites an earlier one.
        const fs::path path = f.mods() / ("hostile" + std::to_string(n++) + ".zrm");
        zrv::test::write_bytes(path, zrv::test::make_zip(c.members));
        std::string detail;
        testing::internal::CaptureStderr();
        // The clock starts after the archive has been built and written, so only the opening is
        // timed.
        const auto start = std::chrono::steady_clock::now();
        const ModOpenError error = f.context.open_mod_from_path(path, detail, {}, true);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(detail, c.detail);
        // Inflating one 256 MiB bomb takes seconds: the limits must refuse it without inflating.
        EXPECT_LT(seconds, 1.0);
        if (error == ModOpenError::Good) {
            // A newly opened mod is appended, so the last index is the one from this case.
            EXPECT_EQ(f.context.get_mod_thumbnail(f.context.num_opened_mods() - 1), c.thumbnail);
        }
    }
}

// The folders differ while the ids repeat, so these refusals rest on the manifest's id and not on
// the path. The detail carries the id for a duplicate and the game for a foreign mod.
TEST(ModDiscovery, DuplicatesAndOtherGames) {
    ModsFolder f;
    std::string detail;
    EXPECT_EQ(f.context.open_mod_from_path(f.loose("a1", manifest("same")), detail, {}, true), ModOpenError::Good);
    EXPECT_EQ(f.context.open_mod_from_path(f.loose("a2", manifest("same")), detail, {}, true),
              ModOpenError::DuplicateMod);
    EXPECT_EQ(detail, "same");

    // A mod refused for its game still claims its id.
    EXPECT_EQ(f.context.open_mod_from_path(f.loose("b1", manifest("foreign", "elsewhere")), detail, {}, true),
              ModOpenError::DifferentGame);
    EXPECT_EQ(detail, "elsewhere");
    EXPECT_EQ(f.context.open_mod_from_path(f.loose("b2", manifest("foreign")), detail, {}, true),
              ModOpenError::DuplicateMod);
    EXPECT_EQ(detail, "foreign");
    // Of the four attempts only the first "same" opened.
    EXPECT_EQ(f.context.num_opened_mods(), 1u);
}

TEST(ModDiscovery, StoredConfigurationOfAnotherModIsIgnored) {
    ModsFolder f;
    json m = manifest("cfg");
    m["config_schema"] = {{"options", json::array({json{{"id", "name"}, {"name", "Name"}, {"type", "String"},
                                                        {"default", "abc"}}})}};
    write_text(f.data.path() / "mod_config" / "cfg.json",
               json{{"mod_id", "someone_else"}, {"storage", {{"name", "stored"}}}}.dump());
    std::string detail;
    // A stored file with another mod's id does not stop the mod from opening; its values are just
    // not used.
    ASSERT_EQ(f.context.open_mod_from_path(f.loose("cfg", m), detail, {}, true), ModOpenError::Good) << detail;
    EXPECT_EQ(std::get<std::string>(f.context.get_mod_config_value(0, "name")), "abc");

    write_text(f.data.path() / "mod_config" / "cfg.json",
               json{{"mod_id", "cfg"}, {"storage", {{"name", "stored"}}}}.dump());
    // The scan drops the open mod and finds the same folder again under mods, so index 0 is once
    // more "cfg", now read with a file that carries its own id.
    f.scan();
    EXPECT_EQ(std::get<std::string>(f.context.get_mod_config_value(0, "name")), "stored");
}

TEST(ModDiscovery, UnreadableEntryFailsAloneAndTheScanGoesOn) {
    ModsFolder f;
    f.loose("good", manifest("good"));
    std::error_code ec;
    // The link's target does not exist. Creating links can fail, for example for lack of rights on
    // Windows, and then the test is skipped, not failed.
    fs::create_symlink(f.mods() / "nowhere.zrm", f.mods() / "dangling.zrm", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    std::vector<ModOpenErrorDetails> errors = f.scan();
    // The broken entry yields one error with its own path, and the sound mod beside it still
    // opens.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_path, f.mods() / "dangling.zrm");
    EXPECT_EQ(errors[0].error, ModOpenError::ReadError);
    EXPECT_EQ(f.context.num_opened_mods(), 1u);
}

TEST(ModDiscovery, ContainerTypes) {
    ModContext context;
    // A type name with a dot, the name "zrm" and the content type id 7 are each refused, while the
    // same "pak" with id 1 is accepted. The refused attempt with "pak" therefore does not block
    // the later one.
    EXPECT_FALSE(context.register_container_type("a.b", {}, true));
    EXPECT_FALSE(context.register_container_type("zrm", {}, true));
    EXPECT_FALSE(context.register_container_type("pak", {7}, true));
    EXPECT_TRUE(context.register_container_type("pak", {1}, false));
}

}  // namespace
