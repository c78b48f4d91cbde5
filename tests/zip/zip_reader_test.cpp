#include "kit/zip/zip_reader.h"

#include <gtest/gtest.h>

#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"

namespace {

using zrv::test::bytes_of;
using zrv::test::make_zip;
using zrv::test::ZipMember;
using zrv::zip::OpenResult;
using zrv::zip::ZipReader;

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
    for (ZipReader* reader : {&from_memory, &from_file}) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(reader->read("mod.json", out));
        EXPECT_EQ(out, bytes_of("{\"id\":1}"));
        ASSERT_TRUE(reader->read("data/big.bin", out));
        EXPECT_EQ(out, big);
        EXPECT_TRUE(reader->read("empty.txt", out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(reader->read("empty_stored.txt", out));
        EXPECT_TRUE(reader->contains("data/big.bin"));
    }
}

TEST(ZipReader, NamesMatchExactly) {
    std::vector<uint8_t> zip = make_zip({{"Mod.JSON", bytes_of("x")}, {"sub/mod.json", bytes_of("y")}});
    ZipReader reader;
    ASSERT_EQ(reader.open_memory(zip.data(), zip.size()), OpenResult::Ok);
    std::vector<uint8_t> out = {1, 2};
    for (const char* name : {"mod.json", "MOD.JSON", "/sub/mod.json", "sub\\mod.json", "sub/", ""}) {
        EXPECT_FALSE(reader.contains(name)) << name;
        EXPECT_FALSE(reader.read(name, out)) << name;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(reader.read("sub/mod.json", out));
    EXPECT_TRUE(reader.read("Mod.JSON", out));
}

TEST(ZipReader, DamagedMembersAreNotFound) {
    std::vector<uint8_t> data = text_block(5000);
    struct Case {
        const char* what;
        ZipMember member;
    } cases[] = {
        {"wrong crc, deflated", {"m", data, true, 0x12345678u, {}}},
        {"wrong crc, stored", {"m", data, false, 0x12345678u, {}}},
        {"declared size too small", {"m", data, true, {}, 4999u}},
        {"declared size too large", {"m", data, true, {}, 5001u}},
        {"stored size differs from stored bytes", {"m", data, false, {}, 4000u}},
        {"declared above the cap", {"m", data, false, {}, 300u * 1024 * 1024}},
        {"declared 4 GB", {"m", data, true, {}, 0xfffffff0u}},
        {"more than its compressed size can hold", {"m", bytes_of("tiny"), true, {}, 100000000u}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> zip = make_zip({c.member});
        ZipReader reader;
        ASSERT_EQ(reader.open_memory(zip.data(), zip.size()), OpenResult::Ok) << c.what;
        std::vector<uint8_t> out;
        EXPECT_TRUE(reader.contains("m")) << c.what;
        EXPECT_FALSE(reader.read("m", out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(ZipReader, RefusesWhatIsNoArchive) {
    zrv::test::TempFolder folder;
    zrv::test::write_bytes(folder.path() / "x.zrm", bytes_of("this is not a zip archive at all"));
    zrv::test::write_bytes(folder.path() / "empty.zrm", {});
    ZipReader a, b, c, d;
    EXPECT_EQ(a.open_file(folder.path() / "x.zrm"), OpenResult::InvalidZip);
    EXPECT_EQ(b.open_file(folder.path() / "empty.zrm"), OpenResult::InvalidZip);
    EXPECT_EQ(c.open_file(folder.path() / "missing.zrm"), OpenResult::CannotRead);
    EXPECT_EQ(d.open_memory(nullptr, 0), OpenResult::InvalidZip);

    // An archive with no members is a valid, empty one.
    std::vector<uint8_t> zip = make_zip({});
    ZipReader e;
    EXPECT_EQ(e.open_memory(zip.data(), zip.size()), OpenResult::Ok);
    EXPECT_FALSE(e.contains("mod.json"));
}

}  // namespace
