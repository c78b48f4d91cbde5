/*
 * Builds archives in memory with make_zip and checks what ZipReader returns for good, damaged,
 * oversized and missing members. An archive is opened first, from memory or a file, and members
 * are then read by name into a caller's vector. Opening and reading report separately: an archive
 * with a damaged member still opens, and the damage appears when that member is read. A refused
 * read must leave the output empty instead of holding part of the data.
 */
#include "kit/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"

namespace {

using zrv::test::bytes_of;
using zrv::test::make_zip;
using zrv::test::ZipMember;
using zrv::zip::OpenResult;
using zrv::zip::ReadResult;
using zrv::zip::ZipReader;

// Repeats eight letters, so it compresses well, and shifts them by 0, 1 or 2 from one 4096-byte
// stretch to the next. Byte 0 is 'a', byte 4096 is 'b', and the pattern starts over at 12288, so
// data joined in the wrong order is likely to differ.
std::vector<uint8_t> text_block(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t("abcdefgh"[i % 8] + (i / 4096) % 3);
    return v;
}

TEST(ZipReader, ReadsStoredAndDeflatedMembersFromMemoryAndFile) {
    std::vector<uint8_t> big = text_block(200000);  // several input chunks when read from a file
    std::vector<uint8_t> zip = make_zip({
        {"mod.json", bytes_of("{\"id\":1}"), false},
        {"data/big.bin", big, true},
        {"empty.txt", {}, true},
        {"empty_stored.txt", {}, false},
    });
    zrv::test::TempFolder folder;
    zrv::test::write_bytes(folder.path() / "a.zrm", zip);

    ZipReader from_memory, from_file;
    ASSERT_EQ(from_memory.open_memory(zip.data(), zip.size()), OpenResult::Ok);
    ASSERT_EQ(from_file.open_file(folder.path() / "a.zrm"), OpenResult::Ok);
    // Both sources must behave the same, so they go through identical checks.
    for (ZipReader* reader : {&from_memory, &from_file}) {
        std::vector<uint8_t> out;
        ASSERT_EQ(reader->read("mod.json", out), ReadResult::Ok);
        EXPECT_EQ(out, bytes_of("{\"id\":1}"));
        ASSERT_EQ(reader->read("data/big.bin", out), ReadResult::Ok);
        EXPECT_EQ(out, big);
        EXPECT_EQ(reader->read("empty.txt", out), ReadResult::Ok);
        // out still held the 200000 bytes of the read before, so this also shows that a read
        // replaces old contents.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(reader->read("empty_stored.txt", out), ReadResult::Ok);
        EXPECT_TRUE(reader->contains("data/big.bin"));
    }
}

TEST(ZipReader, NamesMatchExactly) {
    std::vector<uint8_t> zip = make_zip({{"Mod.JSON", bytes_of("x")}, {"sub/mod.json", bytes_of("y")}});
    ZipReader reader;
    ASSERT_EQ(reader.open_memory(zip.data(), zip.size()), OpenResult::Ok);
    // Starts filled to show that a failed lookup empties it.
    std::vector<uint8_t> out = {1, 2};
    for (const char* name : {"mod.json", "MOD.JSON", "/sub/mod.json", "sub\\mod.json", "sub/", ""}) {
        EXPECT_FALSE(reader.contains(name)) << name;
        EXPECT_EQ(reader.read(name, out), ReadResult::Absent) << name;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(reader.read("sub/mod.json", out), ReadResult::Ok);
    EXPECT_EQ(reader.read("Mod.JSON", out), ReadResult::Ok);
}

TEST(ZipReader, DamagedAndOversizedMembersAreRefusedWhole) {
    std::vector<uint8_t> data = text_block(5000);
    zrv::test::ZipMember lying_bomb = zrv::test::zero_bomb("m", 64u << 20);
    // Records 1000 bytes but inflates to 64 MB. The recorded size passes the limit of 5000, so the
    // reader has to notice the excess while inflating.
    lying_bomb.recorded_size = 1000;
    // The limit is compared with the recorded size, so the damaged cases use a limit no smaller
    // than that size; otherwise they would end as TooLarge. The two rows with UINT64_MAX show that
    // the reader's own cap holds whatever limit the caller gives.
    struct Case {
        const char* what;
        ZipMember member;
        uint64_t limit;
        ReadResult result;
    } cases[] = {
        {"wrong crc, deflated", {"m", data, true, 0x12345678u, {}}, 5000, ReadResult::Damaged},
        {"wrong crc, stored", {"m", data, false, 0x12345678u, {}}, 5000, ReadResult::Damaged},
        {"declared size too small", {"m", data, true, {}, 4999u}, 5000, ReadResult::Damaged},
        {"declared size too large", {"m", data, true, {}, 5001u}, 5001, ReadResult::Damaged},
        {"stored size differs from stored bytes", {"m", data, false, {}, 4000u}, 5000, ReadResult::Damaged},
        {"more than its compressed size can hold", {"m", bytes_of("tiny"), true, {}, 100000000u},
         zrv::zip::kMaxMemberSize, ReadResult::Damaged},
        {"inflating past what it records", lying_bomb, 5000, ReadResult::Damaged},
        {"one byte above the limit", {"m", data, true}, 4999, ReadResult::TooLarge},
        {"bomb above the limit", zrv::test::zero_bomb("m", 64u << 20), 1u << 20, ReadResult::TooLarge},
        {"declared above the cap", {"m", data, false, {}, 300u * 1024 * 1024}, UINT64_MAX, ReadResult::TooLarge},
        {"declared 4 GB", {"m", data, true, {}, 0xfffffff0u}, UINT64_MAX, ReadResult::TooLarge},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> zip = make_zip({c.member});
        ZipReader reader;
        ASSERT_EQ(reader.open_memory(zip.data(), zip.size()), OpenResult::Ok) << c.what;
        std::vector<uint8_t> out;
        EXPECT_TRUE(reader.contains("m")) << c.what;
        EXPECT_EQ(reader.read("m", out, c.limit), c.result) << c.what;
        // Zero capacity, not just zero size: a refused member must leave no buffer behind in out.
        EXPECT_EQ(out.capacity(), 0u) << c.what;
    }
    // At the limit, and a bomb the limit allows, read whole.
    std::vector<uint8_t> zip = make_zip({{"m", data, true}, zrv::test::zero_bomb("z", (1u << 20) + 5)});
    ZipReader reader;
    ASSERT_EQ(reader.open_memory(zip.data(), zip.size()), OpenResult::Ok);
    std::vector<uint8_t> out;
    // The limit is inclusive: 5000 bytes pass a limit of 5000, while 4999 refused them above.
    EXPECT_EQ(reader.read("m", out, 5000), ReadResult::Ok);
    EXPECT_EQ(out, data);
    EXPECT_EQ(reader.read("z", out, (1u << 20) + 5), ReadResult::Ok);
    EXPECT_EQ(out, std::vector<uint8_t>((1u << 20) + 5));
}

TEST(ZipReader, RefusesWhatIsNoArchive) {
    zrv::test::TempFolder folder;
    zrv::test::write_bytes(folder.path() / "x.zrm", bytes_of("this is not a zip archive at all"));
    zrv::test::write_bytes(folder.path() / "empty.zrm", {});
    ZipReader a, b, c, d;
    EXPECT_EQ(a.open_file(folder.path() / "x.zrm"), OpenResult::InvalidZip);
    EXPECT_EQ(b.open_file(folder.path() / "empty.zrm"), OpenResult::InvalidZip);
    // A file that cannot be opened is told apart from one that opens but is no archive.
    EXPECT_EQ(c.open_file(folder.path() / "missing.zrm"), OpenResult::CannotRead);
    EXPECT_EQ(d.open_memory(nullptr, 0), OpenResult::InvalidZip);

    // An archive with no members is a valid, empty one.
    std::vector<uint8_t> zip = make_zip({});
    ZipReader e;
    EXPECT_EQ(e.open_memory(zip.data(), zip.size()), OpenResult::Ok);
    EXPECT_FALSE(e.contains("mod.json"));
}

}  // namespace
