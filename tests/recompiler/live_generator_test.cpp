// The live generator by running what it generates: register values and game memory after a call of
// the generated function on a CpuContext.
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "recompiler/src/live_generator.h"
#include "runtime/src/cpu_routines.h"
#include "tests/kit/child_process.h"
#include "tests/recompiler/mips_test_code.h"

namespace {

using namespace zrv::test::mips_code;
using zrv::recompiler::jit::LiveGenerator;
using zrv::recompiler::jit::LiveGeneratorSettings;
using zrv::recompiler::jit::LiveRecompiledCode;

// Game address 0x80000000 is offset 0 of this block. The tests touch only offsets around 0x100, so
// the functions at 0x80001000 and their jump tables are not in it: those live in the code image of
// CodeBody.
constexpr size_t kMemorySize = 0x10000;

struct HookCall {
    size_t slot;
    uint64_t a0;
};
// A global, because the hook is a plain function pointer with no room for user data. A test that
// counts calls has to clear it before it runs its code.
std::vector<HookCall> live_hook_calls;
void live_test_run_hook(uint8_t*, recomp::CpuContext* ctx, size_t slot) { live_hook_calls.push_back({slot, ctx->r4}); }
// Adding 100 instead of setting a value lets the final v0 tell how many call sites reached this
// function.
void live_test_import(uint8_t*, recomp::CpuContext* ctx) { ctx->r2 += 100; }

// The order of use is add() for all functions, then build(), then inputs into ctx or memory, then
// run(), then reading the results from the same ctx and memory. The settings have to be complete
// before build(), since the generator takes them when it is constructed.
struct LiveBody {
    CodeBody body;
    LiveGeneratorSettings settings;
    LiveRecompiledCode code;
    std::vector<uint8_t> memory = std::vector<uint8_t>(kMemorySize);
    recomp::CpuContext ctx;

    LiveBody() {
        recomp::reset_context(&ctx);
        settings.switch_error = recomp::switch_error;
        settings.run_hook = live_test_run_hook;
    }

    // Functions are numbered in the order they are added, and run() and the hook maps use that
    // number. The default address suits only the first one; a further function in the same body
    // needs its own vram, as g and h have in CallsImportsAndHooks.
    size_t add(const std::vector<uint32_t>& words, uint32_t vram = CodeBody::kBase, const std::string& name = "f") {
        return body.add_function(vram, words, name);
    }

    // The loop stops at the first function that fails, yet finish() still runs. Success therefore
    // needs both halves: all functions translated, and finish() having produced usable code.
    bool build() {
        LiveGenerator generator(body.context.functions.size(), settings);
        bool all = true;
        for (size_t i = 0; i < body.context.functions.size() && all; ++i) {
            std::ostringstream text;
            all = zrv::recompiler::recompile_mod_function(generator, body.context, i, text, nullptr, true);
        }
        generator.finish(code);
        return all && code.good;
    }

    // After a failed build the entry list can be empty, and at() then throws instead of calling
    // through a bad pointer. That is why the tests assert build() first.
    void run(size_t function = 0) { code.function_entries.at(function)(memory.data(), &ctx); }

    // Game memory in the console's byte order: byte a at host offset a xor 3.
    void put_bytes(uint32_t offset, const std::vector<uint8_t>& bytes) {
        // Memory is kept as 32-bit words in host order, so the console's first byte is the top
        // byte of a little-endian word. Bytes 81 02 03 04 at 0x100 go to host offsets 0x103,
        // 0x102, 0x101 and 0x100, and word(0x100) then reads 0x81020304.
        for (size_t i = 0; i < bytes.size(); ++i) memory[(offset + i) ^ 3] = bytes[i];
    }
    // No xor is needed here, because a whole aligned word already lies in host order. The offset
    // must be a multiple of 4; at any other offset the bytes of two words would mix.
    uint32_t word(uint32_t offset) const {
        uint32_t w;
        std::memcpy(&w, memory.data() + offset, 4);
        return w;
    }
};

// Less 0x80000000, the low word gives offset 0x100 in the memory block, which is why the checks
// below read word(0x100) and its neighbours.
constexpr uint64_t kData = 0xFFFFFFFF80000100ull;  // game address 0x80000100, sign-extended

TEST(LiveGenerator, IntegerOperations) {
    LiveBody b;
    b.add({addu(zero, a0, a1), or_(t0, zero, zero), sra(v0, a0, 4), sra(v1, a1, 4), addu(a2, a0, a1), jr(ra), nop()});
    ASSERT_TRUE(b.build());
    // The two inputs have the same low word and differ only above it. sra shifts the full register
    // and then sign-extends the low word, so bits from the upper half move in: a0 gives
    // 0x08000000, a1 gives 0xF8000000 extended. The sum of the low words is 0x100000000, whose low
    // word is 0.
    b.ctx.r4 = 0x0000000080000000ull;
    b.ctx.r5 = 0xFFFFFFFF80000000ull;
    b.ctx.r8 = 77;
    b.run();
    // The first instruction names register zero as its target. Its result must be dropped, or the
    // or_ that follows would copy a nonzero value into t0.
    EXPECT_EQ(b.ctx.r0, 0u);
    EXPECT_EQ(b.ctx.r8, 0u);
    EXPECT_EQ(b.ctx.r2, 0x08000000ull);
    EXPECT_EQ(b.ctx.r3, 0xFFFFFFFFF8000000ull);
    EXPECT_EQ(b.ctx.r6, 0u);  // the 32-bit sum, sign-extended
}

TEST(LiveGenerator, MultiplyAndDivide) {
    // Functs 24 to 27 are mult, multu, div and divu, and 28 to 31 their 64-bit forms. The
    // zero-divisor and overflow rows matter most because the x64 divide instructions fault on
    // them, so the generated code has to produce the console's result by another way.
    const struct {
        unsigned funct;
        // After a division hi is the remainder and lo the quotient: -7 / 2 leaves -1 and -3. A
        // zero divisor leaves the dividend in hi and -1 in lo, or 1 for a negative signed
        // dividend. The 32-bit forms sign-extend both halves, so multu of 0xFFFFFFFF by 2 gives hi
        // 1 and lo 0xFFFFFFFE extended to 64 bits.
        uint64_t a, b, hi, lo;
    } cases[] = {
        {26, uint64_t(-7), 0, uint64_t(-7), 1},                                  // div by 0, negative
        {26, 7, 0, 7, uint64_t(-1)},                                             // div by 0
        {26, 0xFFFFFFFF80000000ull, uint64_t(-1), 0, 0xFFFFFFFF80000000ull},     // div overflow
        {26, uint64_t(-7), 2, uint64_t(-1), uint64_t(-3)},
        {27, 5, 0, 5, uint64_t(-1)},                                             // divu by 0
        {27, 0xFFFFFFFFFFFFFFFEull, 2, 0, 0x7FFFFFFFull},
        {30, uint64_t(INT64_MIN), uint64_t(-1), 0, uint64_t(INT64_MIN)},         // ddiv overflow
        {30, uint64_t(-9), 0, uint64_t(-9), 1},
        {31, 9, 0, 9, uint64_t(-1)},                                             // ddivu by 0
        {24, uint64_t(-3), 5, uint64_t(-1), uint64_t(-15)},                      // mult
        {24, 0x40000000, 4, 1, 0},
        {25, 0xFFFFFFFFFFFFFFFFull, 2, 1, 0xFFFFFFFFFFFFFFFEull},                // multu
        {28, uint64_t(-2), 3, uint64_t(-1), uint64_t(-6)},                       // dmult
        {29, 0xFFFFFFFFFFFFFFFFull, 2, 1, 0xFFFFFFFFFFFFFFFEull},                // dmultu
    };
    for (const auto& c : cases) {
        LiveBody b;
        // mfhi and mflo bring the pair into v0 and v1, so the checks see what a game would read
        // back and do not depend on where hi and lo are kept.
        b.add({hi_lo(c.funct, a0, a1), mfhi(v0), mflo(v1), jr(ra), nop()});
        ASSERT_TRUE(b.build());
        b.ctx.r4 = c.a;
        b.ctx.r5 = c.b;
        b.run();
        EXPECT_EQ(b.ctx.r2, c.hi) << c.funct << " " << int64_t(c.a) << " " << int64_t(c.b);
        EXPECT_EQ(b.ctx.r3, c.lo) << c.funct << " " << int64_t(c.a) << " " << int64_t(c.b);
    }
}

TEST(LiveGenerator, MemoryByteOrder) {
    LiveBody b;
    // lh v0, 0(a0); lb v1, 1(a0); ld a2, 8(a0); sd a2, 16(a0)
    b.add({memory(33, v0, 0, a0), memory(32, v1, 1, a0), memory(55, a2, 8, a0), memory(63, a2, 16, a0), jr(ra), nop()});
    ASSERT_TRUE(b.build());
    b.put_bytes(0x100, {0x81, 0x02, 0x03, 0x04});
    b.put_bytes(0x108, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    b.ctx.r4 = kData;
    b.run();
    // The halfword 0x8102 has its top bit set and is sign-extended, while the byte 0x02 at offset
    // 1 stays positive.
    EXPECT_EQ(b.ctx.r2, 0xFFFFFFFFFFFF8102ull);
    EXPECT_EQ(b.ctx.r3, 0x02u);
    // The doubleword's upper half is at the lower address, so the load has to join two host words
    // with the first on top. One native 64-bit load would give 0x5566778811223344. The store at
    // 0x110 must split them the same way.
    EXPECT_EQ(b.ctx.r6, 0x1122334455667788ull);
    EXPECT_EQ(b.word(0x110), 0x11223344u);
    EXPECT_EQ(b.word(0x114), 0x55667788u);
}

TEST(LiveGenerator, UnalignedAccesses) {
    struct Case {
        unsigned op;  // lwl 34, lwr 38, ldl 26, ldr 27, swl 42, swr 46, sdl 44, sdr 45
        // Byte offset from the doubleword-aligned address 0x100, used as the instruction's
        // immediate. Word forms take 0 to 3, doubleword forms 0 to 7.
        unsigned k;
        uint64_t expected;  // the register after a load, the word or doubleword after a store
    };
    // The left forms work from the addressed byte to the end of the unit, the right forms from its
    // start to the addressed byte. lwl at 1 puts 22 33 44 on top and keeps DD; lwr at 2 puts 11 22
    // 33 at the bottom and keeps AA. swl at 1 keeps memory byte 11 and writes A1 B2 C3 after it;
    // swr at 2 writes B2 C3 D4 and keeps 44.
    const Case cases[] = {
        {34, 0, 0x11223344}, {34, 1, 0x223344DD}, {34, 2, 0x3344CCDD}, {34, 3, 0x44BBCCDD},
        {38, 3, 0x11223344}, {38, 2, 0xFFFFFFFFAA112233ull}, {38, 1, 0xFFFFFFFFAABB1122ull}, {38, 0, 0xFFFFFFFFAABBCC11ull},
        {26, 0, 0x1122334455667788ull}, {26, 1, 0x22334455667788A7ull}, {26, 2, 0x334455667788A6A7ull},
        {26, 3, 0x4455667788A5A6A7ull}, {26, 4, 0x55667788A4A5A6A7ull}, {26, 5, 0x667788A3A4A5A6A7ull},
        {26, 6, 0x7788A2A3A4A5A6A7ull}, {26, 7, 0x88A1A2A3A4A5A6A7ull},
        {27, 7, 0x1122334455667788ull}, {27, 6, 0xA011223344556677ull}, {27, 5, 0xA0A1112233445566ull},
        {27, 4, 0xA0A1A21122334455ull}, {27, 3, 0xA0A1A2A311223344ull}, {27, 2, 0xA0A1A2A3A4112233ull},
        {27, 1, 0xA0A1A2A3A4A51122ull}, {27, 0, 0xA0A1A2A3A4A5A611ull},
        {42, 0, 0xA1B2C3D4}, {42, 1, 0x11A1B2C3}, {42, 2, 0x1122A1B2}, {42, 3, 0x112233A1},
        {46, 3, 0xA1B2C3D4}, {46, 2, 0xB2C3D444}, {46, 1, 0xC3D43344}, {46, 0, 0xD4223344},
        {44, 0, 0xB0B1B2B3A1B2C3D4ull}, {44, 1, 0x11B0B1B2B3A1B2C3ull}, {44, 2, 0x1122B0B1B2B3A1B2ull},
        {44, 3, 0x112233B0B1B2B3A1ull}, {44, 4, 0x11223344B0B1B2B3ull}, {44, 5, 0x1122334455B0B1B2ull},
        {44, 6, 0x112233445566B0B1ull}, {44, 7, 0x11223344556677B0ull},
        {45, 7, 0xB0B1B2B3A1B2C3D4ull}, {45, 6, 0xB1B2B3A1B2C3D488ull}, {45, 5, 0xB2B3A1B2C3D47788ull},
        {45, 4, 0xB3A1B2C3D4667788ull}, {45, 3, 0xA1B2C3D455667788ull}, {45, 2, 0xB2C3D44455667788ull},
        {45, 1, 0xC3D4334455667788ull}, {45, 0, 0xD422334455667788ull},
    };
    for (const Case& c : cases) {
        LiveBody b;
        b.add({memory(c.op, v0, int(c.k), a0), jr(ra), nop()});
        ASSERT_TRUE(b.build());
        b.put_bytes(0x100, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
        b.ctx.r4 = kData;
        const bool doubleword = c.op == 26 || c.op == 27 || c.op == 44 || c.op == 45;
        const bool store = c.op >= 42;
        // The start values have a different byte in each place and share none with memory, so a
        // wrong result shows which byte came from where. For swl and swr the upper half B0B1B2B3
        // must not reach memory. The word loads start from a sign-extended register.
        b.ctx.r2 = store ? 0xB0B1B2B3A1B2C3D4ull : doubleword ? 0xA0A1A2A3A4A5A6A7ull : 0xFFFFFFFFAABBCCDDull;
        b.run();
        uint64_t got = b.ctx.r2;
        // A store is judged by memory, not by the register. The word at 0x100 is the upper half of
        // the doubleword, as in the console's order.
        if (store) got = doubleword ? (uint64_t(b.word(0x100)) << 32 | b.word(0x104)) : b.word(0x100);
        EXPECT_EQ(got, c.expected) << "op " << c.op << " k " << c.k << std::hex << " got " << got;
    }
}

uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(LiveGenerator, FloatConversionsAndRounding) {
    // round.w 12, trunc.w 13, ceil.w 14, floor.w 15, cvt.w 36; round.w takes halves to the even integer.
    const struct {
        unsigned funct;
        double value;
        int32_t expected;
    } cases[] = {
        {12, 2.5, 2}, {12, -2.5, -2}, {12, 0.5, 0}, {12, 1.5, 2}, {12, 3.5, 4}, {12, -3.5, -4}, {12, 2.7, 3},
        {12, -2.3, -2}, {12, 3e9, INT32_MIN}, {36, 2.5, 2}, {36, 3.5, 4}, {13, -2.7, -2}, {13, 2.7, 2},
        {14, 2.1, 3}, {14, -2.1, -2}, {15, 2.9, 2}, {15, -2.1, -3},
    };
    // The values run in both formats, because single and double sources use separate host
    // conversions. 3e9 does not fit a 32-bit integer and is expected as INT32_MIN, the value x64
    // conversions give when out of range.
    for (const auto& c : cases) {
        for (bool dbl : {false, true}) {
            LiveBody b;
            b.add({dbl ? cop1_d(c.funct, 0, 12) : cop1_s(c.funct, 0, 12), mfc1(v0, 0), jr(ra), nop()});
            ASSERT_TRUE(b.build());
            // A single occupies only the low half of the register slot, so it is written through
            // u32l; writing the double member would leave its low mantissa bits to be read as a
            // float.
            if (dbl) b.ctx.f12.d = c.value;
            else b.ctx.f12.u32l = float_bits(float(c.value));
            b.run();
            // Comparing 64 bits also checks that mfc1 sign-extended the word.
            EXPECT_EQ(int64_t(b.ctx.r2), c.expected) << c.funct << " " << c.value << (dbl ? " double" : " single");
        }
    }

    // ctc1 with 1 (toward zero), then cfc1 reads 1 and cvt.w.s truncates; round.w.s still rounds to
    // the nearest.
    LiveBody b;
    b.add({ctc1(a0, 31), cfc1(v0, 31), cop1_s(36, 0, 12), mfc1(v1, 0), cop1_s(36, 2, 14), mfc1(a2, 2),
           cop1_s(12, 4, 16), mfc1(a3, 4), jr(ra), nop()});
    ASSERT_TRUE(b.build());
    b.ctx.r4 = 1;
    b.ctx.f12.u32l = float_bits(2.5f);
    b.ctx.f14.u32l = float_bits(-2.5f);
    // 2.7 tells the two behaviours apart: to the nearest is 3, toward zero is 2. The expected 3
    // shows that round.w.s does not follow the mode set by ctc1.
    b.ctx.f16.u32l = float_bits(2.7f);
    b.run();
    // ctc1 changes the rounding mode of the host thread, and it is still set after the call. It is
    // read first and put back to nearest before any check runs, so that neither the checks nor
    // later tests compute with truncation.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(mode, FE_TOWARDZERO);
    EXPECT_EQ(b.ctx.r2, 1u);
    EXPECT_EQ(int64_t(b.ctx.r3), 2);
    EXPECT_EQ(int64_t(b.ctx.r6), -2);
    EXPECT_EQ(int64_t(b.ctx.r7), 3);
}

TEST(LiveGenerator, SingleMovesCopyTheSingleOnly) {
    // With FR clear $f3 is the upper half of the $f2 slot (and $f5 of $f4's): mov.s $f2, $f4 must leave
    // $f3 as it was. mov.d copies the whole slot.
    LiveBody b;
    // The first word is mov.s with target $f2 and source $f4, the second mov.d with target $f6 and
    // source $f8. Copying the full slot for the single move would turn the upper half of $f2 from
    // 0x33333333 into 0x55555555.
    b.add({cop1_s(6, 2, 4), cop1_d(6, 6, 8), jr(ra), nop()});
    ASSERT_TRUE(b.build());
    b.ctx.f2.u64 = 0x3333333322222222ull;
    b.ctx.f4.u64 = 0x5555555544444444ull;
    b.ctx.f8.u64 = 0x9999999988888888ull;
    b.run();
    EXPECT_EQ(b.ctx.f2.u32l, 0x44444444u);
    EXPECT_EQ(b.ctx.f2.u32h, 0x33333333u) << "the odd partner $f3";
    EXPECT_EQ(b.ctx.f6.u64, 0x9999999988888888ull);
}

// Widened with a zero upper half, since the cases below write f12 and f14 as whole 64-bit slots.
uint64_t single_bits(float f) { return float_bits(f); }
uint64_t double_bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
// For example -0.75f is 0xBF400000, which becomes 0xFFFFFFFFBF400000.
uint64_t word_result(float f) { return uint64_t(int64_t(int32_t(float_bits(f)))); }  // as mfc1 leaves it

// A branch to L at offset 4 from its delay slot, in this frame: delay slot v0 += 1 (or the given
// instruction), fall-through v0 += 10, L: v0 += 100. Taken gives 101, not taken 11, and a likely
// branch not taken 10 (its delay slot does not run).
std::vector<uint32_t> branching(std::vector<uint32_t> code, uint32_t branch_word, uint32_t delay = addiu(v0, v0, 1)) {
    // Offset 4 counts instructions from the delay slot: the slot itself is 0, the += 10 is 1, its
    // return takes 2 and 3, and the += 100 is 4. Both paths have their own return, so no run adds
    // both 10 and 100. The sums hold only when v0 starts at 0.
    code.insert(code.end(), {branch_word, delay, addiu(v0, v0, 10), jr(ra), nop(), addiu(v0, v0, 100), jr(ra), nop()});
    return code;
}
std::vector<uint32_t> returning(std::vector<uint32_t> code) {
    code.insert(code.end(), {jr(ra), nop()});
    return code;
}

// Generated code run on a CpuContext for the operations whose emitted code no other test executes:
// conditional and likely branches, slt/sltu, variable shifts, floating-point arithmetic, compares
// and bc1t/bc1f. Inputs in a0/a1 (and f12/f14), the result in v0 (and the word at 0x100).
TEST(LiveGenerator, BranchesComparesShiftsAndFloatArithmeticRun) {
    const uint64_t neg1 = ~0ull;
    // As a delay slot this leaves v0 alone, so a taken branch gives 100 instead of 101, and the
    // word at 0x100 tells whether the slot ran.
    const uint32_t store = sw(a1, 0, a2);  // a2 points at game address 0x80000100
    // Many rows are chosen so that a likely shortcut fails. 0x100000005 and 5 have equal low words
    // but must differ for beq. sllv by 33 must use 33 & 31 = 1. sltiu extends -1 to all ones
    // before its unsigned compare, so 5 is less. A NaN makes c.lt.s false, while the x64 compare
    // raises its "below" flag for unordered operands.
    const struct Case {
        const char* name;
        std::vector<uint32_t> code;
        uint64_t a0, a1, f12, f14;
        // Expected v0. The floating-point arithmetic rows leave 0 here and take their result from
        // float_results instead, except "div.s by zero", which states the bits of infinity
        // directly.
        uint64_t v0;
        // Memory starts zeroed, so the default also checks that a row without a store, or with a
        // skipped one, wrote nothing at 0x100.
        uint32_t word = 0;
    } cases[] = {
        {"beq taken", branching({}, branch(4, a0, a1, 4)), 5, 5, 0, 0, 101},
        {"beq not taken", branching({}, branch(4, a0, a1, 4)), 5, 6, 0, 0, 11},
        {"beq compares 64 bits", branching({}, branch(4, a0, a1, 4)), 0x100000005ull, 5, 0, 0, 11},
        {"bne taken", branching({}, branch(5, a0, a1, 4)), 5, 6, 0, 0, 101},
        {"bne not taken", branching({}, branch(5, a0, a1, 4)), 5, 5, 0, 0, 11},
        {"blez zero", branching({}, branch(6, a0, 0, 4)), 0, 0, 0, 0, 101},
        {"blez negative", branching({}, branch(6, a0, 0, 4)), neg1, 0, 0, 0, 101},
        {"blez positive", branching({}, branch(6, a0, 0, 4)), 1, 0, 0, 0, 11},
        {"bgtz positive", branching({}, branch(7, a0, 0, 4)), 1, 0, 0, 0, 101},
        {"bgtz zero", branching({}, branch(7, a0, 0, 4)), 0, 0, 0, 0, 11},
        {"bgtz negative word", branching({}, branch(7, a0, 0, 4)), 0xFFFFFFFF80000000ull, 0, 0, 0, 11},
        {"bltz negative", branching({}, regimm(0, a0, 4)), uint64_t(-5), 0, 0, 0, 101},
        {"bltz zero", branching({}, regimm(0, a0, 4)), 0, 0, 0, 0, 11},
        {"bgez zero", branching({}, regimm(1, a0, 4)), 0, 0, 0, 0, 101},
        {"bgez negative", branching({}, regimm(1, a0, 4)), neg1, 0, 0, 0, 11},
        {"beql taken", branching({}, branch(20, a0, a1, 4)), 7, 7, 0, 0, 101},
        {"beql not taken", branching({}, branch(20, a0, a1, 4)), 7, 8, 0, 0, 10},
        {"bnel taken", branching({}, branch(21, a0, a1, 4)), 1, 2, 0, 0, 101},
        {"bnel not taken", branching({}, branch(21, a0, a1, 4)), 3, 3, 0, 0, 10},
        {"blezl not taken", branching({}, branch(22, a0, 0, 4)), 2, 0, 0, 0, 10},
        {"bgtzl taken", branching({}, branch(23, a0, 0, 4)), 2, 0, 0, 0, 101},
        {"bltzl taken", branching({}, regimm(2, a0, 4)), neg1, 0, 0, 0, 101},
        {"bgezl not taken", branching({}, regimm(3, a0, 4)), neg1, 0, 0, 0, 10},
        {"beql taken stores in its delay slot", branching({}, branch(20, a0, a0, 4), store), 1, 0xABCD, 0, 0, 100,
         0xABCD},
        {"bnel not taken skips its delay slot's store", branching({}, branch(21, a0, a0, 4), store), 1, 0xABCD, 0, 0,
         10, 0},
        {"c.eq.s equal, bc1t", branching({cop1_s(50, 0, 12, 14)}, bc1(1, 4)), 0, 0, single_bits(1.5f),
         single_bits(1.5f), 101},
        {"c.eq.s equal, bc1f", branching({cop1_s(50, 0, 12, 14)}, bc1(0, 4)), 0, 0, single_bits(1.5f),
         single_bits(1.5f), 11},
        {"c.lt.s less, bc1t", branching({cop1_s(60, 0, 12, 14)}, bc1(1, 4)), 0, 0, single_bits(1.0f),
         single_bits(2.0f), 101},
        {"c.lt.s greater, bc1t", branching({cop1_s(60, 0, 12, 14)}, bc1(1, 4)), 0, 0, single_bits(3.0f),
         single_bits(2.0f), 11},
        {"c.lt.s NaN is unordered, bc1f", branching({cop1_s(60, 0, 12, 14)}, bc1(0, 4)), 0, 0, 0x7FC00000u,
         single_bits(2.0f), 101},
        {"c.le.s equal, bc1t", branching({cop1_s(62, 0, 12, 14)}, bc1(1, 4)), 0, 0, single_bits(-2.0f),
         single_bits(-2.0f), 101},
        {"c.eq.d unequal, bc1t", branching({cop1_d(50, 0, 12, 14)}, bc1(1, 4)), 0, 0, double_bits(1.0),
         double_bits(1.0000001), 11},
        {"c.lt.d less, bc1tl", branching({cop1_d(60, 0, 12, 14)}, bc1(3, 4)), 0, 0, double_bits(-1.0),
         double_bits(1.0), 101},
        {"c.le.d greater, bc1tl", branching({cop1_d(62, 0, 12, 14)}, bc1(3, 4)), 0, 0, double_bits(2.0),
         double_bits(1.0), 10},
        {"c.lt.d less, bc1fl", branching({cop1_d(60, 0, 12, 14)}, bc1(2, 4)), 0, 0, double_bits(-1.0),
         double_bits(1.0), 10},
        {"slt less", returning({r_op(42, v0, a0, a1)}), neg1, 1, 0, 0, 1},
        {"slt greater", returning({r_op(42, v0, a0, a1)}), 1, neg1, 0, 0, 0},
        {"slt equal", returning({r_op(42, v0, a0, a1)}), 5, 5, 0, 0, 0},
        {"slt compares 64 bits", returning({r_op(42, v0, a0, a1)}), 0x100000000ull, 5, 0, 0, 0},
        {"sltu all ones is the largest", returning({r_op(43, v0, a0, a1)}), neg1, 1, 0, 0, 0},
        {"sltu less", returning({r_op(43, v0, a0, a1)}), 1, neg1, 0, 0, 1},
        {"slti", returning({i_type(10, a0, v0, -1)}), uint64_t(-2), 0, 0, 0, 1},
        {"sltiu sign-extends its immediate", returning({i_type(11, a0, v0, -1)}), 5, 0, 0, 0, 1},
        {"sllv", returning({shift_by(4, v0, a0, a1)}), 1, 31, 0, 0, 0xFFFFFFFF80000000ull},
        {"sllv masks to 5 bits", returning({shift_by(4, v0, a0, a1)}), 1, 33, 0, 0, 2},
        {"srlv shifts the low word", returning({shift_by(6, v0, a0, a1)}), 0xFFFFFFFF80000000ull, 4, 0, 0,
         0x08000000},
        {"srlv masks to 5 bits", returning({shift_by(6, v0, a0, a1)}), 0xFFFFFFFF80000000ull, 36, 0, 0, 0x08000000},
        {"srlv by 0 sign-extends", returning({shift_by(6, v0, a0, a1)}), 0x0000000180000000ull, 0, 0, 0,
         0xFFFFFFFF80000000ull},
        {"srav", returning({shift_by(7, v0, a0, a1)}), 0xFFFFFFFF80000000ull, 4, 0, 0, 0xFFFFFFFFF8000000ull},
        {"dsllv", returning({shift_by(20, v0, a0, a1)}), 1, 63, 0, 0, 0x8000000000000000ull},
        {"dsllv masks to 6 bits", returning({shift_by(20, v0, a0, a1)}), 1, 64, 0, 0, 1},
        {"dsrlv", returning({shift_by(22, v0, a0, a1)}), 0x8000000000000000ull, 63, 0, 0, 1},
        {"dsrav", returning({shift_by(23, v0, a0, a1)}), 0x8000000000000000ull, 60, 0, 0, 0xFFFFFFFFFFFFFFF8ull},
        {"add.s", returning({cop1_s(0, 0, 12, 14), mfc1(v0, 0)}), 0, 0, single_bits(1.5f), single_bits(2.25f), 0,
         0},
        {"sub.s", returning({cop1_s(1, 0, 12, 14), mfc1(v0, 0)}), 0, 0, single_bits(1.5f), single_bits(2.25f), 0,
         0},
        {"mul.s", returning({cop1_s(2, 0, 12, 14), mfc1(v0, 0)}), 0, 0, single_bits(1.5f), single_bits(2.25f), 0,
         0},
        {"div.s", returning({cop1_s(3, 0, 12, 14), mfc1(v0, 0)}), 0, 0, single_bits(4.5f), single_bits(1.5f), 0, 0},
        {"div.s by zero", returning({cop1_s(3, 0, 12, 14), mfc1(v0, 0)}), 0, 0, single_bits(1.0f), 0, 0x7F800000},
        {"add.d", returning({cop1_d(0, 0, 12, 14), dmfc1(v0, 0)}), 0, 0, double_bits(2.5), double_bits(0.75), 0},
        {"sub.d", returning({cop1_d(1, 0, 12, 14), dmfc1(v0, 0)}), 0, 0, double_bits(2.5), double_bits(0.75), 0},
        {"mul.d", returning({cop1_d(2, 0, 12, 14), dmfc1(v0, 0)}), 0, 0, double_bits(2.5), double_bits(-0.75), 0},
        {"div.d", returning({cop1_d(3, 0, 12, 14), dmfc1(v0, 0)}), 0, 0, double_bits(2.5), double_bits(0.5), 0},
    };
    // The float results, worked out by hand.
    const std::map<std::string, uint64_t> float_results = {
        {"add.s", word_result(3.75f)}, {"sub.s", word_result(-0.75f)},  {"mul.s", word_result(3.375f)},
        {"div.s", word_result(3.0f)},  {"add.d", double_bits(3.25)},     {"sub.d", double_bits(1.75)},
        {"mul.d", double_bits(-1.875)}, {"div.d", double_bits(5.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveBody b;
        b.add(c.code);
        ASSERT_TRUE(b.build());
        b.ctx.r4 = c.a0;
        b.ctx.r5 = c.a1;
        // a2 is the base register of the delay-slot store, so it has to hold a valid game address
        // before the code runs. Rows without that store ignore it.
        b.ctx.r6 = kData;
        b.ctx.f12.u64 = c.f12;
        b.ctx.f14.u64 = c.f14;
        b.run();
        // Looked up by the row's name, so the names in the map and in the table must match
        // exactly. A renamed arithmetic row would fall back to its placeholder 0 and fail.
        const auto result = float_results.find(c.name);
        EXPECT_EQ(b.ctx.r2, result != float_results.end() ? result->second : c.v0) << std::hex << b.ctx.r2;
        EXPECT_EQ(b.word(0x100), c.word);
    }
}

// A load or store reaches game memory only: the address is the low 32 bits of register plus offset,
// whatever the upper bits hold (the runtime's memory helpers take it so).
TEST(LiveGenerator, LoadsAndStoresUseTheLow32BitsOfTheAddress) {
    // All five bases have the low word 0x80000100 and differ only above it, so the same offsets
    // must be reached five times. Adding the full register to the host base would land far outside
    // the memory block.
    for (const uint64_t base : {0x0000000180000100ull, 0x7FFFFFFF80000100ull, 0x1234567880000100ull,
                                0x0000000080000100ull, 0xFFFFFFFF80000100ull}) {
        SCOPED_TRACE(testing::Message() << std::hex << base);
        LiveBody b;
        // sw a1, 0(a0); lw v0, 0(a0); sb a1, 7(a0); lbu v1, 7(a0); sd a1, 8(a0); ld a2, 8(a0)
        b.add({sw(a1, 0, a0), lw(v0, 0, a0), memory(40, a1, 7, a0), memory(36, v1, 7, a0), memory(63, a1, 8, a0),
               memory(55, a2, 8, a0), jr(ra), nop()});
        ASSERT_TRUE(b.build());
        b.ctx.r4 = base;
        b.ctx.r5 = 0x0102030405060708ull;
        b.run();
        EXPECT_EQ(b.word(0x100), 0x05060708u);
        EXPECT_EQ(b.ctx.r2, 0x05060708u);
        // The byte at game offset 0x107 is the last of its word, so it lies at host offset 0x104.
        EXPECT_EQ(b.memory[0x107 ^ 3], 0x08u);
        EXPECT_EQ(b.ctx.r3, 0x08u);
        EXPECT_EQ(b.word(0x108), 0x01020304u);
        EXPECT_EQ(b.word(0x10C), 0x05060708u);
        EXPECT_EQ(b.ctx.r6, 0x0102030405060708ull);
    }

    // An address built with lui and dsll32, as a mod could: 0x00010000_00000000 + 0xFFFFFFFF_80000000
    // has the low word 0x80000000, and the store lands at 0x80000110.
    LiveBody b;
    b.add({lui(a0, 1), dsll32(a0, a0, 0), lui(at, 0x8000), daddu(a0, a0, at), sw(a1, 0x110, a0), jr(ra), nop()});
    ASSERT_TRUE(b.build());
    b.ctx.r5 = 0x55AA55AA;
    b.run();
    // 2^48 - 2^31 is kept whole in the register: cutting the address to 32 bits happens in the
    // access and must not write back to a0.
    EXPECT_EQ(b.ctx.r4, 0x0000FFFF80000000ull);
    EXPECT_EQ(b.word(0x110), 0x55AA55AAu);
}

TEST(LiveGenerator, OddFloatRegistersFollowTheFrMode) {
    for (bool fr : {false, true}) {
        LiveBody b;
        b.add({mtc1(a0, 1), mfc1(v0, 1), jr(ra), nop()});
        ASSERT_TRUE(b.build());
        // The odd register is reached through this pointer: its own slot when FR is set, the upper
        // half of $f0 when clear. It and fr_mode are set after build(), so the generated code
        // cannot have settled the mode beforehand and must follow the context at run time.
        b.ctx.f_odd = fr ? &b.ctx.f1.u32l : &b.ctx.f0.u32h;
        b.ctx.fr_mode = fr;
        b.ctx.r4 = 0x12345678;
        b.run();
        EXPECT_EQ(b.ctx.r2, 0x12345678u);
        EXPECT_EQ(fr ? b.ctx.f1.u32l : b.ctx.f0.u32h, 0x12345678u) << fr;
        // The place the other mode would have used must stay untouched, which a write to both
        // places would not pass.
        EXPECT_EQ(fr ? b.ctx.f0.u32h : b.ctx.f1.u32l, 0u) << fr;
    }
}

// lui at, 0x8000; addu at, at, t7; lw t7, 0x1100(at); jr t7; nop; then three cases.
LiveBody switch_body() {
    LiveBody b;
    // With nop at 0x80001010 as the delay slot, the cases start at 0x80001014, 0x80001020 and
    // 0x8000102C, three instructions apart. Changing the code above them means changing the table
    // entries too.
    b.add({lui(at, 0x8000), addu(at, at, t7), lw(t7, 0x1100, at), jr(t7), nop(), addiu(v0, zero, 1), jr(ra), nop(),
           addiu(v0, zero, 2), jr(ra), nop(), addiu(v0, zero, 3), jr(ra), nop()},
          CodeBody::kBase, "switcher");
    // The closing 0 is no address inside the function, so reading the table stops there and it
    // gets three entries.
    const uint32_t entries[] = {0x80001014u, 0x80001020u, 0x8000102Cu, 0};
    for (uint32_t i = 0; i < 4; ++i) b.body.put_word(0x80001100u + 4 * i, entries[i]);
    // The section is placed where it was linked.
    static const int32_t section_addresses[1] = {int32_t(0x80000000u)};
    // The settings keep only a pointer to the array. It is static because the body is returned
    // from this function and is built and run later.
    b.settings.local_section_addresses = section_addresses;
    return b;
}

TEST(LiveGenerator, SwitchDispatch) {
    LiveBody b = switch_body();
    ASSERT_TRUE(b.build());
    for (uint64_t i = 0; i < 3; ++i) {
        // t7 holds a byte offset into the table, not a case number, hence the factor 4.
        b.ctx.r15 = 4 * i;
        b.run();
        EXPECT_EQ(b.ctx.r2, i + 1);
    }
    // Past the table, and between two entries (the console's address error): the switch error, never a
    // jump through part of a host address. Each child ends inside its own call, before the checks.
    const uint64_t offsets[] = {12, 2, 5};
    std::vector<zrv::test::ProcessResult> results;
    for (uint64_t offset : offsets) {
        // The switch error ends the process, so each offset needs a child. The child builds its
        // own body. It returns 3 if the build fails and 0 if the switch comes back, both different
        // from the expected exit code 1.
        results.push_back(zrv::test::run_in_child([offset] {
            LiveBody child = switch_body();
            if (!child.build()) return 3;
            child.ctx.r15 = offset;
            child.run();
            return 0;
        }));
    }
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(offsets[i]);
        EXPECT_EQ(results[i].exit_code, 1);
        // The whole line: a failure report quotes the text without its line end.
        std::string output = results[i].output;
        // Text output on Windows ends its lines with a carriage return and a line feed; without
        // this the search for the plain line end below would fail.
        std::erase(output, '\r');
        EXPECT_NE(output.find("Switch-case out of bounds in switcher at 0x8000100C for jump table at 0x80001100\n"),
                  std::string::npos)
            << output;
    }
}

TEST(LiveGenerator, CallsImportsAndHooks) {
    LiveBody b;
    // f: calls g directly, then the import from three sites; g adds 1 to v0.
    b.add({jal(0x80001100u), nop(), jal(0), nop(), jal(0), nop(), jal(0), nop(), jal(0x80001200u), nop(), jr(ra), nop()});
    // The addition is in the delay slot of the return, so g counts only if that slot runs before
    // control goes back to f.
    b.add({jr(ra), addiu(v0, v0, 1)}, 0x80001100u, "g");
    b.add({jr(ra), nop()}, 0x80001200u, "h");
    using zrv::recompiler::RecompReloc;
    auto& relocs = b.body.context.sections[0].relocs;
    // These three jal words carry target 0 and get their destination from the relocation. All
    // three name import 2, so one set_import call later has to connect every site.
    for (uint32_t site : {0x80001008u, 0x80001010u, 0x80001018u}) {
        relocs.push_back(RecompReloc{site, 0, 2, zrv::recompiler::kSectionImport, zrv::recompiler::kRelocMips26, true});
    }
    // The last call goes to a base-game function.
    relocs.push_back(RecompReloc{0x80001020u, 0x40, 0, 3, zrv::recompiler::kRelocMips26, true});
    // Function 1 is g and function 0 is f. The entry of g comes during the first call and the
    // return of f at the very end, which fixes the order of slots 7 and 9 checked below.
    b.settings.entry_hooks[1] = 7;
    b.settings.return_hooks[0] = 9;
    ASSERT_TRUE(b.build());
    ASSERT_EQ(b.code.reference_symbol_count(), 1u);
    // The key packs the relocation's offset 0x40 into the upper half and its section 3 into the
    // lower, so the host can work out the target address and set it by index.
    EXPECT_EQ(b.code.get_reference_symbol(0), uint64_t(0x40) << 32 | 3);
    // Imports and reference symbols are connected after the build and before run().
    b.code.set_import(2, live_test_import);
    b.code.set_import(5, nullptr);  // an index without sites changes nothing
    b.code.set_reference_symbol(0, live_test_import);
    live_hook_calls.clear();
    b.ctx.r2 = 0;
    b.ctx.r4 = 55;
    b.run();
    // g adds 1, the three import sites add 300 and the base-game site adds 100. Were the last jal
    // taken to h, as its own target says, the sum would be 301.
    EXPECT_EQ(b.ctx.r2, 401u);
    ASSERT_EQ(live_hook_calls.size(), 2u);
    EXPECT_EQ(live_hook_calls[0].slot, 7u);
    EXPECT_EQ(live_hook_calls[1].slot, 9u);
    EXPECT_EQ(live_hook_calls[1].a0, 55u);
}

TEST(LiveGenerator, FailuresGiveNoCode) {
    using namespace zrv::recompiler;
    using namespace zrv::recompiler::jit;
    RecompContext context;
    {
        LiveGenerator g(1, {});
        const BranchOp beq{BinaryOpType::Equal, OperandTransform::None, OperandTransform::None,
                           OperandKind::Rs,     OperandKind::Rt,        false, false};
        g.emit_function_start("f", 0);
        g.emit_branch_condition(beq, {});
        // A second condition while the first is still open is an error in nesting. The generator
        // records it as a failure, and finish() must then hand out no entries.
        g.emit_branch_condition(beq, {});
        EXPECT_TRUE(g.failed());
        LiveRecompiledCode out;
        g.finish(out);
        EXPECT_FALSE(out.good);
        EXPECT_TRUE(out.function_entries.empty());
    }
    {
        // Two functions are announced and only the first is emitted, so the direct call to
        // function 1 has no target. The check comes after finish(), when the missing function can
        // be known.
        LiveGenerator g(2, {});
        g.emit_function_start("f", 0);
        g.emit_direct_call(context, 1);
        g.emit_return(context, 0);
        g.emit_function_end();
        LiveRecompiledCode out;
        g.finish(out);
        EXPECT_FALSE(out.good);
        EXPECT_TRUE(out.function_entries.empty());
    }
    {
        // A goto whose label never comes, and a system call without a handler.
        LiveGenerator g(1, {});
        g.emit_function_start("f", 0);
        g.emit_goto("L_80000FFC");
        // A goto may refer to a label that comes later, so a missing one can be told only once the
        // function ends.
        g.emit_function_end();
        EXPECT_TRUE(g.failed());
        LiveGenerator s(1, {});
        // The default settings hold no system call handler, so there is nothing to call and
        // generation has to fail.
        s.emit_syscall(0x80001000u);
        EXPECT_TRUE(s.failed());
    }
}

// Plain globals, since the handler is a bare function pointer; the test reads them after the call
// to see what was passed.
uint64_t live_trampoline_value = 0;
recomp::CpuContext* live_trampoline_ctx = nullptr;
void live_trampoline_handler(uint8_t*, recomp::CpuContext* ctx, uint64_t value) {
    live_trampoline_value = value;
    live_trampoline_ctx = ctx;
    ctx->r2 = 42;
}

TEST(LiveGenerator, HookTrampoline) {
    // The value uses bits above the low 32, so a trampoline that passed only a 32-bit immediate
    // would deliver 5 and fail.
    const auto trampoline = zrv::recompiler::jit::create_hook_trampoline(live_trampoline_handler, 0x0000000300000005ull);
    ASSERT_NE(trampoline.entry, nullptr);
    recomp::CpuContext ctx;
    recomp::reset_context(&ctx);
    uint8_t memory[16] = {};
    // The entry has the same two arguments as a generated function; the trampoline adds the stored
    // value as the third for the handler. The object has to outlive the call, since it holds the
    // entry.
    trampoline.entry(memory, &ctx);
    EXPECT_EQ(live_trampoline_value, 0x0000000300000005ull);
    EXPECT_EQ(live_trampoline_ctx, &ctx);
    EXPECT_EQ(ctx.r2, 42u);
}

}  // namespace
