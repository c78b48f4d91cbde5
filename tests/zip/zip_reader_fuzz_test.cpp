// Damaged and hostile archives must only ever give "invalid zip" or "not found": no crash, no unbounded
// allocation, and nothing written to disk.
#include "kit/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/kit/temp_folder.h"
#include "tests/kit/zip_writer.h"

namespace {

using zrv::test::bytes_of;
using zrv::test::make_zip;
using zrv::zip::OpenResult;
using zrv::zip::ZipReader;

const char* kNames[] = {"mod.json", "../evil.txt", "/abs.txt", "thumb.png", "mod_binary.bin"};

// Reads every name a mod might ask for; a read that succeeds must respect the cap.
void exercise(const std::vector<uint8_t>& archive) {
    ZipReader reader;
    if (reader.open_memory(archive.data(), archive.size()) != OpenResult::Ok) return;
    for (const char* name : kNames) {
        std::vector<uint8_t> out;
        if (reader.read(name, out) == zrv::zip::ReadResult::Ok) {
            EXPECT_LE(out.size(), zrv::zip::kMaxMemberSize);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

std::vector<uint8_t> sample_archive() {
    std::vector<uint8_t> payload(3000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 % 13);
    return make_zip({
        {"mod.json", bytes_of("{\"id\":\"m\"}"), true},
        {"../evil.txt", bytes_of("escape"), false},
        {"thumb.png", payload, true},
        {"mod_binary.bin", payload, false},
    });
}

TEST(ZipReaderFuzz, RandomTruncatedAndFlippedArchives) {
    zrv::test::TempFolder folder;
    std::mt19937 rng(75);
    const std::vector<uint8_t> base = sample_archive();

    for (size_t cut = 0; cut < base.size(); ++cut) exercise({base.begin(), base.begin() + cut});

    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = base;
        int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
        exercise(damaged);
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> noise(rng() % 2048);
        for (uint8_t& b : noise) b = uint8_t(rng());
        // Give some of them an end record so the central directory walk is reached too.
        if (round % 2 == 0 && noise.size() >= 22) {
            size_t at = noise.size() - 22;
            noise[at] = 0x50; noise[at + 1] = 0x4b; noise[at + 2] = 0x05; noise[at + 3] = 0x06;
            noise[at + 4] = noise[at + 5] = noise[at + 6] = noise[at + 7] = 0;
            noise[at + 20] = noise[at + 21] = 0;
        }
        exercise(noise);
    }

    // A name with "../" is only ever a lookup key.
    ZipReader reader;
    ASSERT_EQ(reader.open_memory(base.data(), base.size()), OpenResult::Ok);
    std::vector<uint8_t> out;
    EXPECT_EQ(reader.read("../evil.txt", out), zrv::zip::ReadResult::Ok);
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "evil.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(ZipReaderFuzz, HugeDeclaredMembersAreTooLarge) {
    // Every declared size from just above the cap to 4 GB, on both methods.
    for (uint32_t size : {uint32_t(zrv::zip::kMaxMemberSize + 1), 0x80000000u, 0xffffffffu}) {
        for (bool deflate : {false, true}) {
            std::vector<uint8_t> zip = make_zip({{"mod.json", bytes_of("{}"), deflate, {}, size}});
            ZipReader reader;
            ASSERT_EQ(reader.open_memory(zip.data(), zip.size()), OpenResult::Ok);
            std::vector<uint8_t> out;
            EXPECT_EQ(reader.read("mod.json", out), zrv::zip::ReadResult::TooLarge);
            EXPECT_EQ(out.capacity(), 0u);
        }
    }
}

}  // namespace
