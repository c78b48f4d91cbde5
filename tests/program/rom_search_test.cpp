/*
 * Checks the search for a game image in two stages: rom_candidates lists paths in order of
 * preference, and find_valid_rom takes the first one whose contents match a registered game and
 * stores a copy of it. The listing tests use one-byte files, since names and kinds of entry decide
 * there. The last test needs a registered game and a synthetic image, and follows the return
 * value, both output streams and the stored copy through success, rejection and a failed store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "n64os/src/host/paths.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"
#include "shell/rom_search.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;

class RomSearch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(exe / "rom" / "deep");
        fs::create_directories(data);
    }
    // Returns the path in the UTF-8 form that the search uses, so that a test can compare it
    // directly with a candidate.
    std::string file(const fs::path& p, const std::string& bytes = "x") {
        test::write_bytes(path_utf8(p), bytes);
        return path_utf8(p);
    }
    // Must stay declared before exe and data, whose initialisers read its path.
    test::TempFolder tmp;
    const fs::path exe = tmp.path() / "exe";
    const fs::path data = tmp.path() / "data";
};

TEST_F(RomSearch, CandidatesInTheirOrderWithImageExtensionsInAnyCase) {
    const std::string upper = file(exe / "GAME.Z64");
    const std::string swapped = file(exe / "game.v64");
    const std::string little = file(exe / "game.n64");
    const std::string in_rom = file(exe / "rom" / "inner.z64");
    // From here on nothing may be listed: a wrong last extension, a text file, an image two
    // folders down and a folder that merely has an image's name.
    file(exe / "game.z64.bak");
    file(exe / "notes.txt");
    file(exe / "rom" / "deep" / "deeper.z64");
    fs::create_directories(exe / "folder.z64");

    const std::vector<std::string> c = rom_candidates(path_utf8(data), path_utf8(exe), "", false);
    // Two fixed zrv.z64 names, three images beside the executable and one in "rom". The fixed
    // names are listed although neither file exists.
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0], path_utf8(data / "zrv.z64"));
    EXPECT_EQ(c[1], path_utf8(exe / "zrv.z64"));
    // The executable's folder in listing order, then its "rom" folder.
    std::vector<std::string> from_exe(c.begin() + 2, c.begin() + 5);
    // A directory listing has no guaranteed order, so these three are compared as a set.
    std::sort(from_exe.begin(), from_exe.end());
    std::vector<std::string> expected = {upper, swapped, little};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(from_exe, expected);
    EXPECT_EQ(c[5], in_rom);
}

TEST_F(RomSearch, RomOptionIsTheOnlyCandidateAndMissingFoldersAddNothing) {
    file(exe / "game.z64");
    EXPECT_EQ(rom_candidates(path_utf8(data), path_utf8(exe), "chosen.bin", true), std::vector<std::string>{"chosen.bin"});
    const fs::path nowhere = tmp.path() / "missing";
    // What remains are the two fixed names; the missing folder is no error.
    EXPECT_EQ(rom_candidates(path_utf8(data), path_utf8(nowhere), "", false).size(), 2u);
}

#ifndef _WIN32
TEST_F(RomSearch, LinksAreNotCandidates) {
    const std::string target = file(tmp.path() / "elsewhere.z64");
    // The target is a regular file and the link has an image extension, so being a link is what
    // excludes it.
    fs::create_symlink(target, exe / "link.z64");
    EXPECT_EQ(rom_candidates(path_utf8(data), path_utf8(exe), "", false).size(), 2u);
}
#endif

TEST_F(RomSearch, FirstAcceptedCandidateWinsAndRejectedOnesAreReported) {
    const test::SyntheticRom rom(0x2000);
    recomp::set_config_path(data);
    recomp::GameEntry e;
    // The digest of the synthetic image makes good.z64 and second.z64 acceptable, and must be
    // registered before the search runs.
    e.rom_hash = recomp::rom_digest(rom.big_endian());
    e.internal_name = "ZRV SYNTHETIC";
    e.display_name = "Zarvane";
    e.game_id = "zrvsearch";
    recomp::register_game(e);

    const std::string bytes(rom.big_endian().begin(), rom.big_endian().end());
    const std::string bad = file(exe / "bad.z64", "not an image");
    const std::string good = file(exe / "good.z64", bytes);
    // Has the same valid bytes as good.z64, so the single "ROM:" line below shows that the search
    // stops at the first match.
    const std::string second = file(exe / "second.z64", bytes);
    const std::string missing = path_utf8(exe / "missing.z64");

    ::testing::internal::CaptureStderr();
    const std::string out = test::capture_stdout([&] {
        EXPECT_EQ(find_valid_rom({missing, bad, good, second}, "zrvsearch"), good);
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "[main] ROM: " + good + "\n");
    EXPECT_EQ(err, "ROM invalida: " + bad + "\n");  // the missing file is passed over silently
    EXPECT_EQ(test::read_bytes(path_utf8(recomp::stored_rom_path("zrvsearch"))), bytes);

    ::testing::internal::CaptureStderr();
    // The copy stored by the search above still exists here, yet it does not stand in for a
    // rejected candidate.
    test::capture_stdout([&] { EXPECT_EQ(find_valid_rom({bad}, "zrvsearch"), ""); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ROM invalida: " + bad + "\n");

    // The right image with a folder standing where its stored copy goes: the data folder is named,
    // not the image.
    fs::remove(recomp::stored_rom_path("zrvsearch"));
    // The stored file has to be removed first, because a folder cannot be created over a regular
    // file.
    fs::create_directories(recomp::stored_rom_path("zrvsearch"));
    ::testing::internal::CaptureStderr();
    test::capture_stdout([&] { EXPECT_EQ(find_valid_rom({good}, "zrvsearch"), ""); });
    const std::string store_err = ::testing::internal::GetCapturedStderr();
    const std::string prefix =
        "[main] ROM correta, mas nao consegui guarda-la em " + path_utf8(recomp::stored_rom_path("zrvsearch")) + ": ";
    EXPECT_EQ(store_err.rfind(prefix, 0), 0u) << store_err;
    // The extra 1 is the closing newline, which alone would not count as a reason.
    EXPECT_GT(store_err.size(), prefix.size() + 1);  // a reason follows
    EXPECT_EQ(store_err.find("ROM invalida"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(recomp::stored_rom_path("zrvsearch")));
}

}  // namespace
}  // namespace zrv::shell
