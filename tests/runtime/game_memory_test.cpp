/*
 * Checks how game addresses map onto host memory, which keeps each 32-bit word in host byte order.
 * Bytes and halfwords therefore move within their word, and 64-bit values are stored as two words.
 */
#include <gtest/gtest.h>

#include "tests/kit/game_memory_fixture.h"

using namespace recomp;

TEST(GameMemory, BytesAndHalfwordsAreSwizzledInsideWords) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    const uint8_t image[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // A byte lands at its offset XOR 3: 0x400 goes to 0x403 and 0x405 to 0x406. Six bytes end in
    // the middle of a word, so the last two fill only its upper half.
    copy_to_game(rdram, 0x80000400u, image, 6);
    // Host offsets 0x403, 0x402, 0x401, 0x400, 0x407, 0x406.
    EXPECT_EQ(rdram[0x403], 0xA0);
    EXPECT_EQ(rdram[0x402], 0xA1);
    EXPECT_EQ(rdram[0x401], 0xA2);
    EXPECT_EQ(rdram[0x400], 0xA3);
    EXPECT_EQ(rdram[0x407], 0xA4);
    EXPECT_EQ(rdram[0x406], 0xA5);
    EXPECT_EQ(load_u32(rdram, 0x80000400u), 0xA0A1A2A3u);
    EXPECT_EQ(load_u16(rdram, 0x80000400u), 0xA0A1u);
    EXPECT_EQ(load_u16(rdram, 0x80000402u), 0xA2A3u);
    EXPECT_EQ(load_s8(rdram, 0x80000401u), static_cast<int8_t>(0xA1));
}

TEST(GameMemory, SignExtendedAddressesMapToTheSameOffset) {
    EXPECT_EQ(mem_offset(0xFFFFFFFF80000400ull), 0x400u);
    EXPECT_EQ(mem_offset(0x80000400u), 0x400u);
    EXPECT_EQ(phys_to_addr(0x1000), 0x80001000u);
}

TEST(GameMemory, DoublesKeepTheHighWordFirst) {
    zrv::test::GameMemory mem;
    // The high word belongs at the lower address. A plain 64-bit store on a little-endian host
    // would swap the two.
    store_u64(mem.rdram(), 0x80001000u, 0x1122334455667788ull);
    EXPECT_EQ(load_u32(mem.rdram(), 0x80001000u), 0x11223344u);
    EXPECT_EQ(load_u32(mem.rdram(), 0x80001004u), 0x55667788u);
    store_f64(mem.rdram(), 0x80001008u, 1.5);
    EXPECT_EQ(load_f64(mem.rdram(), 0x80001008u), 1.5);
}
