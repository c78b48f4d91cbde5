#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/code_table.h"
#include "game/sdk/format_engine.h"
#include "runtime/src/overlays.h"
#include "tests/game/game_data_seeds.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

constexpr uint32_t kBuffer = 0x80200000u;
constexpr uint32_t kFormat = 0x80210000u;
constexpr uint32_t kStrings = 0x80220000u;

struct Arg {
    enum Kind { Word, Long, Double } kind;
    uint64_t bits;
};
Arg w(uint32_t v) { return {Arg::Word, v}; }
Arg l(uint64_t v) { return {Arg::Long, v}; }
Arg d(double v) { return {Arg::Double, std::bit_cast<uint64_t>(v)}; }
std::string spaces(size_t n) { return std::string(n, ' '); }

class Format : public ::testing::Test {
protected:
    void SetUp() override {
        register_code_table();
        recomp::init_overlays();
        recomp::load_overlays(kCodeRomAddr, static_cast<int32_t>(kCodeRamAddr), 0x100000);
        zrv::test::seed_format_data(rdram);
    }
    // format_to_buffer(kBuffer, format, args...) with the arguments laid out as the C compiler passes
    // them: words from a2 on, 64-bit values in even slot pairs, the rest on the stack from sp + 16.
    std::string format(const char* text, const std::vector<Arg>& args, int32_t* length = nullptr) {
        zrv::test::poke_string(rdram, kFormat, text);
        Call call(rdram);
        call.arg(kBuffer).arg(kFormat);
        for (const Arg& a : args) {
            if (a.kind == Arg::Word) {
                call.arg(static_cast<uint32_t>(a.bits));
            } else {
                call.arg_u64(a.bits);
            }
        }
        call.run(format_to_buffer);
        const std::string out = zrv::test::peek_string(rdram, kBuffer);
        if (length) *length = static_cast<int32_t>(call.v0());
        EXPECT_EQ(static_cast<int32_t>(call.v0()), static_cast<int32_t>(out.size())) << text;
        return out;
    }
    uint32_t string_arg(const char* s) {
        zrv::test::poke_string(rdram, kStrings, s);
        return kStrings;
    }

    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
};

struct Row {
    const char* format;
    std::vector<Arg> args;
    std::string output;
};

}  // namespace

TEST_F(Format, IntegerConversions) {
    const Row rows[] = {
        {"%5d", {w(42)}, spaces(3) + "42"},
        {"%-5d", {w(42)}, "42" + spaces(3)},
        {"%05d", {w(static_cast<uint32_t>(-42))}, "-0042"},
        {"%+d", {w(0)}, "+0"},
        {"% d", {w(5)}, " 5"},
        {"%.0d", {w(0)}, ""},
        {"%.3d", {w(7)}, "007"},
        {"%08.3d", {w(7)}, spaces(5) + "007"},
        {"%#x", {w(255)}, "0xff"},
        {"%#x", {w(0)}, "0x0"},
        {"%#o", {w(8)}, "010"},
        {"%#u", {w(5)}, "05"},
        {"%X", {w(255)}, "FF"},
        {"%lu", {w(4294967295u)}, "4294967295"},
        {"%hu", {w(0x12348000u)}, "32768"},
        {"%hd", {w(0x12348000u)}, "-32768"},
        {"%p", {w(0x80123456u)}, "ffffffff80123456"},
        {"%p", {w(0x00123456u)}, "123456"},
        {"%c", {w(0x141)}, "A"},
        {"%%", {}, "%"},
        {"%k", {}, "k"},
        {"%12345d", {w(1)}, spaces(1233) + "1"},
        {"%.12345d", {w(1)}, std::string(1233, '0') + "1"},
        {"%d", {w(0x80000000u)}, "-2147483648"},
        {"%i|%o|%x", {w(static_cast<uint32_t>(-1)), w(8), w(0xABCDEF)}, "-1|10|abcdef"},
        {"%Ld", {l(0x8000000000000000ull)}, "-9223372036854775808"},
        {"%Lu", {l(18446744073709551615ull)}, "18446744073709551615"},
        {"%llx", {l(0x123456789ABCDEFull)}, "123456789abcdef"},
        {"%d %Ld", {w(3), l(1234567890123ull)}, "3 1234567890123"},  // the 64-bit value from an even slot
        {"%+5d|%-+5d|% 05d", {w(7), w(7), w(7)}, "   +7|+7   | 0007"},
        {"%*d|%-*d", {w(4), w(1), w(3), w(2)}, "   1|2  "},
        {"%*d", {w(static_cast<uint32_t>(-3)), w(5)}, "5  "},
    };
    for (const Row& r : rows) EXPECT_EQ(format(r.format, r.args), r.output) << r.format;
}

TEST_F(Format, StringsCharactersAndCount) {
    const uint32_t abc = string_arg("abcdef");
    EXPECT_EQ(format("%.3s", {w(abc)}), "abc");
    EXPECT_EQ(format("[%8s]", {w(abc)}), "[  abcdef]");
    EXPECT_EQ(format("[%-8.2s]", {w(abc)}), "[ab      ]");
    zrv::test::poke_string(rdram, kStrings, "abc");
    EXPECT_EQ(format("%*.*s|", {w(static_cast<uint32_t>(-6)), w(static_cast<uint32_t>(-1)), w(kStrings)}), "abc   |");

    // %n stores what was delivered so far and delivers nothing.
    const uint32_t target = 0x80230000u;
    recomp::store_u32(rdram, target, 0xFFFFFFFFu);
    EXPECT_EQ(format("abc%nde", {w(target)}), "abcde");
    EXPECT_EQ(recomp::load_u32(rdram, target), 3u);
    recomp::store_u32(rdram, target, 0xFFFFFFFFu);
    EXPECT_EQ(format("ab%hn", {w(target)}), "ab");
    EXPECT_EQ(recomp::load_u32(rdram, target), 0x0002FFFFu);  // the halfword at the address: the high half
    recomp::store_u64(rdram, target, ~0ull);
    EXPECT_EQ(format("%5d%Ln", {w(1), w(target)}), "    1");
    EXPECT_EQ(recomp::load_u64(rdram, target), 5u);
}

TEST_F(Format, FloatConversionsWithTheConsolesRounding) {
    const double subnormal = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"%f", {d(1.0)}, "1.000000"},
        {"%f", {d(0.0)}, "0.000000"},
        {"%f", {d(-0.0)}, "-0.000000"},
        {"%e", {d(0.0)}, "0.000000e+00"},
        {"%e", {d(1e100)}, "1.000000e+100"},
        {"%.1f", {d(0.25)}, "0.3"},
        {"%.2f", {d(2.675)}, "2.68"},
        {"%5.1f", {d(9.96)}, " 10.0"},
        {"%.0f", {d(1.5)}, "2"},
        {"%.0f", {d(9.5)}, "10"},
        {"%.0f", {d(0.6)}, "0"},
        {"%.1f", {d(0.06)}, "0.0"},
        {"%g", {d(100000.0)}, "100000"},
        {"%g", {d(1000000.0)}, "1e+06"},
        {"%g", {d(0.0001)}, "0.0001"},
        {"%g", {d(0.00001)}, "1e-05"},
        {"%g", {d(0.0)}, "0"},
        {"%#g", {d(1.0)}, "1.00000"},
        {"%f", {d(subnormal)}, "0.000000"},
        {"%f", {d(-subnormal)}, "-0.000000"},
        {"%08f", {d(inf)}, "     inf"},
        {"%08f", {d(-inf)}, "    -inf"},
        {"%f", {d(std::nan(""))}, "nan"},
        {"%E", {d(-12345.678)}, "-1.234568E+04"},
        {"%.3e", {d(1.0e-300)}, "1.000e-300"},
        {"%G", {d(1.5e-7)}, "1.5E-07"},
        {"%010.2f", {d(-3.14159)}, "-000003.14"},
        {"%-8.1f|", {d(2.25)}, "2.3     |"},
        // Scaling by powers of ten and the 8-digit groups lose the last bits: the console prints these.
        {"%+.2f", {d(123456789.125)}, "+123456789.12"},
        {"%f", {d(1234567890123.0)}, "1234567890122.999961"},
        {"%.0e", {d(15.0)}, "2e+01"},
        {"%#.0f", {d(3.0)}, "3."},
        {"%g", {d(123456789.0)}, "1.23457e+08"},
        {"%.10g", {d(0.1)}, "0.1"},
    };
    for (const Row& r : rows) EXPECT_EQ(format(r.format, r.args), r.output) << r.format;
}

TEST_F(Format, ArgumentsContinueFromRegistersOntoTheStack) {
    // a2, a3, then the caller's stack words; a double after one word is read from sp + 16.
    EXPECT_EQ(format("%d %d %d %d %d", {w(1), w(2), w(3), w(4), w(5)}), "1 2 3 4 5");
    EXPECT_EQ(format("%d %.2f %d", {w(7), d(2.5), w(9)}), "7 2.50 9");
    EXPECT_EQ(format("%.1f %.1f %s", {d(1.25), d(-2.75), w(string_arg("fim"))}), "1.3 -2.8 fim");
}

namespace {
// An output routine that takes `budget` deliveries and then refuses (answers 0).
int deliveries_left = 0;
void limited_output(uint8_t* rdram, CpuContext* ctx) {
    if (deliveries_left-- <= 0) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    format_out_to_buffer(rdram, ctx);
}
}  // namespace

TEST_F(Format, EngineStopsWhenTheOutputRoutineRefuses) {
    constexpr uint32_t kLimitedOutput = 0x80001000u;
    recomp::add_loaded_function(static_cast<int32_t>(kLimitedOutput), limited_output);
    zrv::test::poke_string(rdram, kFormat, "ab%5dcd");
    for (uint32_t a = kBuffer; a < kBuffer + 16; a++) recomp::store_u8(rdram, a, 0);
    deliveries_left = 2;  // "ab", then the three filling spaces; the digits are refused
    const uint32_t args = 0x80230000u;
    recomp::store_u32(rdram, args, 42);
    Call call(rdram);
    call.arg(kLimitedOutput).arg(kBuffer).arg(kFormat).arg(args).run(format_engine);
    EXPECT_EQ(call.v0(), 5u);
    EXPECT_EQ(zrv::test::peek_string(rdram, kBuffer), "ab   ");
}

TEST_F(Format, StarWidthAndPrecisionAtTheIntLimitsWrapAsOnTheConsole) {
    constexpr uint32_t kLimitedOutput = 0x80001000u;
    recomp::add_loaded_function(static_cast<int32_t>(kLimitedOutput), limited_output);
    struct Case {
        const char* what;
        const char* format;
        std::vector<uint32_t> args;  // words
        int deliveries;
        std::string output;
    };
    const Case cases[] = {
        // INT_MIN negates to itself and turns the field left; less the one digit it wraps to INT_MAX
        // filling spaces, cut short by the output routine.
        {"width INT_MIN", "%*d", {0x80000000u, 5}, 3, "5" + spaces(64)},
        // The digit-group and digit-count sums wrap negative: no digits, "0" with the point three
        // places on, then a precision's worth of zeros whose field width wraps to a filling in front.
        // (The double 1.5 sits at the next multiple of 8.)
        {"precision INT_MAX - 1", "%.*f", {0x7FFFFFFEu, 0, 0x3FF80000u, 0}, 2, spaces(64)},
        // Here the field's width comes to INT_MIN: no filling, "0" and then the zeros, refused.
        {"precision INT_MAX, general, alternate form", "%#.*g", {0x7FFFFFFFu, 0, 0x3FF80000u, 0}, 1, "0"},
    };
    for (const Case& c : cases) {
        zrv::test::poke_string(rdram, kFormat, c.format);
        for (uint32_t a = kBuffer; a < kBuffer + 256; a++) recomp::store_u8(rdram, a, 0);
        const uint32_t args = 0x80230000u;
        for (uint32_t i = 0; i < c.args.size(); i++) recomp::store_u32(rdram, args + 4 * i, c.args[i]);
        deliveries_left = c.deliveries;
        Call call(rdram);
        call.arg(kLimitedOutput).arg(kBuffer).arg(kFormat).arg(args).run(format_engine);
        EXPECT_EQ(zrv::test::peek_string(rdram, kBuffer), c.output) << c.what;
        EXPECT_EQ(call.v0(), c.output.size()) << c.what;
    }
}
