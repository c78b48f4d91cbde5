/*
 * Exercises the save image, the thread that writes it to disk and the file replacement with a
 * backup. Game writes change the image in memory at once; the saving thread waits for a quiet
 * period, then writes the whole image through a temporary file and keeps the previous file as the
 * backup. Loading takes the file if its size is right, then the backup, then zeros. Since the
 * image, the thread and the counters are shared by the process, each test that starts saving runs
 * in a child, where the counters begin at zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/host/host_os.h"
#include "runtime/src/file_backup.h"
#include "runtime/src/recomp.h"
#include "runtime/src/save.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"

using namespace recomp;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSramSize = 32768;
// Where image() puts the bytes it reads. A 32 KiB image ends at 0x80108000, well below the source
// data that the tests keep at 0x80200000.
constexpr uint32_t kScratch = 0x80100000u;

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // i * 13 alone repeats every 256 bytes; adding i >> 8 makes each block differ from the next,
    // so a misplaced block shows. With seed 1, byte 0 is 31 and byte 256 is 32, while seed 2
    // starts with 62.
    for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 13 + seed * 31 + (i >> 8));
    return v;
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives an empty vector, the same as an empty file, so callers check the size
// before comparing a range.
std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A registered game with the given save type, selected, in a fresh data folder.
struct SaveGame {
    // The data folder is set first because the save path is built from it. Saving is not started
    // here, so a test can first place files for start_saving to find.
    explicit SaveGame(uint32_t save_type) {
        set_config_path(dir.path());
        GameEntry e;
        e.display_name = "Zarvane";
        e.game_id = "zrv";
        e.save_type = save_type;
        register_game(e);
        set_current_game("zrv", "");
        set_save_type(save_type);
    }
    fs::path save_file() const { return dir.path() / "saves" / "zrv.bin"; }
    // The whole save image as the game would read it through the PI.
    std::vector<uint8_t> image() {
        std::vector<uint8_t> out(save_image_size(get_save_type()));
        save_read(mem.rdram(), kScratch, 0, static_cast<uint32_t>(out.size()));
        copy_from_game(mem.rdram(), kScratch, out.data(), out.size());
        return out;
    }
    zrv::test::TempFolder dir;
    zrv::test::GameMemory mem;
};

// Returns true once at least n writes have happened, so a surplus write also passes; tests that
// need an exact number compare the counter afterwards.
bool wait_for_writes(uint64_t n, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (save_file_writes() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(SaveImage, SizesFollowTheSaveType) {
    // The index is the save type number, and the last two types share one size.
    const uint32_t sizes[] = {0, 512, 2048, 32768, 131072, 131072};
    for (uint32_t t = 0; t < 6; t++) EXPECT_EQ(save_image_size(t), sizes[t]) << t;
    EXPECT_TRUE(save_region_usable(kSaveSram));
    EXPECT_TRUE(save_region_usable(kSaveAllowAll));
    EXPECT_FALSE(save_region_usable(kSaveFlashram));
    EXPECT_FALSE(save_region_usable(kSaveNone));
}

TEST(SaveImage, BurstOfWritesIsSavedOnceWithTheOldFileAsBackup) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        const std::vector<uint8_t> old_image = pattern(kSramSize, 1);
        // Has to be on disk before start_saving, which loads the image from it.
        write_bytes(g.save_file(), old_image);
        start_saving(g.mem.rdram());
        EXPECT_EQ(g.image(), old_image);

        const std::vector<uint8_t> fresh = pattern(40 * 16, 2);
        copy_to_game(g.mem.rdram(), 0x80200000u, fresh.data(), fresh.size());
        const auto first_write = std::chrono::steady_clock::now();
        // 40 writes of 16 bytes change the first 640 bytes of the image, and each one restarts the
        // quiet period.
        for (uint32_t i = 0; i < 40; i++) save_write(g.mem.rdram(), 0x80200000u + i * 16, i * 16, 16);
        const auto last_write = std::chrono::steady_clock::now();
        // A burst is saved once when no gap in it reaches the 10 ms quiet period; a test thread
        // descheduled that long in the middle of it (a loaded machine) may see a second write.
        const bool one_burst = last_write - first_write < std::chrono::milliseconds(5);
        // Five milliseconds is half the quiet period, so after such a short burst the thread
        // cannot have written yet. On a slower run the exact checks are skipped, not failed.
        if (one_burst) {
            EXPECT_EQ(save_file_writes(), 0u);
        }
        EXPECT_TRUE(wait_for_writes(1, std::chrono::seconds(2)));
        const auto saved_after = std::chrono::steady_clock::now() - last_write;
        if (one_burst) {
            EXPECT_GE(saved_after, std::chrono::milliseconds(5));
        }
        // Ten quiet periods, time enough for an unwanted second write to show in the counter.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (one_burst) {
            EXPECT_EQ(save_file_writes(), 1u);
        } else {
            EXPECT_LE(save_file_writes(), 2u);
        }

        // The file holds the whole image: 640 new bytes, then the old contents that the burst did
        // not touch.
        std::vector<uint8_t> expected = old_image;
        std::copy(fresh.begin(), fresh.end(), expected.begin());
        EXPECT_EQ(read_bytes(g.save_file()), expected);
        // The backup is the file as it was before this save, not a second copy of the new image.
        EXPECT_EQ(read_bytes(backup_path_of(g.save_file())), old_image);
        EXPECT_FALSE(fs::exists(temp_path_of(g.save_file())));
        EXPECT_FALSE(fs::exists(temp_path_of(backup_path_of(g.save_file()))));  // the backup went in whole
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(SaveImage, DamagedFilesFallBackToTheBackup) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        // No file and no backup: the image is all zeros and nothing is written until a change.
        start_saving(g.mem.rdram());
        EXPECT_EQ(g.image(), std::vector<uint8_t>(kSramSize, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_FALSE(fs::exists(g.save_file()));
        EXPECT_EQ(save_file_writes(), 0u);

        const std::vector<uint8_t> good = pattern(kSramSize, 3), backup = pattern(kSramSize, 4);
        const std::vector<uint8_t> truncated(good.begin(), good.begin() + 1000);
        // One byte too many already counts as damage, because only a file of exactly the image
        // size is accepted.
        std::vector<uint8_t> too_long = good;
        too_long.push_back(7);
        // An empty vector in the table means that the file is not created at all.
        const std::vector<uint8_t> none, zeros(kSramSize, 0);
        struct Case {
            const char* name;
            // The cases hold references, so the vectors above must stay alive until the loop ends.
            const std::vector<uint8_t>& file;
            const std::vector<uint8_t>& bak;
            const std::vector<uint8_t>& expected;
        } cases[] = {
            {"intact", good, backup, good},
            {"truncated", truncated, backup, backup},
            {"missing", none, backup, backup},
            {"too_long", too_long, backup, backup},
            {"both_damaged", truncated, truncated, zeros},
            {"empty", none, none, zeros},
        };
        for (const Case& c : cases) {
            // The same path that change_save_file builds from the subfolder and the name. The
            // files are written before that call, since it loads the new image.
            const fs::path file = g.dir.path() / "saves" / "cases" / (std::string(c.name) + ".bin");
            if (!c.file.empty()) write_bytes(file, c.file);
            if (!c.bak.empty()) write_bytes(backup_path_of(file), c.bak);
            EXPECT_TRUE(change_save_file("cases", c.name));
            EXPECT_EQ(get_save_file_path(), file);
            // Compared inside EXPECT_TRUE so that a failure prints the case name and not two
            // images of 32768 bytes.
            EXPECT_TRUE(g.image() == c.expected) << c.name;
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[save] arquivo de save danificado"), std::string::npos) << r.output;
}

TEST(SaveImage, ChangeSaveFileTakesOnlyPlainNames) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        start_saving(g.mem.rdram());
        // An empty subfolder is allowed and means the saves folder itself, but an empty name is
        // not. Refused are separators, colons, dot names, a trailing dot, characters such as a
        // question mark, and Windows device names in either case, also with an extension as in
        // nul.txt. There is no platform condition, so the same names are refused everywhere.
        struct Case {
            const char* subfolder;
            const char* name;
            bool accepted;
        } cases[] = {
            {"m1", "slot", true},       {"", "slot", true},           {"my mod", "slot 2.v1", true},
            {"..", "slot", false},      {"m1", "..", false},          {"m1", ".", false},
            {"a/b", "slot", false},     {"m1", "a\\b", false},        {"C:", "slot", false},
            {"m1", "C:evil", false},    {"CON", "slot", false},       {"m1", "nul.txt", false},
            {"m1", "com1", false},      {"lpt9", "x", false},         {"m1", "", false},
            {"m1", "trailing.", false}, {"m1", "what?", false},       {"../..", "x", false},
        };
        for (const Case& c : cases) {
            const fs::path before = get_save_file_path();
            EXPECT_EQ(change_save_file(c.subfolder, c.name), c.accepted) << c.subfolder << " / " << c.name;
            if (!c.accepted) {
                // A refused name must leave the current file selected, so later saves still go
                // where they went before.
                EXPECT_EQ(get_save_file_path(), before) << c.subfolder << " / " << c.name;
            }
        }
        // The folders of an accepted name are created.
        EXPECT_TRUE(change_save_file("m1", "slot"));
        EXPECT_EQ(get_save_file_path(), g.dir.path() / "saves" / "m1" / "slot.bin");
        EXPECT_TRUE(fs::is_directory(g.dir.path() / "saves" / "m1"));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(SaveImage, ChangingFilesWritesPendingChangesToTheOldFileFirst) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        start_saving(g.mem.rdram());
        const std::vector<uint8_t> data = pattern(64, 5);
        copy_to_game(g.mem.rdram(), 0x80200000u, data.data(), data.size());
        save_write(g.mem.rdram(), 0x80200000u, 0, 64);
        // Returns only after the saving thread has written the pending change, so the old file can
        // be read on the next line without waiting.
        EXPECT_TRUE(change_save_file("m1", "slot"));
        const std::vector<uint8_t> saved = read_bytes(g.save_file());
        EXPECT_EQ(saved.size(), kSramSize);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), saved.begin()));
        // The new slot has no file yet, so its image starts as zeros and takes nothing over from
        // the old one.
        EXPECT_EQ(g.image(), std::vector<uint8_t>(kSramSize, 0));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(SaveImage, TransfersBeyondTheImageAreBounded) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        start_saving(g.mem.rdram());
        const std::vector<uint8_t> data = pattern(16, 6);
        copy_to_game(g.mem.rdram(), 0x80200000u, data.data(), data.size());
        // Of each transfer the first 8 bytes fit at the end of the image and the other 8 are
        // dropped. It is repeated 20 times to show that the warnings are limited too.
        for (int i = 0; i < 20; i++) save_write(g.mem.rdram(), 0x80200000u, kSramSize - 8, 16);
        // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, so a bounds check on that sum would let this
        // through.
        save_write(g.mem.rdram(), 0x80200000u, 0xFFFFFFF0u, 16);  // wholly outside: nothing written

        // A filler that is neither data nor zero, so bytes the read left untouched would be
        // noticed.
        std::vector<uint8_t> poison(16, 0xEE);
        copy_to_game(g.mem.rdram(), kScratch, poison.data(), poison.size());
        save_read(g.mem.rdram(), kScratch, kSramSize - 8, 16);
        std::vector<uint8_t> got(16);
        copy_from_game(g.mem.rdram(), kScratch, got.data(), got.size());
        std::vector<uint8_t> expected(data.begin(), data.begin() + 8);
        // The part of a read beyond the image arrives as zeros: 8 saved bytes, then 8 zeros.
        expected.resize(16, 0);
        EXPECT_EQ(got, expected);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    size_t lines = 0;
    // Counts the warnings in the output. p moves one past each match so that the next search does
    // not find the same one again.
    for (size_t p = 0; (p = r.output.find("fora da imagem de save", p)) != std::string::npos; p++) lines++;
    EXPECT_GE(lines, 1u);
    // There are 22 transfers out of bounds, 21 writes and one read, and they may print at most 8
    // warnings between them.
    EXPECT_LE(lines, 8u) << r.output;
}

TEST(SaveImage, SaveFolderThatCannotBeCreatedEndsWithAMessage) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        write_bytes(g.dir.path() / "saves", {1, 2, 3});  // a file where the folder should be
        // Creating the folder fails because a regular file has its name. The program ends inside
        // this call with exit code 1, so the return below is not reached.
        start_saving(g.mem.rdram());
        return 0;
    });
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Não foi possível criar a pasta"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("saves"), std::string::npos) << r.output;
}

namespace {
// The hook takes no arguments, so it finds game memory through this pointer, which is set before
// the hook is installed.
uint8_t* hook_rdram = nullptr;
// A game write that arrives while the saving thread takes the change of files.
void write_while_swapping() { save_write(hook_rdram, 0x80200000u, 0x100, 64); }
}  // namespace

TEST(SaveImage, WriteQueuedAsTheSwapIsTakenReachesTheOldFile) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        start_saving(g.mem.rdram());
        const std::vector<uint8_t> data = pattern(64, 6);
        copy_to_game(g.mem.rdram(), 0x80200000u, data.data(), data.size());
        hook_rdram = g.mem.rdram();
        set_save_swap_hook(write_while_swapping);
        // The hook's write arrives in the middle of this call. It was made while the old file was
        // still in use, so it belongs there, at offset 0x100, and must be neither lost nor carried
        // into the new slot.
        EXPECT_TRUE(change_save_file("m1", "slot"));
        set_save_swap_hook(nullptr);
        const std::vector<uint8_t> saved = read_bytes(g.save_file());
        EXPECT_EQ(saved.size(), kSramSize);
        // The size is tested again because EXPECT_EQ does not stop the test, and std::equal would
        // read past the end of a short file.
        EXPECT_TRUE(saved.size() == kSramSize && std::equal(data.begin(), data.end(), saved.begin() + 0x100));
        EXPECT_EQ(g.image(), std::vector<uint8_t>(kSramSize, 0));  // the new file starts empty
        // Five quiet periods: a change wrongly left over for the new slot would have been written
        // by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(fs::exists(g.dir.path() / "saves" / "m1" / "slot.bin"));  // nothing left over for it
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

namespace {

bool write_with_backup(const fs::path& p, const std::vector<uint8_t>& bytes) {
    {
        // The inner block closes the stream, which flushes the bytes, before the finalize call
        // puts the file in place.
        std::ofstream f = open_output_file_with_backup(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return finalize_output_file_with_backup(p, bytes.size());
}

}  // namespace

// Writers killed at arbitrary points leave the file and its ".bak" each absent or whole, and the
// temporaries a kill leaves behind do not stop the next save.
TEST(FileBackup, KilledWritersLeaveWholeFilesAndStaleTemporariesBlockNoSave) {
    // The child re-runs this test from the start, so the folder is named after the test program.
    const fs::path dir =
        fs::temp_directory_path() / ("zrv_backup_kill_" + std::to_string(std::hash<std::string>{}(zrv::test::self_path())));
    const fs::path file = dir / "data.bin";
    // The two contents differ in length, 1048576 and 1572864 bytes, as well as in pattern, so a
    // cut or mixed file equals neither. Their size also makes it likely that a kill lands in the
    // middle of a write.
    const std::vector<uint8_t> a = pattern(1 << 20, 1), b = pattern(3 << 19, 2);
    auto whole_or_absent = [&](const fs::path& p) {
        if (!fs::exists(p)) return true;
        const std::vector<uint8_t> got = read_bytes(p);
        return got == a || got == b;
    };
    // A child runs the test again up to its own writer loop: only the parent sets up and checks.
    const bool child = !n64os::host::get_env("ZRV_TEST_CHILD").empty();
    // If the child cleared the folder too, it would delete what an earlier round left behind, and
    // the parent would no longer be checking writers that start on top of a killed one's files.
    if (!child) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    for (int round = 0; round < 3; round++) {
        zrv::test::ProcessResult r = zrv::test::run_in_child(
            [&] {
                fs::create_directories(dir);
                // Never ends by itself: it alternates the two contents until the time limit passed
                // to run_in_child stops the process, which the parent confirms through timed_out.
                for (uint64_t i = 0;; i++) write_with_backup(file, i % 2 ? b : a);
                return 0;
            },
            2);
        if (child) continue;
        EXPECT_TRUE(r.timed_out) << r.output;
        EXPECT_TRUE(whole_or_absent(file)) << round;
        EXPECT_TRUE(whole_or_absent(backup_path_of(file))) << round;
    }
    // A child may be killed before it has created the folder, so it is made again here.
    fs::create_directories(dir);
    write_bytes(file, a);
    // Where the kills fell is a matter of chance, so both leftover temporaries are placed by hand.
    // They are only 100 bytes long, so a save that kept one would show.
    write_bytes(temp_path_of(file), pattern(100, 3));
    write_bytes(temp_path_of(backup_path_of(file)), pattern(100, 4));
    for (int i = 0; i < 3; i++) {
        // Starts with b because the file holds a, so each save changes the contents (b, a, b) and
        // the backup can be told from the new file.
        const std::vector<uint8_t> next = i % 2 ? a : b;
        const std::vector<uint8_t> before = read_bytes(file);
        ASSERT_TRUE(write_with_backup(file, next)) << i;
        EXPECT_EQ(read_bytes(file), next) << i;
        EXPECT_EQ(read_bytes(backup_path_of(file)), before) << i;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The saving thread sleeps until a request comes: one wake-up per pass, none while nothing happens
// (the pauses give a thread that polls time the chance to show itself); at the run's end it still
// writes what is pending.
TEST(SaveImage, SavingThreadWakesForRequestsAndTheRunsEndOnly) {
    auto r = zrv::test::run_in_child([] {
        SaveGame g(kSaveSram);
        start_saving(g.mem.rdram());
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // Sixty milliseconds is six quiet periods, so a thread that polled at that pace would have
        // been counted by now.
        EXPECT_EQ(saving_thread_wakeups(), 0u);
        const std::vector<uint8_t> bytes = pattern(32, 4);
        copy_to_game(g.mem.rdram(), 0x80200000u, bytes.data(), bytes.size());
        save_write(g.mem.rdram(), 0x80200000u, 0, 16);
        EXPECT_TRUE(wait_for_writes(1, std::chrono::seconds(5)));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // The wait for quiet after the request does not count as another wake-up, so one request
        // gives one wake-up and one write.
        EXPECT_EQ(saving_thread_wakeups(), 1u);
        EXPECT_EQ(save_file_writes(), 1u);

        // Takes bytes 16 to 31 of the pattern and saves them at offset 16, so the two writes
        // together make up the full 32 bytes.
        save_write(g.mem.rdram(), 0x80200010u, 16, 16);
        // Called directly after the write, while the change is still waiting for its quiet period.
        end_game_run();
        // Waits for the second write, as the saving thread does it on its own and may still be
        // busy when end_game_run returns.
        EXPECT_TRUE(wait_for_writes(2, std::chrono::seconds(5)));
        const std::vector<uint8_t> saved = read_bytes(g.save_file());
        // Both halves must be in the file: the first from the earlier save, the second from the
        // write made just before the end.
        EXPECT_TRUE(saved.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), saved.begin()));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
