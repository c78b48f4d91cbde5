// The replacement entries that need no threads: 64-bit arithmetic, address translation, the shared
// constant routines, and their places in the code-section table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "game/code_table.h"
#include "n64os/src/replacements/os_replacements.h"
#include "runtime/src/overlays.h"
#include "tests/kit/game_memory_fixture.h"

namespace {

using zrv::test::Call;
using zrv::test::GameMemory;

// Operands and result are raw 64-bit patterns, so signed values are cast before they go in. One
// table can then hold signed and unsigned routines side by side.
struct Arith64Case {
    const char* name;
    recomp::recomp_func_t* fn;
    uint64_t a, b;
    uint64_t expected;  // v0:v1
};

TEST(Arith64, ResultsInBothRegistersSignExtended) {
    GameMemory mem;
    const uint64_t min64 = 0x8000000000000000ull;
    // Signed division truncates toward zero: -7 / 2 gives -3, where rounding down would give -4.
    // The product 2^32 * 2^32 is 2^64, of which the low 64 bits are kept, so 0 is expected.
    const Arith64Case cases[] = {
        {"-7 / 2", n64os::__ll_div_recomp, static_cast<uint64_t>(-7ll), 2, static_cast<uint64_t>(-3ll)},
        {"2^64-1 / 2", n64os::__ull_div_recomp, ~0ull, 2, 0x7FFFFFFFFFFFFFFFull},
        {"2^32 * 2^32", n64os::__ll_mul_recomp, 0x100000000ull, 0x100000000ull, 0},
        {"-3 * 5", n64os::__ll_mul_recomp, static_cast<uint64_t>(-3ll), 5, static_cast<uint64_t>(-15ll)},
        {"10^12 % 7", n64os::__ull_rem_recomp, 1000000000000ull, 7, 1000000000000ull % 7},
        // Corner cases the routines leave open: the console CPU's results, no host trap.
        {"signed / 0", n64os::__ll_div_recomp, 5, 0, ~0ull},
        {"negative / 0", n64os::__ll_div_recomp, static_cast<uint64_t>(-5ll), 0, 1},
        {"unsigned / 0", n64os::__ull_div_recomp, 12345, 0, ~0ull},
        {"unsigned % 0", n64os::__ull_rem_recomp, 12345, 0, 12345},
        {"min / -1", n64os::__ll_div_recomp, min64, static_cast<uint64_t>(-1ll), min64},
    };
    for (const Arith64Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call call(mem.rdram());
        call.arg_u64(c.a).arg_u64(c.b).run(c.fn);
        EXPECT_EQ(call.v0v1(), c.expected);
        // The joined value is not enough: each half must also fill its 64-bit register with copies
        // of its own bit 31. For 0x7FFFFFFFFFFFFFFF, r2 holds 0x000000007FFFFFFF and r3 holds
        // 0xFFFFFFFFFFFFFFFF.
        EXPECT_EQ(call.ctx.r2, recomp::sign_extend(static_cast<uint32_t>(c.expected >> 32)));
        EXPECT_EQ(call.ctx.r3, recomp::sign_extend(static_cast<uint32_t>(c.expected)));
    }
}

TEST(Arith64, UnsignedToFloatingPointRoundsToNearest) {
    GameMemory mem;
    Call d(mem.rdram());
    // 2^64 - 1 needs 64 significant bits and a double holds 53, so the nearest value is 2^64
    // itself.
    d.arg_u64(~0ull).run(n64os::__ull_to_d_recomp);
    EXPECT_EQ(d.d0(), 18446744073709551616.0);
    Call f(mem.rdram());
    // Floats just above 2^63 are 2^40 apart. The operand is 2^63 + 2^39 + 1, one more than
    // half-way, so it must go up to 2^63 + 2^40. Going through a double first would drop the 1 and
    // leave a tie, which rounds to even, down to 2^63.
    f.arg_u64(0x8000008000000001ull).run(n64os::__ull_to_f_recomp);  // just above a tie: rounds up
    EXPECT_EQ(f.f0(), std::ldexp(1.0f + std::ldexp(1.0f, -23), 63));
    Call small(mem.rdram());
    small.arg_u64(3).run(n64os::__ull_to_f_recomp);
    EXPECT_EQ(small.f0(), 3.0f);
}

TEST(AddressTranslation, DirectMappedSegmentsOnly) {
    GameMemory mem;
    // Addresses from 0x80000000 to 0xBFFFFFFF keep their low 29 bits, so 0xBFFFFFFF, the last of
    // them, gives 0x1FFFFFFF. 0xC0000000 is the first address past that range and comes back
    // unchanged, as does one below it.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x80100000u, 0x00100000u}, {0xA0100000u, 0x00100000u}, {0x00100000u, 0x00100000u},
        {0xC0000000u, 0xC0000000u}, {0xBFFFFFFFu, 0x1FFFFFFFu},
    };
    for (auto [in, out] : cases) {
        Call call(mem.rdram());
        call.arg(in).run(n64os::osVirtualToPhysical_recomp);
        // Comparing all 64 bits tells the two extensions apart: a sign-extended 0xC0000000 would
        // read 0xFFFFFFFFC0000000 and fail.
        EXPECT_EQ(call.ctx.r2, static_cast<uint64_t>(out)) << std::hex << in;  // zero-extended
    }
}

TEST(SharedRoutines, ConstantsAndNothing) {
    GameMemory mem;
    Call one(mem.rdram());
    one.run(n64os::return_one_recomp);
    EXPECT_EQ(one.ctx.r2, 1u);
    Call zero(mem.rdram());
    // Starting from 77 shows that the routine itself writes the zero.
    zero.ctx.r2 = 77;
    zero.run(n64os::return_zero_recomp);
    EXPECT_EQ(zero.ctx.r2, 0u);
    Call empty(mem.rdram());
    empty.ctx.r2 = 77;
    empty.run(n64os::empty_function);
    EXPECT_EQ(empty.ctx.r2, 77u);  // no result: v0 untouched
}

TEST(CodeTable, ReplacementsSitAtTheirGameAddresses) {
    const recomp::SectionTableEntry* section = zrv::game::code_section();
    struct Expect {
        uint32_t addr;
        recomp::recomp_func_t* fn;
    };
    const Expect expected[] = {
        {0x8006ed70, n64os::osRecvMesg_recomp},   {0x8006f210, n64os::osSendMesg_recomp},
        {0x80075c60, n64os::osJamMesg_recomp},    {0x8006f6d0, n64os::osCreateThread_recomp},
        {0x80073f80, n64os::osDestroyThread_recomp}, {0x80071a4c, n64os::__ll_div_recomp},
        {0x80077820, n64os::osVirtualToPhysical_recomp}, {0x8007b150, n64os::empty_function},
        {0x800742d0, n64os::return_one_recomp},   {0x80076ff0, n64os::return_zero_recomp},
    };
    for (const Expect& e : expected) {
        bool found = false;
        for (uint64_t i = 0; i < section->num_funcs; i++) {
            const recomp::FuncEntry& f = section->funcs[i];
            // Table entries hold offsets from the section's start, so the game address is made
            // relative before comparing.
            if (f.offset != e.addr - section->ram_addr) continue;
            // The search goes on after a match, so a second entry at the same offset must name the
            // same function too.
            found = true;
            EXPECT_EQ(f.func, e.fn) << std::hex << e.addr;
            EXPECT_EQ(f.rom_size, 0u) << std::hex << e.addr;
        }
        // Without this check an address absent from the table would pass, since the comparisons in
        // the loop would not run for it.
        EXPECT_TRUE(found) << std::hex << e.addr;
    }
}

}  // namespace
