/*
 * Checks the game's memory, string, division, checksum and system routines by calling them on
 * emulated console memory. Every test creates its own GameMemory, so none depends on what another
 * left behind. Operands go in and results come out through the recomp accessors, mostly in a
 * scratch area at kArea, and return values are read from v0. Divisions that end in a console break
 * run in a child process, since the break ends the process that hits it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/sdk/pak_checksums.h"
#include "game/sdk/sdk_divide.h"
#include "game/sdk/sdk_mem_string.h"
#include "game/sdk/sdk_system.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

constexpr uint32_t kArea = 0x80200000u;

// Takes a host-side snapshot of n bytes, which later writes to game memory cannot change.
std::vector<uint8_t> peek(const uint8_t* rdram, uint32_t addr, uint32_t n) {
    std::vector<uint8_t> out(n);
    recomp::copy_from_game(rdram, addr, out.data(), n);
    return out;
}

// Since 7 is odd, the pattern repeats only after 256 bytes, so a copy that is off by a few
// positions shows up as a mismatch.
void fill_pattern(uint8_t* rdram, uint32_t addr, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) recomp::store_u8(rdram, addr + i, static_cast<uint8_t>(i * 7 + 1));
}

}  // namespace

TEST(SdkCopyBytes, OverlappingAndMisalignedCopiesMatchACopyThroughABuffer) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    struct Case {
        uint32_t src, dst, n;
    };
    // The first field is the source and the second the destination. The furthest byte written is
    // offset 207 (131 + 77 - 1), well inside the 400 bytes that are compared.
    const Case cases[] = {
        {kArea + 8, kArea + 9, 100},   // destination one above: backward
        {kArea + 9, kArea + 8, 100},   // destination one below: forward
        {kArea + 0, kArea + 66, 50},   // remainders differ by 2 modulo 4: byte by byte
        {kArea + 3, kArea + 131, 77},  // same remainder: words and blocks
        {kArea + 4, kArea + 36, 64},   // overlapping by more than a block
        {kArea + 40, kArea + 8, 64},
        {kArea + 5, kArea + 6, 15},    // below 16 bytes
    };
    for (const Case& c : cases) {
        fill_pattern(rdram, kArea, 400);
        // The expected image is the whole area with the source, saved before the call, laid over
        // the destination. Comparing all 400 bytes also catches writes outside the target range.
        std::vector<uint8_t> want = peek(rdram, kArea, 400);
        const std::vector<uint8_t> source = peek(rdram, c.src, c.n);
        std::copy(source.begin(), source.end(), want.begin() + (c.dst - kArea));
        Call call(rdram);
        call.arg(c.src).arg(c.dst).arg(c.n).run(copy_bytes);
        EXPECT_EQ(call.v0(), c.dst);
        EXPECT_EQ(peek(rdram, kArea, 400), want) << std::hex << c.src << " -> " << c.dst;
    }
    // Nothing to do still returns the destination.
    EXPECT_EQ(Call(rdram).arg(kArea).arg(kArea + 4).arg(0).run(copy_bytes).v0(), kArea + 4);
    EXPECT_EQ(Call(rdram).arg(kArea).arg(kArea).arg(10).run(copy_bytes).v0(), kArea);
}

TEST(SdkCopyBytes, SimpleCopyAndClear) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    fill_pattern(rdram, kArea, 64);
    // Front to back from the first byte: copying onto the next byte smears the first one.
    EXPECT_EQ(Call(rdram).arg(kArea + 1).arg(kArea).arg(4).run(copy_bytes_simple).v0(), kArea + 1);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(recomp::load_u8(rdram, kArea + i), 1) << i;

    for (uint32_t i = 0; i < 32; i++) recomp::store_u8(rdram, kArea + i, 0xFF);
    Call(rdram).arg(kArea + 3).arg(13).run(zero_bytes);
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(recomp::load_u8(rdram, kArea + i), i >= 3 && i < 16 ? 0 : 0xFF) << i;
    // The count is signed: a negative one clears nothing instead of acting as a huge length.
    Call(rdram).arg(kArea).arg(static_cast<uint32_t>(-5)).run(zero_bytes);
    EXPECT_EQ(recomp::load_u8(rdram, kArea), 0xFF);
    // Offsets 1 to 40 start and end off a word boundary, so the partial words at both ends must be
    // handled exactly. Byte 41 still holds the original pattern, because the 0xFF fill stopped at
    // 31.
    Call(rdram).arg(kArea + 1).arg(40).run(zero_bytes);
    for (uint32_t i = 1; i < 41; i++) EXPECT_EQ(recomp::load_u8(rdram, kArea + i), 0) << i;
    EXPECT_EQ(recomp::load_u8(rdram, kArea + 41), static_cast<uint8_t>(41 * 7 + 1));
}

TEST(SdkStrings, LengthAndFindChar) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::test::poke_string(rdram, kArea, "pista");
    EXPECT_EQ(Call(rdram).arg(kArea).run(str_length).v0(), 5u);
    EXPECT_EQ(Call(rdram).arg(kArea).arg('s').run(str_find_char).v0(), kArea + 2);
    // 0x161 is reduced to 0x61, the letter a, found at index 4.
    EXPECT_EQ(Call(rdram).arg(kArea).arg(0x100 + 'a').run(str_find_char).v0(), kArea + 4);  // low 8 bits
    // Searching for 0 finds the terminator itself, at index 5, while a missing character returns 0
    // as a null pointer.
    EXPECT_EQ(Call(rdram).arg(kArea).arg(0).run(str_find_char).v0(), kArea + 5);
    EXPECT_EQ(Call(rdram).arg(kArea).arg('z').run(str_find_char).v0(), 0u);
    zrv::test::poke_string(rdram, kArea, "");
    EXPECT_EQ(Call(rdram).arg(kArea).run(str_length).v0(), 0u);
}

TEST(SdkDivide, QuotientAndRemainderRecords) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    struct Case {
        int32_t a, b, q, r;
    };
    // The quotient truncates toward zero and the remainder takes the dividend's sign, so b * q + r
    // == a holds: 10 * -4 + -7 = -47.
    for (const Case& c : {Case{47, 10, 4, 7}, Case{-47, 10, -4, -7}, Case{47, -10, -4, 7}, Case{9, 10, 0, 9}}) {
        EXPECT_EQ(Call(rdram).arg(kArea).arg(static_cast<uint32_t>(c.a)).arg(static_cast<uint32_t>(c.b)).run(divide_long).v0(), kArea);
        EXPECT_EQ(recomp::load_s32(rdram, kArea), c.q);
        EXPECT_EQ(recomp::load_s32(rdram, kArea + 4), c.r);
    }
    // The dividend in a2:a3, the divisor on the stack at sp + 16 and sp + 20; a1 is not used.
    Call call(rdram);
    // A 64-bit argument must start at an even register, so a1 is skipped as padding and 0xDEAD
    // only fills it. The dividend, 2^32, doesn't fit in 32 bits, so ignoring its high word would
    // give 0. The result is 429496729 with remainder 6.
    call.arg(kArea).arg(0xDEAD).arg_u64(4294967296ull).arg_u64(10).run(divide_long_long);
    EXPECT_EQ(call.v0(), kArea);
    EXPECT_EQ(recomp::load_u64(rdram, kArea), 429496729u);
    EXPECT_EQ(recomp::load_u64(rdram, kArea + 8), 6u);
    Call(rdram).arg(kArea).arg(0).arg_u64(static_cast<uint64_t>(-47)).arg_u64(10).run(divide_long_long);
    EXPECT_EQ(static_cast<int64_t>(recomp::load_u64(rdram, kArea)), -4);
    EXPECT_EQ(static_cast<int64_t>(recomp::load_u64(rdram, kArea + 8)), -7);
}

TEST(SdkDivide, ZeroDivisorAndOverflowBreakAtTheConsolesTraps) {
    // Returning 0 after the call makes a division that wrongly completes distinguishable from the
    // expected exit code 1.
    auto zero = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        Call(mem.rdram()).arg(kArea).arg(5).arg(0).run(divide_long);
        return 0;
    });
    EXPECT_EQ(zero.exit_code, 1);
    EXPECT_NE(zero.output.find("Encountered break at original vram 0x8007C634"), std::string::npos) << zero.output;
    auto overflow = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        // -2^31 divided by -1 is 2^31, one more than a signed 32-bit value can hold. The address
        // in the message differs from the one for a zero divisor, showing which trap fired.
        Call(mem.rdram()).arg(kArea).arg(0x80000000u).arg(0xFFFFFFFFu).run(divide_long);
        return 0;
    });
    EXPECT_EQ(overflow.exit_code, 1);
    EXPECT_NE(overflow.output.find("Encountered break at original vram 0x8007C64C"), std::string::npos) << overflow.output;
}

TEST(SdkChecksums, ByteSumAndPakIdSums) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    for (uint32_t i = 0; i < 300; i++) recomp::store_u8(rdram, kArea + i, 0xFF);
    // 300 * 255 = 76500, and only the low 16 bits are kept: 76500 - 65536 = 10964.
    EXPECT_EQ(Call(rdram).arg(kArea).arg(300).run(byte_sum).v0(), 10964u);
    EXPECT_EQ(Call(rdram).arg(kArea).arg(0).run(byte_sum).v0(), 0u);
    EXPECT_EQ(Call(rdram).arg(kArea).arg(static_cast<uint32_t>(-1)).run(byte_sum).v0(), 0u);

    const uint32_t block = kArea + 0x200, sum = kArea + 0x300, inverted = kArea + 0x302;
    for (uint32_t i = 0; i < 28; i++) recomp::store_u8(rdram, block + i, 0);
    // One word covers both 16-bit outputs, so neither can pass on stale zeros.
    recomp::store_u32(rdram, sum, 0x12345678u);
    EXPECT_EQ(Call(rdram).arg(block).arg(sum).arg(inverted).run(pak_id_block_sums).v0(), 0u);
    EXPECT_EQ(recomp::load_u16(rdram, sum), 0);
    // The 28 bytes are 14 halfwords; each zero halfword inverts to 0xFFFF, and 14 * 0xFFFF keeps
    // 0xFFF2 in its low 16 bits.
    EXPECT_EQ(recomp::load_u16(rdram, inverted), 0xFFF2);
    // Big-endian halfwords: 0x0102 and 0xFF00 in the first two.
    recomp::store_u8(rdram, block, 0x01);
    recomp::store_u8(rdram, block + 1, 0x02);
    recomp::store_u8(rdram, block + 2, 0xFF);
    Call(rdram).arg(block).arg(sum).arg(inverted).run(pak_id_block_sums);
    // 0x0102 + 0xFF00 = 0x10002, stored as 0x0002; the inverted sum is 0xFFF2 - 0x0002 = 0xFFF0.
    EXPECT_EQ(recomp::load_u16(rdram, sum), (0x0102 + 0xFF00) & 0xFFFF);
    EXPECT_EQ(recomp::load_u16(rdram, inverted), (14 * 0xFFFF - 0x0102 - 0xFF00) & 0xFFFF);
}

TEST(SdkSystem, FaultedThreadStubAndTaskTranslation) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    recomp::store_u32(rdram, kFaultedThread, 0x800C7820u);
    EXPECT_EQ(Call(rdram).run(get_faulted_thread).v0(), 0x800C7820u);

    Call stub(rdram);
    stub.arg(kArea).arg(1).arg(2).arg(3);
    // A marker in the return register shows that the stub leaves it alone; its only visible effect
    // is saving the four argument registers to the stack's argument area.
    stub.ctx.r2 = 77;
    stub.run(debug_print_stub);
    EXPECT_EQ(stub.ctx.r2, 77u);
    for (uint32_t n = 0; n < 4; n++) EXPECT_EQ(recomp::load_u32(rdram, 0x80380000u + 4 * n), n == 0 ? kArea : n);

    const uint32_t task = kArea + 0x400;
    for (uint32_t off = 0; off < 64; off += 4) recomp::store_u32(rdram, task + off, 0x80100000u + off);
    // A null address field must stay 0 in the translated copy.
    recomp::store_u32(rdram, task + 0x18, 0);
    recomp::store_u32(rdram, task + 0x14, 0x80ABCDEFu);  // not an address field: copied unchanged
    EXPECT_EQ(Call(rdram).arg(task).run(task_to_physical).v0(), kPhysicalTask);
    // Translation drops the segment bits of a cached console address: 0x80100010 becomes
    // 0x00100010.
    EXPECT_EQ(recomp::load_u32(rdram, kPhysicalTask + 0x10), 0x00100010u);
    EXPECT_EQ(recomp::load_u32(rdram, kPhysicalTask + 0x18), 0u);
    EXPECT_EQ(recomp::load_u32(rdram, kPhysicalTask + 0x38), 0x00100038u);
    EXPECT_EQ(recomp::load_u32(rdram, kPhysicalTask + 0x14), 0x80ABCDEFu);
    EXPECT_EQ(recomp::load_u32(rdram, kPhysicalTask + 0x3C), 0x8010003Cu);
}
