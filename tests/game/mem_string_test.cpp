/*
 * Runs the memory and string routines on emulated memory and checks both the returned v0 and the
 * bytes they leave behind. A Call takes the arguments in order, runs one routine and hands back
 * its result. The fill and copy tests lay down known bytes first, so that a write outside the span
 * shows as a change. The string and number tests poke their text at fixed addresses and compare
 * the result with a table.
 */
#include <gtest/gtest.h>

#include "game/kernel/mem_string.h"
#include "game/kernel/parse_decimal.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

constexpr uint32_t kArea = 0x80200000u;  // 16-byte aligned

// The window runs from 32 bytes below the area to 256 above it; expect_span walks the same range,
// so change both together.
void fill_area(uint8_t* rdram, uint8_t value) {
    for (uint32_t a = kArea - 32; a < kArea + 256; a++) recomp::store_u8(rdram, a, value);
}

// Checks that exactly [from, from + n) holds `value` and every byte around it kept `background`.
void expect_span(const uint8_t* rdram, uint32_t from, uint32_t n, uint8_t value, uint8_t background) {
    // A stray write is noticed up to 32 bytes below kArea. The longest case ends at 7 + 100 = 107,
    // well inside the upper limit of 256.
    for (uint32_t a = kArea - 32; a < kArea + 256; a++) {
        const bool inside = a >= from && a < from + n;
        ASSERT_EQ(recomp::load_u8(rdram, a), inside ? value : background) << std::hex << "at " << a;
    }
}

}  // namespace

TEST(MemString, MemSetFillsExactlyItsSpanFromAnyAlignment) {
    zrv::test::GameMemory mem;
    struct Case {
        uint32_t dst, n;
    };
    const Case cases[] = {
        {kArea + 16 - 3, 5},  // three head bytes, no block, two tail bytes
        {kArea, 40},          // two blocks of 16 and 8 tail bytes
        {kArea + 1, 0},       // nothing
        {kArea + 7, 100},     // head, blocks, tail
        {kArea, 16},          // one block
        {kArea + 2, 15},      // within one block
    };
    for (const Case& c : cases) {
        fill_area(mem.rdram(), 0x11);
        Call call(mem.rdram());
        // The fill value is wider than a byte on purpose: of 0x3AB just the low byte 0xAB may
        // reach memory.
        call.arg(c.dst).arg(0x3AB).arg(c.n).run(mem_set);
        EXPECT_EQ(call.v0(), c.dst);
        expect_span(mem.rdram(), c.dst, c.n, 0xAB, 0x11);

        fill_area(mem.rdram(), 0x11);
        Call zero(mem.rdram());
        zero.arg(c.dst).arg(c.n).run(mem_zero);
        EXPECT_EQ(zero.v0(), c.dst);
        expect_span(mem.rdram(), c.dst, c.n, 0x00, 0x11);
    }
}

TEST(MemString, MemCopyCopiesExactlyBetweenDifferentAlignments) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    fill_area(rdram, 0x11);
    // Source and destination sit 5 and 2 bytes past a 16-byte boundary. The spans, 133 to 165 and
    // 2 to 34, do not overlap.
    const uint32_t src = kArea + 128 + 5;
    for (uint32_t i = 0; i < 33; i++) recomp::store_u8(rdram, src + i, static_cast<uint8_t>(0x40 + i));
    const uint32_t dst = kArea + 2;
    Call call(rdram);
    call.arg(dst).arg(src).arg(33).run(mem_copy);
    EXPECT_EQ(call.v0(), dst);
    EXPECT_EQ(recomp::load_u8(rdram, dst - 1), 0x11);
    for (uint32_t i = 0; i < 33; i++) EXPECT_EQ(recomp::load_u8(rdram, dst + i), 0x40 + i) << i;
    EXPECT_EQ(recomp::load_u8(rdram, dst + 33), 0x11);
}

TEST(MemString, MemCopyOverlapReadsEachBlockBeforeWritingIt) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    for (uint32_t i = 0; i < 21; i++) recomp::store_u8(rdram, kArea + i, static_cast<uint8_t>(i));
    Call(rdram).arg(kArea + 1).arg(kArea).arg(20).run(mem_copy);
    // The 16-byte block moves intact; the last four bytes are copied one by one from bytes already
    // overwritten, so they all repeat byte 15.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(recomp::load_u8(rdram, kArea + 1 + i), i);
    for (uint32_t i = 16; i < 20; i++) EXPECT_EQ(recomp::load_u8(rdram, kArea + 1 + i), 15u);
}

TEST(MemString, StrCompareIsUnsigned) {
    zrv::test::GameMemory mem;
    struct Case {
        const char* a;
        const char* b;
        int32_t result;
    };
    // The 0xE9 rows decide the signedness: as a signed byte it is -23 and sorts below "A" (65),
    // unsigned it is 233 and sorts above.
    const Case cases[] = {
        {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1},
        {"", "", 0},        {"abc", "abc", 0}, {"\xE9", "A", 1},  {"A", "\xE9", -1},
    };
    for (const Case& c : cases) {
        zrv::test::poke_string(mem.rdram(), 0x80200000u, c.a);
        zrv::test::poke_string(mem.rdram(), 0x80200100u, c.b);
        for (auto fn : {str_compare, str_compare_loop}) {
            Call call(mem.rdram());
            call.arg(0x80200000u).arg(0x80200100u).run(fn);
            EXPECT_EQ(static_cast<int32_t>(call.v0()), c.result) << c.a << " vs " << c.b;
            // The whole register counts, not just its low word: -1 has to arrive sign-extended.
            EXPECT_EQ(call.ctx.r2, recomp::sign_extend(static_cast<uint32_t>(c.result)));
        }
    }
}

TEST(ParseDecimal, LeadingDigitsOnly) {
    zrv::test::GameMemory mem;
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Leading zeros do not switch to octal, and the last row is the largest 32-bit value, which a
    // signed result could not hold.
    const Case cases[] = {{"123a", 123}, {"", 0}, {"x12", 0}, {"0042", 42}, {"4294967295", 4294967295u}};
    for (const Case& c : cases) {
        zrv::test::poke_string(mem.rdram(), 0x80200000u, c.text);
        EXPECT_EQ(Call(mem.rdram()).arg(0x80200000u).run(parse_decimal).v0(), c.value) << c.text;
    }
}
