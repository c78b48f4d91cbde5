/*
 * Checks how game functions receive arguments and return results through a CpuContext and game
 * memory, and how the arithmetic helpers treat cases that C++ leaves undefined. Call plays the
 * outside caller: it fills registers and stack words, runs a function and keeps its v0. Two small
 * game functions, one calling the other, exercise both sides of the convention. The stack frame
 * and saved-register guards restore the context when their scope ends, so a result has to be read
 * from the registers, not from the frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "game/abi.h"
#include "game/console_arith.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

// A callee with seven words: a0..a3 in registers, three on the stack; returns a weighted sum.
void seven_words(uint8_t* rdram, CpuContext* ctx) {
    // Each word has its own weight, so two swapped words change the sum.
    uint32_t sum = 0;
    for (unsigned n = 0; n < 7; n++) sum += arg_word(rdram, ctx, n) * (n + 1);
    return_u32_sign_extended(ctx, sum);
}

// A caller that passes seven words through an outgoing area of its own.
void calls_seven_words(uint8_t* rdram, CpuContext* ctx) {
    // Read first, because set_arg below writes over a0 to a3.
    const uint32_t base = arg_word(rdram, ctx, 0);
    uint32_t result;
    {
        // Seven words need 28 bytes, rounded up to 32. The inner braces end the frame, which puts
        // sp back before this function returns.
        GameStackFrame frame(ctx, outgoing_area_size(7));
        for (unsigned n = 0; n < 7; n++) set_arg(rdram, ctx, n, base + n);
        seven_words(rdram, ctx);
        result = result_u32(ctx);
    }
    return_u32_sign_extended(ctx, result);
}

}  // namespace

TEST(GameAbi, ArgumentWordsComeFromRegistersThenTheStackFromSp16) {
    zrv::test::GameMemory mem;
    Call call(mem.rdram());
    for (uint32_t w = 1; w <= 7; w++) call.arg(w);
    call.run(seven_words);
    // The squares of 1 to 7 add up to 140.
    EXPECT_EQ(call.v0(), 1u * 1 + 2 * 2 + 3 * 3 + 4 * 4 + 5 * 5 + 6 * 6 + 7 * 7);
    // The first four words have room reserved at sp to sp + 15 although they travel in registers,
    // so the fifth is at sp + 16.
    EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80380000u + 16), 5u);
}

TEST(GameAbi, FloatAfterIntegerAnd64BitPairsHighWordFirst) {
    zrv::test::GameMemory mem;
    Call call(mem.rdram());
    // Slots: 7 in 0, the float's bits in 1, the first pair in 2 and 3, then 9 in 4. A 64-bit value
    // starts on an even slot, so slot 5 is skipped and the last pair takes 6 and 7.
    call.arg(7).arg_float_bits(-2.5f).arg_u64(0x0123456789ABCDEFull).arg(9).arg_u64(0xFEDCBA9876543210ull);
    const uint8_t* rdram = mem.rdram();
    EXPECT_EQ(arg_s32(rdram, &call.ctx, 0), 7);
    EXPECT_EQ(arg_float(rdram, &call.ctx, 1), -2.5f);
    EXPECT_EQ(arg_u64(rdram, &call.ctx, 2), 0x0123456789ABCDEFull);  // a2:a3
    EXPECT_EQ(arg_word(rdram, &call.ctx, 4), 9u);                      // sp + 16
    EXPECT_EQ(arg_u64(rdram, &call.ctx, 6), 0xFEDCBA9876543210ull);   // even slot: sp + 24, sp + 28
    Call f(mem.rdram());
    f.arg_f12(1.5f).arg_f14(-3.0f);
    EXPECT_EQ(arg_f12(&f.ctx), 1.5f);
    EXPECT_EQ(arg_f14(&f.ctx), -3.0f);
}

TEST(GameAbi, ResultsSignExtendedAnd64BitInV0V1) {
    CpuContext ctx;
    recomp::reset_context(&ctx);
    return_u32_sign_extended(&ctx, 0x80000001u);
    EXPECT_EQ(ctx.r2, 0xFFFFFFFF80000001ull);
    return_u64(&ctx, 0x00000001FFFFFFFEull);
    EXPECT_EQ(ctx.r2, 1u);
    // Each half is sign-extended by itself, so the low word 0xFFFFFFFE fills the upper half of v1
    // with ones. result_u64 has to drop these when it joins the halves.
    EXPECT_EQ(ctx.r3, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(result_u64(&ctx), 0x00000001FFFFFFFEull);
}

TEST(GameAbi, CallerPassesStackWordsThroughItsOwnFrame) {
    zrv::test::GameMemory mem;
    Call call(mem.rdram());
    call.arg(100).arg(0xAAAA).arg(0xBBBB).arg(0xCCCC).arg(0x5555);  // the caller's own stack word
    call.run(calls_seven_words);                                     // checks sp and s0..s7 come back
    uint32_t expected = 0;
    // 100 x 28 + 112 = 2912.
    for (uint32_t n = 0; n < 7; n++) expected += (100 + n) * (n + 1);
    EXPECT_EQ(call.v0(), expected);
    // The caller's incoming stack word is untouched: the outgoing words went below it.
    EXPECT_EQ(recomp::load_u32(mem.rdram(), 0x80380000u + 16), 0x5555u);
}

TEST(GameAbi, StackFrameComesBackWhenUnwound) {
    CpuContext ctx;
    recomp::reset_context(&ctx);
    ctx.r29 = recomp::sign_extend(0x80380000u);
    try {
        GameStackFrame frame(&ctx, 0x40);
        EXPECT_EQ(frame.sp(), 0x80380000u - 0x40);
        EXPECT_EQ(frame.caller_sp(), 0x80380000u);
        EXPECT_EQ(ctx.r29, recomp::sign_extend(0x80380000u - 0x40));
        // Leaves the scope by an exception, so only the destructor can restore sp.
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ctx.r29, recomp::sign_extend(0x80380000u));
    {
        SavedRegisters saved(&ctx);
        ctx.r16 = 1;
        ctx.r23 = 2;
    }
    // r16 and r23 are s0 and s7, the two ends of the saved range; both return to the zero from
    // reset_context.
    EXPECT_EQ(ctx.r16, 0u);
    EXPECT_EQ(ctx.r23, 0u);
    // Four bytes a word, rounded up to 8, and never below the 16 bytes kept for the register
    // words: 5 words are 20, so 24, and 11 are 44, so 48.
    EXPECT_EQ(outgoing_area_size(0), 16u);
    EXPECT_EQ(outgoing_area_size(5), 24u);
    EXPECT_EQ(outgoing_area_size(11), 48u);
}

TEST(ConsoleArith, DivisionGivesTheConsoleResults) {
    struct Case32 {
        int32_t a, b, q, r;
    };
    // Dividing by zero gives -1 for a dividend of zero or more and 1 for a negative one, and the
    // remainder is the dividend. INT32_MIN / -1 wraps to INT32_MIN. In plain C++ both are
    // undefined, so the helpers must catch them before they divide.
    const Case32 cases[] = {
        {47, 10, 4, 7},     {-47, 10, -4, -7},  {7, 0, -1, 7},   {0, 0, -1, 0},
        {-7, 0, 1, -7},     {INT32_MIN, -1, INT32_MIN, 0},   {INT32_MIN, 0, 1, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(div_s32(c.a, c.b), c.q) << c.a << "/" << c.b;
        EXPECT_EQ(rem_s32(c.a, c.b), c.r) << c.a << "%" << c.b;
    }
    EXPECT_EQ(div_u32(5, 0), 0xFFFFFFFFu);
    EXPECT_EQ(rem_u32(5, 0), 5u);
    EXPECT_EQ(div_u32(0xFFFFFFFFu, 2), 0x7FFFFFFFu);
    EXPECT_EQ(div_s64(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(rem_s64(INT64_MIN, -1), 0);
    EXPECT_EQ(div_s64(5, 0), -1);
    EXPECT_EQ(div_s64(-5, 0), 1);
    EXPECT_EQ(rem_s64(-5, 0), -5);
    EXPECT_EQ(div_u64(5, 0), ~0ull);
    EXPECT_EQ(rem_u64(5, 0), 5u);
    EXPECT_EQ(div_s64(-7, 2), -3);
}

TEST(ConsoleArith, FloatToIntegerRoundingAndOverflow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        double v;
        int32_t trunc, round, floor, ceil;
    };
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. Whatever does not fit, NaN and
    // values far below zero included, becomes INT32_MAX, not the nearest limit.
    const Case cases[] = {
        {2.5, 2, 2, 2, 3},         {3.5, 3, 4, 3, 4},         {-2.5, -2, -2, -3, -2},
        {-0.5, 0, 0, -1, 0},       {0.99999, 0, 1, 0, 1},     {-1.5, -1, -2, -2, -1},
        {2147483647.0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {-2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {2147483648.0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {-2147483649.0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {nan, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {-inf, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trunc_to_s32(c.v), c.trunc) << c.v;
        EXPECT_EQ(round_to_s32(c.v), c.round) << c.v;
        EXPECT_EQ(floor_to_s32(c.v), c.floor) << c.v;
        EXPECT_EQ(ceil_to_s32(c.v), c.ceil) << c.v;
    }
    EXPECT_EQ(trunc_to_s64(-9223372036854775808.0), INT64_MIN);
    // 2 to the power 63 is one more than INT64_MAX, so this is the overflow result.
    EXPECT_EQ(trunc_to_s64(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(round_to_s64(2.5), 2);
    EXPECT_EQ(round_to_s64(-6.5), -6);
}
