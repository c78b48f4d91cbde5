// Page tables and the consistency check that osPfsInitPak runs; damaged and hostile images.
#include <gtest/gtest.h>

#include <random>

#include "tests/pak/pak_fs_fixture.h"

namespace {

using namespace zrv::pak;
using zrv::test::PakFsTest;

using PakCheck = PakFsTest;

// Damages a pak image in memory, runs calls over it and checks what remains of the ID, the page
// tables and the directory. The image is addressed in 32-byte blocks: ID copies in blocks 1, 3, 4
// and 6, the page table from byte 256, its backup from 512 and the directory from 768. A table
// entry holds the next page of a chain, 1 at its end, or 3 for a free page. Files use pages 5 to
// 127, so 123 pages of 256 bytes give the 31488 bytes that free_blocks() reports on an empty pak.
constexpr uint32_t kGameA = 0x4E5A5645;
constexpr uint16_t kCompanyA = 0x374B;

// Only the checksums are damaged and the links stay intact. Ordinary reads must refuse the table
// when neither copy holds, while init_pak() keeps the links and writes both copies anew.
TEST_F(PakCheck, BothTableCopiesCorruptedStillInitialiseAndHeal) {
    ASSERT_EQ(init_pak(), kPakOk);
    ASSERT_EQ(allocate(512), kPakOk);  // pages 5 and 6
    // Block 8 starts at byte 256, so this is the low byte of table entry 0, where the checksum
    // sits.
    image()[8 * 32 + 1] ^= 0x40;       // checksum byte of the main copy
    image()[16 * 32 + 1] ^= 0x40;      // and of the backup
    PakFsContext ctx;
    PakPageTable table;
    {
        std::lock_guard<std::mutex> lock(pak_mutex);
        // pak_read_id() has to come first, as pak_table_io() works from the context it fills. Both
        // run under pak_mutex, which is released before the game-facing calls below.
        ASSERT_EQ(pak_read_id(ctx), kPakOk);
        EXPECT_EQ(pak_table_io(ctx, table, false, 0), kPakInconsistent);
    }
    EXPECT_EQ(free_blocks(), kPakInconsistent);
    EXPECT_EQ(init_pak(), kPakOk);
    // The repaired bit stands for cleared directory entries, so a checksum fix alone must not set
    // it.
    EXPECT_EQ(record_word(pak_record::kStatus) & kPakRepaired, 0u) << "no entry cleared";
    EXPECT_EQ(0, std::memcmp(image() + 256, image() + 512, 256)) << "both copies equal";
    EXPECT_EQ(table_entry(5), 6);
    EXPECT_EQ(table_entry(6), kPakChainEnd);
    EXPECT_EQ(free_blocks(), kPakOk);
    EXPECT_EQ(out(), 31488 - 512);
}

// A call that just counts free space can still change the image: it finds the main copy bad, uses
// the backup and writes that back.
TEST_F(PakCheck, MainCopyWithWrongChecksumIsRestoredFromTheBackup) {
    ASSERT_EQ(init_pak(), kPakOk);
    ASSERT_EQ(allocate(256), kPakOk);
    set_table_entry(5, kPakFreePage);  // main copy damaged: its checksum no longer holds
    EXPECT_EQ(free_blocks(), kPakOk);
    // One page is in use, leaving 31232 bytes. Trusting the damaged entry would have given 31488.
    EXPECT_EQ(out(), 31488 - 256) << "the backup's entries";
    EXPECT_EQ(table_entry(5), kPakChainEnd) << "written back over the main copy";
}

TEST_F(PakCheck, AllZeroTableIsRebuiltWithFreePages) {
    std::fill(image() + 256, image() + 768, 0);
    ASSERT_EQ(init_pak(), kPakOk);
    // The checksum is the low byte of the sum over the data pages: 123 free marks of 3 make 369,
    // or 0x171, which leaves 0x71.
    EXPECT_EQ(table_entry(0), 0x0071);
    for (uint32_t p = 5; p < 128; p++) ASSERT_EQ(table_entry(p), kPakFreePage) << p;
    // Block 16 is where the backup table starts, so this reads the same entry from the second
    // copy.
    EXPECT_EQ(table_entry(0, 16), 0x0071);
}

// Directory and table damage, and what the check leaves of each entry.
TEST_F(PakCheck, CheckClearsBrokenLoopingAndSharedChains) {
    struct Case {
        const char* what;
        std::vector<std::tuple<int, uint32_t, uint16_t, uint16_t>> entries;  // file, game, company, start
        std::vector<std::pair<uint32_t, uint16_t>> links;                    // page -> link
        std::vector<bool> kept;                                              // per listed entry
    };
    // When two chains meet in page 6, both files go, since neither can claim it. When file 0 runs
    // into page 6 where file 1 starts, file 0 alone goes. Link 200 lies past page 127, and 0x0906
    // names bank 9 in its high byte on a one-bank pak. A start of 1 is the end mark itself, so
    // that file is empty but valid.
    const std::vector<Case> cases = {
        {"sound chain", {{0, kGameA, kCompanyA, 5}}, {{5, 6}, {6, 1}}, {true}},
        {"shared page", {{0, kGameA, kCompanyA, 5}, {1, kGameA, kCompanyA, 7}}, {{5, 6}, {7, 6}, {6, 1}}, {false, false}},
        {"reaches another start", {{0, kGameA, kCompanyA, 5}, {1, kGameA, kCompanyA, 6}}, {{5, 6}, {6, 1}}, {true, false}},
        {"loops to itself", {{0, kGameA, kCompanyA, 5}}, {{5, 6}, {6, 5}}, {false}},
        {"ends in a free mark", {{0, kGameA, kCompanyA, 5}}, {{5, 3}}, {false}},
        {"one code zero", {{0, 0, kCompanyA, 5}}, {{5, 1}}, {false}},
        {"link to page 200", {{0, kGameA, kCompanyA, 5}}, {{5, 200}}, {false}},
        {"link into bank 9", {{0, kGameA, kCompanyA, 5}}, {{5, 0x0906}}, {false}},
        {"start below the data pages", {{0, kGameA, kCompanyA, 2}}, {}, {false}},
        {"file without pages", {{0, kGameA, kCompanyA, 1}}, {}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PakPageTable table = fresh_table();
        for (auto [page, link] : c.links) table[page] = link;
        table[100] = 1;  // a page marked used that no entry reaches
        store_table(table);
        // The image carries over from case to case, so the entries of the previous one must be
        // wiped.
        for (int f = 0; f < 16; f++) set_dir_entry(f, 0, 0, 0, 0);
        for (auto [file, game, company, start] : c.entries) set_dir_entry(file, game, company, start, 'a' + file);

        ASSERT_EQ(init_pak(), kPakOk);
        bool any_cleared = false;
        for (size_t i = 0; i < c.entries.size(); i++) {
            const int file = std::get<0>(c.entries[i]);
            // Within an entry the game code is at byte 0, the company code at 4, the start page at
            // 6, the extension at 12 and the name at 16. Clearing zeroes the codes and the start
            // page but leaves the text.
            const uint8_t* e = image() + (24 + file) * 32;
            if (c.kept[i]) {
                EXPECT_NE(pak_get_u32(e) | pak_get_u16(e + 4), 0u) << "entry " << file << " kept";
            } else {
                any_cleared = true;
                EXPECT_EQ(pak_get_u32(e), 0u) << "entry " << file << " cleared";
                EXPECT_EQ(pak_get_u16(e + 6), 0u);
                EXPECT_EQ(e[16], 'a' + file) << "name kept";
                EXPECT_EQ(e[12], 'X') << "extension kept";
            }
        }
        // Page 100 is freed in each case, so this also shows that freeing stray pages does not
        // count as a repair.
        EXPECT_EQ((record_word(pak_record::kStatus) & kPakRepaired) != 0, any_cleared);
        EXPECT_EQ(table_entry(100), kPakFreePage) << "unreachable page freed";
        int free_pages = 0;
        for (uint32_t p = 5; p < 128; p++) free_pages += table_entry(p) == kPakFreePage;
        int kept_pages = 0;
        for (size_t i = 0; i < c.entries.size(); i++) {
            if (c.kept[i] && std::get<3>(c.entries[i]) >= 5) {
                // Follows the chain in the repaired table and counts its pages. The limit of 200
                // ends the walk if a loop was left in, so the test fails instead of hanging.
                for (uint16_t p = std::get<3>(c.entries[i]); p != 1 && kept_pages < 200; p = table_entry(p)) kept_pages++;
            }
        }
        // Every data page is either free or in a kept chain. The sound chain 5, 6 leaves 121 free,
        // and the shared-page case leaves all 123.
        EXPECT_EQ(free_pages, 123 - kept_pages);
        EXPECT_EQ(0, std::memcmp(image() + 256, image() + 512, 256)) << "backup follows";
    }
}

TEST_F(PakCheck, ConsistentPakStaysClean) {
    ASSERT_EQ(init_pak(), kPakOk);
    ASSERT_EQ(allocate(1000), kPakOk);
    // Taken after the allocation, so a rise in the count can come only from the second init_pak(),
    // which must find nothing to correct.
    const uint64_t before = writes();
    ASSERT_EQ(init_pak(), kPakOk);
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(pak_state.dirty, 0);
}

// A crafted ID that declares 200 banks would put the data pages beyond page 127 and alias bank 0.
TEST_F(PakCheck, IdDeclaring200BanksIsFatalAndRepairedToOneBank) {
    PakPageTable table = fresh_table();
    table[5] = 200;  // a chain that leaves the pak
    store_table(table);
    set_dir_entry(0, kGameA, kCompanyA, 5, 'a');
    PakBlock id;
    std::copy_n(image() + 32, 32, id.begin());
    id[pak_id::kBankCount] = 200;
    // With the checksums recomputed the ID is well formed, so it is the bank count that gets it
    // refused.
    const auto [sum, inverted] = pak_id_checksum(id);
    pak_put_u16(id.data() + pak_id::kChecksum, sum);
    pak_put_u16(id.data() + pak_id::kInvertedChecksum, inverted);
    // All four copies carry the bad count, which leaves no good one to fall back on.
    for (uint32_t b : {1u, 3u, 4u, 6u}) std::copy(id.begin(), id.end(), image() + b * 32);

    EXPECT_EQ(init_pak(), kPakIdFatal);
    EXPECT_EQ(repair_id(), kPakOk);
    EXPECT_EQ(record_byte(pak_record::kBankCount), 1);
    EXPECT_EQ(image()[32 + pak_id::kBankCount], 1);
    EXPECT_EQ(record_word(pak_record::kFirstDataPage), 5u);
    EXPECT_EQ(init_pak(), kPakOk);
    // Page 200 would exist with more banks. With one bank the link leaves the pak, so the check
    // drops the file and frees page 5.
    EXPECT_EQ(dir_game(0), 0u) << "the entry linking to page 200 is cleared";
    EXPECT_EQ(record_word(pak_record::kStatus) & kPakRepaired, kPakRepaired);
    EXPECT_EQ(table_entry(5), kPakFreePage);
}

// A game record whose geometry does not match its ID never reaches a table or a loop.
TEST_F(PakCheck, RecordWithForeignGeometryIsANewPack) {
    ASSERT_EQ(init_pak(), kPakOk);
    ASSERT_EQ(allocate(256), kPakOk);
    struct Field {
        uint32_t offset;
        uint32_t value;
        bool byte;
    };
    // Each value would send a loop or an index far out if used: directory block 5000, for example,
    // is byte 160000 of a 32768-byte image.
    for (Field f : {Field{pak_record::kDirBlocks, 0x7FFFFFFF, false}, Field{pak_record::kBankCount, 200, true},
                    Field{pak_record::kFirstDataPage, 0xFFFFFFF0u, false}, Field{pak_record::kDirBlock, 5000, false},
                    Field{pak_record::kTableBlock, 0x40000000, false}}) {
        // Refills the record, so that each round has exactly one wrong field.
        ASSERT_EQ(init_pak(), kPakOk);
        if (f.byte) recomp::store_u8(rdram_, kRecord + f.offset, static_cast<uint8_t>(f.value));
        else recomp::store_u32(rdram_, kRecord + f.offset, f.value);
        EXPECT_EQ(find(), kPakNewPack) << f.offset;
        EXPECT_EQ(free_blocks(), kPakNewPack) << f.offset;
        EXPECT_EQ(read_write(0, 0, 0, 32), kPakNewPack) << f.offset;
        EXPECT_EQ(file_state(0), kPakNewPack) << f.offset;
    }
}

// Random damage to the tables and the directory: every call answers, and the sanitizer build sees
// no access outside the image or a table.
TEST_F(PakCheck, RandomDamageNeverReachesOutsideTheImage) {
    ASSERT_EQ(init_pak(), kPakOk);
    ASSERT_EQ(allocate(2816), kPakOk);
    ASSERT_EQ(allocate(512, kName + 0x40), kPakOk);
    // Every round starts from this copy, so damage does not pile up.
    const std::vector<uint8_t> sound(image(), image() + kPakImageSize);
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 80; round++) {
        std::copy(sound.begin(), sound.end(), image());
        const int hits = 1 + static_cast<int>(rng() % 12);
        for (int h = 0; h < hits; h++) {
            // Bytes 256 to 1279 hold both tables and the 16 directory entries. The ID stays whole,
            // which is why init_pak() must answer ok at the end of each round.
            const uint32_t at = 256 + rng() % (1280 - 256);  // tables and directory
            image()[at] = static_cast<uint8_t>(rng());
        }
        if (round % 3 == 0) {  // keep the main table's checksum right so the damage is used
            PakPageTable t;
            for (uint32_t p = 0; p < 128; p++) t[p] = table_entry(p);
            std::lock_guard<std::mutex> lock(pak_mutex);
            PakFsContext ctx;
            ASSERT_EQ(pak_read_id(ctx), kPakOk);
            pak_table_io(ctx, t, true, 0);
        }
        // In odd rounds the calls below meet the raw damage without a check before them.
        if (round % 2 == 0) init_pak();
        // Files run from 0 to 15, so -1 and 16 test the bounds on both sides.
        for (int f = -1; f < 17; f++) {
            file_state(f);
            read_write(f, 0, 0, 256);
            // Offset 2560 is the last page of the 11-page file, so the call has to walk the whole
            // chain.
            read_write(f, 0, 2560, 256);
            read_write(f, 1, 256, 64);
        }
        find();
        free_blocks();
        num_files();
        remove();
        allocate(5000, kName + 0x80);
        EXPECT_EQ(init_pak(), kPakOk) << "round " << round;
        // After the check every surviving chain is sound: descriptions answer ok or INVALID.
        for (int f = 0; f < 16; f++) {
            const int32_t r = file_state(f);
            EXPECT_TRUE(r == kPakOk || r == kPakInvalid) << "round " << round << " file " << f << " -> " << r;
        }
    }
}

}  // namespace
