// The ID area: checksums, restore from the copies, repair with the bank probe, and the formatter.
#include <gtest/gtest.h>

#include <cstring>

#include "input/pak/pak_id.h"
#include "input/pak/pak_image.h"

namespace {

using namespace zrv::pak;

// An image in memory without a file behind it.
class PakIdTest : public ::testing::Test {
protected:
    // The lock is held for the whole test body, so tests call the block and ID functions directly.
    // The reset stays outside the lock here and in TearDown. Setting `inserted` by hand stands in
    // for a load, and the fixed serial makes the stamps predictable.
    void SetUp() override {
        pak_reset_state();
        lock_ = std::unique_lock<std::mutex>(pak_mutex);
        pak_state.inserted = 1;
        pak_state.repair_serial = 500;
    }
    void TearDown() override {
        lock_.unlock();
        pak_reset_state();
    }
    void format() {
        PakFsContext scratch;
        ASSERT_EQ(pak_format(scratch, 0), kPakOk);
        // Formatting writes blocks and so marks the image dirty. Clearing the mark lets a test
        // start as if the new image had been saved.
        pak_state.dirty = 0;
    }
    static void set_block(uint32_t n, const PakBlock& b) { pak_write_block(n, b); }
    // Stores both sums after the other fields are set. Any later change to a summed byte needs
    // another call, unless the test wants a damaged block.
    static PakBlock with_checksums(PakBlock b) {
        const auto [sum, inverted] = pak_id_checksum(b);
        pak_put_u16(b.data() + pak_id::kChecksum, sum);
        pak_put_u16(b.data() + pak_id::kInvertedChecksum, inverted);
        return b;
    }
    // A valid one-bank ID as a real pak would carry it.
    static PakBlock factory_id() {
        // The identity bytes run from 0x40 to 0x4F and the version is 7, where a format gives 0,
        // so a test can tell values carried over from values newly made.
        PakBlock b{};
        for (uint32_t i = 0; i < 16; i++) b[pak_id::kIdentity + i] = static_cast<uint8_t>(0x40 + i);
        b[pak_id::kDeviceFlags + 1] = 1;
        b[pak_id::kBankCount] = 1;
        b[pak_id::kVersion] = 7;
        return with_checksums(b);
    }

    std::unique_lock<std::mutex> lock_;
};

// The expected values follow from adding fourteen 16-bit words: 14 * 0xFFFF keeps 0xFFF2 in its
// low 16 bits, and the inverted words add up to 0. With zeros the two sums change places.
TEST_F(PakIdTest, ChecksumOfAllOnesAndOfZeros) {
    PakBlock ones;
    ones.fill(0xFF);
    EXPECT_EQ(pak_id_checksum(ones), std::make_pair(uint16_t{0xFFF2}, uint16_t{0x0000}));
    EXPECT_EQ(pak_id_checksum(PakBlock{}), std::make_pair(uint16_t{0}, uint16_t{0xFFF2}));
    // A zero block stores 0 for both sums, but its inverted sum would have to be 0xFFF2, so an
    // empty block cannot pass for a valid ID.
    EXPECT_FALSE(pak_id_checksum_ok(PakBlock{}));
    EXPECT_TRUE(pak_id_usable(factory_id()));
}

TEST_F(PakIdTest, FormatLaysOutOneBankWithFreeDataPages) {
    format();
    const PakBlock id = pak_read_block(1);
    EXPECT_TRUE(pak_id_usable(id));
    EXPECT_EQ(pak_get_u32(id.data()), 0xFFFFFFFFu);
    // The stamp is the serial before the format, 500, and the serial then moves on to 501, as
    // checked at the end.
    EXPECT_EQ(pak_get_u32(id.data() + 4), 500u) << "stamp = repair serial";
    EXPECT_EQ(pak_get_u16(id.data() + pak_id::kDeviceFlags), 1);
    EXPECT_EQ(id[pak_id::kVersion], 0);
    for (uint32_t copy : kPakIdCopies) EXPECT_EQ(pak_read_block(copy), id);
    PakBlock probe{};
    probe[0] = 0x81;
    EXPECT_EQ(pak_read_block(0), probe);
    EXPECT_EQ(pak_read_block(2), PakBlock{});
    EXPECT_EQ(pak_read_block(5), PakBlock{});
    EXPECT_EQ(pak_read_block(7), PakBlock{});
    // Byte 256 is block 8. The main table takes blocks 8 to 15, the backup 16 to 23, and the
    // directory begins at block 24.
    const uint8_t* table = pak_state.image.data() + 256;
    EXPECT_EQ(pak_get_u16(table), 0x0171);
    for (int p = 1; p < 5; p++) EXPECT_EQ(pak_get_u16(table + 2 * p), 0) << p;
    for (int p = 5; p < 128; p++) EXPECT_EQ(pak_get_u16(table + 2 * p), 3) << p;
    EXPECT_EQ(0, std::memcmp(table, table + 256, 256)) << "backup copy";
    for (uint32_t b = 24; b < 40; b++) EXPECT_EQ(pak_read_block(b), PakBlock{}) << "directory block " << b;
    EXPECT_EQ(pak_state.repair_serial, 501u);
}

// The ID is kept in blocks 1, 3, 4 and 6. Each case damages one more of them, so the search has to
// go further along that order, and afterwards the damaged blocks must hold the good ID again.
TEST_F(PakIdTest, ReadIdRestoresFromTheFirstValidCopy) {
    const PakBlock good = factory_id();
    PakBlock broken = good;
    // One byte changes while the stored sums stay, so the block fails its checksum.
    broken[10] ^= 0x55;
    struct Case {
        std::vector<uint32_t> damaged;
        uint32_t source;
    };
    for (const Case& c : {Case{{1}, 3}, Case{{1, 3}, 4}, Case{{1, 3, 4}, 6}}) {
        // The previous pass has restored blocks, so the four copies are written anew before this
        // case's damage is applied.
        for (uint32_t n : {1u, 3u, 4u, 6u}) set_block(n, good);
        for (uint32_t n : c.damaged) set_block(n, broken);
        PakFsContext ctx;
        ASSERT_EQ(pak_read_id(ctx), kPakOk) << "copy " << c.source;
        EXPECT_EQ(ctx.id, good);
        for (uint32_t n : {1u, 3u, 4u, 6u}) EXPECT_EQ(pak_read_block(n), good) << "block " << n;
        EXPECT_EQ(ctx.bank_count, 1);
        EXPECT_EQ(ctx.first_data_page, 5);
        EXPECT_EQ(ctx.backup_table_block, 16);
        EXPECT_EQ(ctx.dir_block, 24);
        EXPECT_EQ(ctx.dir_blocks, 16);
        EXPECT_EQ(ctx.version, 7);
    }
    // Restoring copies an existing ID and uses up no serial. A new stamp would make the same pak
    // look like another one.
    EXPECT_EQ(pak_state.repair_serial, 500u) << "a restore is no repair";
}

// With no valid copy to restore from, reading the ID falls through to the repair, which writes a
// usable one-bank ID and the probe byte in block 0.
TEST_F(PakIdTest, ReadIdOnZerosRepairsToOneBank) {
    PakFsContext ctx;
    ASSERT_EQ(pak_read_id(ctx), kPakOk);
    EXPECT_TRUE(pak_id_usable(pak_read_block(1)));
    EXPECT_EQ(pak_read_block(0)[0], 0x81);
    EXPECT_EQ(ctx.bank_count, 1);
}

TEST_F(PakIdTest, ClearDeviceBitIsRepairedKeepingIdentityAndVersion) {
    PakBlock id = factory_id();
    id[pak_id::kDeviceFlags + 1] = 0x06;  // bit 0 clear, other bits carried over
    // The sums are made right again, so the clear device bit is the one reason left for a repair.
    id = with_checksums(id);
    for (uint32_t n : {1u, 3u, 4u, 6u}) set_block(n, id);
    PakBlock probe;
    // Byte 0 starts as 0, so the probe's 0x81 is visible there, and the other 31 bytes hold
    // differing values that must survive the probe.
    for (uint32_t i = 0; i < 32; i++) probe[i] = static_cast<uint8_t>(i * 3);
    set_block(0, probe);

    PakFsContext ctx;
    ASSERT_EQ(pak_read_id(ctx), kPakOk);
    const PakBlock repaired = pak_read_block(1);
    // The first eight bytes are made anew, 0xFFFFFFFF and the stamp 500, while the next sixteen
    // come from the old ID. Flags 0x06 gain bit 0 and become 0x07.
    EXPECT_EQ(pak_get_u32(repaired.data()), 0xFFFFFFFFu);
    EXPECT_EQ(pak_get_u32(repaired.data() + 4), 500u);
    EXPECT_TRUE(std::equal(id.begin() + 8, id.begin() + 24, repaired.begin() + 8));
    EXPECT_EQ(pak_get_u16(repaired.data() + pak_id::kDeviceFlags), 0x07);
    EXPECT_EQ(repaired[pak_id::kVersion], 7);
    EXPECT_EQ(ctx.id, repaired);
    PakBlock after_probe = probe;
    after_probe[0] = 0x81;  // bytes 1-31 complemented twice
    EXPECT_EQ(pak_read_block(0), after_probe);
}

// Starting from serial 500, the repairs stamp 500 and 501. IDs made one after the other therefore
// differ even when the rest is the same.
TEST_F(PakIdTest, TwoRepairsCarryConsecutiveStamps) {
    PakFsContext ctx;
    PakBlock first, second;
    ASSERT_EQ(pak_repair_id(ctx, PakBlock{}, first), kPakOk);
    ASSERT_EQ(pak_repair_id(ctx, first, second), kPakOk);
    EXPECT_EQ(pak_get_u32(first.data() + 4) + 1, pak_get_u32(second.data() + 4));
}

// The checksums are valid in each case, so the bank count alone causes the refusal. No copy can be
// restored, which gives kPakIdFatal, and pak_read_id then repairs the ID to one bank.
TEST_F(PakIdTest, IdDeclaringOtherThanOneBankIsNotAccepted) {
    for (uint8_t banks : {0, 2, 62, 200}) {
        PakBlock id = factory_id();
        id[pak_id::kBankCount] = banks;
        id = with_checksums(id);
        for (uint32_t n : {1u, 3u, 4u, 6u}) set_block(n, id);
        EXPECT_TRUE(pak_id_checksum_ok(id));
        EXPECT_FALSE(pak_id_usable(id));
        PakBlock buffer;
        PakFsContext ctx;
        EXPECT_EQ(pak_restore_id(ctx, buffer), kPakIdFatal) << int(banks);
        ASSERT_EQ(pak_read_id(ctx), kPakOk);
        EXPECT_EQ(ctx.bank_count, 1) << int(banks);
        EXPECT_EQ(ctx.first_data_page, 5);
        EXPECT_EQ(pak_read_block(1)[pak_id::kBankCount], 1);
        EXPECT_TRUE(std::equal(id.begin() + 8, id.begin() + 24, ctx.id.begin() + 8)) << "identity carried over";
    }
}

// On a zeroed image that counts as inserted, pak_read_id succeeds by repairing. The refusals here
// therefore come from the cleared flag.
TEST_F(PakIdTest, NothingInsertedAnswersNoPack) {
    pak_state.inserted = 0;
    PakFsContext ctx;
    PakBlock b;
    EXPECT_EQ(pak_read_id(ctx), kPakNoPack);
    EXPECT_EQ(pak_restore_id(ctx, b), kPakNoPack);
    EXPECT_EQ(pak_repair_id(ctx, b, b), kPakNoPack);
    EXPECT_EQ(pak_format(ctx, 0), kPakNoPack);
}

TEST_F(PakIdTest, IdCheckSeesAReplacedPak) {
    format();
    PakFsContext ctx;
    ASSERT_EQ(pak_read_id(ctx), kPakOk);
    EXPECT_EQ(pak_id_check(ctx), kPakOk);
    PakBlock other;
    // The repair writes a new stamp to the image and puts the new ID in `other`, while ctx still
    // holds the one read before. That mismatch is what pak_id_check reports as kPakNewPack.
    ASSERT_EQ(pak_repair_id(ctx, ctx.id, other), kPakOk);
    EXPECT_EQ(pak_id_check(ctx), kPakNewPack);
}

}  // namespace
