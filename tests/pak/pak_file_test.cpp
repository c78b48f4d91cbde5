// Loading, creating and writing back the pak image file; each start runs in a fresh process.
#include <gtest/gtest.h>

#include "input/pak/pak_id.h"
#include "input/pak/pak_image.h"
#include "n64os/src/host/paths.h"
#include "tests/kit/temp_folder.h"
#include "tests/pak/pak_test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace zrv::pak;
using zrv::test::count_lines_with;
using zrv::test::pattern_bytes;
using zrv::test::read_bytes;
using zrv::test::write_bytes;

std::string utf8(const fs::path& p) { return n64os::host::path_utf8(p); }

// Holds what one simulated start printed, from loading the pak through the shutdown report, so a
// test can search a single string for messages of either phase.
struct Started {
    int exit_code = 0;
    std::string output;
};

// One program start from fresh state: loads the pak, runs `then` under the lock, and reports at
// shutdown.
Started start(const fs::path& file, const std::function<void()>& then = {}) {
    // The pak state is global to the test program. Clearing it here makes the load depend on
    // nothing but the files on disk, as it would in a new process.
    pak_reset_state();
    Started s;
    s.output = zrv::test::printed_by([&] {
        pak_load(utf8(file));
        if (then) {
            // The block functions, pak_save and direct looks at pak_state run under pak_mutex. The
            // lock is taken after pak_load has returned and dropped before the report, so `then`
            // must not lock the mutex again: it is not recursive.
            std::lock_guard<std::mutex> lock(pak_mutex);
            then();
        }
        // This prints the counts of osPfs calls and image writes that several tests look for. It
        // has to come before the second reset, which clears the state again for the next start.
        pak_shutdown_report();
    });
    pak_reset_state();
    return s;
}

// Blocks are 32 bytes, so block n starts at byte n * 32: block 1 is bytes 32 to 63. The image must
// reach at least to byte n * 32 + 32, since nothing is checked here.
PakBlock block_of(const std::vector<uint8_t>& image, uint32_t n) {
    PakBlock b;
    std::copy_n(image.begin() + n * 32, 32, b.begin());
    return b;
}

// Checks a newly formatted image from its raw bytes, without going through the pak code's own
// loading. The size check comes first because a failed ASSERT leaves this helper, and the fixed
// indexes below need the full image. The calling test still carries on afterwards.
void expect_fresh_image(const std::vector<uint8_t>& image) {
    ASSERT_EQ(image.size(), kPakImageSize);
    const PakBlock id = block_of(image, 1);
    EXPECT_TRUE(pak_id_checksum_ok(id));
    EXPECT_EQ(id[pak_id::kBankCount], 1);
    for (uint32_t copy : kPakIdCopies) EXPECT_EQ(block_of(image, copy), id) << "copy in block " << copy;
    EXPECT_EQ(image[0], 0x81);
    // Pages 5 to 127 are free and each free entry holds 3, so the sum is 123 * 3 = 369 = 0x0171,
    // stored high byte first in entry 0.
    EXPECT_EQ(image[256], 0x01);  // page table entry 0: the formatter's sum 0x0171
    EXPECT_EQ(image[257], 0x71);
    // Entries are two bytes, high byte first, so page 5 lies at 256 + 2 * 5 and a free page reads
    // 0x00, 0x03.
    EXPECT_EQ(image[256 + 10], 0x00);
    EXPECT_EQ(image[256 + 11], 0x03);  // page 5: the first free data page
    // The main table fills bytes 256 to 511 and the backup follows directly at 512. Both must
    // match, including the sum in entry 0.
    EXPECT_TRUE(std::equal(image.begin() + 256, image.begin() + 512, image.begin() + 512)) << "backup table";
}

// A file of the wrong size may still hold a player's data, so it is set aside under a free name
// before a new image takes its place. Two starts with two different bad files show that the second
// copy gets a number instead of replacing the first.
TEST(PakFile, WrongSizeFileIsKeptAsNumberedInvalidCopyThenReplaced) {
    zrv::test::TempFolder tmp;
    const fs::path file = tmp.path() / "zrv_pak0.mpk";
    // One byte short of the 32768 an image needs, so even the smallest shortfall has to count as a
    // wrong size.
    const auto short_bytes = pattern_bytes(32767, 1);
    write_bytes(file, short_bytes);

    auto first = start(file);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    EXPECT_EQ(read_bytes(tmp.path() / "zrv_pak0.mpk.invalido"), short_bytes);
    expect_fresh_image(read_bytes(file));
    EXPECT_NE(first.output.find("[pak] AVISO: " + utf8(file) + " nao tem o tamanho de um Controller Pak; copia guardada em " +
                                utf8(file) + ".invalido\n"),
              std::string::npos)
        << first.output;
    const size_t created = first.output.find("[pak] novo Controller Pak de 32 KB criado em " + utf8(file));
    EXPECT_NE(created, std::string::npos) << first.output;
    // The new image is written under the .tmp name first. After a successful save nothing may
    // remain there, or the next start would find a leftover.
    EXPECT_FALSE(fs::exists(tmp.path() / "zrv_pak0.mpk.tmp"));

    // Another size and another seed make this file differ from the first, so the two kept copies
    // cannot be mistaken for each other.
    const auto other_short = pattern_bytes(100, 9);
    write_bytes(file, other_short);
    auto second = start(file);
    ASSERT_EQ(second.exit_code, 0) << second.output;
    EXPECT_EQ(read_bytes(tmp.path() / "zrv_pak0.mpk.invalido"), short_bytes) << "first copy kept";
    EXPECT_EQ(read_bytes(tmp.path() / "zrv_pak0.mpk.invalido.1"), other_short);
    expect_fresh_image(read_bytes(file));
}

// Loading an intact image must not touch the disk. The first start creates the file, and the
// second has to report a load, count zero image writes and leave both bytes and file time as they
// were.
TEST(PakFile, SecondStartLoadsTheWrittenFileAndWritesNothing) {
    zrv::test::TempFolder tmp;
    const fs::path file = tmp.path() / "zrv_pak0.mpk";
    auto first = start(file);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    EXPECT_EQ(count_lines_with(first.output, "[pak] novo Controller Pak de 32 KB criado em " + utf8(file) + "\n"), 1);
    EXPECT_EQ(first.output.find("AVISO"), std::string::npos) << "a missing file gets no copy and no warning";
    const auto written = read_bytes(file);
    expect_fresh_image(written);
    // Comparing bytes would miss a rewrite with identical contents. The modification time is kept
    // to catch that as well.
    const auto stamp = fs::last_write_time(file);

    auto second = start(file);
    ASSERT_EQ(second.exit_code, 0) << second.output;
    EXPECT_NE(second.output.find("[pak] Controller Pak carregado de " + utf8(file) + "\n"), std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("novo Controller Pak"), std::string::npos);
    EXPECT_NE(second.output.find("gravacoes da imagem: 0\n"), std::string::npos) << second.output;
    EXPECT_EQ(read_bytes(file), written);
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_FALSE(fs::exists(tmp.path() / "zrv_pak0.mpk.tmp"));
}

// A path that exists but cannot be read is different from a missing file: creating a new pak there
// could destroy something. The load returns 0, no pak is present, and later writes and saves leave
// the folder as it was.
TEST(PakFile, UnreadablePakPathIsLeftAloneAndNoPakIsServed) {
    zrv::test::TempFolder tmp;
    const fs::path file = tmp.path() / "zrv_pak0.mpk";
    fs::create_directory(file);  // tests run as root: a folder in the file's place cannot be read
    // With a file inside, the folder cannot be removed by a plain delete, and its contents show
    // whether anything was changed.
    write_bytes(file / "inside", {1, 2, 3});

    // The steps of start() are written out here because the return value of pak_load and the
    // answer of pak_present have to be checked before the lock is taken.
    pak_reset_state();
    Started run;
    run.output = zrv::test::printed_by([&] {
        EXPECT_EQ(pak_load(utf8(file)), 0);
        EXPECT_EQ(pak_present(), 0);
        std::lock_guard<std::mutex> lock(pak_mutex);
        // The write is refused with kPakNoPack, so the pak_save that follows must produce neither
        // a .tmp file nor another message.
        EXPECT_EQ(pak_write_block(1, PakBlock{}), kPakNoPack);
        pak_save();
    });
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(read_bytes(file / "inside"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(tmp.path() / "zrv_pak0.mpk.tmp"));
    EXPECT_FALSE(fs::exists(tmp.path() / "zrv_pak0.mpk.invalido"));
    EXPECT_EQ(run.output.find("novo Controller Pak"), std::string::npos);
    // Exactly one message is expected for the load, the refused write and the save together: the
    // read error checked next.
    EXPECT_EQ(count_lines_with(run.output, "[pak]"), 1) << run.output;
    EXPECT_NE(run.output.find("[pak] ERRO: nao consegui ler " + utf8(file) + " ("), std::string::npos) << run.output;
}

// A .tmp file of full image size can be the newest state of an interrupted save. Since the next
// save writes to the same name, the leftover must be renamed first. Here .tmp.1 is taken, so it
// goes to .tmp.2.
TEST(PakFile, LeftoverFullSizeTmpIsKeptAsideBeforeTheFirstSave) {
    zrv::test::TempFolder tmp;
    const fs::path file = tmp.path() / "zrv_pak0.mpk";
    const fs::path leftover = tmp.path() / "zrv_pak0.mpk.tmp";
    const auto newest = pattern_bytes(kPakImageSize, 5);
    write_bytes(leftover, newest);
    write_bytes(tmp.path() / "zrv_pak0.mpk.tmp.1", {7});  // an earlier kept copy is not overwritten

    auto run = start(file);  // a missing pak file is created and saved at once
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(read_bytes(tmp.path() / "zrv_pak0.mpk.tmp.2"), newest);
    EXPECT_EQ(read_bytes(tmp.path() / "zrv_pak0.mpk.tmp.1"), std::vector<uint8_t>{7});
    EXPECT_NE(run.output.find("[pak] AVISO: imagem de uma gravacao interrompida " + utf8(leftover) + " guardada em " +
                              utf8(tmp.path() / "zrv_pak0.mpk.tmp.2")),
              std::string::npos)
        << run.output;
    // The order of the messages matters: the leftover is put aside before the new pak is saved,
    // because that save uses the leftover's name.
    EXPECT_LT(run.output.find("guardada em"), run.output.find("novo Controller Pak"));
    expect_fresh_image(read_bytes(file));
    EXPECT_FALSE(fs::exists(leftover));
}

// At 1000 bytes the leftover cannot be a whole image, so it earns neither a numbered copy nor a
// warning. Creating the new pak must still succeed with the .tmp name already in use.
TEST(PakFile, ShortLeftoverTmpIsNoImageAndIsLeftForTheNextSave) {
    zrv::test::TempFolder tmp;
    const fs::path file = tmp.path() / "zrv_pak0.mpk";
    write_bytes(tmp.path() / "zrv_pak0.mpk.tmp", pattern_bytes(1000, 3));
    auto run = start(file);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(fs::exists(tmp.path() / "zrv_pak0.mpk.tmp.1"));
    EXPECT_EQ(run.output.find("AVISO"), std::string::npos);
    expect_fresh_image(read_bytes(file));
}

// Copies of interrupted saves from earlier starts: the first successful save of a run keeps the
// three newest (by the time they were written, whatever their numbers) and removes the rest; a run
// whose saves fail removes nothing.
TEST(PakFile, OldCopiesOfInterruptedSavesAreRemovedOnceASaveSucceeds) {
    for (const bool save_fails : {false, true}) {
        SCOPED_TRACE(save_fails ? "save fails" : "save succeeds");
        zrv::test::TempFolder tmp;
        const fs::path file = tmp.path() / "zrv_pak0.mpk";
        // A full-size image loads as it is, so the load itself saves nothing and the first save of
        // this run is the one made in the callback below.
        write_bytes(file, std::vector<uint8_t>(kPakImageSize, 0));
        // Written oldest first: .tmp.5 is the newest although .tmp.6 has the highest number.
        const int written_order[] = {1, 2, 6, 3, 4, 5};
        const auto now = fs::file_time_type::clock::now();
        for (int i = 0; i < 6; i++) {
            const fs::path copy = tmp.path() / ("zrv_pak0.mpk.tmp." + std::to_string(written_order[i]));
            write_bytes(copy, pattern_bytes(kPakImageSize, uint8_t(i)));
            // Ages are set explicitly since the files are written within moments of each other.
            // They run from 10 hours for .tmp.1 down to 5 for .tmp.5; .tmp.6, third in the list,
            // is 8 hours old and so loses to .tmp.3 at 7.
            fs::last_write_time(copy, now - std::chrono::hours(10 - i));
        }
        // Names that come close to the pattern but are not numbered copies of this pak: a suffix
        // that is no number, a copy of an invalid file, and a copy that belongs to another pak.
        const fs::path others[] = {tmp.path() / "zrv_pak0.mpk.tmp.x", tmp.path() / "zrv_pak0.mpk.invalido",
                                   tmp.path() / "other.mpk.tmp.1"};
        for (const fs::path& other : others) write_bytes(other, {1});
        // A folder under the .tmp name keeps the temporary file from being opened, so both saves
        // of this run fail.
        if (save_fails) fs::create_directory(tmp.path() / "zrv_pak0.mpk.tmp");

        // Each save follows a real change, so the second one has something to write too. The
        // removal messages are counted over both saves.
        auto run = start(file, [] {
            pak_write_block(100, PakBlock{1});
            pak_save();
            pak_write_block(100, PakBlock{2});
            pak_save();
        });
        ASSERT_EQ(run.exit_code, 0) << run.output;
        for (int n = 1; n <= 6; n++) {
            const bool kept = save_fails || n == 3 || n == 4 || n == 5;
            EXPECT_EQ(fs::exists(tmp.path() / ("zrv_pak0.mpk.tmp." + std::to_string(n))), kept) << n;
        }
        for (const fs::path& other : others) EXPECT_TRUE(fs::exists(other)) << other;
        // Six copies less the three kept gives three removals, one message each. With failing
        // saves the old copies may be the best data left, so none goes.
        EXPECT_EQ(count_lines_with(run.output, "[pak] copia antiga de gravacao interrompida removida: "),
                  save_fails ? 0 : 3)
            << run.output;
    }
}

// Dirty tracking compares contents: a write that changes nothing leaves the image clean, and
// several changed blocks are covered by one file write.
TEST(PakFile, ChangedImageIsWrittenOncePerSaveAndIdenticalBytesLeaveItClean) {
    zrv::test::TempFolder tmp;
    const fs::path file = tmp.path() / "zrv_pak0.mpk";
    write_bytes(file, std::vector<uint8_t>(kPakImageSize, 0));  // an all-zero image loads as it is
    auto run = start(file, [] {
        PakBlock b{};
        EXPECT_EQ(pak_write_block(40, b), kPakOk);
        EXPECT_EQ(pak_state.dirty, 0) << "same bytes";
        // An image of 32768 bytes has 1024 blocks, 0 to 1023. Block 5000 lies outside, so the
        // write reports success without storing anything and a read gives zeros.
        EXPECT_EQ(pak_write_block(5000, PakBlock{1}), kPakOk) << "beyond the image: ignored";
        EXPECT_EQ(pak_read_block(5000), PakBlock{});
        b[3] = 9;
        pak_write_block(40, b);
        pak_write_block(41, b);
        EXPECT_EQ(pak_state.dirty, 1);
        pak_save();
        // The first save cleared the dirty mark, so this one has nothing to do and the write count
        // stays at 1.
        pak_save();
        EXPECT_EQ(pak_write_count, 1u);
    });
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("[pak] Controller Pak carregado de"), std::string::npos);
    EXPECT_NE(run.output.find("[pak] chamadas osPfs*: 0; gravacoes da imagem: 1\n"), std::string::npos) << run.output;
    const auto image = read_bytes(file);
    ASSERT_EQ(image.size(), kPakImageSize);
    EXPECT_EQ(image[40 * 32 + 3], 9);
    EXPECT_EQ(image[41 * 32 + 3], 9);
}

// The image goes to the .tmp file before the real one is touched, so a failure at that step costs
// nothing on disk. The dirty mark stays set, which lets a later save try again, and the failed
// attempt is not counted as a write.
TEST(PakFile, FailedTmpWriteKeepsTheImageDirtyAndTheFileUntouched) {
    zrv::test::TempFolder tmp;
    const fs::path file = tmp.path() / "zrv_pak0.mpk";
    const auto zeros = std::vector<uint8_t>(kPakImageSize, 0);
    write_bytes(file, zeros);
    fs::create_directory(tmp.path() / "zrv_pak0.mpk.tmp");  // the temporary file cannot be created
    auto run = start(file, [] {
        pak_write_block(100, PakBlock{1});
        pak_save();
        EXPECT_EQ(pak_state.dirty, 1);
        EXPECT_EQ(pak_write_count, 0u);
    });
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("[pak] erro ao gravar " + utf8(file) + ".tmp\n"), std::string::npos) << run.output;
    EXPECT_EQ(read_bytes(file), zeros);
}

// A run that loaded no pak has nothing to report, so even the shutdown report prints no pak line.
TEST(PakFile, NoLoadMeansNoPakAndNoShutdownLine) {
    pak_reset_state();
    Started run;
    run.output = zrv::test::printed_by([] {
        EXPECT_EQ(pak_present(), 0);
        pak_shutdown_report();
    });
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("[pak]"), std::string::npos) << run.output;
}

}  // namespace
