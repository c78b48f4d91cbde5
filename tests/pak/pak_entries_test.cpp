// The pak functions as game code calls them, on a freshly created pak.
#include <gtest/gtest.h>

#include "tests/pak/pak_fs_fixture.h"

namespace {

using namespace zrv::pak;
using zrv::test::Call;
using zrv::test::PakFsTest;

using PakEntries = PakFsTest;

// Makes the pak calls in the order a game would and checks the returned code, the values left in
// game memory and the bytes of the image. The record filled by init_pak() is what the other calls
// work from, so most tests begin with it. allocate() and find() leave a file number in out(),
// free_blocks() leaves the free bytes there, and num_files() leaves the file limit there and the
// files in use in out2().
TEST_F(PakEntries, FreshPakServesAFileFromAllocationToReadBack) {
    ASSERT_EQ(init_pak(), kPakOk);
    EXPECT_EQ(record_word(pak_record::kStatus) & kPakReady, kPakReady);
    EXPECT_EQ(record_word(pak_record::kQueue), kQueue);
    EXPECT_EQ(record_byte(pak_record::kBankCount), 1);
    EXPECT_EQ(record_word(pak_record::kFirstDataPage), 5u);
    EXPECT_EQ(record_word(pak_record::kDirBlock), 24u);

    EXPECT_EQ(free_blocks(), kPakOk);
    // Pages 5 to 127 hold files: 123 pages of 256 bytes make 31488.
    EXPECT_EQ(out(), 31488);
    EXPECT_EQ(num_files(), kPakOk);
    EXPECT_EQ(out(), 16);
    EXPECT_EQ(out2(), 0);

    // 2816 bytes are 11 pages, so the chain runs from page 5 to page 15.
    ASSERT_EQ(allocate(2816), kPakOk);
    EXPECT_EQ(out(), 0);
    EXPECT_EQ(zrv::pak::pak_get_u16(image() + 24 * 32 + 6), 0x0005) << "start link";
    for (uint32_t p = 5; p < 15; p++) EXPECT_EQ(table_entry(p), p + 1) << "page " << p;
    EXPECT_EQ(table_entry(15), kPakChainEnd);
    EXPECT_EQ(table_entry(16), kPakFreePage);

    // A file has no readable data until a write has set its written flag, even though its pages
    // are allocated.
    EXPECT_EQ(read_write(0, 0, 0, 32), kPakBadData) << "never written";
    for (uint32_t i = 0; i < 256; i += 4) recomp::store_u32(rdram_, kBuffer + i, 0xA5000000u + i * 77);
    ASSERT_EQ(read_write(0, 1, 256, 256), kPakOk);
    EXPECT_EQ(image()[24 * 32 + 8], 0x02) << "written flag";
    // Wipes the source buffer, so the values compared below can only have come from the pak.
    clear_game(kBuffer, 256);
    ASSERT_EQ(read_write(0, 0, 256, 256), kPakOk);
    for (uint32_t i = 0; i < 256; i += 4) ASSERT_EQ(recomp::load_u32(rdram_, kBuffer + i), 0xA5000000u + i * 77) << i;
    // The file's second page is page 6, at byte 1536. The word 0xA5000000 has its high byte first
    // there, as in game memory.
    EXPECT_EQ(image()[6 * 256], 0xA5) << "offset 256 is the file's second page, byte order kept";

    EXPECT_EQ(free_blocks(), kPakOk);
    // 31488 less the 2816 allocated; the length is counted in whole pages.
    EXPECT_EQ(out(), 28672);
    EXPECT_EQ(num_files(), kPakOk);
    EXPECT_EQ(out(), 16);
    EXPECT_EQ(out2(), 1);
    ASSERT_EQ(file_state(0), kPakOk);
    EXPECT_EQ(recomp::load_u32(rdram_, kInfo), 2816u);
    EXPECT_EQ(recomp::load_u32(rdram_, kInfo + 4), kGame);
    EXPECT_EQ(recomp::load_u16(rdram_, kInfo + 8), kCompany);
    EXPECT_EQ(zrv::test::peek_string(rdram_, kInfo + 0x0E), "ZARVANE SAVE A");
}

TEST_F(PakEntries, ImageFileIsRewrittenExactlyOncePerChangingCall) {
    ASSERT_EQ(init_pak(), kPakOk);
    const uint64_t start = writes();
    EXPECT_EQ(start, 1u) << "the creation";
    struct Step {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
        uint64_t writes;
    };
    // The steps run in order on one pak and each needs the state left by those before it. The
    // first write sets at least the written flag, so it reaches the disk. Repeating it changes
    // nothing and costs no rewrite, and neither does a second delete that finds no file.
    const std::vector<Step> steps = {
        {"allocate", [&] { return allocate(600); }, kPakOk, 1},
        {"find", [&] { return find(); }, kPakOk, 0},
        {"free", [&] { return free_blocks(); }, kPakOk, 0},
        {"count", [&] { return num_files(); }, kPakOk, 0},
        {"state", [&] { return file_state(0); }, kPakOk, 0},
        {"write", [&] { return read_write(0, 1, 0, 64); }, kPakOk, 1},
        {"same bytes again", [&] { return read_write(0, 1, 0, 64); }, kPakOk, 0},
        {"read", [&] { return read_write(0, 0, 0, 64); }, kPakOk, 0},
        {"init again", [&] { return init_pak(); }, kPakOk, 0},
        {"delete", [&] { return remove(); }, kPakOk, 1},
        {"delete again", [&] { return remove(); }, kPakInvalid, 0},
    };
    for (const Step& s : steps) {
        const uint64_t before = writes();
        EXPECT_EQ(s.call(), s.result) << s.what;
        EXPECT_EQ(writes() - before, s.writes) << s.what;
    }
    // The file on disk has to match the image in memory once the last changing call has returned.
    EXPECT_EQ(zrv::test::read_bytes(pak_file_), std::vector<uint8_t>(image(), image() + kPakImageSize));
    EXPECT_EQ(free_blocks(), kPakOk);
    EXPECT_EQ(out(), 31488) << "deletion frees every page";
}

TEST_F(PakEntries, RefusedCallsAnswerNoPackAndStillCount) {
    ASSERT_EQ(init_pak(), kPakOk);
    const uint64_t calls = pak_call_count.load();
    EXPECT_EQ(init_pak(1), kPakNoPack) << "only the first port has a pak";
    EXPECT_EQ(init_pak(0, 0), kPakNoPack) << "record address 0";
    // The 77s make it visible that a refused count still writes, setting both results to 0.
    recomp::store_s32(rdram_, kOut, 77);
    recomp::store_s32(rdram_, kOut2, 77);
    // Goes through Call directly to pass a record address of 0.
    EXPECT_EQ(Call(rdram_).arg(0).arg(kOut).arg(kOut2).run(osPfsNumFiles).v0(), uint32_t{kPakNoPack});
    EXPECT_EQ(out(), 0);
    EXPECT_EQ(out2(), 0);
    // The two refused init_pak() calls and this count make three.
    EXPECT_EQ(pak_call_count.load() - calls, 3u);

    zrv::pak::pak_reset_state();  // a start with "--no-pak"
    EXPECT_EQ(init_pak(), kPakNoPack);
    EXPECT_EQ(allocate(32), kPakNoPack);
    // The reset also set the counter back to 0, leaving only the two calls after it.
    EXPECT_EQ(pak_call_count.load(), 2u);
}

TEST_F(PakEntries, UnreadablePakFileMeansNoPakForTheGame) {
    zrv::pak::pak_reset_state();
    // A folder under the pak's name makes reading it as a file fail.
    const auto folder_in_place = folder_.path() / "blocked.mpk";
    std::filesystem::create_directory(folder_in_place);
    zrv::test::printed_by([&] { zrv::pak::pak_load(n64os::host::path_utf8(folder_in_place)); });
    EXPECT_EQ(init_pak(), kPakNoPack);
    // No temporary file may be left beside it either.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "blocked.mpk.tmp"));
}

TEST_F(PakEntries, CountingRefusedAsInvalidWritesNothing) {
    recomp::store_s32(rdram_, kOut, 77);
    EXPECT_EQ(num_files(), kPakInvalid) << "record not initialised";
    // Unlike the answer for a missing pak, which zeroes the results, this refusal leaves them
    // untouched.
    EXPECT_EQ(out(), 77);
}

TEST_F(PakEntries, ZeroIdAreaIsFatalUntilRepaired) {
    {
        std::lock_guard<std::mutex> lock(pak_mutex);
        // The first 256 bytes are blocks 0 to 7, so all four ID copies are lost at once.
        std::fill(image(), image() + 256, 0);
    }
    // Marker values show which fields a failed init touches: the status is cleared and the queue
    // set, while the geometry stays until repair_id() fills it.
    recomp::store_u32(rdram_, kRecord + pak_record::kDirBlocks, 0x1234);
    recomp::store_u32(rdram_, kRecord + pak_record::kStatus, 0xFF);
    EXPECT_EQ(init_pak(), kPakIdFatal);
    EXPECT_EQ(record_word(pak_record::kStatus), 0u);
    EXPECT_EQ(record_word(pak_record::kQueue), kQueue);
    EXPECT_EQ(record_word(pak_record::kDirBlocks), 0x1234u) << "left as it was";
    EXPECT_EQ(repair_id(), kPakOk);
    EXPECT_EQ(record_word(pak_record::kDirBlocks), 16u);
    EXPECT_EQ(record_byte(pak_record::kBankCount), 1);
    EXPECT_EQ(init_pak(), kPakOk);
}

TEST_F(PakEntries, FindAllocateAndTransferEdgeCases) {
    ASSERT_EQ(init_pak(), kPakOk);
    // 55 is no answer find() could give here, so the -1 below was written by the failed search.
    recomp::store_s32(rdram_, kOut, 55);
    EXPECT_EQ(find(), kPakInvalid);
    EXPECT_EQ(out(), -1);
    // 300 bytes round up to two pages, and the single byte below still takes one, so three pages
    // are in use.
    ASSERT_EQ(allocate(300), kPakOk);
    ASSERT_EQ(out(), 0);
    zrv::test::poke_string(rdram_, kName + 0x40, "ZARVANE SAVE B");
    ASSERT_EQ(allocate(1, kName + 0x40), kPakOk);
    EXPECT_EQ(out(), 1);
    EXPECT_EQ(allocate(999), kPakExist);
    EXPECT_EQ(out(), 0) << "the existing file's number";
    EXPECT_EQ(find(kName + 0x40), kPakOk);
    EXPECT_EQ(out(), 1);
    EXPECT_EQ(find(0, 0), kPakOk) << "no name, no extension: the first file of these codes";
    EXPECT_EQ(out(), 0);
    // 120 pages, or 30720 bytes, are left. One byte more needs a 121st page.
    EXPECT_EQ(allocate(31488 - 3 * 256 + 1, kName + 0x80), kPakDataFull);

    // Lengths and offsets must be multiples of 32, and the length must be above 0.
    EXPECT_EQ(read_write(0, 1, 0, 33), kPakInvalid);
    EXPECT_EQ(read_write(0, 1, 16, 32), kPakInvalid);
    EXPECT_EQ(read_write(0, 1, 0, 0), kPakInvalid);
    EXPECT_EQ(read_write(0, 1, 0, 1048577), kPakInvalid);
    EXPECT_EQ(read_write(0, 1, 0, 32, 0), kPakInvalid) << "buffer address 0";
    EXPECT_EQ(read_write(1, 1, 0, 512), kPakInvalid) << "past the one-page file's end";
    EXPECT_EQ(image()[(24 + 1) * 32 + 8], 0) << "a run past the end does not mark the file written";
    // Offset plus length is 0x80000000, one past the largest signed 32-bit value, so the end test
    // must not be fooled by a wrapped sum.
    EXPECT_EQ(read_write(1, 1, 0x7FFFFFE0, 32), kPakInvalid);
    EXPECT_EQ(read_write(16, 0, 0, 32), kPakInvalid);
}

TEST_F(PakEntries, WholePakAllocationDeletionAndBrokenChains) {
    ASSERT_EQ(init_pak(), kPakOk);
    // One byte over the full 31488 needs 124 pages where 123 exist.
    EXPECT_EQ(allocate(31489), kPakDataFull);
    EXPECT_EQ(out(), -1) << "no directory search before the free-space test";
    ASSERT_EQ(allocate(31488), kPakOk);
    EXPECT_EQ(free_blocks(), kPakOk);
    EXPECT_EQ(out(), 0);
    ASSERT_EQ(file_state(0, 0), kPakOk) << "no description address: answered, nothing written";

    // Set by hand so that the loop below can tell deletion's one exception from the 31 bytes it
    // zeroes.
    image()[24 * 32 + 9] = 0x5A;  // the reserved byte survives deletion
    ASSERT_EQ(remove(), kPakOk);
    EXPECT_EQ(image()[24 * 32 + 9], 0x5A);
    for (uint32_t i = 0; i < 32; i++) {
        if (i == 9) continue;
        EXPECT_EQ(image()[24 * 32 + i], 0) << "byte " << i;
    }
    EXPECT_EQ(free_blocks(), kPakOk);
    EXPECT_EQ(out(), 31488);

    ASSERT_EQ(allocate(768), kPakOk);  // pages 5, 6, 7
    // Replaces the sound table with one where page 5 leads to 6 and 6 is marked free, while page 7
    // is no longer linked to the file.
    PakPageTable t = fresh_table();
    t[5] = 6;
    t[6] = kPakFreePage;  // the chain runs into a free page
    t[7] = 1;
    store_table(t);
    EXPECT_EQ(file_state(0), kPakInconsistent);
    // Offset 512 is in the third page, so the write has to pass page 6 and stops there.
    EXPECT_EQ(read_write(0, 1, 512, 32), kPakInconsistent);
}

TEST_F(PakEntries, LogLinesNameTheCallAndTheResult) {
    ASSERT_EQ(init_pak(), kPakOk);
    pak_log_enabled = 1;
    const std::string out_text = zrv::test::printed_by([&] {
        allocate(256);
        // A zero length is refused, yet the transfer line is still logged along with the result.
        read_write(0, 1, 0, 0);
        init_pak(3);
    });
    EXPECT_NE(out_text.find("[pak] AllocateFile \"ZARVANE SAVE A\".\"A\" 256 bytes -> arquivo 0\n"), std::string::npos)
        << out_text;
    // The search starts at the closing "s]", so whatever the line prints before it does not
    // matter.
    EXPECT_NE(out_text.find("s] osPfsAllocateFile -> ok\n"), std::string::npos) << out_text;
    EXPECT_NE(out_text.find("[pak] escrita arquivo 0 offset 0 tamanho 0 dados=cbf29ce484222325\n"), std::string::npos)
        << out_text;
    EXPECT_NE(out_text.find("s] osPfsReadWriteFile -> INVALID\n"), std::string::npos) << out_text;
    EXPECT_NE(out_text.find("s] osPfsInitPak -> NOPACK\n"), std::string::npos) << out_text;
}

TEST_F(PakEntries, OtherContextBeforeARepairSeesANewPack) {
    ASSERT_EQ(init_pak(), kPakOk);
    // A second record 104 bytes on, filled from the same pak before the damage.
    constexpr uint32_t kOther = kRecord + 104;
    ASSERT_EQ(Call(rdram_).arg(kQueue).arg(kOther).arg(0).run(osPfsInitPak).v0(), 0u);
    // Every copy is hit, as one intact copy would leave the ID readable.
    for (uint32_t b : {1u, 3u, 4u, 6u}) image()[b * 32 + 5] ^= 1;  // every ID copy damaged
    ASSERT_EQ(repair_id(), kPakOk);
    // The repair went through the first record and updated that one. The second still describes
    // the old ID, so its calls are answered as if the pak had been swapped.
    EXPECT_EQ(Call(rdram_).arg(kOther).arg(kOut).run(osPfsFreeBlocks).v0(), uint32_t{kPakNewPack});
    EXPECT_EQ(free_blocks(), kPakOk);
}

}  // namespace
