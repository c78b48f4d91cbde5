/*
 * Follows a ROM from the file a player picks to the bytes the game reads. select_rom identifies
 * the file, brings it into big-endian order and stores a copy in the data folder; later the stored
 * copy is checked and loaded, and reads copy from the loaded image into game memory. The fixture
 * registers a game whose digest matches a synthetic ROM, and the tests alter the file, the folder
 * or the stored copy to reach each result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/game_memory.h"
#include "runtime/src/rom.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/temp_folder.h"

using namespace recomp;
using zrv::test::RomByteOrder;
using zrv::test::SyntheticRom;

namespace {

// Replaces any earlier contents. The stream closes on return, so the bytes are in the file before
// the next call opens it.
void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class RomTest : public ::testing::Test {
protected:
    void SetUp() override {
        rom = SyntheticRom(0x2000);
        set_config_path(dir.path());
        GameEntry e;
        // The digest is taken over the big-endian bytes, so input in another order can match only
        // after it is converted.
        e.rom_hash = rom_digest(rom.big_endian());
        e.internal_name = "ZRV SYNTHETIC";
        e.display_name = "Zarvane";
        e.game_id = "zrvtest";
        // The registry keeps the first entry for an id. When several tests share a process, later
        // calls change nothing, so this ROM must have the same bytes in each test.
        register_game(e);
    }
    zrv::test::TempFolder dir;
    SyntheticRom rom{0x2000};
};

}  // namespace

TEST_F(RomTest, EveryByteOrderIsStoredBigEndian) {
    for (RomByteOrder order : {RomByteOrder::BigEndian, RomByteOrder::ByteSwapped, RomByteOrder::LittleEndian}) {
        const auto file = dir.path() / "input.rom";
        write_bytes(file, rom.in_order(order));
        // Removes the copy of the previous round; otherwise the comparison below could pass on old
        // bytes.
        std::filesystem::remove(stored_rom_path("zrvtest"));
        EXPECT_EQ(select_rom(file, "zrvtest"), RomResult::Accepted);
        EXPECT_EQ(read_file(stored_rom_path("zrvtest")), rom.big_endian());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "zrvtest.z64.temp"));
    }
    EXPECT_TRUE(load_stored_rom("zrvtest"));
    EXPECT_EQ(get_rom().size(), rom.big_endian().size());
}

TEST_F(RomTest, RejectionCodes) {
    const auto file = dir.path() / "input.rom";
    struct Case {
        std::vector<uint8_t> bytes;
        RomResult expected;
    };
    // Only the internal name sets WrongGame apart from WrongVersion: this ROM has another name,
    // while the next keeps the right name and differs in one word, which changes its digest.
    SyntheticRom other_game(0x2000, "ANOTHER GAME");
    SyntheticRom other_release(0x2000);
    other_release.put_u32(0x1000, 0xDEADBEEF);
    const Case cases[] = {
        {{}, RomResult::Unreadable},
        {{0x80}, RomResult::NotARom},
        {{0x80, 0x37, 0x12}, RomResult::NotARom},  // padded to 80 37 12 00
        {other_game.big_endian(), RomResult::WrongGame},
        {other_release.big_endian(), RomResult::WrongVersion},
    };
    for (const Case& c : cases) {
        write_bytes(file, c.bytes);
        EXPECT_EQ(select_rom(file, "zrvtest"), c.expected);
    }
    EXPECT_EQ(select_rom(dir.path() / "missing.z64", "zrvtest"), RomResult::Unreadable);
    // The file still holds the last case, a wrong version, yet the unknown game id is what gets
    // reported.
    EXPECT_EQ(select_rom(file, "nogame"), RomResult::GameNotRegistered);
    EXPECT_FALSE(std::filesystem::exists(stored_rom_path("zrvtest")));
}

TEST_F(RomTest, UnwritableDataFolderReportsStoreFailure) {
    const auto file = dir.path() / "input.rom";
    write_bytes(file, rom.big_endian());
    // A regular file where the data folder should be: tests run as root, so chmod cannot refuse writes.
    const auto blocked = dir.path() / "blocked";
    write_bytes(blocked, {1, 2, 3});
    set_config_path(blocked);
    EXPECT_EQ(select_rom(file, "zrvtest"), RomResult::StoreFailed);
    // The failed store must leave the file that blocks the folder as it was, still 3 bytes long.
    EXPECT_EQ(std::filesystem::file_size(blocked), 3u);
    set_config_path(dir.path());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()) || !std::filesystem::exists(dir.path() / "zrvtest.z64.temp"));
}

TEST_F(RomTest, FileLargerThanAnyCartridgeIsRefusedUnread) {
    // A sparse file: its size alone must refuse it, before any of it is read.
    const auto file = dir.path() / "huge.z64";
    write_bytes(file, rom.big_endian());
    // resize_file fills the added part with zeros, so the start of the file is still a good ROM
    // and only the size is wrong.
    std::filesystem::resize_file(file, kMaxRomSize + 1);
    EXPECT_EQ(select_rom(file, "zrvtest"), RomResult::NotARom);
    std::filesystem::resize_file(file, kMaxRomSize);  // exactly the largest cartridge is still read
    // At the limit the file is read and its name matches, but the added zeros change the digest,
    // so the result is WrongVersion and no longer NotARom.
    EXPECT_EQ(select_rom(file, "zrvtest"), RomResult::WrongVersion);
    EXPECT_FALSE(std::filesystem::exists(stored_rom_path("zrvtest")));
}

TEST_F(RomTest, DamagedStoredCopyIsDeleted) {
    auto bytes = rom.big_endian();
    // A single flipped bit far behind the header, which only the digest over the whole file can
    // reveal.
    bytes[0x1800] ^= 1;
    // Written straight to the stored path, since select_rom would refuse these bytes.
    write_bytes(stored_rom_path("zrvtest"), bytes);
    EXPECT_FALSE(check_stored_rom(*find_game("zrvtest")));
    EXPECT_FALSE(std::filesystem::exists(stored_rom_path("zrvtest")));
    // Fails because the check above has already deleted the file.
    EXPECT_FALSE(load_stored_rom("zrvtest"));
    EXPECT_FALSE(load_stored_rom("unregistered"));
}

TEST(RomReads, CopyWithSwizzleAndZerosPastTheEnd) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    SyntheticRom rom(0x1008);
    set_rom_contents(std::vector<uint8_t>(rom.big_endian()));
    // Physical address 0x10001000 is ROM offset 0x1000. Six bytes cross a word border, so a full
    // word and a partial one are both covered.
    do_rom_read(rdram, 0x80000400u, 0x10001000u, 6);
    const auto& b = rom.big_endian();
    // Game memory keeps each 32-bit word in host order, so the byte at game address a sits at a ^
    // 3: 0x400 is found at 0x403, 0x401 at 0x402, 0x404 at 0x407 and 0x405 at 0x406.
    EXPECT_EQ(rdram[0x403], b[0x1000]);
    EXPECT_EQ(rdram[0x402], b[0x1001]);
    EXPECT_EQ(rdram[0x407], b[0x1004]);
    EXPECT_EQ(rdram[0x406], b[0x1005]);
    // 8 bytes remain in the image: the rest of a 16-byte read is zero, memory after it untouched.
    store_u32(rdram, 0x80002010u, 0x12345678u);
    // Filled with ones first, so the zeros found later must have been written by the read.
    for (uint32_t i = 0; i < 16; i += 4) store_u32(rdram, 0x80002000u + i, 0xFFFFFFFFu);
    do_rom_read(rdram, 0x80002000u, 0x10001000u, 16);
    EXPECT_EQ(load_u8(rdram, 0x80002007u), b[0x1007]);
    EXPECT_EQ(load_u32(rdram, 0x80002008u), 0u);
    EXPECT_EQ(load_u32(rdram, 0x8000200Cu), 0u);
    EXPECT_EQ(load_u32(rdram, 0x80002010u), 0x12345678u);
    do_rom_pio(rdram, 0x80003000u, 0x1FFFFFF0u);
    EXPECT_EQ(load_u32(rdram, 0x80003000u), 0u);
}

TEST(RomReads, CartRomInitReturnsTheHandle) {
    zrv::test::GameMemory mem;
    zrv::test::Call call(mem.rdram());
    call.run(osCartRomInit_recomp);
    // The handle address 0x80800000 comes back sign-extended to 64 bits, as a 32-bit pointer is
    // held in a MIPS register.
    EXPECT_EQ(call.ctx.r2, 0xFFFFFFFF80800000ull);
    // 0xB0000000 is the uncached address of physical 0x10000000, where the cartridge ROM begins.
    EXPECT_EQ(load_u32(mem.rdram(), 0x8080000Cu), 0xB0000000u);
    EXPECT_EQ(load_u8(mem.rdram(), 0x80800004u), 0);
}
